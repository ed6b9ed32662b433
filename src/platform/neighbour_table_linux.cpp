// The neighbour table through rtnetlink dumps (RTM_GETNEIGHTBL, RTM_GETNEIGH);
// neither needs any privilege.
#include "platform/neighbour_table.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <functional>

namespace dz::platform {

namespace {

// The kernel's forced collection drops a stale entry only once it has not
// changed for this long.
constexpr long kReclaimAfterCentiseconds = 500;

// Owns one NETLINK_ROUTE socket for one dump. Copying is deleted so only one object closes the
// descriptor. When the socket cannot be made, fd_ stays -1 and dump fails at once.
class NetlinkSocket {
public:
    NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE))
    {
        if (fd_ < 0) return;
        // With a 2 s receive timeout, an answer that stops coming makes recv fail, so dump returns
        // false instead of blocking.
        timeval timeout{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~NetlinkSocket()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    NetlinkSocket(const NetlinkSocket &) = delete;
    NetlinkSocket &operator=(const NetlinkSocket &) = delete;

    // Sends one dump request and hands every message of the answer to
    // `each`; false when the dump fails.
    template <typename Header>
    bool dump(quint16 type, const Header &header, const std::function<void(const nlmsghdr *)> &each)
    {
        if (fd_ < 0) return false;
        // The family header follows the netlink header, and nlmsg_len covers both, e.g. 16 + 4 =
        // 20 bytes for an ndtmsg. Its family field picks what the kernel dumps.
        struct {
            nlmsghdr h;
            Header body;
        } request{};
        request.h.nlmsg_len = NLMSG_LENGTH(sizeof(Header));
        request.h.nlmsg_type = type;
        request.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.h.nlmsg_seq = 1;
        request.body = header;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd_, &request, request.h.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
            return false;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            // Zero, an error or the timeout fails the whole dump, even when part of it has already
            // reached each.
            if (n <= 0) return false;
            int left = int(n);
            for (const auto *h = reinterpret_cast<const nlmsghdr *>(buffer.data()); NLMSG_OK(h, left);
                 h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_type == NLMSG_DONE) return true;
                if (h->nlmsg_type == NLMSG_ERROR) return false;
                each(h);
            }
        }
    }

private:
    int fd_ = -1;
};

// Calls each for every attribute after the family header Header; a message shorter than that
// header gives none. The list starts at the aligned header size, e.g. 12 bytes past NLMSG_DATA for
// an ndmsg, and left counts the bytes after it.
template <typename Header>
void eachAttribute(const nlmsghdr *h, const std::function<void(const rtattr *)> &each)
{
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(Header))) return;
    int left = int(h->nlmsg_len - NLMSG_LENGTH(sizeof(Header)));
    for (const rtattr *a =
             reinterpret_cast<const rtattr *>(static_cast<const char *>(NLMSG_DATA(h)) + NLMSG_ALIGN(sizeof(Header)));
         RTA_OK(a, left); a = RTA_NEXT(a, left))
        each(a);
}

}  // namespace

// Keeps the values of the message that names arp_cache and carries NDTA_CONFIG; when several
// qualify, the last one wins.
std::optional<NeighbourTableState> readNeighbourTableState()
{
    NetlinkSocket socket;
    ndtmsg header{};
    header.ndtm_family = AF_INET;
    NeighbourTableState state;
    bool found = false;
    const bool ok = socket.dump(RTM_GETNEIGHTBL, header, [&](const nlmsghdr *h) {
        if (h->nlmsg_type != RTM_NEWNEIGHTBL) return;
        bool arp = false;
        // A fresh s per message keeps the attributes of different messages apart. Limits missing
        // from it keep the defaults 1024 and 512.
        NeighbourTableState s;
        bool haveConfig = false;
        eachAttribute<ndtmsg>(h, [&](const rtattr *a) {
            if (a->rta_type == NDTA_NAME) {
                // Bounded by the payload length, so a name without a terminating zero is not read
                // past its attribute.
                arp = std::strncmp(static_cast<const char *>(RTA_DATA(a)), "arp_cache", RTA_PAYLOAD(a)) == 0;
            } else if (a->rta_type == NDTA_THRESH3 && RTA_PAYLOAD(a) >= 4) {
                // Netlink numbers are in host order, so the bytes are copied as they are, unlike
                // the network-order address of NDA_DST.
                std::memcpy(&s.limit, RTA_DATA(a), 4);
            } else if (a->rta_type == NDTA_THRESH2 && RTA_PAYLOAD(a) >= 4) {
                std::memcpy(&s.softLimit, RTA_DATA(a), 4);
            } else if (a->rta_type == NDTA_CONFIG && RTA_PAYLOAD(a) >= sizeof(ndt_config)) {
                ndt_config config{};
                std::memcpy(&config, RTA_DATA(a), sizeof config);
                s.entries = config.ndtc_entries;
                haveConfig = true;
            } else if (a->rta_type == NDTA_STATS && RTA_PAYLOAD(a) >= sizeof(ndt_stats)) {
                ndt_stats stats{};
                std::memcpy(&stats, RTA_DATA(a), sizeof stats);
                s.tableFulls = stats.ndts_table_fulls;
            }
        });
        // The table's own message carries its name and configuration; the
        // per-device parameter messages that follow carry neither.
        if (arp && haveConfig) {
            state = s;
            found = true;
        }
    });
    // A failed dump gives nothing, even when arp_cache was already seen.
    if (!ok || !found) return std::nullopt;
    return state;
}

// One entry per IPv4 RTM_NEWNEIGH message with a destination address, in dump order. An empty
// table gives an empty list; only a failed dump gives nothing.
std::optional<std::vector<NeighbourEntry>> readNeighbours()
{
    NetlinkSocket socket;
    ndmsg header{};
    header.ndm_family = AF_INET;
    std::vector<NeighbourEntry> entries;
    const bool ok = socket.dump(RTM_GETNEIGH, header, [&](const nlmsghdr *h) {
        if (h->nlmsg_type != RTM_NEWNEIGH || h->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return;
        const auto *nd = static_cast<const ndmsg *>(NLMSG_DATA(h));
        if (nd->ndm_family != AF_INET) return;
        NeighbourEntry e;
        e.interfaceIndex = nd->ndm_ifindex;
        bool haveAddress = false;
        // Stays -1 without NDA_CACHEINFO, which makes the stale test below false.
        long updated = -1;
        eachAttribute<ndmsg>(h, [&](const rtattr *a) {
            if (a->rta_type == NDA_DST && RTA_PAYLOAD(a) == 4) {
                quint32 network = 0;
                std::memcpy(&network, RTA_DATA(a), 4);
                e.address = ntohl(network);
                haveAddress = true;
            } else if (a->rta_type == NDA_CACHEINFO && RTA_PAYLOAD(a) >= sizeof(nda_cacheinfo)) {
                nda_cacheinfo info{};
                std::memcpy(&info, RTA_DATA(a), sizeof info);
                updated = long(info.ndm_updated);
            }
        });
        if (!haveAddress) return;
        const unsigned state = nd->ndm_state;
        // Any of these bits means a hardware address is held. NUD_NOARP is not among them, so a
        // no-ARP entry is permanent without being resolved.
        e.resolved = (state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT)) != 0;
        e.failed = (state & NUD_FAILED) != 0;
        e.incomplete = (state & NUD_INCOMPLETE) != 0;
        e.permanent = (state & (NUD_PERMANENT | NUD_NOARP)) != 0;
        // Example: a stale entry with updated 600 is reclaimable; with 500, or -1, it is not,
        // while a failed one always is.
        e.reclaimable = e.failed || ((state & NUD_STALE) && updated > kReclaimAfterCentiseconds);
        entries.push_back(e);
    });
    if (!ok) return std::nullopt;
    return entries;
}

// Sends RTM_DELNEIGH for each non-permanent entry, at most 256 per send, and collects a batch's
// acknowledgements before building the next. Only EPERM or EACCES in an acknowledgement, a failed
// send, or a failed or timed-out receive give false.
bool removeNeighbours(const std::vector<NeighbourEntry> &entries)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    struct Request {
        nlmsghdr h;
        ndmsg body;
        // Room for one NDA_DST attribute: a 4-byte rtattr header and a 4-byte IPv4 address, 8
        // bytes in all.
        char attributes[RTA_SPACE(4)];
    };
    // The batch goes out as one buffer, so each Request must be exactly one message long, or the
    // kernel would read padding as the next header: 16 + 12 + 8 = 36 bytes.
    static_assert(sizeof(Request) == NLMSG_LENGTH(sizeof(ndmsg)) + RTA_SPACE(4), "requests lie back to back");
    // Sent in batches, each request acknowledged; the first refusal for
    // want of permission ends it.
    constexpr size_t kBatch = 256;
    bool permitted = true;
    size_t next = 0;
    quint32 sequence = 0;
    while (permitted && next < entries.size()) {
        std::vector<Request> batch;
        // Skipped permanent entries do not count toward the 256. When the rest are all permanent,
        // the batch is empty and the loop ends with true.
        for (; next < entries.size() && batch.size() < kBatch; ++next) {
            const NeighbourEntry &e = entries[next];
            if (e.permanent) continue;
            Request r{};
            r.h.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg)) + RTA_SPACE(4);
            r.h.nlmsg_type = RTM_DELNEIGH;
            r.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
            r.h.nlmsg_seq = ++sequence;
            r.body.ndm_family = AF_INET;
            r.body.ndm_ifindex = e.interfaceIndex;
            auto *a = reinterpret_cast<rtattr *>(r.attributes);
            a->rta_type = NDA_DST;
            a->rta_len = RTA_LENGTH(4);
            const quint32 network = htonl(e.address);
            std::memcpy(RTA_DATA(a), &network, 4);
            batch.push_back(r);
        }
        if (batch.empty()) break;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd, batch.data(), batch.size() * sizeof(Request), 0, reinterpret_cast<sockaddr *>(&kernel),
                     sizeof kernel) < 0) {
            permitted = false;
            break;
        }
        // One acknowledgement per request; an entry already gone is no fault.
        size_t acknowledged = 0;
        std::vector<char> buffer(64 * 1024);
        // Acknowledgements are counted, not matched by sequence number, over as many receives as
        // they take.
        while (acknowledged < batch.size()) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                permitted = false;
                break;
            }
            int left = int(n);
            for (const auto *h = reinterpret_cast<const nlmsghdr *>(buffer.data()); NLMSG_OK(h, left);
                 h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_type != NLMSG_ERROR) continue;
                ++acknowledged;
                const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(h));
                // Any other error code, such as that of an entry already gone, still counts as an
                // acknowledgement and is no refusal.
                if (error->error == -EPERM || error->error == -EACCES) permitted = false;
            }
        }
    }
    ::close(fd);
    // True also for an empty input or one of permanent entries only, as nothing was sent.
    return permitted;
}

}  // namespace dz::platform

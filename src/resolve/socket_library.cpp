#include "resolve/socket_library.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cerrno>
#include <vector>

namespace dz {

namespace {

QString nameOfAddress(quint32 address)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&peer), sizeof peer, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return QString();
    return QString::fromLocal8Bit(host);
}

// The first address of the name's list as the name service gives it.  Not
// getaddrinfo: it sorts the addresses by this computer's routes (RFC 6724),
// so that a second address on a local route would come first.
QByteArray addressOfName(const QByteArray &name)
{
    hostent entry{};
    hostent *found = nullptr;
    int error = 0;
    std::vector<char> buffer(1024);
    int result;
    while ((result = gethostbyname2_r(name.constData(), AF_INET, &entry, buffer.data(), buffer.size(), &found,
                                      &error)) == ERANGE &&
           buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    if (result != 0 || !found || found->h_addrtype != AF_INET || found->h_length != 4 || !found->h_addr_list ||
        !found->h_addr_list[0])
        return QByteArray();
    return QByteArray(found->h_addr_list[0], 4);
}

}  // namespace

std::shared_ptr<const SocketLibrary> platformSocketLibrary()
{
    static const std::shared_ptr<const SocketLibrary> library = std::make_shared<const SocketLibrary>(
        SocketLibrary{[] { return true; }, [] { return true; }, nameOfAddress, addressOfName});
    return library;
}

}  // namespace dz

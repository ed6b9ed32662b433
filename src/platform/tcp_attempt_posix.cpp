/*
 * Makes non-blocking IPv4 TCP connection attempts and reads their outcome. StartConnect starts the
 * connect, ConnectResult reads the pending error once the socket is writable, and TcpAcceptsWithin
 * joins them with a poll loop, then closes the socket whatever happened.
 */
#include "platform/tcp_attempt.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

namespace dz {

namespace {

int pendingError(int descriptor)
{
    int error = 0;
    socklen_t length = sizeof error;
    // A failing getsockopt yields its own errno, which ConnectResult counts as Failed unless it is
    // ECONNRESET or EPIPE.
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

}  // namespace

ConnectStart StartConnect(quint32 address, quint16 port)
{
    ConnectStart start;
    // Non-blocking, so connect returns EINPROGRESS instead of waiting for the peer.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return start;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0) {
        start.connected = true;
    } else if (errno == EINPROGRESS) {
        start.inProgress = true;
    } else {
        ::close(fd);  // refused or unreachable at once
        return start;
    }
    // Only an attempt that connected or is still going hands its socket on; the caller then owns
    // it.
    start.descriptor = fd;
    return start;
}

ConnectOutcome ConnectResult(int descriptor)
{
    // A reset can only follow an accepted connection; a refusal gives
    // ECONNREFUSED, a host that cannot be reached EHOSTUNREACH.
    const int error = pendingError(descriptor);
    if (error == 0) return ConnectOutcome::Connected;
    return error == ECONNRESET || error == EPIPE ? ConnectOutcome::Reset : ConnectOutcome::Failed;
}

void CloseDescriptor(int descriptor)
{
    if (descriptor >= 0) ::close(descriptor);
}

bool TcpAcceptsWithin(quint32 address, quint16 port, int timeoutMs, const std::atomic<bool> *cancelled)
{
    const ConnectStart start = StartConnect(address, port);
    bool accepted = start.connected;
    if (start.inProgress) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Rounded up, so a fraction of a millisecond left still gives one more poll instead of
            // ending early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || (cancelled && *cancelled)) break;
            pollfd p{start.descriptor, POLLOUT, 0};
            // Each poll lasts at most 100 ms so that cancelled is checked every tenth of a second:
            // a 250 ms timeout polls 100, 100, then 50 ms.
            const int ready = ::poll(&p, 1, int(qMin<long long>(left, 100)));
            if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
            if (ready < 0) break;
            accepted = Accepted(ConnectResult(start.descriptor));
            break;
        }
    }
    CloseDescriptor(start.descriptor);
    return accepted;
}

}  // namespace dz

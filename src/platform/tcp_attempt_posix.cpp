#include "platform/tcp_attempt.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

namespace dz {

bool TcpAcceptsWithin(quint32 address, quint16 port, int timeoutMs, const std::atomic<bool> *cancelled)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    bool accepted = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0) {
        accepted = true;
    } else if (errno == EINPROGRESS) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || (cancelled && *cancelled)) break;
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, int(qMin<long long>(left, 100)));
            if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
            if (ready < 0) break;
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            // A reset can only follow an accepted connection; a refusal
            // gives ECONNREFUSED, a host that cannot be reached EHOSTUNREACH.
            accepted = error == 0 || error == ECONNRESET || error == EPIPE;
            break;
        }
    }
    ::close(fd);
    return accepted;
}

}  // namespace dz

#include "resolve/socket_library.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

QByteArray addressOfName(const QByteArray &name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    addrinfo *found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0) return QByteArray();
    QByteArray bytes;
    if (found && found->ai_addr && found->ai_family == AF_INET) {
        const in_addr &address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
        bytes = QByteArray(reinterpret_cast<const char *>(&address.s_addr), 4);
    }
    freeaddrinfo(found);
    return bytes;
}

}  // namespace

std::shared_ptr<const SocketLibrary> platformSocketLibrary()
{
    static const std::shared_ptr<const SocketLibrary> library = std::make_shared<const SocketLibrary>(
        SocketLibrary{[] { return true; }, [] { return true; }, nameOfAddress, addressOfName});
    return library;
}

}  // namespace dz

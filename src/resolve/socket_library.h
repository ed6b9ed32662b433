// The system's socket library as the host-name lookups use it: its start and
// stop, and the two blocking name-service calls.  Tests replace the parts.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace dz {

struct SocketLibrary {
    // Starts the library; false when it cannot be used.
    std::function<bool()> startup;
    // Stops the library; false when the stop failed.
    std::function<bool()> cleanup;
    // The official host name registered for an IPv4 address (four bytes in
    // network order), or empty.  Blocks until the resolver answers; runs on a
    // worker thread, so it must not touch anything the caller may free.
    std::function<QString(quint32 address)> nameOfAddress;
    // The first IPv4 address of a host name as four bytes in network order,
    // or empty.  Blocks like nameOfAddress.
    std::function<QByteArray(const QByteArray &name)> addressOfName;
};

// The platform's library.  On Linux the start and the stop have nothing to do
// and succeed; the reverse lookup is getnameinfo with NI_NAMEREQD, the forward
// lookup gethostbyname2_r for IPv4 (the first address as the name service
// lists it; getaddrinfo would re-sort the list by route).
std::shared_ptr<const SocketLibrary> platformSocketLibrary();

}  // namespace dz

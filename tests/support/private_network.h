// A private network namespace for the calling thread: only a loopback
// interface, which is up.  Sockets made and processes started from the thread
// meanwhile live in it; the thread returns to its own namespace afterwards.
// Needs root (see DZ_REQUIRE_NAMESPACES).
#pragma once

#include <QString>
#include <QStringList>

namespace dz::test {

class PrivateNetwork {
public:
    PrivateNetwork();
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork &) = delete;
    PrivateNetwork &operator=(const PrivateNetwork &) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // Runs `ip ARGS` inside the namespace; false (and error()) on failure.
    bool ip(const QStringList &args);
    // A veth pair d0/d1, both up, with `address` (and its prefix) on d0, and
    // `silentHost` a permanent neighbour on d0 whose frames nothing takes: a
    // connection there gets no answer at all.
    bool addSilentNeighbour(const QString &address, const QString &silentHost);

private:
    int original_ = -1;
    bool entered_ = false;
    QString error_;
};

// True when the calling thread's network has no IPv4 route (no way out): a
// private namespace with its loopback only.
bool withoutRoutes();

}  // namespace dz::test

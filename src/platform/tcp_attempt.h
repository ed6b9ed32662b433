// TCP connection attempts on the system's sockets.  Nothing is ever sent.
#pragma once

#include <QtGlobal>
#include <atomic>

namespace dz {

// A connection attempt started without blocking.
struct ConnectStart {
    int descriptor = -1;      // the attempt's socket, -1 when it could not start
    bool connected = false;   // made at once (a local peer)
    bool inProgress = false;  // still going: wait until the socket is writable
};

// Starts a connection to `address` (IPv4, host byte order) on `port`.  A
// refusal or an unreachable host that the system knows at once gives
// descriptor -1.
ConnectStart StartConnect(quint32 address, quint16 port);

enum class ConnectOutcome {
    Connected,  // accepted and open
    Reset,      // accepted, then reset straight away
    Failed,     // refused, unreachable or timed out
};

// The outcome of an attempt whose socket has become writable (read once: it
// takes the socket's pending error).  A device that accepted and reset
// straight away did accept, however soon the reset came.
ConnectOutcome ConnectResult(int descriptor);
inline bool Accepted(ConnectOutcome outcome)
{
    return outcome != ConnectOutcome::Failed;
}

void CloseDescriptor(int descriptor);

// A descriptor closed when it goes out of scope, unless handed on (set to
// -1 once something else owns it).
struct OwnDescriptor {
    explicit OwnDescriptor(int descriptor) : fd(descriptor) {}
    ~OwnDescriptor() { CloseDescriptor(fd); }
    OwnDescriptor(const OwnDescriptor &) = delete;
    OwnDescriptor &operator=(const OwnDescriptor &) = delete;
    int fd;
};

// True when the device accepted a connection to `address` on `port` within
// `timeoutMs`; false when it refused (at once), could not be reached, or did
// not answer in time.  The connection is closed at once.  It blocks its
// thread (the quick probe runs it on a worker thread); when `cancelled` is
// given and becomes true, it gives up within a tenth of a second.
bool TcpAcceptsWithin(quint32 address, quint16 port, int timeoutMs, const std::atomic<bool> *cancelled = nullptr);

}  // namespace dz

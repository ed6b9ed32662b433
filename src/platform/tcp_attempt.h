// One TCP connection attempt that blocks its thread (the quick probe runs
// it on a worker thread): nothing is sent, the connection is closed at once.
#pragma once

#include <QtGlobal>
#include <atomic>

namespace dz {

// True when the device accepted a connection to `address` (IPv4, host byte
// order) on `port` within `timeoutMs`; false when it refused (at once),
// could not be reached, or did not answer in time.  A connection that the
// device accepted and reset straight away counts as accepted, however soon
// the reset comes.  When `cancelled` is given and becomes true, the attempt
// gives up within a tenth of a second.
bool TcpAcceptsWithin(quint32 address, quint16 port, int timeoutMs, const std::atomic<bool> *cancelled = nullptr);

}  // namespace dz

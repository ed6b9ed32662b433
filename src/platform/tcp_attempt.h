// One TCP connection attempt that blocks its thread (the quick probe runs
// it on a worker thread): nothing is sent, the connection is closed at once.
#pragma once

#include <QtGlobal>

namespace dz {

// True when the device accepted a connection to `address` (IPv4, host byte
// order) on `port` within `timeoutMs`; false when it refused (at once),
// could not be reached, or did not answer in time.  A connection that the
// device accepted and reset straight away counts as accepted, however soon
// the reset comes.
bool TcpAcceptsWithin(quint32 address, quint16 port, int timeoutMs);

}  // namespace dz

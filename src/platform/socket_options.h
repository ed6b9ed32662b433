// Options of the system's sockets that Qt does not offer.
#pragma once

#include <QtGlobal>

namespace dz::platform {

// Clears the broadcast permission of a datagram socket, so that a send to a
// broadcast address is refused by the system instead of leaving as a
// broadcast.  False when the option cannot be changed.
bool refuseBroadcast(qintptr socketDescriptor);

}  // namespace dz::platform

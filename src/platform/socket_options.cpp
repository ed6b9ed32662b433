/*
 * Clears SO_BROADCAST through setsockopt; a negative descriptor fails without a system call.
 */
#include "platform/socket_options.h"

#include <sys/socket.h>

namespace dz::platform {

bool refuseBroadcast(qintptr socketDescriptor)
{
    if (socketDescriptor < 0) return false;
    const int off = 0;
    return setsockopt(int(socketDescriptor), SOL_SOCKET, SO_BROADCAST, &off, sizeof off) == 0;
}

}  // namespace dz::platform

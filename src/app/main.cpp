#include "app/console.h"
#include "app/gui.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace {

// A standard descriptor the program was started without (closed) is held by
// /dev/null, so that no file the program opens takes its place.  Standard
// output is held read-only: a write to it fails, which the console reports
// as an output error.
void holdStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    holdStandardDescriptors();
    if (dz::isConsoleInvocation(argc, argv)) return dz::runConsole(argc, argv);
    return dz::runGui(argc, argv);
}

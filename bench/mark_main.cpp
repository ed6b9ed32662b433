// Stands in for dz-netreport in the benchmark's copy of the program: appends
// "<monotonic nanoseconds> <report>" to $DZ_BENCH_MARKS, then becomes the real
// reporter $DZ_BENCH_REPORTER with the same arguments (one exec more per
// capture).
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char *marks = std::getenv("DZ_BENCH_MARKS")) {
        const int fd = open(marks, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            dprintf(fd, "%lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                    argc > 1 ? argv[1] : "");
            close(fd);
        }
    }
    const char *reporter = std::getenv("DZ_BENCH_REPORTER");
    if (!reporter) {
        std::fputs("dz-bench-mark: DZ_BENCH_REPORTER is not set\n", stderr);
        return 1;
    }
    execv(reporter, argv);
    std::perror("dz-bench-mark: exec");
    return 1;
}

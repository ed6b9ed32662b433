#include "app/end_signals.h"

#include "toolkit/private_folder.h"
#include "toolkit/program_end.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <vector>

namespace dz {

namespace {

int signalPipe[2] = {-1, -1};
// The first end request; set by exchange, so that two requests taken at the
// same moment by two threads still count as two.
std::atomic<int> lastSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");
std::atomic<bool> outputError{false};

// Every signal whose default ends the process and that a program may catch,
// except those that report a fault of the program itself.
std::vector<int> endingSignals()
{
    std::vector<int> numbers = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU, SIGXFSZ};
    for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) numbers.push_back(n);
    return numbers;
}

// Wakes the event loop; async-signal-safe.
void wake()
{
    if (signalPipe[1] < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}
pid_t handlersOwner = 0;

void onSignal(int number)
{
    // A child that QProcess has started with vfork runs this handler in our
    // memory until it runs its program: its signal is none of ours.
    if (::getpid() != handlersOwner) return;
    // Only async-signal-safe work here.  A second request ends the process
    // at once, whatever it is doing, with the private folder removed.
    if (lastSignal.exchange(number) != 0) {
        removePrivateFolderNow();
        ::_exit(128 + number);
    }
    noteEndRequest();
    // The event loop (or a long step's checkEnd) does the rest: the running
    // search unwinds.
    wake();
}

}  // namespace

void endProgramOnSignals()
{
    if (signalPipe[0] >= 0) return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    handlersOwner = ::getpid();
    // Owned by the application, so it goes with it.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        endProgram();
    });
    // A write to a reader that has gone away fails with EPIPE instead of
    // ending the process on the spot.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t ending;
    sigemptyset(&ending);
    for (int number : endingSignals()) {
        sigaction(number, &action, nullptr);
        sigaddset(&ending, number);
    }
    // A mask inherited from the parent (signals blocked across exec) must
    // not keep an end request from arriving.
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

int endingSignal()
{
    return lastSignal.load();
}

void ignoreEndingSignals()
{
    for (int number : endingSignals()) std::signal(number, SIG_IGN);
}

void endProgramForOutputError()
{
    if (outputError.exchange(true)) return;
    noteEndRequest();
    wake();
}

bool outputErrorEnded()
{
    return outputError;
}

int endingStatus()
{
    if (const int signal = lastSignal.load(); signal != 0) return 128 + signal;
    if (outputError) return kExitOutputError;
    return 0;
}

}  // namespace dz

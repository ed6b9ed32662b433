#include "app/end_signals.h"

#include "toolkit/runtime.h"

#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace dz {

namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t lastSignal = 0;
pid_t handlersOwner = 0;

void onSignal(int number)
{
    // A child that QProcess has started with vfork runs this handler in our
    // memory until it runs its program: its signal is none of ours.
    if (::getpid() != handlersOwner) return;
    // Only async-signal-safe work here.  A second request ends the process
    // at once, whatever it is doing, with the private folder removed.
    if (lastSignal != 0) {
        removePrivateFolderNow();
        ::_exit(128 + number);
    }
    lastSignal = number;
    noteEndRequest();
    // The event loop (or a long step's checkEnd) does the rest: the running
    // search unwinds.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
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
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t ending;
    sigemptyset(&ending);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(number, &action, nullptr);
        sigaddset(&ending, number);
    }
    // A mask inherited from the parent (signals blocked across exec) must
    // not keep an end request from arriving.
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

int endingSignal()
{
    return lastSignal;
}

}  // namespace dz

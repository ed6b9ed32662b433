// A socket library for tests: its start and stop succeed or fail on request,
// the lookups answer from tables, and every call is counted.  The state is
// shared with the lookups, so one abandoned on a worker never touches a
// finished test's memory.
#pragma once

#include "resolve/socket_library.h"

#include <QMap>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace dz::test {

struct FakeResolverState {
    std::mutex mutex;
    std::condition_variable changed;
    bool startupOk = true;
    bool cleanupOk = true;
    int startups = 0;
    int cleanups = 0;
    QMap<QString, QString> names;      // dotted address → host name
    QMap<QString, QString> addresses;  // host name → dotted address
    QStringList reverseAsked;          // dotted addresses, in the order asked
    QStringList forwardAsked;
    int running = 0;      // reverse lookups in progress
    int mostRunning = 0;  // the most in progress at once
    int finished = 0;
    // While closed, every reverse lookup waits (at most holdMs) for it to open.
    bool gateOpen = true;
    int holdMs = 5000;
    // A reverse lookup waits until this many have started (at most holdMs).
    int startTogether = 0;
    // Each reverse lookup blocks this long first, like a slow resolver.
    int delayMs = 0;

    void openGate();
    // Waits (at most `ms`) until `finished` reaches `count`.
    bool waitFinished(int count, int ms);
    int reverseCount();
};

// The library around `state`.
std::shared_ptr<const SocketLibrary> fakeSocketLibrary(const std::shared_ptr<FakeResolverState> &state);

}  // namespace dz::test

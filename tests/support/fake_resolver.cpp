/*
 * Builds the fake socket library around the shared state: each call counts itself under the
 * state's mutex, and reverse lookups can be held by a gate, a start count and a delay so tests can
 * see how many run at once. Each lambda keeps its own reference to the state, and one condition
 * variable wakes both held lookups and waitFinished.
 */
#include "support/fake_resolver.h"

#include <arpa/inet.h>
#include <chrono>
#include <thread>

namespace dz::test {

void FakeResolverState::openGate()
{
    std::lock_guard<std::mutex> lock(mutex);
    gateOpen = true;
    changed.notify_all();
}

bool FakeResolverState::waitFinished(int count, int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return finished >= count; });
}

int FakeResolverState::reverseCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return int(reverseAsked.size());
}

namespace {

QString dotted(quint32 address)
{
    in_addr a{};
    a.s_addr = address;
    // s_addr takes the address as given, so it must already be in network byte order; inet_ntoa's
    // text is copied into the QString at once.
    return QString::fromLatin1(inet_ntoa(a));
}

}  // namespace

std::shared_ptr<const SocketLibrary> fakeSocketLibrary(const std::shared_ptr<FakeResolverState> &state)
{
    auto library = std::make_shared<SocketLibrary>();
    library->startup = [state] {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->startups;
        return state->startupOk;
    };
    library->cleanup = [state] {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->cleanups;
        return state->cleanupOk;
    };
    library->nameOfAddress = [state](quint32 address) {
        const QString ip = dotted(address);
        std::unique_lock<std::mutex> lock(state->mutex);
        state->reverseAsked.append(ip);
        state->running++;
        state->mostRunning = std::max(state->mostRunning, state->running);
        state->changed.notify_all();
        // The wait ends early only when the gate is open and at least startTogether lookups have
        // been asked; otherwise it gives up after holdMs and carries on.
        const auto hold = std::chrono::milliseconds(state->holdMs);
        state->changed.wait_for(
            lock, hold, [&] { return state->gateOpen && int(state->reverseAsked.size()) >= state->startTogether; });
        const int delay = state->delayMs;
        // The delay is slept without the lock so other lookups can start and be counted as running
        // meanwhile.
        lock.unlock();
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        lock.lock();
        state->running--;
        state->finished++;
        state->changed.notify_all();
        return state->names.value(ip);
    };
    library->addressOfName = [state](const QByteArray &name) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->forwardAsked.append(QString::fromLocal8Bit(name));
        const QString ip = state->addresses.value(QString::fromLocal8Bit(name));
        if (ip.isEmpty()) return QByteArray();
        in_addr a{};
        inet_pton(AF_INET, ip.toLatin1().constData(), &a);
        // The four bytes of s_addr, in network order; a name not in the table gives an empty
        // array.
        return QByteArray(reinterpret_cast<const char *>(&a.s_addr), 4);
    };
    return library;
}

}  // namespace dz::test

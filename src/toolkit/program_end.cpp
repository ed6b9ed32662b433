/*
 * Keeps the process-wide ending flag and the end hooks, and turns a signal's request into an end
 * at the next checkEnd. endProgram acts only once: it sets the flag, quits every wait loop, then
 * runs the hooks.
 */
#include "toolkit/program_end.h"

#include "toolkit/waits.h"

#include <QList>
#include <csignal>

namespace dz {

namespace {
struct EndState {
    bool ending = false;
    QList<std::function<void()>> hooks;
};
EndState &endState()
{
    static EndState state;
    return state;
}
}  // namespace

void endProgram()
{
    EndState &s = endState();
    if (s.ending) return;
    s.ending = true;
    quitWaitLoops();
    // Runs a copy, so a hook that adds another hook does not change the list being walked.
    const auto hooks = s.hooks;
    for (const auto &hook : hooks) hook();
}

bool programEnding()
{
    return endState().ending;
}

namespace {
volatile std::sig_atomic_t endRequested = 0;
}

void noteEndRequest()
{
    endRequested = 1;
}

void checkEnd()
{
    if (endRequested) endProgram();
    if (programEnding()) throw EndProgram{};
}

void addEndHook(std::function<void()> hook)
{
    endState().hooks.append(std::move(hook));
}

void resetProgramEnd()
{
    endRequested = 0;
    endState() = EndState{};
}

bool runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const EndProgram &) {
        return false;
    }
}

}  // namespace dz

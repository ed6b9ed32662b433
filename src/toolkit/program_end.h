// Ending the program at once, from the exit icon or a signal: every running
// wait unwinds to the handler that started it.
#pragma once

#include <functional>

namespace dz {

// Thrown out of any wait or event-loop pass once the program is ending, so
// that a running search unwinds to the handler that started it.  It is not a
// std::exception on purpose: no routine's error handling may swallow it.
struct EndProgram {};

// Ends the program at once: every running wait unwinds (EndProgram), every
// event loop quits, the registered end hooks run (closing windows).
void endProgram();
bool programEnding();
// Notes a request to end (async-signal-safe: for signal handlers); the next
// checkEnd() or event-loop pass acts on it.
void noteEndRequest();
// For long steps that run no events: ends the program when an end was
// requested, and throws EndProgram once it is ending.
void checkEnd();
// Called when endProgram() runs, before the event loops quit.
void addEndHook(std::function<void()> hook);
// For tests: forget an earlier endProgram() and the end hooks.
void resetProgramEnd();

// Runs fn; returns false when it ended by EndProgram.  Every entry point from
// the event loop into a routine that may wait goes through this.
bool runGuarded(const std::function<void()> &fn);

}  // namespace dz

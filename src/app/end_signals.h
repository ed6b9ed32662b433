// Terminating signals end the program the same way as its exit icon: a
// running search unwinds, the reporter is stopped and no temporary file
// stays behind.  A second signal ends the process at once, removing the
// private folder on the way.  SIGPIPE is ignored: a reader that has gone
// away shows as a write error (EPIPE), which ends the program the same way.
#pragma once

namespace dz {

// Exit status when output could not be written (a write error, EPIPE).
constexpr int kExitOutputError = 5;

// Installs the handlers for every terminating signal a process may catch
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ and the real-time
// signals) and ignores SIGPIPE; needs a running (Core) application.  The
// signals that report a fault of the program itself (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) keep their default.
void endProgramOnSignals();
// The number of the signal that ended the program so far, or 0.
int endingSignal();
// Ignores every signal endProgramOnSignals() handles, from now on (and in
// the programs started afterwards, which inherit it).
void ignoreEndingSignals();

// Ends the program because its output cannot be written (a reader that
// has gone away); safe from any thread.  The program's exit status is then
// kExitOutputError.
void endProgramForOutputError();
bool outputErrorEnded();

// The exit status of a program that ended early: 128 + the signal after a
// signal, else kExitOutputError after an output error, else 0.
int endingStatus();

}  // namespace dz

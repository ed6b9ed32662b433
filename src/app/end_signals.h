// Interrupt and termination signals end the program the same way as its exit
// icon: a running search unwinds, the reporter is stopped and no temporary
// file stays behind.  A second signal ends the process at once, removing the
// private folder on the way.
#pragma once

namespace dz {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP; needs a running
// (Core) application.  Returns the number of the signal that ended the
// program so far, or 0.
void endProgramOnSignals();
int endingSignal();

}  // namespace dz

// The console front end: `dezovirad --search [options]` runs the same search
// on in-memory controls and prints the result.
#pragma once

namespace dz {

// True when the arguments ask for the console rather than the window.
bool isConsoleInvocation(int argc, char **argv);
int runConsole(int argc, char **argv);

}  // namespace dz

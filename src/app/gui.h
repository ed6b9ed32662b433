// The window front end.
#pragma once

namespace dz {

// Exit status when the window cannot open because no display was found.
constexpr int kExitNoDisplay = 6;

int runGui(int argc, char **argv);

}  // namespace dz

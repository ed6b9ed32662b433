// The window front end.
#pragma once

namespace dz {

int runGui(int argc, char **argv);

}  // namespace dz

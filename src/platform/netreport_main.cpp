// dz-netreport: the stand-in for the original system's `ipconfig` and
// `arp -a`, started by the capture with its output going to the capture file.
#include "platform/netreport.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return dz::netreport::run(args, std::cout, std::cerr);
}

#include "app/console.h"
#include "app/gui.h"

int main(int argc, char **argv)
{
    if (dz::isConsoleInvocation(argc, argv)) return dz::runConsole(argc, argv);
    return dz::runGui(argc, argv);
}

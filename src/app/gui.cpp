#include "app/gui.h"

#include <QApplication>

namespace dz {

int runGui(int argc, char **argv)
{
    QApplication app(argc, argv);
    return 0;
}

}  // namespace dz

#include "lan/private_etc.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    // Before any thread: a system without /etc/hosts and the like gets them
    // in a mount namespace of the tests' own.
    const QString etc = dz::lan::makeEtcBindTargets(argv);
    if (!etc.isEmpty()) std::fprintf(stderr, "cannot make the files of /etc to bind over: %s\n", qPrintable(etc));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program remembers each network's last search in the user's data
    // folder: every test process gets an empty one of its own, which the
    // programs it starts inherit.
    QTemporaryDir data;
    if (data.isValid()) qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

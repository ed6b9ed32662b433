#include "lan/private_etc.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    // Before any thread: a system without /etc/hosts and the like gets them
    // in a mount namespace of the tests' own.
    const QString etc = dz::lan::makeEtcBindTargets(argv);
    if (!etc.isEmpty()) std::fprintf(stderr, "cannot make the files of /etc to bind over: %s\n", qPrintable(etc));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

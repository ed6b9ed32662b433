// The console's command line: its options, their usage text and the
// checks that make a wrong one a usage error (exit status 2).
#pragma once

#include "form/search_mode.h"

#include <QString>
#include <QStringList>

namespace dz::console {

// The usage text of --help and of every usage error.
extern const char *const kUsage;

struct Options {
    bool search = false;
    bool json = false;
    bool csv = false;
    bool advanced = false;
    bool hostNames = false;
    bool noSweep = false;
    bool noProbe = false;
    bool customPort = false;
    QString port;
    QString reports;
    SearchMode mode;
    bool settleGiven = false;
    bool timeoutGiven = false;
    bool stageTimes = false;
    bool interfaceGiven = false;
    bool listenGiven = false;
    bool forget = false;
};

// Parses the arguments (the program's name first); returns -1 to go on,
// else the exit status (--help and --version print and give 0, a usage
// error is said on standard error and gives 2).
int parseOptions(const QStringList &args, Options &o);

}  // namespace dz::console

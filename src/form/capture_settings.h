// Where the reports of the two commands come from, and the bounds of a
// capture.
#pragma once

#include <QString>

namespace dz {

struct CaptureSettings {
    // Private folder of the capture file ("gate2.txt") and the browser
    // marker file ("temphtm.HTM").
    QString tempDir;
    // The reporter program started for a capture; empty: next to the program.
    QString reporter;
    // When set, the reports are copied from DIR/ipconfig.txt and DIR/arp.txt
    // instead of running the reporter.
    QString storedReportsDir;
    // How long a capture waits for the reporter to exit.
    int boundMs = 10000;
    // The pause (Dly) after a read, before the capture file is deleted.
    int readPauseMs = 200;
    // The frame listener started for a live search; empty: beside the
    // program (programFile).
    QString listener;
};

}  // namespace dz

// The probe's case table: known devices, the custom port, what each port of
// a device does, and the rows and log lines the probe gives.  The table runs
// on real sockets in a namespace (tests/lan/probe_test.cpp) and against a
// scripted connector, for the normal and the quick probe
// (tests/scan/probe_rules_test.cpp).
#pragma once

#include "form/form.h"
#include "support/named_cases.h"

#include <QStringList>
#include <ostream>
#include <vector>

namespace dz::test {

enum class Behaviour {
    Hold,         // accepts and keeps the connection open
    Flood,        // accepts and sends 64 KiB at once
    Reset,        // accepts and resets the connection once the prober saw it established
    ResetAtOnce,  // accepts and resets the connection as soon as it is accepted
    Watch,        // listens; nothing may connect
};

struct Entry {
    const char *ip;
    const char *mac;
};

struct Port {
    const char *host;
    quint16 port;
    Behaviour behaviour;
    int opensAtAttempt = 0;  // 0: from the start; n: when the n-th attempt starts
};

struct ProbeCase {
    const char *name;
    std::vector<Entry> entries;
    const char *customPort;  // nullptr: chkNewPort clear
    std::vector<Port> ports;
    std::vector<const char *> rows;  // "icon|device|status|ip|port|option"
    std::vector<const char *> log;   // lines of the activity panel
    qint16 arpCount = -1;            // -1: the number of entries
};

// The two device addresses of the table.
constexpr auto A = "127.0.0.21";
constexpr auto B = "127.0.0.22";
// An address that never answers (a fixed neighbour in the namespace).
constexpr auto kSilentHostText = "198.18.0.50";

// An ARP row as the read would fill it: known devices by their prefix.
ArpRow arpRow(const Entry &e);
QStringList lines(const std::vector<const char *> &texts);

// The table.
extern const std::vector<ProbeCase> kProbeCases;

// Puts the case's entries and custom port into the form.
void setUpProbeCase(Form &form, const ProbeCase &c);
// The activity panel's text the case expects.
QString expectedActivity(const ProbeCase &c);

}  // namespace dz::test

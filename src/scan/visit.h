// The probe's rules, apart from its sockets: which ports a known device's
// visit tries, in which order, and what it shows for each outcome.  A visit
// connects and shows through two callables, so the same rules run on the
// window's socket (the normal probe), on worker threads (the quick probe)
// and against a scripted connector in the tests.
#pragma once

#include "form/form.h"

#include <functional>
#include <optional>

namespace dz {

constexpr auto kProbeToolTip = "Double click device to connect via browser";

// One known device's visit: its connection attempts, the custom port as the
// form showed it when the visit began, and what the visit shows (its log
// lines and rows, the tool tip, the busy pointer) as effects on the form.
// The normal probe applies each effect at once; the quick probe collects
// them on a worker thread and applies them later in table order.
struct Visit {
    using Effect = std::function<void(Form &)>;
    // True when `host` accepted a connection on `port` (a decimal port text).
    using Connect = std::function<bool(const QString &host, const QString &port)>;

    bool customTicked = false;
    QString customPort;
    Connect connect;
    std::function<void(Effect)> show;

    // "Trying to connect to HOST Port PORT" and the suffix, in the activity panel.
    void log(const QString &host, const QString &port, const char *suffix = "");
    // A row of the device list for `entry` as it stands now.
    void addRow(const ArpRow &entry, const QString &status, const QString &host, const QString &port);
};

// A visit with the custom port as the form shows it now (connect and show
// still to be set).
Visit visitOf(const Form &form);

// The port text as a number from 1 to 65535, rounded as every whole-number
// conversion is; nothing for a text that is no number or out of range.
std::optional<quint16> portNumber(const QString &port);

// The port text as the attempts use it: the number a numeric text reads as
// ("8.08e3", "+8080", " 8080" and "8080.4" all give "8080"), so that the log
// lines, the rows and the page address show the port that was tried.  A
// text that gives no port is kept as it is (its attempt fails at once).
QString usedPort(const QString &port);

// The custom port of the one retry after port 80 failed: the text of
// txtNewPort when it is ticked and its value lies strictly between 1 and
// 65534; nothing otherwise.
std::optional<QString> retryPort(const Visit &v);

// The first port of the Vantix chain: the custom port when ticked and
// numeric (8000 when it is out of 1..65534), else 8000.
QString chainFirstPort(const Visit &v);

// A Vantix behind a Vantix Network Setup module: the first port, then 8899,
// then (custom port ticked) the raw custom port; the first that connects
// lists the device as a Vantix, else the failure row.  `entry` keeps what
// the chain wrote into it.
void VantixChain(Visit &v, ArpRow &entry);

// One known device's visit: port 80, once the retry port, the gateway's two
// rows of a Corvane that answered, and the Vantix chain for a hardware
// address with "ac-cf-".  `entry` keeps the fields the visit overwrote.
void visitDevice(Visit &v, ArpRow &entry);

}  // namespace dz

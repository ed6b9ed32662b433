/*
 * Carries out one known device's visit through the Visit's two callables: connect decides whether
 * an attempt succeeds, and show carries each log line, row, tool tip and pointer change to the
 * form. visitDevice tries port 80 and then at most one custom retry port. It lists the outcome,
 * adds two gateway rows when the device name holds "Corv", and passes hardware addresses with
 * "ac-cf-" on to VantixChain. The port helpers turn the custom port text into the port that is
 * tried, so attempts, log lines and rows all show the same port.
 */
#include "scan/visit.h"

#include "netconfig/text.h"
#include "scan/device_list.h"

#include <cmath>

namespace dz {

namespace {

const QString kOk = QStringLiteral("OK");
const QString kErrConnect = QStringLiteral("Err Connect");

// Overwrites the entry's picture, name and com option before listing it, so the caller's entry
// keeps the Vantix values afterwards.
void listAsVantix(Visit &v, ArpRow &entry, const QString &host, const QString &port)
{
    entry.IconIndex = DevicePicture::Vantix;
    entry.Device = QStringLiteral("Vantix");
    entry.ComOption = QStringLiteral("WiFi/Ethernet option");
    v.addRow(entry, kOk, host, port);
}

}  // namespace

std::optional<quint16> portNumber(const QString &port)
{
    if (!text::IsNumeric(port)) return std::nullopt;
    // Rounds before the range check: "0.6" gives 1 and "65535.4" gives 65535, while "65535.6"
    // rounds to 65536 and gives nothing.
    const double value = std::nearbyint(text::Val(port));
    if (value < 1 || value > 65535) return std::nullopt;
    return quint16(value);
}

QString usedPort(const QString &port)
{
    const std::optional<quint16> number = portNumber(port);
    return number ? QString::number(*number) : port;
}

void Visit::log(const QString &host, const QString &port, const char *suffix)
{
    const QString line =
        QStringLiteral("Trying to connect to ") + host + QStringLiteral(" Port ") + port + QLatin1String(suffix);
    // The line is captured by value, so the effect still holds its text when show applies it
    // later.
    show([line](Form &form) { form.logActivity(line); });
}

void Visit::addRow(const ArpRow &entry, const QString &status, const QString &host, const QString &port)
{
    // Copies the entry as it is now, so the Corvane rewrites in visitDevice do not change a row
    // already handed to show.
    show([entry, status, host, port](Form &form) {
        AddDevice(form, entry.IconIndex, entry.Device, status, host, port, entry.ComOption);
    });
}

Visit visitOf(const Form &form)
{
    Visit v;
    // Read once, so the whole visit uses the custom port as it stood when the visit began.
    v.customTicked = form.chkNewPort->value() == 1;
    v.customPort = form.txtNewPort->text();
    return v;
}

std::optional<QString> retryPort(const Visit &v)
{
    if (!v.customTicked || !text::IsNumeric(v.customPort)) return std::nullopt;
    const double value = text::Val(v.customPort);
    // Both bounds are strict, so 1 and 65534 give no retry, although chainFirstPort accepts both.
    if (value > 1 && value < 65534) return usedPort(v.customPort);
    return std::nullopt;
}

QString chainFirstPort(const Visit &v)
{
    if (!v.customTicked || !text::IsNumeric(v.customPort)) return QStringLiteral("8000");
    const double value = text::Val(v.customPort);
    // 65534 is accepted here, but 65535 falls back to 8000; "0.6" also gives 8000, although
    // usedPort would read it as 1.
    return value > 65534 || value < 1 ? QStringLiteral("8000") : usedPort(v.customPort);
}

void VantixChain(Visit &v, ArpRow &entry)
{
    QString host = entry.IP;
    QString port = chainFirstPort(v);
    bool connected = v.connect(host, port);
    v.log(host, port);
    if (connected) {
        v.log(host, port, "  ....OK");
        listAsVantix(v, entry, host, port);
        return;
    }

    host = entry.IP;
    port = QStringLiteral("8899");
    connected = v.connect(host, port);
    v.log(host, port);
    if (connected) {
        listAsVantix(v, entry, host, port);
        return;
    }

    // Only a ticked custom port gets this third attempt; it may repeat the first attempt's port.
    if (v.customTicked) {
        host = entry.IP;
        port = usedPort(v.customPort);
        connected = v.connect(host, port);
        v.log(host, port);
        if (connected) {
            listAsVantix(v, entry, host, port);
            return;
        }
    }
    // Host and port are those of the last attempt made: the custom port when ticked, else 8899.
    v.log(host, port, " ....FAIL!");
    v.addRow(entry, kErrConnect, host, port);
}

void visitDevice(Visit &v, ArpRow &entry)
{
    bool retried = false;
    v.show([](Form &form) { form.ListView1->setToolTip(QLatin1String(kProbeToolTip)); });
    const QString host = entry.IP;
    QString port = QStringLiteral("80");

    // Runs at most twice: port 80, then the retry port when retryPort gives one.
    for (;;) {
        const bool connected = v.connect(host, port);
        v.log(host, port);
        if (connected) break;
        // Set after every failed attempt and not cleared by the visit.
        v.show([](Form &form) { form.frmMain->setBusy(true); });
        if (!retried) {
            retried = true;
            if (const auto custom = retryPort(v)) {
                port = *custom;
                continue;
            }
        } else {
            // After a failed retry, the shown port names both attempts: a custom 8080 gives
            // "80/8080".
            port = QStringLiteral("80/") + port;
        }
        v.log(host, port, " .... FAIL!");
        v.addRow(entry, kErrConnect, host, port);
        return;
    }

    v.addRow(entry, kOk, host, port);
    // Both Corvane rows are listed as OK on ports 8001 and 8002 without any attempt on those
    // ports.
    if (entry.Device.contains(QLatin1String("Corv"))) {
        entry.IconIndex = DevicePicture::SerialBehindGateway;
        entry.Device = QStringLiteral("Vantix via Corvane");
        entry.ComOption = QStringLiteral("Vantix via Corvane Com1");
        v.addRow(entry, kOk, host, QStringLiteral("8001"));
        entry.ComOption = QStringLiteral("Vantix via Corvane Com2");
        v.addRow(entry, kOk, host, QStringLiteral("8002"));
    }
    // Reached only after port 80 or the retry connected, and possibly with the entry already
    // rewritten by the Corvane rows.
    if (entry.MAC.contains(QLatin1String("ac-cf-"))) VantixChain(v, entry);
}

}  // namespace dz

// The scenario file: its parser and the stored scenarios (lan/scenarios/).
#include "lan/scenario.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

namespace dz::lan {

namespace {

// One table serves both directions: parse looks names up in it, and tcpBehaviourName maps a value
// back with key(), which works because each of the five behaviours has exactly one name. The
// function-local static is built once, on the first call.
const QMap<QString, TcpBehaviour> &behaviourNames()
{
    static const QMap<QString, TcpBehaviour> names{
        {QStringLiteral("hold"), TcpBehaviour::Hold},     {QStringLiteral("flood"), TcpBehaviour::Flood},
        {QStringLiteral("reset"), TcpBehaviour::Reset},   {QStringLiteral("refuse"), TcpBehaviour::Refuse},
        {QStringLiteral("silent"), TcpBehaviour::Silent},
    };
    return names;
}

// Accepts only IPv4 text that QHostAddress prints back exactly as given. Any form it parses but
// would print differently fails, and IPv6 text fails on the protocol check.
bool isIPv4(const QString &text)
{
    QHostAddress a;
    return a.setAddress(text) && a.protocol() == QAbstractSocket::IPv4Protocol && a.toString() == text;
}

// Six two-digit pairs of lower-case hex joined by colons. Upper-case digits or "-" fail, so
// callers that allow "-" test for it first.
bool isMac(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$"));
    return pattern.match(text).hasMatch();
}

}  // namespace

// key() searches the table's values one by one and returns the first name found.
QString tcpBehaviourName(TcpBehaviour behaviour)
{
    return behaviourNames().key(behaviour);
}

QString Scenario::netmask() const
{
    const quint32 bits = prefixLength <= 0 ? 0 : ~quint32(0) << (32 - prefixLength);
    return QHostAddress(bits).toString();
}

// Linear search. The pointer points into `devices` and must not be kept across an append, which
// may move the vector's storage.
const ScenarioDevice *Scenario::device(const QString &address) const
{
    for (const ScenarioDevice &d : devices)
        if (d.address == address) return &d;
    return nullptr;
}

// The target is reset first, so nothing from an earlier scenario survives. On a fault the function
// returns at once and leaves the scenario partly filled. A later host or resolver line overrides
// an earlier one, while the other keys append.
bool Scenario::parse(const QString &text, Scenario &scenario, QString &error)
{
    scenario = Scenario();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        // Text after '#' is dropped, then the rest is split on whitespace runs. A blank or
        // comment-only line gives an empty list and is skipped.
        const QStringList t = lines.at(n)
                                  .section(QLatin1Char('#'), 0, 0)
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (t.isEmpty()) continue;
        // Reports the 1-based line number with the whole original line, comment included.
        auto bad = [&](const QString &why) {
            error = QStringLiteral("line %1: %2: %3").arg(n + 1).arg(why, lines.at(n).trimmed());
            return false;
        };
        const QString &key = t.at(0);
        if (key == QLatin1String("host")) {
            const QString address = t.value(1).section(QLatin1Char('/'), 0, 0);
            bool isNumber = false;
            const int length = t.value(1).section(QLatin1Char('/'), 1).toInt(&isNumber);
            if (t.size() != 4 || t.at(2) != QLatin1String("gateway") || !isIPv4(address) || !isNumber || length < 8 ||
                length > 30 || !isIPv4(t.at(3)))
                return bad(QStringLiteral("expected host ADDRESS/LENGTH gateway ADDRESS"));
            scenario.hostAddress = address;
            scenario.prefixLength = length;
            scenario.gateway = t.at(3);
        } else if (key == QLatin1String("resolver")) {
            if (t.size() == 2 && t.at(1) == QLatin1String("none"))
                scenario.resolver = ResolverSetup::None;
            else if (t.size() == 2 && t.at(1) == QLatin1String("fail"))
                scenario.resolver = ResolverSetup::Fail;
            else if (t.size() == 3 && t.at(1) == QLatin1String("silent") && isIPv4(t.at(2))) {
                scenario.resolver = ResolverSetup::Silent;
                scenario.resolverAddress = t.at(2);
            } else
                return bad(QStringLiteral("expected resolver none, fail or silent ADDRESS"));
        } else if (key == QLatin1String("neighbour")) {
            if (t.size() != 4 || !isIPv4(t.at(1)) || (t.at(2) != QLatin1String("-") && !isMac(t.at(2))))
                return bad(QStringLiteral("expected neighbour ADDRESS MAC|- NUD"));
            scenario.neighbours.append({t.at(1), t.at(2) == QLatin1String("-") ? QString() : t.at(2), t.at(3)});
        } else if (key == QLatin1String("adapter") || key == QLatin1String("nocarrier")) {
            // Only the address before "/" is checked. The text after it is stored as written.
            if (t.size() != 3 || !t.at(2).contains(QLatin1Char('/')) ||
                !isIPv4(t.at(2).section(QLatin1Char('/'), 0, 0)))
                return bad(QStringLiteral("expected %1 NAME ADDRESS/LENGTH").arg(key));
            (key == QLatin1String("adapter") ? scenario.adapters : scenario.noCarrier).append({t.at(1), t.at(2)});
        } else if (key == QLatin1String("secondary")) {
            if (t.size() != 2 || !isIPv4(t.at(1).section(QLatin1Char('/'), 0, 0)))
                return bad(QStringLiteral("expected secondary ADDRESS/LENGTH"));
            scenario.secondaries.append(t.at(1));
        } else if (key == QLatin1String("tunnel")) {
            if (t.size() != 5 || !isIPv4(t.at(2)) || !isIPv4(t.at(3)) ||
                !QStringList{QStringLiteral("default"), QStringLiteral("split"), QStringLiteral("none")}.contains(
                    t.at(4)))
                return bad(QStringLiteral("expected tunnel NAME ADDRESS PEER default|split|none"));
            scenario.tunnels.append({t.at(1), t.at(2), t.at(3), t.at(4)});
        } else if (key == QLatin1String("noroute") || key == QLatin1String("unplugged") ||
                   key == QLatin1String("noaddress") || key == QLatin1String("fastarp")) {
            if (t.size() != 1) return bad(QStringLiteral("%1 takes nothing more").arg(key));
            if (key == QLatin1String("noroute")) scenario.noRoute = true;
            if (key == QLatin1String("unplugged")) scenario.unplugged = true;
            if (key == QLatin1String("noaddress")) scenario.noAddress = true;
            if (key == QLatin1String("fastarp")) scenario.fastArp = true;
        } else if (key == QLatin1String("hostblock")) {
            bool isNumber = false;
            const int count = t.value(2).toInt(&isNumber);
            // The block is only recorded. Unlike hosts, it gets no range or duplicate check here.
            if (t.size() != 3 || !isIPv4(t.at(1)) || !isNumber || count < 1 || count > 65000)
                return bad(QStringLiteral("expected hostblock FIRST COUNT (1 to 65000)"));
            scenario.hostBlocks.append({t.at(1), count});
        } else if (key == QLatin1String("hosts")) {
            bool isNumber = false;
            const int count = t.value(2).toInt(&isNumber);
            if (t.size() != 3 || !isIPv4(t.at(1)) || !isNumber || count < 1 || count > 1024)
                return bad(QStringLiteral("expected hosts FIRST COUNT (1 to 1024)"));
            const quint32 first = QHostAddress(t.at(1)).toIPv4Address();
            if (quint64(first) + quint64(count) - 1 > 0xffffffffULL) return bad(QStringLiteral("past 255.255.255.255"));
            for (int i = 0; i < count; ++i) {
                const quint32 a = first + quint32(i);
                ScenarioDevice d;
                d.address = QHostAddress(a).toString();
                // A hosts range overlapping an earlier device or range fails. Device lines that
                // come later make the same check against these hosts.
                if (scenario.device(d.address)) return bad(QStringLiteral("address given twice"));
                d.mac = QStringLiteral("02:00:%1:%2:%3:%4")
                            .arg(a >> 24, 2, 16, QLatin1Char('0'))
                            .arg((a >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                            .arg((a >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                            .arg(a & 0xff, 2, 16, QLatin1Char('0'));
                scenario.devices.append(d);
            }
        } else {
            // Every unknown first word ends up here, so a misspelled keyword fails as "not an
            // address".
            if (t.size() < 3 || !isIPv4(t.at(0)) || !isMac(t.at(1)))
                return bad(QStringLiteral("expected ADDRESS MAC NAME|- [PORT=BEHAVIOUR ...] [arpdelay=MSms]"));
            if (scenario.device(t.at(0))) return bad(QStringLiteral("address given twice"));
            ScenarioDevice d;
            d.address = t.at(0);
            d.mac = t.at(1);
            d.name = t.at(2) == QLatin1String("-") ? QString() : t.at(2);
            for (int i = 3; i < t.size(); ++i) {
                bool isNumber = false;
                // One to five digits followed by "ms". "arpdelay=5" without the unit falls through
                // to the port parse and fails there. If arpdelay is given twice, the last one
                // wins.
                static const QRegularExpression arpDelay(QStringLiteral("^arpdelay=(\\d{1,5})ms$"));
                const QRegularExpressionMatch delay = arpDelay.match(t.at(i));
                if (delay.hasMatch()) {
                    d.arpDelayMs = delay.captured(1).toInt();
                    continue;
                }
                // "80=hold" gives port 80 with "hold". A token without "=" has an empty behaviour
                // and is rejected. A repeated port replaces its earlier behaviour.
                const uint port = t.at(i).section(QLatin1Char('='), 0, 0).toUInt(&isNumber);
                const QString behaviour = t.at(i).section(QLatin1Char('='), 1);
                if (!isNumber || port == 0 || port > 65535 || !behaviourNames().contains(behaviour))
                    return bad(QStringLiteral("expected PORT=hold|flood|reset|refuse|silent, not %1").arg(t.at(i)));
                d.ports.insert(quint16(port), behaviourNames().value(behaviour));
            }
            scenario.devices.append(d);
        }
    }
    if (scenario.hostAddress.isEmpty()) {
        error = QStringLiteral("no host line");
        return false;
    }
    // This is checked after all lines, so the resolver line may come before the device it names.
    if (scenario.resolver == ResolverSetup::Silent && !scenario.device(scenario.resolverAddress)) {
        error = QStringLiteral("the silent resolver %1 is no device of the scenario").arg(scenario.resolverAddress);
        return false;
    }
    error.clear();
    return true;
}

bool Scenario::load(const QString &name, Scenario &scenario, QString &error)
{
    // The folder is a compile-time string literal joined to the format text.
    const QString path = QStringLiteral(DZ_LAN_SCENARIOS_DIR "/%1.txt").arg(name);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    if (parse(QString::fromUtf8(f.readAll()), scenario, error)) return true;
    error = path + QStringLiteral(": ") + error;
    return false;
}

}  // namespace dz::lan

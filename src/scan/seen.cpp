/*
 * Compares the devices this search saw with those remembered from the last search of the same
 * networks, marks device rows as new or moved, and then rewrites the memory file. Each network is
 * keyed by adapter, network address and prefix. The ARP rows and device rows are gathered per
 * network, and the file's entries for those keys are read as MAC-to-addresses maps. Novelty is
 * judged against those maps before the same keys are overwritten with this search's pairs, so the
 * comparison always uses the previous search.
 */
#include "scan/seen.h"

#include "netconfig/subnet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

namespace dz {

namespace {

// A memory file larger than this is no memory of ours: read as none.
constexpr qint64 kMaxSeenFileBytes = 8 * 1024 * 1024;

// One remembered pair, kept once per network even when both the ARP table and a device row report
// it.
struct Seen {
    QString mac;
    QString ip;
};

// The prefix counts leading one bits and stops at the first zero: mask 0xFFFFFF00 gives 24, so the
// key ends in "/24".
QString networkKey(const QString &adapter, quint32 network, quint32 mask)
{
    int prefix = 0;
    for (quint32 m = mask; m & 0x80000000u; m <<= 1) ++prefix;
    return adapter + QLatin1Char(' ') + formatIPv4(network) + QLatin1Char('/') + QString::number(prefix);
}

// A hardware address worth remembering: six groups, not a group address
// (broadcast and multicast stand for many devices).
bool rememberedMac(const QString &mac)
{
    // Only the length is checked for the six-group shape. Group "01" has its low bit set, so it is
    // refused as a group address; "00" passes.
    if (mac.size() != 17) return false;
    bool ok = false;
    const int first = mac.left(2).toInt(&ok, 16);
    return ok && (first & 0x01) == 0;
}

// The key and the masked network of one searched network, with the mask used to match addresses to
// it.
struct Network {
    QString key;
    quint32 network = 0;
    quint32 mask = 0;
};

// A missing, unreadable or oversized file, or JSON that is not an object, yields an empty object,
// which reads as no earlier search.
QJsonObject readMemory(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxSeenFileBytes) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

QString DefaultSeenPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/dezovirad/last-search.json");
}

QString SeenPath(const Form &form)
{
    return form.seenPath.isEmpty() ? DefaultSeenPath() : form.seenPath;
}

void CompareWithLastSearch(Form &form, const NetworkPlan &plan)
{
    // When reports come from a stored folder, nothing is compared or written.
    if (!form.capture.storedReportsDir.isEmpty()) return;

    // The networks searched; without known adapters the one of the fields.
    QVector<Network> networks;
    for (const SearchNetwork &n : plan.networks) {
        const auto [network, mask] = Subnet(n);
        networks.append({networkKey(n.adapter, network, mask), network, mask});
    }
    // The fallback key has an empty adapter name, so it never matches a key saved with an adapter.
    if (networks.isEmpty()) {
        quint32 address = 0, mask = 0;
        if (!parseIPv4(form.Text3[0]->text(), address) || !parseIPv4(form.Text3[2]->text(), mask)) return;
        networks.append({networkKey(QString(), address & mask, mask), address & mask, mask});
    }
    // Gives the first network whose mask maps the address onto its network address, or null for
    // text that does not parse.
    auto networkOf = [&networks](const QString &ip) -> const Network * {
        quint32 value = 0;
        if (!parseIPv4(ip, value)) return nullptr;
        for (const Network &n : networks)
            if ((value & n.mask) == n.network) return &n;
        return nullptr;
    };

    // What this search saw, per network.
    QHash<QString, QVector<Seen>> now;
    QHash<QString, QString> macOfIp;
    // Addresses outside the searched networks and unremembered MACs are dropped here.
    auto see = [&](const QString &mac, const QString &ip) {
        const Network *n = networkOf(ip);
        if (!n || !rememberedMac(mac)) return;
        QVector<Seen> &list = now[n->key];
        for (const Seen &s : list)
            if (s.mac == mac && s.ip == ip) return;
        list.append({mac, ip});
    };
    const int arpCount = qMin(int(form.ArpCount), form.arpRows());
    for (int i = 0; i < arpCount; ++i) {
        const ArpRow &row = form.ArpTable[size_t(i)];
        see(row.MAC, row.IP);
        // A later ARP row with the same address replaces the earlier MAC.
        if (rememberedMac(row.MAC)) macOfIp.insert(row.IP, row.MAC);
    }
    // A device row names its address; its hardware address is its ARP entry's.
    for (int row = 0; row < form.ListView1->rowCount(); ++row) {
        const QString ip = form.ListView1->subItem(row, 3);
        // A device row whose address has no ARP entry looks up an empty MAC, which see drops.
        see(macOfIp.value(ip), ip);
    }

    const QString path = SeenPath(form);
    QJsonObject memory = readMemory(path);
    QJsonObject remembered = memory.value(QStringLiteral("networks")).toObject();

    // The last search of each network: MAC -> addresses.
    QHash<QString, QHash<QString, QStringList>> last;
    for (const Network &n : networks) {
        // A network with no saved entry has no last search, so none of its rows are marked new or
        // moved.
        if (!remembered.contains(n.key)) continue;
        QHash<QString, QStringList> &macs = last[n.key];
        for (const QJsonValue &v : remembered.value(n.key).toArray()) {
            const QJsonObject o = v.toObject();
            macs[o.value(QStringLiteral("mac")).toString()].append(o.value(QStringLiteral("ip")).toString());
        }
    }
    // A MAC missing from the last search is new. A known MAC at another address is reported as
    // moved from the first address saved for it.
    auto novelty = [&](const QString &mac, const QString &ip) {
        Novelty result;
        const Network *n = networkOf(ip);
        if (!n || !rememberedMac(mac) || !last.contains(n->key)) return result;
        const QHash<QString, QStringList> &macs = last.value(n->key);
        const auto known = macs.constFind(mac);
        if (known == macs.cend()) {
            result.isNew = true;
        } else if (!known->contains(ip)) {
            result.movedFrom = known->first();
        }
        return result;
    };
    form.report.arpNovelty.clear();
    for (int i = 0; i < arpCount; ++i)
        form.report.arpNovelty.append(novelty(form.ArpTable[size_t(i)].MAC, form.ArpTable[size_t(i)].IP));
    form.report.deviceNovelty.clear();
    for (int row = 0; row < form.ListView1->rowCount(); ++row) {
        const QString ip = form.ListView1->subItem(row, 3);
        const Novelty n = novelty(macOfIp.value(ip), ip);
        form.report.deviceNovelty.append(n);
        if (n.isNew)
            form.ListView1->setRowMark(row, QStringLiteral("new"));
        else if (!n.movedFrom.isEmpty())
            form.ListView1->setRowMark(row, QStringLiteral("moved from ") + n.movedFrom);
    }

    // Remember this search: its networks replace what they held before.
    for (const Network &n : networks) {
        QJsonArray list;
        for (const Seen &s : now.value(n.key))
            list.append(QJsonObject{{QStringLiteral("mac"), s.mac}, {QStringLiteral("ip"), s.ip}});
        // Only the searched networks are replaced; keys of other networks stay in the file.
        remembered.insert(n.key, list);
    }
    memory.insert(QStringLiteral("networks"), remembered);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the file only on commit, so a failed write leaves the old memory whole.
    QSaveFile file(path);
    // A folder we may not write into leaves the memory as it was: the next
    // search compares with the last one that could be kept.
    if (file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(memory).toJson(QJsonDocument::Indented)) >= 0)
        file.commit();
}

bool ForgetSearches(const QString &path, QString *error)
{
    QFile file(path);
    // A file that does not exist counts as already forgotten.
    if (!file.exists() || file.remove()) return true;
    if (error) *error = file.errorString();
    return false;
}

}  // namespace dz

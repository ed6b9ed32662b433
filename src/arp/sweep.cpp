// The sweep that fills the ARP cache: the /24 of this computer's address,
// and the whole-subnet sweep in blocks that fit the kernel's neighbour table.
// One file (a little over 400 lines) because both share the targets, the
// sends and the quick search's settle wait, which stay private to it.
#include "arp/sweep.h"

#include "arp/arp_table.h"
#include "arp/log.h"
#include "arp/settle.h"
#include "netconfig/capture.h"
#include "netconfig/subnet.h"
#include "netconfig/text.h"
#include "platform/neighbour_table.h"
#include "platform/netreport.h"
#include "platform/socket_options.h"
#include "toolkit/message.h"
#include "toolkit/waits.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QSet>
#include <QUdpSocket>
#include <algorithm>
#include <memory>
#include <vector>

namespace dz {

namespace {

// The socket is opened once, for IPv4, without the broadcast option: a send
// to the broadcast address is refused by the system and skipped, so the
// sweep never broadcasts onto the network.
void openForSweep(QUdpSocket &socket)
{
    if (socket.state() == QAbstractSocket::UnconnectedState && socket.bind(QHostAddress::AnyIPv4, 0))
        platform::refuseBroadcast(socket.socketDescriptor());
}

}  // namespace

QString LocalIP(const Form &form)
{
    if (form.env.currentNetwork) return form.env.currentNetwork->address;
    if (form.env.Winsock1LocalIP) return form.env.Winsock1LocalIP();
    return QString::fromStdString(netreport::readLocalAddress());
}

namespace {

// Puts the local address into Text3[0] and gives the addresses to sweep:
// the 256 sharing its first three numbers, or for a whole-subnet search
// every host address by the mask in Text3[2].  Without a local address it
// shows why and gives none.
QStringList SweepTargets(Form &form)
{
    form.Text3[0]->setText(LocalIP(form));
    if (form.Text3[0]->text().isEmpty()) {
        if (form.TextreServed->text().isEmpty()) {
            MsgBox(QLatin1String(kNoIpInformation));
            return {};
        }
        DoEvents();
    }
    if (form.Text3[0]->text().isEmpty()) {
        MsgBox(QLatin1String(kEnterComputerIp));
        form.Text3[0]->setFocus();
        return {};
    }

    const QString address = form.Text3[0]->text();
    const int first = text::InStr(address, QStringLiteral("."));
    const int second = text::InStr(first + 1, address, QStringLiteral("."));
    const int third = text::InStr(second + 1, address, QStringLiteral("."));
    const QString base = text::Left(address, third);

    QStringList targets;
    if (form.env.mode.wholeSubnet) {
        const SubnetHosts hosts = subnetHosts(address.trimmed(), form.Text3[2]->text().trimmed());
        for (quint32 host : hosts.all()) targets.append(formatIPv4(host));
    } else {
        for (int host = 0; host <= 255; ++host) targets.append(base + QString::number(host));
    }
    return targets;
}

// Sends the datagram to each target in order, letting events run after
// each.  A datagram to an address not yet resolved waits in the kernel
// until the reply comes (or about 3 s), charged to the socket that sent it;
// one socket has room for about 270 of them.  A whole-subnet sweep
// therefore sends each further 128 datagrams from a socket of its own,
// counted over the whole sweep (`sentBefore` datagrams went out in its
// earlier blocks), so that blocks sent in quick succession never crowd one
// socket.
QVector<quint32> SendSweep(Form &form, const QStringList &targets, int sentBefore = 0)
{
    constexpr int kDatagramsPerSocket = 128;
    std::vector<std::unique_ptr<QUdpSocket>> blockSockets;
    openForSweep(form.WinsockUDP);
    const QByteArray payload(kSweepPayload);
    QVector<quint32> swept;
    for (int n = 0; n < targets.size(); ++n) {
        QUdpSocket *socket = &form.WinsockUDP;
        const int overall = sentBefore + n;
        if (form.env.mode.wholeSubnet && overall >= kDatagramsPerSocket) {
            if (blockSockets.empty() || overall % kDatagramsPerSocket == 0) {
                blockSockets.push_back(std::make_unique<QUdpSocket>());
                openForSweep(*blockSockets.back());
            }
            socket = blockSockets.back().get();
        }
        const QHostAddress remote(targets.at(n));
        // A refused send (no address, the broadcast address ...) is skipped.
        if (!remote.isNull()) {
            socket->writeDatagram(payload, remote, kSweepPort);
            swept.append(remote.toIPv4Address());
        }
        DoEvents();
    }
    return swept;
}

// The quick search hears of the sweep's addresses as they resolve.
void TellResolved(Form &form, ArpSettleWatch &watch, const QStringList &targets)
{
    if (!form.env.neighbourResolved) return;
    QSet<quint32> addresses;
    for (const QString &target : targets) {
        quint32 value = 0;
        if (parseIPv4(target, value)) addresses.insert(value);
    }
    watch.tellResolved(addresses, [&form](quint32 address, const QString &hardware) {
        if (form.env.neighbourResolved) form.env.neighbourResolved(formatIPv4(address), hardware);
    });
}

}  // namespace

QVector<quint32> RefreshARP(Form &form)
{
    const QStringList targets = SweepTargets(form);
    if (targets.isEmpty()) return {};
    return SendSweep(form, targets);
}

void ShowStatus(Form &form, const QString &text, qint16 seconds)
{
    form.StatusText = text;
    form.StatusSeconds = seconds;
    const std::unique_ptr<FrmStatus> status = form.newFrmStatus();
    status->Form_Load(form.StatusText, form.StatusSeconds);
    DoEvents();
    status->unload();
}

namespace {

// The quick search's wait for the network behind the status window (in the
// window): its own text, the replies so far, the bar the part of the bound
// gone by; "End" ends the wait.
SettleResult WaitShown(Form &form, ArpSettleWatch &watch, const QVector<quint32> &swept, qint64 last,
                       const QString &progress = QString())
{
    if (!form.env.mode.settleStatus || !form.newFrmStatus)
        return watch.waitAfterSweep(swept, last, form.env.mode.settleMs);
    form.frmMain->setBusy(true);
    const std::unique_ptr<FrmStatus> status = form.newFrmStatus();
    SettleShow show;
    show.progress = [&](int resolved, qint64 waitedMs) {
        const QString waiting = progress.isEmpty()
                                    ? QStringLiteral("Waiting for the network to answer")
                                    : QStringLiteral("Waiting for the network to answer (%1)").arg(progress);
        status->ShowWaiting(QStringLiteral("%1: %2 replies").arg(waiting).arg(resolved),
                            int(qMin<qint64>(100, waitedMs * 100 / kSettleCapMs)));
    };
    show.ended = [&] { return status->endClicked(); };
    const SettleResult r = watch.waitAfterSweep(swept, last, form.env.mode.settleMs, kSettleCapMs, &show);
    DoEvents();
    status->unload();
    return r;
}

}  // namespace

void RefreshARPAndSettle(Form &form)
{
    ArpSettleWatch watch;
    const qint64 start = monotonicMs();
    const QStringList targets = SweepTargets(form);
    TellResolved(form, watch, targets);
    const QVector<quint32> swept = targets.isEmpty() ? QVector<quint32>{} : SendSweep(form, targets);
    const qint64 last = monotonicMs();
    form.env.report.stages.append(
        {QStringLiteral("arp sweep"), last - start, QStringLiteral("%1 datagrams").arg(swept.size())});
    if (swept.isEmpty()) return;  // nothing sent, nothing to wait for

    const SettleResult r = WaitShown(form, watch, swept, last);
    QString note = QStringLiteral("%1 swept addresses resolved").arg(r.resolved);
    if (!r.watched)
        note = QStringLiteral("no neighbour events (%1): waited the whole %2 ms").arg(watch.error()).arg(kSettleCapMs);
    else if (r.capped)
        note += QStringLiteral("; cut at %1 ms after the sweep, replies may still have been coming").arg(kSettleCapMs);
    form.env.report.stages.append({QStringLiteral("arp settle"), r.waitedMs, note});
}

}  // namespace dz

namespace dz {

namespace {

// Room left free in the neighbour table for other namespaces' needs.
constexpr int kTableMargin = 64;
// The smallest block worth a pause of its own, and the block size when the
// table cannot be asked.
constexpr int kMinBlock = 64;
constexpr int kBlindBlock = 512;
// How long a block waits for the kernel to make room before it goes anyway:
// an answered entry stays reachable for 15 to 45 s and is dropped 5 s after
// it went stale.
constexpr int kRoomWaitMs = 60000;

// Room for new entries in the neighbour table: its limit less every entry of
// every namespace, plus our own entries the kernel drops as soon as it needs
// room (failed ones, and stale ones unchanged for 5 s).  Entries still asking
// and reachable ones hold a timer; the kernel keeps them.
int TableRoom(const platform::NeighbourTableState &state)
{
    int reclaimable = 0;
    if (const auto own = platform::readNeighbours())
        for (const platform::NeighbourEntry &e : *own) reclaimable += e.reclaimable ? 1 : 0;
    return int(state.limit) - int(state.entries) + reclaimable - kTableMargin;
}

// The next block's size: as much of what is left as fits the table's room,
// waiting a bounded time for the kernel to let go of earlier blocks' entries
// when there is too little.
int NextBlockSize(Form &form, int remaining)
{
    const qint64 until = monotonicMs() + kRoomWaitMs;
    bool told = false;
    for (;;) {
        const std::optional<platform::NeighbourTableState> state = platform::readNeighbourTableState();
        if (!state) return qMin(remaining, kBlindBlock);
        const int room = TableRoom(*state);
        if (room >= qMin(remaining, kMinBlock) || monotonicMs() >= until)
            return qBound(qMin(remaining, kMinBlock), room, remaining);
        if (!told && form.env.sweepProgress)
            form.env.sweepProgress(QStringLiteral("Waiting for room in the neighbour table (%1 of %2 entries in use)")
                                       .arg(state->entries)
                                       .arg(state->limit));
        told = true;
        waitMilliseconds(200);
    }
}

// The arp -a reports of the blocks, merged: every complete entry any of
// them listed, in each interface's block, sorted by address.  The kernel
// may have dropped an earlier block's entries by the time a later one is
// read.
class MergedArpReport {
public:
    void add(const QString &report)
    {
        Block *block = nullptr;
        for (const QString &line : report.split(QStringLiteral("\r\n"))) {
            if (line.startsWith(QLatin1String("Interface: "))) {
                auto it =
                    std::find_if(blocks_.begin(), blocks_.end(), [&](const Block &b) { return b.heading == line; });
                if (it == blocks_.end()) {
                    blocks_.push_back(Block{line, QString(), {}});
                    it = blocks_.end() - 1;
                }
                block = &*it;
                continue;
            }
            if (!block || line.trimmed().isEmpty()) continue;
            quint32 address = 0;
            if (parseIPv4(line.trimmed().section(QLatin1Char(' '), 0, 0), address))
                block->entries.insert(address, line);
            else if (block->columns.isEmpty())
                block->columns = line;
        }
    }
    QString text() const
    {
        QString t;
        for (const Block &b : blocks_) {
            t += QStringLiteral("\r\n") + b.heading + QStringLiteral("\r\n");
            if (!b.columns.isEmpty()) t += b.columns + QStringLiteral("\r\n");
            for (const QString &line : b.entries) t += line + QStringLiteral("\r\n");
        }
        return t;
    }

private:
    struct Block {
        QString heading;
        QString columns;
        QMap<quint32, QString> entries;
    };
    std::vector<Block> blocks_;
};

// The arp -a report as it stands now.
QString CaptureArpText(Form &form)
{
    captureReport(form, Report::Arp);
    const QString path = capturePath(form);
    const QString text = QString::fromUtf8(ReadRegularFile(path));
    if (FileExists(path)) DeleteFile(path);
    return text;
}

}  // namespace

bool SweepInBlocks(Form &form)
{
    QStringList targets = SweepTargets(form);
    if (targets.isEmpty()) return false;
    // An address the kernel never asked for (no room in the table just then,
    // another namespace having taken it) is swept again in a later block, up
    // to kSweepTries times in all.
    constexpr int kSweepTries = 3;
    QHash<quint32, int> tries;
    int sentBefore = 0;

    SweepCount count;
    count.network =
        QStringLiteral("%1/%2")
            .arg(form.Text3[0]->text())
            .arg(subnetHosts(form.Text3[0]->text().trimmed(), form.Text3[2]->text().trimmed()).prefixLength);
    const std::optional<platform::NeighbourTableState> before = platform::readNeighbourTableState();
    // Entries that stood before the sweep are left alone; those the sweep
    // made are removed once their block has been read, when the system lets
    // us (root), so that the next block finds room at once.  Otherwise the
    // kernel lets them go in its own time.
    QSet<quint32> standing;
    if (const auto entries = platform::readNeighbours())
        for (const platform::NeighbourEntry &e : *entries) standing.insert(e.address);
    bool mayRemove = true;
    ArpSettleWatch watch(form.env.mode.quick ? ArpSettleWatch::Start::Now : ArpSettleWatch::Start::Never);
    if (form.env.mode.quick) TellResolved(form, watch, targets);
    QSet<quint32> seenResolved;
    MergedArpReport merged;
    bool counted = true;

    int done = 0;
    int block = 0;
    while (done < targets.size()) {
        const int remaining = int(targets.size()) - done;
        const int size = NextBlockSize(form, remaining);
        ++block;
        const int blocks = block + (remaining - size + size - 1) / size;
        const bool several = blocks > 1 || block > 1;
        const QString progress = QStringLiteral("block %1 of %2").arg(block).arg(blocks);
        if (several && form.env.sweepProgress)
            form.env.sweepProgress(QStringLiteral("Sweeping %1 (%2 addresses)").arg(progress).arg(size));

        const qint64 start = monotonicMs();
        const QVector<quint32> swept = SendSweep(form, targets.mid(done, size), sentBefore);
        done += size;
        sentBefore += int(swept.size());
        const qint64 last = monotonicMs();
        // Right after the sends every address the kernel asked for has an
        // entry that it cannot drop yet; one without was never asked for.
        QSet<quint32> asked;
        const std::optional<std::vector<platform::NeighbourEntry>> atSend = platform::readNeighbours();
        if (atSend)
            for (const platform::NeighbourEntry &e : *atSend) asked.insert(e.address);
        if (form.env.mode.quick) {
            const SettleResult r = WaitShown(form, watch, swept, last, several ? progress : QString());
            form.env.report.stages.append(
                {QStringLiteral("arp block %1").arg(block), monotonicMs() - start,
                 QStringLiteral("%1 datagrams, %2 resolved").arg(swept.size()).arg(r.resolved)});
        } else {
            form.frmMain->setBusy(true);
            ShowStatus(form,
                       several ? QStringLiteral("Refreshing ARP Table (%1)").arg(progress)
                               : QStringLiteral("Refreshing ARP Table"),
                       kRefreshingPauseSeconds);
        }

        // What became of each address of the block.
        const std::optional<std::vector<platform::NeighbourEntry>> table = platform::readNeighbours();
        if (!table) counted = false;
        QHash<quint32, const platform::NeighbourEntry *> byAddress;
        if (table)
            for (const platform::NeighbourEntry &e : *table) byAddress.insert(e.address, &e);
        quint32 own = 0;
        parseIPv4(form.Text3[0]->text().trimmed(), own);
        for (quint32 address : swept) {
            const int attempt = ++tries[address];
            if (attempt == 1) ++count.sent;
            // This computer's own address goes through no neighbour entry.
            if (address == own) {
                ++count.resolved;
                continue;
            }
            const platform::NeighbourEntry *e = byAddress.value(address, nullptr);
            if (e && e->resolved) {
                ++count.resolved;
            } else if (e || asked.contains(address) || !atSend) {
                ++count.failed;
            } else if (attempt < kSweepTries) {
                targets.append(formatIPv4(address));
            } else {
                ++count.notAsked;
            }
        }
        count.blocks = block;
        if (!several && done >= targets.size()) continue;  // one block: read below as before
        merged.add(CaptureArpText(form));
        if (done < targets.size() && mayRemove && table) {
            const QSet<quint32> inBlock(swept.begin(), swept.end());
            std::vector<platform::NeighbourEntry> made;
            for (const platform::NeighbourEntry &e : *table)
                if (inBlock.contains(e.address) && !standing.contains(e.address)) made.push_back(e);
            mayRemove = platform::removeNeighbours(made);
        }
    }
    if (const std::optional<platform::NeighbourTableState> after = platform::readNeighbourTableState(); before && after)
        count.tableFullsRise = after->tableFulls - before->tableFulls;
    count.counted = counted;
    form.env.report.sweeps.append(count);

    if (!form.env.mode.quick) ShowStatus(form, QStringLiteral("Resolving Table"), kResolvingPauseSeconds);
    form.frmMain->setBusy(true);
    if (count.blocks > 1) {
        // The merged report is read like a capture of the system's own.
        const QString path = capturePath(form);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(merged.text().toUtf8());
            file.close();
            try {
                ReadCaptureFile(form, path);
            } catch (const std::exception &e) {
                // As GetActiveIPs: the search goes on with what was read.
                qCDebug(lcArp) << "the read of the merged ARP report ended early:" << e.what();
            }
        }
    } else {
        GetActiveIPs(form);
    }
    form.frmMain->setBusy(false);
    return true;
}

}  // namespace dz

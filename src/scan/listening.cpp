/*
 * Runs a frame listener around a search and turns what it heard into table rows, address-list
 * items and reasons. StartListening must come first: it stores the listener in form.listener.
 * FinishListening takes it back, optionally counts down, stops it and asks HeardMakerDevices to
 * classify the heard senders against the plan's networks and the read's ARP rows. Devices on a
 * searched network become ordinary ARP rows that are probed. Out-of-reach ones become device rows
 * with no port, plus a note for the double click and, for foreign addresses, a reason.
 */
#include "scan/listening.h"

#include "arp/arp_listen.h"
#include "arp/heard_devices.h"
#include "arp/identify.h"
#include "scan/device_list.h"
#include "scan/diagnosis.h"
#include "scan/probe.h"

#include <limits>

namespace dz {

namespace {

// How long a search waits for the listener to open its sockets.
constexpr int kListenerStartMs = 3000;

// The listener's own bound: longer than any search listens; the search ends
// it itself.
constexpr int kListenerBoundSeconds = 300;

// What a double click on a row of a device heard outside every searched
// network shows: the steps that reach it.
QString ReachSteps(const HeardDevice &d)
{
    // The kind's device name, the sender's IP, MAC and adapter fill %1 to %4 in one arg call.
    const QString kind = QString::fromLatin1(d.kind->device);
    QString text = QStringLiteral(
                       "The %1 at %2 (%3) was heard on the network adapter %4, but its address lies outside every "
                       "network this computer searched, so it cannot be reached as it is.")
                       .arg(kind, d.sender.ip, d.sender.mac, d.sender.adapter);
    // An empty freeAddress means no free address was found in the device's network, so no steps
    // can be offered.
    if (d.freeAddress.isEmpty())
        return text + QStringLiteral(
                          "\r\n\r\nEvery address of its network was heard in use: give the device an address of a "
                          "network this computer is on.");
    // The add and delete commands use the same free address, prefix and adapter, so step 3 undoes
    // step 1.
    return text + QStringLiteral(
                      "\r\n\r\n1. Give this computer the free address %1 of the device's network:\r\n   %2\r\n"
                      "2. Search again with \"Search every network of this computer\" ticked: the device is found and "
                      "tested as usual.\r\n"
                      "3. Afterwards remove the address again:\r\n   %3")
                      .arg(d.freeAddress, AddAddressCommand(d.freeAddress, d.prefixLength, d.sender.adapter),
                           DeleteAddressCommand(d.freeAddress, d.prefixLength, d.sender.adapter));
}

QString ConflictText(const HeardDevice &d, const QStringList &macs)
{
    return QStringLiteral(
               "The address %1 is claimed by more than one device (%2): only one of them answers at a time. Give "
               "the %3 %4 an address of its own.")
        .arg(d.sender.ip, macs.join(QStringLiteral(", ")), QString::fromLatin1(d.kind->device), d.sender.mac);
}

// The five head values fill %1 to %5 of both texts. ForeignAddress also needs %6 to %8: the free
// address and the add and delete commands.
Diagnosis ForeignDiagnosis(const HeardDevice &d)
{
    const QStringList head{QString::fromLatin1(d.kind->device), d.sender.mac, d.sender.ip, d.sender.adapter,
                           HeardStatusText(d.status)};
    if (d.freeAddress.isEmpty()) return MakeDiagnosis(Reason::ForeignAddressNoFree, head);
    return MakeDiagnosis(
        Reason::ForeignAddress,
        head + QStringList{d.freeAddress, AddAddressCommand(d.freeAddress, d.prefixLength, d.sender.adapter),
                           DeleteAddressCommand(d.freeAddress, d.prefixLength, d.sender.adapter)});
}

// StatusText and StatusSeconds are set before the window loads them. tickText lets the window
// render each remaining second with the same wording.
void CountDown(Form &form, int seconds)
{
    form.logActivity(QStringLiteral("Listening for devices with a wrong address for %1 s.").arg(seconds));
    form.StatusText = ListeningText(seconds);
    form.StatusSeconds = qint16(seconds);
    const std::unique_ptr<FrmStatus> status = form.newFrmStatus();
    status->tickText = ListeningText;
    status->Form_Load(form.StatusText, form.StatusSeconds);
    DoEvents();
    status->unload();
}

}  // namespace

QString ListeningText(int secondsLeft)
{
    return QStringLiteral("Listening for devices with a wrong address \u2014 switch the device off and on now: %1 s")
        .arg(secondsLeft);
}

void StartListening(Form &form, const NetworkPlan &plan)
{
    // Any earlier listener is dropped first, so every early return below leaves form.listener
    // empty and FinishListening does nothing.
    form.listener.reset();
    // Only a live search with known adapters and at least one network listens.
    if (!plan.known || plan.networks.isEmpty() || !form.capture.storedReportsDir.isEmpty()) return;
    QStringList adapters;
    // Each adapter is listed once in plan order, even when it carries several searched networks.
    for (const SearchNetwork &n : plan.networks)
        if (!adapters.contains(n.adapter)) adapters.append(n.adapter);
    auto listener = std::make_shared<ArpListen>();
    if (!form.capture.listener.isEmpty()) listener->setProgram(form.capture.listener);
    listener->start(adapters, kListenerBoundSeconds, true);
    // The listener is stored before the wait, and removed again if it never starts listening.
    form.listener = listener;
    if (!listener->waitUntilListening(kListenerStartMs)) {
        // The problem is read before stop, and an empty one gets a generic line, so the activity
        // panel always gets exactly one line.
        const QString problem = listener->problem();
        form.listener.reset();
        listener->stop();
        form.logActivity(problem.isEmpty() ? QStringLiteral("The frame listener did not start listening.") : problem);
    }
}

QVector<Diagnosis> FinishListening(Form &form, const NetworkPlan &plan)
{
    QVector<Diagnosis> reasons;
    // Taking the listener out of the form means a second call finds none and returns no reasons.
    const std::shared_ptr<ArpListen> listener = std::move(form.listener);
    form.listener.reset();
    if (!listener) return reasons;
    // The countdown runs only while the listener is still listening and a listen time is set,
    // capped at kMaxListenSeconds.
    if (listener->state() == ArpListen::State::Listening && form.mode.listenSeconds > 0)
        CountDown(form, qMin(form.mode.listenSeconds, kMaxListenSeconds));
    // Stopped before heard() is read, so the log no longer grows while it is used below.
    listener->stop();
    const HeardLog &log = listener->heard();

    QVector<SearchedNetwork> searched;
    for (const SearchNetwork &n : plan.networks) searched.append(SearchedNetwork{n.adapter, n.address, n.mask});
    QSet<QString> taken;
    // Taken addresses are the computer's own addresses plus every address the read listed.
    for (const NetAdapter &a : plan.adapters)
        for (const AdapterAddress &address : a.addresses) taken.insert(address.address);
    QVector<AddressClaim> claims;
    QSet<QString> tableAddresses;
    QSet<QString> tablePairs;
    const int count = qMin(int(form.ArpCount), form.arpRows());
    for (int i = 0; i < count; ++i) {
        const ArpRow &row = form.ArpTable[size_t(i)];
        // Rows with an empty IP are skipped. An empty IP marks the end of the table (see the
        // update of ArpCount below).
        if (row.IP.isEmpty()) continue;
        taken.insert(row.IP);
        tableAddresses.insert(row.IP);
        tablePairs.insert(row.IP + QLatin1Char(' ') + row.MAC);
        claims.append(AddressClaim{row.IP, row.MAC});
    }
    const QVector<HeardDevice> devices = HeardMakerDevices(log, searched, taken, claims);

    // Heard addresses the read did not list join the address list.
    if (form.Check1->value() == 1) {
        QStringList items;
        for (int i = 0; i < form.List2->count(); ++i) items.append(form.List2->item(i));
        // A trailing empty item is taken off, so heard items go before it, and is put back when
        // the list is rebuilt.
        const bool closing = !items.isEmpty() && items.last().isEmpty();
        if (closing) items.removeLast();
        QSet<QString> added;
        for (const HeardSender &s : log.senders()) {
            // Addresses the read listed are left out. The same IP and MAC pair heard twice is
            // added once.
            if (tableAddresses.contains(s.ip) || added.contains(s.ip + s.mac)) continue;
            added.insert(s.ip + s.mac);
            const MacPrefix *kind = MatchingPrefix(s.mac);
            const QString name =
                kind ? QString::fromLatin1(kind->device) + QStringLiteral(" (heard)") : QStringLiteral("(heard)");
            // Uses the list's own "IP<TAB>MAC<TAB><TAB>Device" layout, so AddressCells reads heard
            // items like read ones.
            items.append(s.ip + QLatin1Char('\t') + s.mac + QStringLiteral("\t\t") + name);
        }
        // The list is rebuilt only when something was added, so otherwise it stays untouched.
        if (!added.isEmpty()) {
            if (closing) items.append(QString());
            form.List2->clear();
            for (const QString &item : items) AddAddressItem(form, item);
        }
    }

    // Devices of a searched network that the read missed: ordinary rows.
    const int first = count == 1 && form.ArpTable[0].IP.isEmpty() ? 0 : count;
    int next = first;
    for (const HeardDevice &d : devices) {
        if (d.status != HeardStatus::OwnNetwork || tableAddresses.contains(d.sender.ip)) continue;
        // ArpCount is a qint16, so rows stop short of its maximum, leaving room for the count and
        // the closing empty row.
        if (next >= std::numeric_limits<qint16>::max() - 1) break;
        if (size_t(next) >= form.ArpTable.size()) form.ArpTable.resize(size_t(next) + 1);
        ArpRow &row = form.ArpTable[size_t(next)];
        // IsKnownDevice -1 makes the row non-zero, which the probe requires before it visits a
        // row.
        row = ArpRow{d.sender.ip, d.sender.mac,      QString::fromLatin1(d.kind->device),
                     -1,          d.kind->iconIndex, QString::fromLatin1(d.kind->comOption),
                     QString()};
        if (VendorNamesWanted(form)) row.Vendor = VendorOf(form, row.MAC);
        // Marks the IP as listed, so a second heard device on the same address gets no second row.
        tableAddresses.insert(d.sender.ip);
        ++next;
    }
    // The new count and a closing empty-IP row are written before ProbeDevicesFrom, which visits
    // only the rows from first on.
    if (next > first) {
        form.ArpCount = qint16(next);
        if (size_t(next) >= form.ArpTable.size()) form.ArpTable.resize(size_t(next) + 1);
        form.ArpTable[size_t(next)].IP.clear();
        ProbeDevicesFrom(form, first);
    }

    // Devices out of reach: rows without a connection attempt.
    for (const HeardDevice &d : devices) {
        if (d.status == HeardStatus::OwnNetwork) continue;
        // An exact IP and MAC pair the read already listed gets no heard row.
        if (tablePairs.contains(d.sender.ip + QLatin1Char(' ') + d.sender.mac)) continue;  // listed by the read
        QString message;
        // The conflict names every hardware address seen on that IP, heard or read. A heading
        // row's TAB MAC is left out, and duplicates are dropped.
        if (d.status == HeardStatus::AddressConflict) {
            QStringList macs;
            for (const HeardSender &s : log.senders())
                if (s.ip == d.sender.ip && !macs.contains(s.mac)) macs.append(s.mac);
            for (const AddressClaim &c : claims)
                if (c.ip == d.sender.ip && c.mac != QLatin1String("\t") && !macs.contains(c.mac)) macs.append(c.mac);
            message = ConflictText(d, macs);
        } else {
            message = ReachSteps(d);
            reasons.append(ForeignDiagnosis(d));
        }
        // rowCount before AddDevice is the index the new row gets, so the note points at it.
        form.report.heardRows.append(HeardRowNote{form.ListView1->rowCount(), d.sender.adapter, message});
        // The port is empty, so the row carries no connection attempt.
        AddDevice(form, d.kind->iconIndex, QString::fromLatin1(d.kind->device), HeardStatusText(d.status), d.sender.ip,
                  QString(), QString::fromLatin1(d.kind->comOption));
    }
    return reasons;
}

}  // namespace dz

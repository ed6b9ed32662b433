#include "scan/search.h"

#include "arp/arp_listen.h"
#include "arp/arp_table.h"
#include "arp/identify.h"
#include "arp/sweep.h"
#include "netconfig/capture.h"
#include "netconfig/ipconfig.h"
#include "netconfig/subnet.h"
#include "netconfig/text.h"
#include "scan/diagnosis.h"
#include "scan/listening.h"
#include "scan/networks.h"
#include "scan/probe.h"
#include "scan/seen.h"

#include <QScopedValueRollback>
#include <limits>

namespace dz {

bool CustomPortAccepted(Form &form)
{
    auto ticked = [&] { return form.chkNewPort->value() == 1; };
    auto port = [&] { return form.txtNewPort->text(); };
    const char *rejection = nullptr;
    if (ticked() && port().isEmpty())
        rejection = "A port number has not been specified. Enter a valid port number and try again.";
    else if (ticked() && !text::IsNumeric(port()))
        rejection = "The port number is not numeric. Enter a valid port number and try again.";
    else if (ticked() && text::Val(port()) > 65534)
        rejection = "The port value is to high. Enter a valid port number and try again.";
    else if (ticked() && text::Val(port()) < 1)
        rejection = "The port value is to low. Enter a valid port number and try again.";
    if (!rejection) return true;
    MsgBox(QString::fromLatin1(rejection));
    form.txtNewPort->setFocus();
    return false;
}

namespace {

// Runs one stage of the search and notes how long it took.
template <typename Stage>
void timed(Form &form, const char *name, Stage stage)
{
    const qint64 start = monotonicMs();
    stage(form);
    form.report.stages.append({QLatin1String(name), monotonicMs() - start, QString()});
}

// The controls of the search usable again; the probe's last connection
// closed.
void EndSearch(Form &form)
{
    form.Winsock2.abort();
    form.Frame2->setEnabled(true);
    form.Frame3->setEnabled(true);
    if (form.FrameOptions) form.FrameOptions->setEnabled(true);
    form.cmdSearch->setEnabled(true);
    form.frmMain->setBusy(false);
}

// The last line of the activity panel, larger and bold (red for a search
// that found nothing).
void ClosingLine(Form &form, const QString &text, bool red)
{
    form.txtActivity->setFontSize(10);
    form.txtActivity->setBold(true);
    if (red) form.txtActivity->setForeColor(kRed);
    form.txtActivity->insertAtCaret(QStringLiteral("\r\n") + text);
}

struct RunningFlag {
    explicit RunningFlag(Form &form) : form(form) { form.searchRunning = true; }
    ~RunningFlag()
    {
        // A listener left by a search that ended early ends with it.
        form.listener.reset();
        form.searchRunning = false;
    }
    Form &form;
};

}  // namespace

namespace {

// True when the search found one of the maker's devices: a row of the
// probe, or without the probe a device recognised in the ARP table.
bool DevicesFound(const Form &form)
{
    if (!form.skipProbe) return form.ListView1->rowCount() > 0;
    for (int i = 0; i < form.ArpCount && i < form.arpRows(); ++i)
        if (form.ArpTable[size_t(i)].IsKnownDevice != 0) return true;
    return false;
}

// The fields show a network: its address, its gateway (the address itself
// without one, as GetIP does) and its mask.
void ShowNetwork(Form &form, const SearchNetwork &network)
{
    form.Text3[0]->setText(network.address);
    form.Text3[1]->setText(network.gateway.isEmpty() ? network.address : network.gateway);
    form.Text3[2]->setText(network.mask);
}

// A whole-subnet search checks every network before it sends anything.
bool WholeSubnetAcceptedForAll(Form &form, const NetworkPlan &plan)
{
    if (!plan.scoped || !form.mode.wholeSubnet) return WholeSubnetAccepted(form);
    for (const SearchNetwork &n : plan.networks) {
        const SubnetHosts hosts = subnetHosts(n.address, n.mask);
        if (!hosts.ok) {
            form.report.refusal = hosts.refusal;
            return false;
        }
    }
    return true;
}

// The ARP stage and the probe on each network of the plan in turn; the ARP
// table, the address list and the totals of all of them together, the
// device rows network by network.
void SearchEachNetwork(Form &form, const NetworkPlan &plan)
{
    std::vector<ArpRow> rows;
    QStringList items;
    qint16 deviceCount = 0;
    const bool several = plan.networks.size() > 1;
    for (const SearchNetwork &network : plan.networks) {
        form.currentNetwork = network;
        form.readScope = Subnet(network);
        ShowNetwork(form, network);
        if (several)
            form.logActivity(QStringLiteral("Searching network %1 %2").arg(network.adapter, NetworkText(network)));
        form.ArpTable.assign(size_t(kArpTableRows), ArpRow{});
        WholeSubnetAccepted(form);
        ScanARP(form);
        for (int i = 0; i < form.ArpCount && i < form.arpRows(); ++i) {
            rows.push_back(form.ArpTable[size_t(i)]);
            if (form.ArpTable[size_t(i)].IsKnownDevice != 0) ++deviceCount;
        }
        for (int i = 0; i < form.List2->count(); ++i) items.append(form.List2->item(i));
        // Each read's closing empty item: one for all, at the end.
        if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
        ProbeDevices(form);
    }
    form.currentNetwork.reset();
    form.readScope.reset();
    ShowNetwork(form, plan.networks.front());
    if (!several) return;
    const size_t count = qMin(rows.size(), size_t(std::numeric_limits<qint16>::max() - 1));
    rows.resize(qMax(count + 1, size_t(kArpTableRows)));
    form.ArpTable = std::move(rows);
    form.ArpCount = qint16(count);
    form.List2->clear();
    for (const QString &item : items) AddAddressItem(form, item);
    ReportArpTotals(form, deviceCount);
}

}  // namespace

void cmdSearch_Click(Form &form, qint16 /*index*/)
{
    if (form.searchRunning) return;
    if (!CustomPortAccepted(form)) return;
    RunningFlag running(form);

    form.cmdSearch->setEnabled(false);
    form.Frame2->setEnabled(false);
    form.Frame3->setEnabled(false);
    if (form.FrameOptions) form.FrameOptions->setEnabled(false);
    form.txtActivity->setFontSize(9);
    form.txtActivity->setForeColor(kBlack);
    form.txtActivity->setBold(false);
    form.ListView1->clear();
    form.txtInfo->setText(QString());
    form.txtActivity->setText(QString());
    form.ListView1->setToolTip(QString());
    for (TextBox *field : form.Text3) field->setText(QString());
    form.frmMain->setBusy(true);

    form.report = SearchReport{};
    // The makers' names are parsed while the search runs and awaited when
    // the first address is listed.
    StartVendorNames(form);
    timed(form, kStageIpconfig, GetIP);
    if (!form.report.failure.isEmpty()) {
        // Nothing can be read: the cause is what the user sees last.
        ClosingLine(form, form.report.failure, true);
        MsgBox(form.report.failure);
        return EndSearch(form);
    }
    const NetworkPlan plan = PlanNetworks(form);
    for (const SearchNetwork &n : plan.networks) form.report.networks.append(n);
    QVector<Diagnosis> heardReasons;
    if (plan.known && !form.mode.missingAdapter.isEmpty())
        form.logActivity(MissingAdapterText(form.mode.missingAdapter, plan));
    if (plan.known && plan.networks.isEmpty()) {
        // Nothing to sweep: no pause, no read, no probe.
        form.report.noIpv4 = true;
    } else {
        if (plan.scoped) ShowNetwork(form, plan.networks.front());
        if (!WholeSubnetAcceptedForAll(form, plan)) return EndSearch(form);
        // The quick search visits the devices that answer while the sweep
        // runs; each probe takes the visits of its read.
        const EarlyVisits early(form);
        StartListening(form, plan);
        if (plan.scoped) {
            const qint64 start = monotonicMs();
            SearchEachNetwork(form, plan);
            form.report.stages.append({QLatin1String(kStageNetworks), monotonicMs() - start,
                                       QStringLiteral("%1 networks").arg(plan.networks.size())});
        } else {
            timed(form, kStageArp, ScanARP);
            timed(form, kStageProbe, ProbeDevices);
        }
        if (form.listener) {
            const qint64 start = monotonicMs();
            heardReasons = FinishListening(form, plan);
            form.report.stages.append({QLatin1String(kStageListen), monotonicMs() - start, QString()});
        }
    }
    if (plan.known) {
        for (int i = 0; i < form.ArpCount && i < form.arpRows(); ++i)
            form.report.arpAdapters.append(AdapterOf(plan, form.ArpTable[size_t(i)].IP));
        for (int row = 0; row < form.ListView1->rowCount(); ++row)
            form.report.deviceAdapters.append(AdapterOf(plan, form.ListView1->subItem(row, 3)));
        // A device heard outside every searched network is on the adapter
        // that heard it.
        for (const HeardRowNote &note : form.report.heardRows)
            if (note.row >= 0 && note.row < form.report.deviceAdapters.size())
                form.report.deviceAdapters[note.row] = note.adapter;
    }
    form.report.diagnosis = Diagnose(form, plan, DevicesFound(form)) + heardReasons;
    if (!form.report.noIpv4) CompareWithLastSearch(form, plan);

    if (form.ListView1->rowCount() > 0)
        ClosingLine(form, QLatin1String(kFoundLine), false);
    else
        ClosingLine(form, QLatin1String(kNotFoundLine), true);
    for (const Diagnosis &d : form.report.diagnosis) form.txtActivity->insertAtCaret(QStringLiteral("\r\n") + d.text);
    EndSearch(form);
}

bool WholeSubnetAccepted(Form &form)
{
    form.ArpTable.resize(kArpTableRows);
    if (!form.mode.wholeSubnet) return true;
    const SubnetHosts hosts = subnetHosts(form.Text3[0]->text().trimmed(), form.Text3[2]->text().trimmed());
    if (!hosts.ok) {
        form.report.refusal = hosts.refusal;
        return false;
    }
    // One row more than the subnet has addresses, as the fixed table has one
    // more than the 256 addresses of the normal sweep; a row count is a
    // 16-bit number.
    const size_t rows = qMin(size_t(hosts.addresses) + 1, size_t(std::numeric_limits<qint16>::max()));
    form.ArpTable.resize(std::max<size_t>(kArpTableRows, rows));
    return true;
}

void GetIP(Form &form)
{
    form.logActivity(QStringLiteral("Executing \"Ipconfig\"......."));
    if (capturePath(form).isEmpty()) form.report.failure = privateFolderError();
    try {
        captureReport(form, Report::IpConfig);
        // Set while the ipconfig report is read, however the read ends.
        const QScopedValueRollback<bool> reading(form.ReadingIpConfig, true);
        form.logActivity(QStringLiteral("Reading PC, Gateway address and Subnet Mask"));
        DoEvents();
        ReadCaptureFile(form, capturePath(form));
    } catch (const RuntimeError &e) {
        if (e.code != kErrPermissionDenied) {
            form.txtInfo->setText(QStringLiteral("GetIP error    %1   %2\r\n\r\n").arg(e.description).arg(e.code));
        }
        return;
    }

    const QString report = form.TextreServed->text();
    const bool ipv4Form = report.contains(QLatin1String("IPv4"));
    const QString addressLabel = ipv4Form ? QStringLiteral("IPv4 Address") : QStringLiteral("IP Address");

    QString address = text::Trim(fIpConFig(report, addressLabel));
    for (int i = 0; i < address.size(); ++i) {
        const QChar c = address.at(i);
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char('.')) {
            address.truncate(i);
            break;
        }
    }
    form.Text3[0]->setText(address);
    form.Text3[1]->setText(fIpConFig(report, ipv4Form ? QStringLiteral("Default Gateway") : QStringLiteral("Gateway")));
    form.Text3[2]->setText(fIpConFig(report, QStringLiteral("Subnet Mask")));
    form.Text3[1]->setText(fIpConFig(report, QStringLiteral("Gateway")));
    if (form.Text3[1]->text().isEmpty() && !form.Text3[0]->text().isEmpty())
        form.Text3[1]->setText(form.Text3[0]->text());
}

void ScanARP(Form &form)
{
    if (form.Check5->value() != 0 && form.mode.wholeSubnet && SweepInBlocks(form)) return;
    if (form.Check5->value() != 0 && form.mode.quick) {
        RefreshARPAndSettle(form);
    } else if (form.Check5->value() != 0) {
        RefreshARP(form);
        form.frmMain->setBusy(true);
        ShowStatus(form, QStringLiteral("Refreshing ARP Table"), kRefreshingPauseSeconds);
        ShowStatus(form, QStringLiteral("Resolving Table"), kResolvingPauseSeconds);
    }
    form.frmMain->setBusy(true);
    GetActiveIPs(form);
    form.frmMain->setBusy(false);
}

}  // namespace dz

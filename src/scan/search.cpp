#include "scan/search.h"

#include "arp/arp_table.h"
#include "arp/sweep.h"
#include "netconfig/capture.h"
#include "netconfig/ipconfig.h"
#include "netconfig/subnet.h"
#include "netconfig/text.h"
#include "scan/probe.h"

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
    ~RunningFlag() { form.searchRunning = false; }
    Form &form;
};

}  // namespace

void cmdSearch_Click(Form &form, qint16 /*index*/)
{
    if (form.searchRunning) return;
    if (!CustomPortAccepted(form)) return;
    RunningFlag running(form);

    form.cmdSearch->setEnabled(false);
    form.Frame2->setEnabled(false);
    form.Frame3->setEnabled(false);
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
    timed(form, "ipconfig", GetIP);
    if (!form.report.failure.isEmpty()) {
        // Nothing can be read: the cause is what the user sees last.
        ClosingLine(form, form.report.failure, true);
        MsgBox(form.report.failure);
        return EndSearch(form);
    }
    if (!WholeSubnetAccepted(form)) return EndSearch(form);
    timed(form, "arp", ScanARP);
    timed(form, "probe", ProbeDevices);

    if (form.ListView1->rowCount() > 0)
        ClosingLine(form, QLatin1String(kFoundLine), false);
    else
        ClosingLine(form, QLatin1String(kNotFoundLine), true);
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
    // more than the 256 addresses of the normal sweep.
    form.ArpTable.resize(std::max<size_t>(kArpTableRows, size_t(hosts.addresses) + 1));
    return true;
}

void GetIP(Form &form)
{
    form.logActivity(QStringLiteral("Executing \"Ipconfig\"......."));
    if (capturePath(form).isEmpty()) form.report.failure = privateFolderError();
    try {
        captureReport(form, Report::IpConfig);
        form.ReadingIpConfig = true;
        form.logActivity(QStringLiteral("Reading PC, Gateway address and Subnet Mask"));
        DoEvents();
        try {
            ReadCaptureFile(form, capturePath(form));
        } catch (...) {
            form.ReadingIpConfig = false;
            throw;
        }
        form.ReadingIpConfig = false;
    } catch (const RuntimeError &e) {
        form.ReadingIpConfig = false;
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

namespace {

// One pause behind a fresh status window: the text and the seconds go to
// StatusText and StatusSeconds, the window counts down, then is unloaded.
void showStatus(Form &form, const QString &text, qint16 seconds)
{
    form.StatusText = text;
    form.StatusSeconds = seconds;
    const std::unique_ptr<FrmStatus> status = form.newFrmStatus();
    status->Form_Load(form.StatusText, form.StatusSeconds);
    DoEvents();
    status->unload();
}

}  // namespace

void ScanARP(Form &form)
{
    if (form.Check5->value() != 0 && form.mode.quick) {
        RefreshARPAndSettle(form);
    } else if (form.Check5->value() != 0) {
        RefreshARP(form);
        form.frmMain->setBusy(true);
        showStatus(form, QStringLiteral("Refreshing ARP Table"), 3);
        showStatus(form, QStringLiteral("Resolving Table"), 1);
    }
    form.frmMain->setBusy(true);
    GetActiveIPs(form);
    form.frmMain->setBusy(false);
}

}  // namespace dz

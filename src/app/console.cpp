#include "app/console.h"

#include "app/console_options.h"
#include "app/console_output.h"
#include "app/end_signals.h"
#include "app/frm_main.h"
#include "form/mem_form.h"
#include "form/search_options.h"
#include "scan/networks.h"
#include "scan/search.h"
#include "scan/seen.h"
#include "toolkit/message.h"
#include "toolkit/private_folder.h"
#include "toolkit/program_end.h"
#include "toolkit/visible_text.h"

#include <unistd.h>
#include <QCoreApplication>
#include <cstdio>

namespace dz {

using namespace console;

namespace {

// The activity panel echoes what is written to it on standard error.
class ConsoleActivity : public MemTextBox {
public:
    using MemTextBox::MemTextBox;
    void insertAtCaret(const QString &text) override
    {
        MemTextBox::insertAtCaret(text);
        err(terminalLines(text));
    }
};

// The status pauses on standard error: a bar redrawn in place on a terminal,
// else one line per pause.
class ConsoleStatus : public FrmStatus {
public:
    ConsoleStatus() : FrmStatus(&window, &text1, &bar) {}

    class Text : public MemTextBox {
    public:
        void setText(const QString &text) override
        {
            if (text != this->text() && !isatty(STDERR_FILENO)) err(text + QLatin1Char('\n'));
            MemTextBox::setText(text);
        }
    };
    class Bar : public MemProgressBar {
    public:
        explicit Bar(const TextBox *text) : text_(text) {}
        void setValue(int value) override
        {
            MemProgressBar::setValue(value);
            if (!isatty(STDERR_FILENO) || text_->text().isEmpty()) return;
            const int filled = qBound(0, value, 100) * 30 / 100;
            err(QStringLiteral("\r%1 [%2%3] %4%")
                    .arg(text_->text(), QString(filled, QLatin1Char('#')), QString(30 - filled, QLatin1Char(' ')))
                    .arg(value, 3));
            if (value >= 100) err(QStringLiteral("\n"));
        }

    private:
        const TextBox *text_;
    };

    MemWindow window;
    Text text1;
    Bar bar{&text1};
};

bool devicesFound(const Form &form)
{
    if (!form.env.skipProbe) return form.ListView1->rowCount() > 0;
    for (int i = 0; i < form.ArpCount && i < form.arpRows(); ++i)
        if (form.ArpTable[i].IsKnownDevice != 0) return true;
    return false;
}

// The main window on in-memory controls, with the activity echoed.
class ConsoleForm : public MemForm {
public:
    ConsoleForm()
    {
        txtActivity = &activity;
        activity.setFontSize(9);
        newFrmStatus = [] {
            auto status = std::make_unique<ConsoleStatus>();
            return std::unique_ptr<FrmStatus>(std::move(status));
        };
    }
    ConsoleActivity activity{&focus};
};

}  // namespace

int runConsole(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const int parsed = parseOptions(QCoreApplication::arguments(), o);
    if (parsed >= 0) return parsed;
    if (o.forget) {
        QString error;
        if (!ForgetSearches(DefaultSeenPath(), &error)) {
            err(QStringLiteral("dezovirad: --forget: cannot remove %1: %2\n").arg(DefaultSeenPath(), error));
            return 5;
        }
        if (!o.search) return 0;
    }

    ConsoleForm form;
    form.frmMain->setCaption(FrmMain::captionText());
    form.env.probe.attemptStarting = [](const QString &host, const QString &port) {
        err(QStringLiteral("Connecting to %1 port %2 ...\n").arg(VisibleText(host), VisibleText(port)));
    };
    SearchOptions options;
    options.view = o.advanced ? View::Advanced : View::Basic;
    options.hostNames = o.hostNames;
    options.sweep = !o.noSweep;
    options.probe = !o.noProbe;
    if (o.customPort) options.customPort = o.port;
    options.storedReportsDir = o.reports;
    options.mode = o.mode;
    ApplySearchOptions(form, options);
    form.env.vendorNamesWanted = o.json || o.csv;
    if (o.hostNames && !o.reports.isEmpty())
        err(QStringLiteral(
            "dezovirad: host names are looked up by this computer's resolver (hosts file, DNS) on its network, not "
            "taken from the reports\n"));
    form.env.sweepProgress = [](const QString &text) { err(text + QLatin1Char('\n')); };

    QVector<Message> messages;
    setMessageHandler([&messages](const Message &m) {
        messages.append(m);
        err(terminalLines(QStringLiteral("%1: %2\n").arg(m.title, m.text)));
        return m.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    });

    if (!CustomPortAccepted(form)) return 2;
    if (o.interfaceGiven) {
        // Only an adapter a LAN search can use.
        const std::optional<QVector<NetAdapter>> adapters = KnownAdapters(form);
        if (adapters && !UsableAdapter(*adapters, o.mode.adapter)) {
            const QStringList usable = UsableAdapterTexts(*adapters);
            err(QStringLiteral("dezovirad: --interface: \"%1\" is not a usable network adapter; usable: %2\n%3")
                    .arg(o.mode.adapter, usable.isEmpty() ? QStringLiteral("none") : usable.join(QStringLiteral("; ")),
                         QLatin1String(kUsage)));
            return 2;
        }
    }
    // From before the private folder is made on: no signal may leave it.
    endProgramOnSignals();
    if (privateFolder().isEmpty()) {
        err(QStringLiteral("dezovirad: %1\n").arg(privateFolderError()));
        return 3;
    }
    if (!runGuarded([&form] { cmdSearch_Click(form, 0); })) {
        err(QStringLiteral("\nSearch ended.\n"));
        return endingStatus();
    }
    err(QStringLiteral("\n"));
    if (outputErrorEnded()) return kExitOutputError;
    if (!form.env.report.refusal.isEmpty()) {
        err(QStringLiteral("dezovirad: --whole-subnet: %1\n%2").arg(form.env.report.refusal, QLatin1String(kUsage)));
        return 2;
    }
    if (o.stageTimes) {
        for (const StageTime &t : form.env.report.stages)
            err(QStringLiteral("stage %1: %2 ms%3\n")
                    .arg(t.stage)
                    .arg(t.ms)
                    .arg(t.note.isEmpty() ? QString() : QStringLiteral(" (") + t.note + QLatin1Char(')')));
    }

    if (o.json)
        out(terminalJson(jsonResult(form, messages, o.stageTimes)));
    else if (o.csv)
        std::fputs(csvResult(form, o.advanced).toUtf8().constData(), stdout);
    else
        out(plainResult(form, o.advanced));
    if (const int failed = finishOutput()) return failed;
    if (form.env.report.noIpv4) return 4;
    return devicesFound(form) ? 0 : 1;
}

}  // namespace dz

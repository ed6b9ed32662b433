/*
 * Connects the main window's controls to the stored search options and to the search itself.
 * Form_Load reads the stored settings into the check boxes and combo boxes. Each click handler
 * saves its control's value and then calls applySearchOptions, which copies the controls into
 * form_.env.mode. refreshAdapterChoice rebuilds the adapter combo box together with
 * choiceAdapters_, which maps each combo index to an adapter name, so it must run before
 * applySearchOptions reads that index. Every search request goes through search(), which refreshes
 * the adapters, runs the search and then calls searchEnded.
 */
#include "app/frm_main.h"
#include "form/search_options.h"

#include "scan/networks.h"
#include "scan/search.h"
#include "toolkit/message.h"
#include "toolkit/program_end.h"
#include "toolkit/program_files.h"

namespace dz {

namespace {

// The keys of the search options, beside "CustomPort" and "CustomPortVal".
constexpr auto kAdapterKey = "SearchAdapter";
constexpr auto kAllNetworksKey = "AllNetworks";
constexpr auto kWholeSubnetKey = "WholeSubnet";
constexpr auto kQuickSearchKey = "QuickSearch";
constexpr auto kListenKey = "Listen";
constexpr auto kListenSecondsKey = "ListenSeconds";

// The choice of a stored listening time; the default one when it is none of
// the choices.
int listenChoice(const QString &stored)
{
    // The loop runs only for a whole number: " 30 " trims to 30 and returns its index in
    // kListenChoices if 30 is one of the choices, while "abc" or a number that is not a choice
    // gives kListenDefaultChoice.
    bool whole = false;
    const int seconds = stored.trimmed().toInt(&whole);
    for (size_t i = 0; whole && i < kListenChoices.size(); ++i)
        if (kListenChoices[i] == seconds) return int(i);
    return kListenDefaultChoice;
}

// A stored check box state: 1 for the whole number 1, else 0.
int checkValue(const QString &stored)
{
    // For example, "1" and " 1 " give 1, while "2", "yes" and an empty string give 0, so a damaged
    // setting reads as unchecked.
    bool whole = false;
    const int value = stored.trimmed().toInt(&whole);
    return whole && value == 1 ? 1 : 0;
}

}  // namespace

FrmMain::FrmMain(Form &form, SettingsStore &settings) : form_(form), settings_(settings) {}

QString FrmMain::captionText()
{
    const Version v = programVersion();
    return QStringLiteral("Kestrova Device Dezovirad   ver %1.%2%3").arg(v.major).arg(v.minor).arg(v.revision);
}

void FrmMain::Form_Load()
{
    form_.ReadingIpConfig = false;
    form_.frmMain->setOuterHeightTwips(kBasicHeightTwips);
    form_.frmMain->setCaption(captionText());
    const QString app = QLatin1String(kSettingsApp);
    const QString section = QLatin1String(kSettingsSection);
    // The custom port settings are read before the check for cboAdapter, so they are loaded even
    // on a form that lacks the search option controls.
    form_.chkNewPort->setValue(
        checkValue(settings_.get(app, section, QStringLiteral("CustomPort"), QStringLiteral("0"))));
    form_.txtNewPort->setText(settings_.get(app, section, QStringLiteral("CustomPortVal"), QString()));

    // Without the adapter combo box, none of the search option controls are set up. When it
    // exists, chkAllNetworks and chkWholeSubnet are used without a null check.
    if (!form_.cboAdapter) return;
    // Loaded before refreshAdapterChoice, which looks for this name among the adapters in order to
    // select it.
    keptAdapter_ = load(kAdapterKey, QString());
    form_.chkAllNetworks->setValue(checkValue(load(kAllNetworksKey, QStringLiteral("0"))));
    form_.chkWholeSubnet->setValue(checkValue(load(kWholeSubnetKey, QStringLiteral("0"))));
    if (form_.chkQuickSearch) form_.chkQuickSearch->setValue(checkValue(load(kQuickSearchKey, QStringLiteral("0"))));
    if (form_.chkListen) {
        form_.chkListen->setValue(checkValue(load(kListenKey, QStringLiteral("0"))));
        // Cleared first so that a second load does not add the choices twice.
        form_.cboListenSeconds->clear();
        for (const int seconds : kListenChoices) form_.cboListenSeconds->addItem(QString::number(seconds));
        form_.cboListenSeconds->setCurrentIndex(listenChoice(load(kListenSecondsKey, QString())));
    }
    refreshAdapterChoice();
    // missingAdapter is set by refreshAdapterChoice when the stored adapter is not among the known
    // ones. The message names the networks that the automatic choice plans, which is why they are
    // computed with the adapter cleared.
    if (!form_.env.mode.missingAdapter.isEmpty() && adapters_) {
        SearchMode automatic = form_.env.mode;
        automatic.adapter.clear();
        form_.logActivity(MissingAdapterText(form_.env.mode.missingAdapter, PlanNetworks(*adapters_, automatic)));
    }
}

QString FrmMain::load(const char *key, const QString &fallback) const
{
    return settings_.get(QLatin1String(kSettingsApp), QLatin1String(kSettingsSection), QLatin1String(key), fallback);
}

void FrmMain::save(const char *key, const QString &value)
{
    settings_.save(QLatin1String(kSettingsApp), QLatin1String(kSettingsSection), QLatin1String(key), value);
}

void FrmMain::refreshAdapterChoice()
{
    if (!form_.cboAdapter) return;
    adapters_ = KnownAdapters(form_);
    // Index 0 holds an empty name for "Automatic". The usable adapters' names follow in the order
    // of adapters_, and combo index i is read as choiceAdapters_[i].
    choiceAdapters_ = QStringList{QString()};
    form_.cboAdapter->clear();
    form_.cboAdapter->addItem(QStringLiteral("Automatic"));
    if (adapters_) {
        const QStringList texts = UsableAdapterTexts(*adapters_);
        for (const NetAdapter &a : *adapters_)
            if (a.usable) choiceAdapters_.append(a.name);
        for (const QString &text : texts) form_.cboAdapter->addItem(text);
    }
    // indexOf gives -1 for an adapter that has gone, and qMax then selects Automatic. An empty
    // kept name gives 0 directly.
    const int kept = keptAdapter_.isEmpty() ? 0 : int(choiceAdapters_.indexOf(keptAdapter_));
    form_.cboAdapter->setCurrentIndex(qMax(0, kept));
    // A kept adapter that is gone stays kept: it is chosen again when it
    // comes back, and the search says which one it takes meanwhile.
    form_.env.mode.missingAdapter = kept < 0 && adapters_ ? keptAdapter_ : QString();
    applySearchOptions();
}

void FrmMain::applySearchOptions()
{
    const int index = form_.cboAdapter->currentIndex();
    // Index 0 (Automatic) or an index out of range gives an empty adapter name.
    form_.env.mode.adapter = index > 0 && index < choiceAdapters_.size() ? choiceAdapters_[index] : QString();
    form_.env.mode.allNetworks = form_.chkAllNetworks->value() == 1;
    form_.env.mode.quick = form_.chkQuickSearch && form_.chkQuickSearch->value() == 1;
    // The offer depends on the networks planned from the current mode, so the adapter and
    // allNetworks are set first. When the option is not offered, wholeSubnet is false, but the
    // check box keeps its value for later.
    const bool offered = adapters_ && WholeSubnetOffered(PlanNetworks(*adapters_, form_.env.mode));
    form_.chkWholeSubnet->setEnabled(offered);
    form_.env.mode.wholeSubnet = offered && form_.chkWholeSubnet->value() == 1;
    // A form without cboListenSeconds gives -1 here, and the listening time becomes 0.
    const int listen = form_.cboListenSeconds ? form_.cboListenSeconds->currentIndex() : -1;
    form_.env.mode.listenSeconds =
        form_.chkListen && form_.chkListen->value() == 1 && listen >= 0 && listen < int(kListenChoices.size())
            ? kListenChoices[size_t(listen)]
            : 0;
}

void FrmMain::cboAdapter_Click()
{
    const int index = form_.cboAdapter->currentIndex();
    // A choice made by the user replaces the stored one, so a missing adapter is no longer
    // reported.
    keptAdapter_ = index > 0 && index < choiceAdapters_.size() ? choiceAdapters_[index] : QString();
    form_.env.mode.missingAdapter.clear();
    save(kAdapterKey, keptAdapter_);
    applySearchOptions();
}

void FrmMain::chkAllNetworks_Click()
{
    save(kAllNetworksKey, QString::number(form_.chkAllNetworks->value()));
    applySearchOptions();
}

void FrmMain::chkWholeSubnet_Click()
{
    save(kWholeSubnetKey, QString::number(form_.chkWholeSubnet->value()));
    applySearchOptions();
}

void FrmMain::chkQuickSearch_Click()
{
    save(kQuickSearchKey, QString::number(form_.chkQuickSearch->value()));
    applySearchOptions();
}

void FrmMain::quickSearchForThisRun()
{
    if (!form_.chkQuickSearch) return;
    form_.chkQuickSearch->setValue(1);
    applySearchOptions();
}

void FrmMain::chkListen_Click()
{
    save(kListenKey, QString::number(form_.chkListen->value()));
    applySearchOptions();
}

void FrmMain::cboListenSeconds_Click()
{
    const int index = form_.cboListenSeconds->currentIndex();
    if (index >= 0 && index < int(kListenChoices.size()))
        save(kListenSecondsKey, QString::number(kListenChoices[size_t(index)]));
    applySearchOptions();
}

void FrmMain::Form_Click()
{
    form_.txtInfo->setFocus();
}

void FrmMain::search()
{
    // A request while a search runs is ignored; only the outer one ends a
    // search.
    if (form_.searchRunning) return;
    // searchEnded is called only when runGuarded reports that the body ran.
    const bool ran = runGuarded([this] {
        // The adapters may have changed since the window opened.
        refreshAdapterChoice();
        // Cleared so that a refusal from an earlier search is not logged again.
        form_.env.report.refusal.clear();
        dz::cmdSearch_Click(form_, 0);
        // The window's whole-subnet sweep refused (the console says it as a
        // usage error).
        if (!form_.env.report.refusal.isEmpty()) form_.logActivity(form_.env.report.refusal);
    });
    if (ran && searchEnded) searchEnded();
}

void FrmMain::cmdSearch_Click()
{
    search();
}

void FrmMain::Image4_Click()
{
    search();
}

void FrmMain::Image7_Click(int /*index*/)
{
    // A visible Image7[0] is read as the basic view being shown, so the click switches to the
    // advanced view.
    const bool toAdvanced = form_.Image7[0]->visible();
    ShowView(form_, toAdvanced ? View::Advanced : View::Basic);
    // The search options show the adapters as they are now.
    if (toAdvanced && !form_.searchRunning) refreshAdapterChoice();
}

void FrmMain::showView(View view)
{
    // Toggles only when the wanted view differs from the one Image7[1]'s visibility stands for, so
    // asking twice for the same view changes nothing.
    if ((view == View::Advanced) != form_.Image7[1]->visible()) Image7_Click(0);
}

void FrmMain::Image3_Click()
{
    // openDocument may be unset, and the click then does nothing.
    if (openDocument) openDocument(programFile(QStringLiteral("Kestrova Device Dezovirad.pdf"), InstalledPlace::Data));
}

void FrmMain::Label2_Click()
{
    if (openDocument) openDocument(programFile(QStringLiteral("Orvalis.pdf"), InstalledPlace::Data));
}

void FrmMain::Image5_Click()
{
    // The window is unloaded before endProgram is called.
    form_.frmMain->unload();
    endProgram();
}

void FrmMain::chkNewPort_Click()
{
    // The same key that Form_Load reads for chkNewPort.
    save("CustomPort", QString::number(form_.chkNewPort->value()));
}

void FrmMain::txtNewPort_LostFocus()
{
    // The port is saved when the field loses focus, not on each keystroke.
    save("CustomPortVal", form_.txtNewPort->text());
}

void FrmMain::optIncludeHostName_Click(int index)
{
    const QString prompt = index == 0 ? QStringLiteral(
                                            "Would you like to re-scan to view all IP addresses and host names on "
                                            "the network ?")
                                      : QStringLiteral(
                                            "Would you like to re-scan to view all IP and MAC addresses on the "
                                            "network ?");
    // The index chooses only the prompt; a Yes to either prompt runs the same search.
    if (MsgBox(prompt, MsgButtons::YesNo) == MsgResult::Yes) search();
}

}  // namespace dz

#include "app/frm_main.h"

#include "scan/search.h"

namespace dz {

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
    bool whole = false;
    const int customPort =
        settings_.get(app, section, QStringLiteral("CustomPort"), QStringLiteral("0")).trimmed().toInt(&whole);
    form_.chkNewPort->setValue(whole && customPort == 1 ? 1 : 0);
    form_.txtNewPort->setText(settings_.get(app, section, QStringLiteral("CustomPortVal"), QString()));
}

void FrmMain::Form_Click()
{
    form_.txtInfo->setFocus();
}

void FrmMain::search()
{
    // A request while a search runs is ignored by the search itself; only
    // the outer one ends a search.
    const bool nested = form_.searchRunning;
    if (runGuarded([this] { dz::cmdSearch_Click(form_, 0); }) && !nested && searchEnded) searchEnded();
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
    if (form_.Image7[0]->visible()) {
        form_.Image7[0]->setVisible(false);
        form_.Image7[1]->setVisible(true);
        form_.frmMain->setOuterHeightTwips(kAdvancedHeightTwips);
        form_.Label3->setCaption(QStringLiteral("Basic"));
        form_.Check1->setValue(1);
    } else {
        form_.Image7[0]->setVisible(true);
        form_.Image7[1]->setVisible(false);
        form_.frmMain->setOuterHeightTwips(kBasicHeightTwips);
        form_.Label3->setCaption(QStringLiteral("Advanced"));
        form_.Check1->setValue(0);
    }
}

void FrmMain::Image3_Click()
{
    if (openDocument) openDocument(programFile(QStringLiteral("Kestrova Device Dezovirad.pdf"), InstalledPlace::Data));
}

void FrmMain::Label2_Click()
{
    if (openDocument) openDocument(programFile(QStringLiteral("Orvalis.pdf"), InstalledPlace::Data));
}

void FrmMain::Image5_Click()
{
    form_.frmMain->unload();
    endProgram();
}

void FrmMain::chkNewPort_Click()
{
    settings_.save(QLatin1String(kSettingsApp), QLatin1String(kSettingsSection), QStringLiteral("CustomPort"),
                   QString::number(form_.chkNewPort->value()));
}

void FrmMain::txtNewPort_LostFocus()
{
    settings_.save(QLatin1String(kSettingsApp), QLatin1String(kSettingsSection), QStringLiteral("CustomPortVal"),
                   form_.txtNewPort->text());
}

void FrmMain::optIncludeHostName_Click(int index)
{
    const QString prompt = index == 0 ? QStringLiteral(
                                            "Would you like to re-scan to view all IP addresses and host names on "
                                            "the network ?")
                                      : QStringLiteral(
                                            "Would you like to re-scan to view all IP and MAC addresses on the "
                                            "network ?");
    if (MsgBox(prompt, MsgButtons::YesNo) == MsgResult::Yes) search();
}

}  // namespace dz

// The main window's own routines: start-up, the icon actions, the two
// remembered settings and the re-scan prompts.  They work on the Form, so the
// same code runs behind the Qt window and behind in-memory controls.
#pragma once

#include "form/form.h"
#include "form/search_options.h"
#include "platform/settings_store.h"

#include <functional>

namespace dz {

constexpr auto kSettingsApp = "Orvalis";
constexpr auto kSettingsSection = "startup";

class FrmMain {
public:
    FrmMain(Form &form, SettingsStore &settings);

    void Form_Load();
    void Form_Click();             // the window background
    void Image4_Click();           // search icon
    void Image7_Click(int index);  // view switch
    // Switches to `view` as the view icon does, when it is not shown.
    void showView(View view);
    void Image3_Click();      // documentation icon
    void Label2_Click();      // the "Search" caption
    void Image5_Click();      // exit icon
    void chkNewPort_Click();  // after the box has changed
    void txtNewPort_LostFocus();
    void optIncludeHostName_Click(int index);  // after the choice has changed
    void cmdSearch_Click();                    // the hidden Search button
    // The "Search options" frame, each after the user's change.
    void cboAdapter_Click();
    void chkAllNetworks_Click();
    void chkWholeSubnet_Click();
    void chkQuickSearch_Click();
    // `dezovirad --quick`: the quick search for this run, the setting left
    // as it is.
    void quickSearchForThisRun();
    void chkListen_Click();
    void cboListenSeconds_Click();
    // Reads the computer's adapters again into the adapter choice, keeping
    // the adapter the user chose when it is present.
    void refreshAdapterChoice();

    // Hands a document path to the desktop; set by the window.
    std::function<void(const QString &path)> openDocument;
    // Called when a search started by one of the routines above has run to
    // its end (not when the program ended it); set by the window.
    std::function<void()> searchEnded;

    static QString captionText();

private:
    void search();
    void save(const char *key, const QString &value);
    QString load(const char *key, const QString &fallback) const;
    // Sets form.env.mode from the frame and offers the whole-subnet sweep when
    // the networks of the choice allow it.
    void applySearchOptions();
    Form &form_;
    SettingsStore &settings_;
    // The adapter kept in the settings; empty: Automatic.
    QString keptAdapter_;
    // The computer's adapters when known, and the adapter of each item of
    // the choice (empty for Automatic).
    std::optional<QVector<NetAdapter>> adapters_;
    QStringList choiceAdapters_;
};

}  // namespace dz

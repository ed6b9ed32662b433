// The main window's own routines: start-up, the icon actions, the two
// remembered settings and the re-scan prompts.  They work on the Form, so the
// same code runs behind the Qt window and behind in-memory controls.
#pragma once

#include "platform/settings_store.h"
#include "toolkit/form.h"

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
    void Image3_Click();           // documentation icon
    void Label2_Click();           // the "Search" caption
    void Image5_Click();           // exit icon
    void chkNewPort_Click();       // after the box has changed
    void txtNewPort_LostFocus();
    void optIncludeHostName_Click(int index);  // after the choice has changed
    void cmdSearch_Click();                    // the hidden Search button

    // Hands a document path to the desktop; set by the window.
    std::function<void(const QString &path)> openDocument;
    // Called when a search started by one of the routines above has run to
    // its end (not when the program ended it); set by the window.
    std::function<void()> searchEnded;

    static QString captionText();

private:
    void search();
    Form &form_;
    SettingsStore &settings_;
};

}  // namespace dz

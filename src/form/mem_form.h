// The form and the status window on in-memory controls: the console and
// the tests run whole searches on them.
#pragma once

#include "form/form.h"
#include "toolkit/memory_controls.h"

namespace dz {

// A status window of in-memory controls.
class MemFrmStatus : public FrmStatus {
public:
    MemFrmStatus() : FrmStatus(&window, &text1, &progBar) { window.setCaption(QStringLiteral("ARP Scan")); }
    MemWindow window;
    MemTextBox text1;
    MemProgressBar progBar;
};

// The main window on in-memory controls, in its design state.
class MemForm : public Form {
public:
    MemForm();
    FocusScope focus;
    MemWindow window{kBasicHeightTwips};
    MemCheckBox check5{1}, chkNewPortBox{0}, check1{0}, check3{1};
    MemEnableable frame3, frame2, frameOptions, cmdSearchButton;
    MemLabel lblAdapterLabel{QStringLiteral("Network adapter")};
    MemComboBox cboAdapterBox;
    MemCheckBox chkAllNetworksBox{0}, chkWholeSubnetBox{0}, chkQuickSearchBox{0}, chkListenBox{0};
    MemComboBox cboListenSecondsBox;
    MemLabel lblListenLabel{QStringLiteral("s \u2014 switch the device off and on now")};
    MemTextBox txtNewPortBox{&focus}, txtActivityBox{&focus}, txtInfoBox{&focus}, text10{&focus}, text9{&focus},
        textreServed{&focus};
    std::array<MemTextBox, 3> text3{MemTextBox{&focus}, MemTextBox{&focus}, MemTextBox{&focus}};
    MemLabel label6{QStringLiteral("New Port Number")};
    MemOptionPair optHostName{1};
    MemListBox list2;
    std::array<MemLabel, 3> label1{MemLabel{QStringLiteral("Computer IP")}, MemLabel{QStringLiteral("Router IP")},
                                   MemLabel{QStringLiteral("Subnet Mask")}};
    std::array<MemPicture, 2> image7{MemPicture{true}, MemPicture{false}};
    MemLabel label2{QStringLiteral("Search")}, label3{QStringLiteral("Advance")}, label4{QStringLiteral("Info")},
        label5{QStringLiteral("Exit")};
    MemListView listView1;
};

}  // namespace dz

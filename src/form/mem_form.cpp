/*
 * Points the Form's control pointers at the MemForm's own in-memory controls, fills the
 * listening-time choices and sets the status window factory, so a whole search runs with no Qt
 * window.
 */
#include "form/mem_form.h"

namespace dz {

MemForm::MemForm()
{
    frmMain = &window;
    Check5 = &check5;
    Frame3 = &frame3;
    chkNewPort = &chkNewPortBox;
    txtNewPort = &txtNewPortBox;
    Label6 = &label6;
    Frame2 = &frame2;
    FrameOptions = &frameOptions;
    lblAdapter = &lblAdapterLabel;
    cboAdapter = &cboAdapterBox;
    chkAllNetworks = &chkAllNetworksBox;
    chkQuickSearch = &chkQuickSearchBox;
    chkWholeSubnet = &chkWholeSubnetBox;
    chkListen = &chkListenBox;
    cboListenSeconds = &cboListenSecondsBox;
    lblListen = &lblListenLabel;
    // Offers kListenChoices as text items with index 2 selected, so the default listening time is
    // 30 seconds.
    for (const int seconds : kListenChoices) cboListenSecondsBox.addItem(QString::number(seconds));
    cboListenSecondsBox.setCurrentIndex(kListenDefaultChoice);
    optIncludeHostName = &optHostName;
    txtActivity = &txtActivityBox;
    Check1 = &check1;
    List2 = &list2;
    txtInfo = &txtInfoBox;
    Text10 = &text10;
    Text9 = &text9;
    Check3 = &check3;
    TextreServed = &textreServed;
    cmdSearch = &cmdSearchButton;
    // Label1's captions give the order of Text3: computer IP, router IP, subnet mask.
    for (int i = 0; i < 3; ++i) {
        Text3[i] = &text3[i];
        Label1[i] = &label1[i];
    }
    Image7 = {&image7[0], &image7[1]};
    Label2 = &label2;
    Label3 = &label3;
    Label4 = &label4;
    Label5 = &label5;
    ListView1 = &listView1;
    txtActivityBox.setFontSize(9);
    // Each status pause gets its own MemFrmStatus, owned by the caller's unique_ptr.
    newFrmStatus = [] { return std::make_unique<MemFrmStatus>(); };
}

}  // namespace dz

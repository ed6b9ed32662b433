// The main window as every routine sees it: its controls by their names, the
// ARP table and the window-level flags.  The Qt window binds its widgets to
// these pointers; MemForm binds in-memory controls (tests, console).
#pragma once

#include "form/arp_row.h"
#include "form/frm_status.h"
#include "form/search_environment.h"
#include "toolkit/controls.h"
#include "toolkit/waits.h"

#include <QTcpSocket>
#include <QUdpSocket>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace dz {

// The frame "Search options" of the advanced view: one row per option,
// below the other controls of the advanced view, which grows downwards by
// the frame's height.  A further option is one more row.
constexpr int kSearchOptionsRows = 5;
constexpr int kSearchOptionsFirstRowTwips = 300;  // below the frame's caption
constexpr int kSearchOptionsRowTwips = 420;
constexpr int kSearchOptionsHeightTwips =
    kSearchOptionsFirstRowTwips + kSearchOptionsRows * kSearchOptionsRowTwips + 60;

// The choices of the window's listening time, in seconds, and the one
// chosen at first.
constexpr std::array<int, 6> kListenChoices = {10, 20, 30, 60, 90, 120};
constexpr int kListenDefaultChoice = 2;

// Window heights in twips.
constexpr int kBasicHeightTwips = 6015;
constexpr int kAdvancedHeightTwips = 8235 + kSearchOptionsHeightTwips;

struct Form {
    Window *frmMain = nullptr;

    CheckBox *Check5 = nullptr;
    Frame *Frame3 = nullptr;
    CheckBox *chkNewPort = nullptr;
    TextBox *txtNewPort = nullptr;
    Label *Label6 = nullptr;
    Frame *Frame2 = nullptr;
    // "Search options" of the advanced view: the adapter to search
    // (Automatic first), every network, the whole subnet, the quick search.
    Frame *FrameOptions = nullptr;
    Label *lblAdapter = nullptr;
    ComboBox *cboAdapter = nullptr;
    CheckBox *chkAllNetworks = nullptr;
    CheckBox *chkWholeSubnet = nullptr;
    CheckBox *chkQuickSearch = nullptr;
    CheckBox *chkListen = nullptr;
    ComboBox *cboListenSeconds = nullptr;
    Label *lblListen = nullptr;
    OptionPair *optIncludeHostName = nullptr;
    TextBox *txtActivity = nullptr;
    CheckBox *Check1 = nullptr;
    ListBox *List2 = nullptr;
    TextBox *txtInfo = nullptr;
    TextBox *Text10 = nullptr;
    TextBox *Text9 = nullptr;
    CheckBox *Check3 = nullptr;
    TextBox *TextreServed = nullptr;
    CommandButton *cmdSearch = nullptr;
    std::array<TextBox *, 3> Text3{};
    std::array<Label *, 3> Label1{};
    std::array<Picture *, 2> Image7{};
    Label *Label2 = nullptr;
    Label *Label3 = nullptr;
    Label *Label4 = nullptr;
    Label *Label5 = nullptr;
    ListView *ListView1 = nullptr;

    // One-shot delay timer of Dly; not running at start.
    Timer Timer1{0, true};

    // kArpTableRows rows; a whole-subnet search makes it as large as its
    // subnet (see SizeArpTable).
    std::vector<ArpRow> ArpTable = std::vector<ArpRow>(kArpTableRows);
    int arpRows() const { return int(ArpTable.size()); }
    qint16 ArpCount = 0;
    bool ReadingIpConfig = false;

    // Inputs of the status window.
    QString StatusText;
    qint16 StatusSeconds = 0;
    // Creates a fresh status window for one countdown.
    std::function<std::unique_ptr<FrmStatus>()> newFrmStatus;

    // Set while a search runs; a second request meanwhile is ignored.
    bool searchRunning = false;

    // The probe's TCP socket: one connection at a time, left as it is after
    // an attempt until the next one starts, and closed when the search ends.
    QTcpSocket Winsock2;

    // The sweep socket: opened by its first datagram, never closed, reused
    // by every sweep.
    QUdpSocket WinsockUDP;

    // How this search runs and what it reports: settings, mode, report, the
    // socket layer and the hooks of its callers.
    SearchEnvironment env;

    Form();
    void Timer1_Timer() { Timer1.setEnabled(false); }
    // Logs a line in the activity panel: the text and CR LF at its caret.
    void logActivity(const QString &line) { txtActivity->insertAtCaret(line + QStringLiteral("\r\n")); }
};

}  // namespace dz

// The main window as every routine sees it: its controls by their names, the
// ARP table and the window-level flags.  The Qt window binds its widgets to
// these pointers; MemForm binds in-memory controls (tests, console).
#pragma once

#include "toolkit/controls.h"
#include "listen/device_picture.h"
#include "toolkit/frm_status.h"
#include "toolkit/memory_controls.h"
#include "toolkit/runtime.h"
#include "toolkit/search_mode.h"

#include <QTcpSocket>
#include <QUdpSocket>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace dz {

struct SocketLibrary;  // resolve/socket_library.h
class HostNameBatch;   // resolve/lookups.h
class EarlyVisits;     // scan/probe.h
class ArpListen;       // arp/arp_listen.h
class VendorNames;     // arp/vendors.h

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

struct ArpRow {
    QString IP;
    QString MAC;
    QString Device;
    qint16 IsKnownDevice = 0;
    DevicePicture IconIndex = DevicePicture::None;
    QString ComOption;
    // The maker's name from the IEEE registries, when a search wants them.
    QString Vendor;
};

constexpr int kArpTableRows = 257;

// Where the reports of the two commands come from.
struct CaptureSettings {
    // Private folder of the capture file ("gate2.txt") and the browser
    // marker file ("temphtm.HTM").
    QString tempDir;
    // The reporter program started for a capture; empty: next to the program.
    QString reporter;
    // When set, the reports are copied from DIR/ipconfig.txt and DIR/arp.txt
    // instead of running the reporter.
    QString storedReportsDir;
    // How long a capture waits for the reporter to exit.
    int boundMs = 10000;
    // The pause (Dly) after a read, before the capture file is deleted.
    int readPauseMs = 200;
    // The frame listener started for a live search; empty: beside the
    // program (programFile).
    QString listener;
};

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

    CaptureSettings capture;
    // Skips the device probe (the console's --no-probe).
    bool skipProbe = false;
    // Normal or quick search; the stage times and a refusal of the last one.
    SearchMode mode;
    SearchReport report;

    // The probe's TCP socket: one connection at a time, left as it is after
    // an attempt until the next one starts, and closed when the search ends.
    QTcpSocket Winsock2;
    struct ProbeSettings {
        int attemptMs = 5000;  // longest wait of one connection attempt
        int pauseMs = 200;     // pause before each attempt
        // Told as each attempt starts (the console's progress).
        std::function<void(const QString &host, const QString &port)> attemptStarting;
        // What the data handler has read of Winsock2's connection.
        qint64 bytesRead = 0;
    } probe;

    // The sweep socket: opened by its first datagram, never closed, reused
    // by every sweep.
    QUdpSocket WinsockUDP;
    // This computer's IPv4 address as the socket layer (Winsock1) reports
    // it; unset: the platform's (platform/netreport.h, localAddress).
    std::function<QString()> Winsock1LocalIP;
    // The computer's network adapters; unset: the platform's for a live
    // search with the real reporter and socket layer, none otherwise.
    AdapterSource adapters;
    // The network being searched; LocalIP reports its address.
    std::optional<SearchNetwork> currentNetwork;
    // A read keeps only the addresses of this subnet (network, mask in host
    // byte order) when set: a search of a chosen adapter or of every network.
    std::optional<std::pair<quint32, quint32>> readScope;
    // The quick search: told of each address of its sweep that gets a
    // hardware address while the sweep runs and the table settles (dotted,
    // and the hardware address as arp -a prints it), as the kernel reports it.
    std::function<void(const QString &ip, const QString &mac)> neighbourResolved;
    // The quick search's device visits started before the read, while the
    // network still answers; null otherwise.
    EarlyVisits *earlyVisits = nullptr;
    // The frame listener of the search in progress; null when none listens.
    std::shared_ptr<ArpListen> listener;
    // Told of the whole-subnet sweep's progress ("block N of M").
    std::function<void(const QString &)> sweepProgress;
    // The socket library of the host-name lookups; null: the platform's.
    std::shared_ptr<const SocketLibrary> socketLibrary;
    // The reverse lookups started ahead for the read in progress; null
    // outside such a read.
    std::shared_ptr<HostNameBatch> hostNamesAhead;
    // The makers' names of the hardware addresses; null: the process's own
    // (the IEEE registries of ieee-data). The advanced view wants them, and
    // so does a caller that sets vendorNamesWanted (the console's JSON).
    std::shared_ptr<VendorNames> vendors;
    bool vendorNamesWanted = false;
    // The memory of the last search per network; empty: the user's data
    // folder (scan/seen.h).
    QString seenPath;

    Form();
    void Timer1_Timer() { Timer1.setEnabled(false); }
    // Logs a line in the activity panel: the text and CR LF at its caret.
    void logActivity(const QString &line) { txtActivity->insertAtCaret(line + QStringLiteral("\r\n")); }
};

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

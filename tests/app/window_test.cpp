// The Qt window on the offscreen platform: start-up, the remembered port
// settings, the two views, the re-scan prompts, the status window, the exit
// icon, the device list and the text box adaptors.
#include "app/main_window.h"
#include "app/message_box.h"
#include "app/pictures.h"
#include "app/qt_controls.h"
#include "app/status_window.h"
#include "form/search_options.h"
#include "platform/settings_store.h"
#include "scan/device_list.h"
#include "scan/search.h"
#include "support/fake_resolver.h"
#include "support/named_cases.h"
#include "support/private_network.h"
#include "support/test_support.h"
#include "support/window_support.h"
#include "toolkit/message.h"
#include "toolkit/private_folder.h"
#include "toolkit/program_end.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace dz;

namespace {

DZ_NAMED_CASE_PRINTER

// A left click at `pos` (the centre by default), delivered as the window
// system would deliver it to the widget.
void click(QWidget *widget, QPoint pos = QPoint(-1, -1))
{
    ASSERT_NE(widget, nullptr);
    if (pos == QPoint(-1, -1)) pos = widget->rect().center();
    const QPointF global = widget->mapToGlobal(QPointF(pos));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Types `text` into the widget key by key.
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The control's rectangle in the window's client area.
QRect inWindow(const MainWindow &window, const QWidget *control)
{
    return QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
}

class WindowTest : public test::FormTest {
protected:
    void SetUp() override
    {
        test::FormTest::SetUp();
        store = std::make_unique<SettingsStore>(temp.filePath(QStringLiteral("settings/Orvalis.ini")));
    }
    void TearDown() override { test::FormTest::TearDown(); }

    std::unique_ptr<MainWindow> openWindow()
    {
        auto window = std::make_unique<MainWindow>(*store);
        window->frmMain().openDocument = [this](const QString &path) { documents.append(path); };
        window->show();
        EXPECT_TRUE(test::activate(*window));
        return window;
    }

    // Keeps the search off the network: empty stored reports, no sweep, no
    // probe, a private capture folder.
    void offlineSearch(Form &form)
    {
        const QString reports = temp.filePath(QStringLiteral("reports"));
        ASSERT_TRUE(test::writeStoredReports(reports));
        const QString capture = temp.filePath(QStringLiteral("capture"));
        ASSERT_TRUE(QDir().mkpath(capture));
        test::searchStoredReports(form, reports, capture);
    }

    QString setting(const char *key) const
    {
        return store->get(QStringLiteral("Orvalis"), QStringLiteral("startup"), QLatin1String(key),
                          QStringLiteral("<missing>"));
    }

    std::unique_ptr<SettingsStore> store;
    QStringList documents;
};

// ---- start-up ------------------------------------------------------------------

TEST_F(WindowTest, FirstStartWithEmptyStoreShowsTheBasicView)
{
    auto window = openWindow();
    Form &form = window->form();
    EXPECT_EQ(form.chkNewPort->value(), 0);
    EXPECT_FALSE(window->control<QCheckBox>(QStringLiteral("chkNewPort"))->isChecked());
    EXPECT_EQ(form.txtNewPort->text(), QString());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrova Device Dezovirad   ver 1.20"));
    EXPECT_EQ(form.frmMain->caption(), window->windowTitle());
    EXPECT_EQ(form.frmMain->outerHeightTwips(), 6015);
    EXPECT_EQ(window->height(), 372);
    EXPECT_EQ(window->width(), 753);
    EXPECT_TRUE(form.Image7[0]->visible());
    EXPECT_FALSE(form.Image7[1]->visible());
    EXPECT_EQ(form.Label3->caption(), QStringLiteral("Advance"));
    EXPECT_EQ(form.Check1->value(), 0);
    EXPECT_EQ(form.optIncludeHostName->selected(), 1);
    EXPECT_EQ(form.Check5->value(), 1);
    EXPECT_EQ(form.Check3->value(), 1);
    EXPECT_FALSE(form.ReadingIpConfig);
    EXPECT_EQ(form.txtActivity->text(), QString());
    EXPECT_EQ(form.ListView1->rowCount(), 0);
    EXPECT_EQ(form.List2->count(), 0);
    // Loading writes no setting.
    EXPECT_EQ(setting("CustomPort"), QStringLiteral("<missing>"));
    EXPECT_TRUE(messages.messages().isEmpty());
}

// Name, caption as shown, tooltip.
struct ControlText {
    const char *name;
    const char *caption;
    const char *toolTip;
};

class ControlTexts : public WindowTest, public ::testing::WithParamInterface<ControlText> {};

TEST_P(ControlTexts, CarryTheirCaptionsAndTips)
{
    const ControlText &c = GetParam();
    auto window = openWindow();
    QWidget *widget = window->control(QLatin1String(c.name));
    ASSERT_NE(widget, nullptr) << c.name;
    QString caption;
    if (auto *label = qobject_cast<QLabel *>(widget))
        caption = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        caption = button->text();
    else if (auto *frame = qobject_cast<QGroupBox *>(widget))
        caption = frame->title();
    EXPECT_EQ(caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(widget->toolTip(), QLatin1String(c.toolTip));
}

const QString kPortTip = QStringLiteral("Try searching using a user specified port number.");

INSTANTIATE_TEST_SUITE_P(
    MainWindow, ControlTexts,
    ::testing::Values(
        ControlText{"Check5", "ARP Scan (recommended)", ""},
        ControlText{"Frame3", "Specify a Port Number", "Try searching using a user specified port number."},
        ControlText{"chkNewPort", "Search using a different port number.", ""},
        ControlText{"txtNewPort", "", "Try searching using a user specified port number."},
        ControlText{"Label6", "New Port Number", ""}, ControlText{"Frame2", "", ""},
        ControlText{"optIncludeHostName_0", "Include IP Host name in scan (slower)", ""},
        ControlText{"optIncludeHostName_1", "Omit IP Host name in scan (quicker)", ""},
        ControlText{"Check3", "Scan Kestrova device IPs only (quicker)", ""}, ControlText{"cmdSearch_0", "Search", ""},
        ControlText{"Label1_0", "Computer IP", ""}, ControlText{"Label1_1", "Router IP", ""},
        ControlText{"Label1_2", "Subnet Mask", ""}, ControlText{"Label5", "Exit", ""},
        ControlText{"Label4", "Info", ""}, ControlText{"Label3", "Advance", ""}, ControlText{"Label2", "Search", ""},
        ControlText{"Image4", "", "Search"}, ControlText{"Image3", "", "Documentation"},
        ControlText{"FrameOptions", "Search options", ""}, ControlText{"lblAdapter", "Network adapter", ""},
        ControlText{"cboAdapter", "", "The adapter whose network is searched; Automatic takes the first usable one."},
        ControlText{"chkAllNetworks", "Search every network of this computer", ""},
        ControlText{"chkWholeSubnet", "Search the whole subnet (masks wider than /24)", ""},
        ControlText{"chkQuickSearch", "Quick search",
                    "Wait for the replies themselves instead of fixed pauses, and test the devices side by side: the "
                    "same devices in a fraction of the time."},
        ControlText{"chkListen", "Also listen for devices with a wrong address, up to",
                    "After the search, listen this long for devices on another subnet or a link-local address while "
                    "you switch the device off and on."},
        ControlText{"lblListen", "s \u2014 switch the device off and on now", ""}),
    dz::test::CaseName());

TEST_F(WindowTest, DeviceListHasTheSixColumns)
{
    const struct {
        const char *header;
        Qt::AlignmentFlag align;
        int width;  // relative
    } columns[] = {
        {"", Qt::AlignLeft, 2646},          {"Device", Qt::AlignLeft, 4939},
        {"Status", Qt::AlignHCenter, 2469}, {"IP Address", Qt::AlignHCenter, 2999},
        {"Port", Qt::AlignHCenter, 2117},   {"Communication Option", Qt::AlignLeft, 5292},
    };
    auto window = openWindow();
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columnCount(), 6);
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_DOUBLE_EQ(list->font().pointSizeF(), 9.75);
    EXPECT_EQ(list->iconSize(), QSize(80, 80));
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(list->headerItem()->text(c), QLatin1String(columns[c].header));
        EXPECT_EQ(list->headerItem()->textAlignment(c) & Qt::AlignHorizontal_Mask, int(columns[c].align));
    }
    // Widths in the ratio of the design (within a pixel of rounding); the
    // last column takes what is left.
    for (int c = 1; c < 5; ++c) {
        const double expected = double(columns[c].width) / columns[0].width * list->columnWidth(0);
        EXPECT_NEAR(list->columnWidth(c), expected, 2.0) << c;
    }
}

// ---- settings --------------------------------------------------------------------

TEST_F(WindowTest, PortSettingsSurviveARestart)
{
    {
        auto window = openWindow();
        click(window->control(QStringLiteral("Image7_0")));  // the port box shows in the advanced view
        click(window->control(QStringLiteral("chkNewPort")));
        EXPECT_EQ(window->form().chkNewPort->value(), 1);
        EXPECT_EQ(setting("CustomPort"), QStringLiteral("1"));

        QWidget *port = window->control(QStringLiteral("txtNewPort"));
        port->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(port->hasFocus());
        type(port, QStringLiteral("8080"));
        EXPECT_EQ(setting("CustomPortVal"), QStringLiteral("<missing>"));  // only on losing the focus
        // A click on the window's background moves the focus to txtInfo.
        click(window.get(), QPoint(460, 340));
        EXPECT_TRUE(window->form().txtInfo->hasFocus());
        EXPECT_EQ(setting("CustomPortVal"), QStringLiteral("8080"));
    }
    auto window = openWindow();
    EXPECT_EQ(window->form().chkNewPort->value(), 1);
    EXPECT_EQ(window->form().txtNewPort->text(), QStringLiteral("8080"));

    // Unticking is stored too.
    click(window->control(QStringLiteral("chkNewPort")));
    EXPECT_EQ(setting("CustomPort"), QStringLiteral("0"));
}

TEST_F(WindowTest, PortTextIsStoredExactlyAsTyped)
{
    {
        auto window = openWindow();
        QWidget *port = window->control(QStringLiteral("txtNewPort"));
        port->setFocus(Qt::MouseFocusReason);
        type(port, QStringLiteral("abc"));
        window->form().txtInfo->setFocus();
        EXPECT_EQ(setting("CustomPortVal"), QStringLiteral("abc"));
    }
    auto window = openWindow();
    EXPECT_EQ(window->form().txtNewPort->text(), QStringLiteral("abc"));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(WindowTest, BackgroundClickFocusesTheInformationLine)
{
    auto window = openWindow();
    window->form().Text3[0]->setFocus();
    click(window.get(), QPoint(460, 340));
    EXPECT_TRUE(window->form().txtInfo->hasFocus());
    EXPECT_FALSE(window->form().Text3[0]->hasFocus());
}

TEST_F(WindowTest, ClickOnACaptionIsNotABackgroundClick)
{
    auto window = openWindow();
    window->form().Text3[0]->setFocus();
    click(window->control(QStringLiteral("Label4")));
    click(window->control(QStringLiteral("Frame1")), QPoint(5, 5));
    EXPECT_TRUE(window->form().Text3[0]->hasFocus());
}

// ---- views ---------------------------------------------------------------------------

TEST_F(WindowTest, ViewSwitchAlternatesHeightCaptionAndCheck1)
{
    auto window = openWindow();
    Form &form = window->form();
    struct Step {
        int twips, pixels;
        const char *label3;
        int check1;
    };
    // The advanced view: 8235 and its 520 pixels, taller by the frame
    // "Search options" (2460 twips, 164 pixels: five rows).
    const Step steps[] = {{10695, 684, "Basic", 1}, {6015, 372, "Advanced", 0}, {10695, 684, "Basic", 1}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label3);
        const bool basic = form.Image7[0]->visible();
        click(window->control(basic ? QStringLiteral("Image7_0") : QStringLiteral("Image7_1")));
        EXPECT_EQ(form.frmMain->outerHeightTwips(), step.twips);
        EXPECT_EQ(window->height(), step.pixels);
        EXPECT_EQ(window->width(), 753);
        EXPECT_EQ(form.Label3->caption(), QLatin1String(step.label3));
        EXPECT_EQ(form.Check1->value(), step.check1);
        EXPECT_EQ(form.Image7[0]->visible(), step.check1 == 0);
        EXPECT_EQ(form.Image7[1]->visible(), step.check1 == 1);
    }
}

TEST_F(WindowTest, Label3FitsEachCaptionOfTheViewSwitch)
{
    auto window = openWindow();
    Form &form = window->form();
    auto *label3 = window->control<QLabel>(QStringLiteral("Label3"));
    const int designCentre = twipsRect(7200, 5280, 735, 255).center().x();
    for (int i = 0; i < 4; ++i) {
        const bool basic = form.Image7[0]->visible();
        click(window->control(basic ? QStringLiteral("Image7_0") : QStringLiteral("Image7_1")));
        SCOPED_TRACE(label3->text().toStdString());
        EXPECT_GE(label3->width(), label3->fontMetrics().horizontalAdvance(label3->text()));
        EXPECT_NEAR(label3->geometry().center().x(), designCentre, 1);
    }
}

// The pointer over the icons while a real search runs (sampled from the
// event loop during the search's own waits) and after it has ended.
TEST_F(WindowTest, IconsShowTheBusyPointerDuringASearch)
{
    auto window = openWindow();
    Form &form = window->form();
    offlineSearch(form);
    const char *const icons[] = {"Image7_0", "Image7_1", "Image5", "Image4", "Image3", "Label2"};
    QStringList during;
    bool sampledInTheSearch = false;
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!form.searchRunning || sampledInTheSearch) return;
        sampledInTheSearch = true;
        for (const char *name : icons)
            if (window->control(QLatin1String(name))->cursor().shape() != Qt::WaitCursor)
                during.append(QLatin1String(name));
    });
    sampler.start();
    click(window->control(QStringLiteral("Image4")));
    sampler.stop();
    ASSERT_TRUE(sampledInTheSearch) << "the search ran no event loop to sample in";
    EXPECT_EQ(during, QStringList()) << "without the busy pointer during the search";
    EXPECT_FALSE(form.searchRunning);
    for (const char *name : icons)
        EXPECT_EQ(window->control(QLatin1String(name))->cursor().shape(), Qt::ArrowCursor) << name;
}

struct Placement {
    const char *name;
    bool inBasic;
    bool inAdvanced;
};

class ControlPlacement : public WindowTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(ControlPlacement, LiesInsideTheClientAreaOfItsViews)
{
    const Placement &p = GetParam();
    auto window = openWindow();
    QWidget *control = window->control(QLatin1String(p.name));
    ASSERT_NE(control, nullptr) << p.name;
    EXPECT_EQ(window->rect().contains(inWindow(*window, control)), p.inBasic) << "basic view";
    click(window->control(QStringLiteral("Image7_0")));
    ASSERT_EQ(window->form().Check1->value(), 1);
    EXPECT_EQ(window->rect().contains(inWindow(*window, control)), p.inAdvanced) << "advanced view";
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, ControlPlacement,
    ::testing::Values(
        // Both views: the header band, the device list, the panels, the icons
        // and their captions.
        Placement{"Frame1", true, true}, Placement{"Text3_0", true, true}, Placement{"Text3_1", true, true},
        Placement{"Text3_2", true, true}, Placement{"Label1_0", true, true}, Placement{"Label1_1", true, true},
        Placement{"Label1_2", true, true}, Placement{"Image6", true, true}, Placement{"Image1", true, true},
        Placement{"Image2", true, true}, Placement{"ListView1", true, true}, Placement{"txtInfo", true, true},
        Placement{"txtActivity", true, true}, Placement{"Image7_0", true, true}, Placement{"Image7_1", true, true},
        Placement{"Image3", true, true}, Placement{"Image4", true, true}, Placement{"Image5", true, true},
        Placement{"Label2", true, true}, Placement{"Label3", true, true}, Placement{"Label4", true, true},
        Placement{"Label5", true, true},
        // The advanced view only.
        Placement{"List2", false, true}, Placement{"Text9", false, true}, Placement{"TextreServed", false, true},
        Placement{"Frame2", false, true}, Placement{"Frame3", false, true}, Placement{"chkNewPort", false, true},
        Placement{"txtNewPort", false, true}, Placement{"optIncludeHostName_0", false, true},
        Placement{"optIncludeHostName_1", false, true}, Placement{"FrameOptions", false, true},
        Placement{"lblAdapter", false, true}, Placement{"cboAdapter", false, true},
        Placement{"chkAllNetworks", false, true}, Placement{"chkWholeSubnet", false, true},
        Placement{"chkQuickSearch", false, true},
        // Never.
        Placement{"Check1", false, false}, Placement{"Check3", false, false}, Placement{"Check5", false, false},
        Placement{"cmdSearch_0", false, false}, Placement{"Text10", false, false}),
    dz::test::CaseName());

// ---- search options ---------------------------------------------------------------

TEST_F(WindowTest, SearchOptionsLieBelowTheAdvancedControlsWhichKeepTheirPlaces)
{
    auto window = openWindow();
    click(window->control(QStringLiteral("Image7_0")));
    const QRect frame = inWindow(*window, window->control(QStringLiteral("FrameOptions")));
    const QRect frame3 = inWindow(*window, window->control(QStringLiteral("Frame3")));
    const QRect list2 = inWindow(*window, window->control(QStringLiteral("List2")));
    EXPECT_EQ(frame3, twipsRect(7080, 6600, 3855, 1095));
    EXPECT_EQ(list2, twipsRect(120, 5640, 6495, 2010));
    EXPECT_GT(frame.top(), frame3.bottom());
    EXPECT_GT(frame.top(), list2.bottom());
    EXPECT_EQ(frame.left(), list2.left());
    EXPECT_EQ(frame.right(), frame3.right());
    // The advanced view grew by the frame's height, and no more.
    EXPECT_EQ(window->height() - 520, frame.height());
    // Each option lies inside the frame.
    for (const char *name : {"lblAdapter", "cboAdapter", "chkAllNetworks", "chkWholeSubnet", "chkQuickSearch",
                             "chkListen", "cboListenSeconds", "lblListen"})
        EXPECT_TRUE(frame.contains(inWindow(*window, window->control(QLatin1String(name))))) << name;
    // The listening option reads as one line: box, seconds, the rest.
    const QRect listen = inWindow(*window, window->control(QStringLiteral("chkListen")));
    const QRect seconds = inWindow(*window, window->control(QStringLiteral("cboListenSeconds")));
    const QRect rest = inWindow(*window, window->control(QStringLiteral("lblListen")));
    EXPECT_EQ(listen.top(), seconds.top());
    EXPECT_EQ(seconds.top(), rest.top());
    EXPECT_LT(listen.right(), seconds.left());
    EXPECT_LT(seconds.right(), rest.left());
}

TEST_F(WindowTest, TheListeningTimeIsOffAtFirstThenKeptAndUsedAfterARestart)
{
    {
        auto window = openWindow();
        Form &form = window->form();
        click(window->control(QStringLiteral("Image7_0")));
        EXPECT_EQ(form.chkListen->value(), 0);
        EXPECT_EQ(form.env.mode.listenSeconds, 0);
        QStringList choices;
        for (int i = 0; i < form.cboListenSeconds->count(); ++i) choices << form.cboListenSeconds->item(i);
        EXPECT_EQ(choices, (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                                        QStringLiteral("60"), QStringLiteral("90"), QStringLiteral("120")}));
        EXPECT_EQ(form.cboListenSeconds->item(form.cboListenSeconds->currentIndex()), QStringLiteral("30"));
        EXPECT_EQ(setting("Listen"), QStringLiteral("<missing>"));  // loading writes nothing

        click(window->control(QStringLiteral("chkListen")));
        EXPECT_EQ(setting("Listen"), QStringLiteral("1"));
        EXPECT_EQ(form.env.mode.listenSeconds, 30);
        auto *box = window->control<QComboBox>(QStringLiteral("cboListenSeconds"));
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(5);
        emit box->activated(5);
        EXPECT_EQ(setting("ListenSeconds"), QStringLiteral("120"));
        EXPECT_EQ(form.env.mode.listenSeconds, 120);
        EXPECT_EQ(setting("CustomPort"), QStringLiteral("<missing>"));
    }
    {
        auto window = openWindow();
        Form &form = window->form();
        EXPECT_EQ(form.chkListen->value(), 1);
        EXPECT_EQ(window->control<QComboBox>(QStringLiteral("cboListenSeconds"))->currentText(), QStringLiteral("120"));
        EXPECT_EQ(form.env.mode.listenSeconds, 120);
        // Unticked: the time stays kept, the search does not count down.
        click(window->control(QStringLiteral("chkListen")));
        EXPECT_EQ(setting("Listen"), QStringLiteral("0"));
        EXPECT_EQ(form.env.mode.listenSeconds, 0);
        EXPECT_EQ(setting("ListenSeconds"), QStringLiteral("120"));
    }
    // A kept time that is none of the choices gives the default, 30 s.
    store->save(QStringLiteral("Orvalis"), QStringLiteral("startup"), QStringLiteral("ListenSeconds"),
                QStringLiteral("9999"));
    store->save(QStringLiteral("Orvalis"), QStringLiteral("startup"), QStringLiteral("Listen"), QStringLiteral("1"));
    auto window = openWindow();
    EXPECT_EQ(window->form().env.mode.listenSeconds, 30);
}

TEST_F(WindowTest, ADoubleClickOnAHeardDeviceShowsTheStepsInsteadOfTheBrowser)
{
    auto window = openWindow();
    Form &form = window->form();
    AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"),
              QStringLiteral("198.18.0.22"), QStringLiteral("80"), QStringLiteral("Ethernet connected"));
    AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("Other subnet"),
              QStringLiteral("198.19.5.20"), QString(), QStringLiteral("Ethernet connected"));
    form.env.report.heardRows.append(HeardRowNote{1, QStringLiteral("eth0"), QStringLiteral("The steps.")});
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    ASSERT_NE(list, nullptr);
    list->setCurrentItem(list->topLevelItem(1));
    emit list->itemDoubleClicked(list->topLevelItem(1), 1);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("The steps.")});
}

TEST_F(WindowTest, QuickSearchIsKeptUnderItsOwnKeyAndForOneRunItIsNot)
{
    {
        auto window = openWindow();
        Form &form = window->form();
        EXPECT_FALSE(form.env.mode.quick);
        EXPECT_TRUE(form.env.mode.settleStatus);  // the window shows the wait for the network
        // `dezovirad --quick`: this run only.
        window->frmMain().quickSearchForThisRun();
        EXPECT_TRUE(form.env.mode.quick);
        EXPECT_EQ(form.chkQuickSearch->value(), 1);
        EXPECT_EQ(setting("QuickSearch"), QStringLiteral("<missing>"));
    }
    {
        auto window = openWindow();
        Form &form = window->form();
        EXPECT_FALSE(form.env.mode.quick);
        click(window->control(QStringLiteral("Image7_0")));
        click(window->control(QStringLiteral("chkQuickSearch")));
        EXPECT_EQ(setting("QuickSearch"), QStringLiteral("1"));
        EXPECT_TRUE(form.env.mode.quick);
        EXPECT_EQ(setting("CustomPort"), QStringLiteral("<missing>"));
        EXPECT_EQ(setting("WholeSubnet"), QStringLiteral("<missing>"));
    }
    {
        auto window = openWindow();
        Form &form = window->form();
        EXPECT_EQ(form.chkQuickSearch->value(), 1);
        EXPECT_TRUE(form.env.mode.quick);
        click(window->control(QStringLiteral("Image7_0")));
        click(window->control(QStringLiteral("chkQuickSearch")));
        EXPECT_EQ(setting("QuickSearch"), QStringLiteral("0"));
        EXPECT_FALSE(form.env.mode.quick);
    }
}

namespace {

// The window in a network of its own with two adapters of the benchmarking
// range: eth0 198.18.0.10/24 holding the default route and eth1
// 198.19.0.10/22, each a veth pair whose peer is up (so it has carrier).
// Nothing is sent: only the adapters are read.
class SearchOptions : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        DZ_REQUIRE_NAMESPACES();
        net = std::make_unique<test::PrivateNetwork>();
        ASSERT_TRUE(net->ok()) << net->error().toStdString();
        ASSERT_TRUE(addAdapter(QStringLiteral("eth0"), QStringLiteral("198.18.0.10/24")));
        ASSERT_TRUE(net->ip({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                             QStringLiteral("via"), QStringLiteral("198.18.0.1")}))
            << net->error().toStdString();
        ASSERT_TRUE(addAdapter(QStringLiteral("eth1"), QStringLiteral("198.19.0.10/22")));
    }
    void TearDown() override
    {
        net.reset();
        WindowTest::TearDown();
    }

    bool addAdapter(const QString &name, const QString &cidr)
    {
        const QString peer = name + QStringLiteral("p");
        const bool ok = net->ip({QStringLiteral("link"), QStringLiteral("add"), name, QStringLiteral("type"),
                                 QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), peer}) &&
                        net->ip({QStringLiteral("link"), QStringLiteral("set"), peer, QStringLiteral("up")}) &&
                        net->ip({QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")}) &&
                        net->ip({QStringLiteral("address"), QStringLiteral("add"), cidr, QStringLiteral("dev"), name});
        if (!ok) ADD_FAILURE() << net->error().toStdString();
        return ok;
    }

    // Chooses an item as the user does.
    static void choose(MainWindow &window, int index)
    {
        auto *box = window.control<QComboBox>(QStringLiteral("cboAdapter"));
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    static QStringList items(const Form &form)
    {
        QStringList texts;
        for (int i = 0; i < form.cboAdapter->count(); ++i) texts.append(form.cboAdapter->item(i));
        return texts;
    }

    std::unique_ptr<test::PrivateNetwork> net;
};

}  // namespace

TEST_F(SearchOptions, AdapterChoiceAndBothOptionsSurviveARestart)
{
    {
        auto window = openWindow();
        Form &form = window->form();
        click(window->control(QStringLiteral("Image7_0")));
        EXPECT_EQ(items(form), (QStringList{QStringLiteral("Automatic"), QStringLiteral("eth0 198.18.0.10/24"),
                                            QStringLiteral("eth1 198.19.0.10/22")}));
        EXPECT_EQ(form.cboAdapter->currentIndex(), 0);
        // Automatic searches eth0's /24: there is no more of it to sweep.
        EXPECT_FALSE(form.chkWholeSubnet->enabled());
        EXPECT_FALSE(window->control(QStringLiteral("chkWholeSubnet"))->isEnabled());
        EXPECT_EQ(setting("SearchAdapter"), QStringLiteral("<missing>"));  // loading writes nothing

        choose(*window, 2);
        EXPECT_EQ(setting("SearchAdapter"), QStringLiteral("eth1"));
        EXPECT_EQ(form.env.mode.adapter, QStringLiteral("eth1"));
        EXPECT_TRUE(form.chkWholeSubnet->enabled());  // a /22
        click(window->control(QStringLiteral("chkAllNetworks")));
        EXPECT_EQ(setting("AllNetworks"), QStringLiteral("1"));
        click(window->control(QStringLiteral("chkWholeSubnet")));
        EXPECT_EQ(setting("WholeSubnet"), QStringLiteral("1"));
        EXPECT_TRUE(form.env.mode.allNetworks);
        EXPECT_TRUE(form.env.mode.wholeSubnet);
        EXPECT_EQ(setting("CustomPort"), QStringLiteral("<missing>"));
    }
    auto window = openWindow();
    Form &form = window->form();
    EXPECT_EQ(form.cboAdapter->currentIndex(), 2);
    EXPECT_EQ(window->control<QComboBox>(QStringLiteral("cboAdapter"))->currentText(),
              QStringLiteral("eth1 198.19.0.10/22"));
    EXPECT_EQ(form.chkAllNetworks->value(), 1);
    EXPECT_EQ(form.chkWholeSubnet->value(), 1);
    EXPECT_EQ(form.env.mode.adapter, QStringLiteral("eth1"));
    EXPECT_TRUE(form.env.mode.allNetworks);
    EXPECT_TRUE(form.env.mode.wholeSubnet);
    EXPECT_EQ(form.txtActivity->text(), QString());
    // The basic view is as it was.
    EXPECT_EQ(window->height(), 372);

    // Automatic with every network takes in eth1's /22 too; Automatic alone
    // only eth0's /24, and the ticked box then counts for nothing.
    choose(*window, 0);
    EXPECT_EQ(setting("SearchAdapter"), QString());
    EXPECT_TRUE(form.chkWholeSubnet->enabled());
    EXPECT_TRUE(form.env.mode.wholeSubnet);
    click(window->control(QStringLiteral("Image7_0")));
    click(window->control(QStringLiteral("chkAllNetworks")));
    EXPECT_EQ(setting("AllNetworks"), QStringLiteral("0"));
    EXPECT_FALSE(form.chkWholeSubnet->enabled());
    EXPECT_EQ(form.chkWholeSubnet->value(), 1);
    EXPECT_FALSE(form.env.mode.wholeSubnet);
    EXPECT_EQ(form.env.mode.adapter, QString());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(SearchOptions, AKeptAdapterThatIsGoneGivesAutomaticSaysSoAndIsChosenAgainWhenItIsBack)
{
    ASSERT_TRUE(store->save(QStringLiteral("Orvalis"), QStringLiteral("startup"), QStringLiteral("SearchAdapter"),
                            QStringLiteral("eth7")));
    auto window = openWindow();
    Form &form = window->form();
    EXPECT_EQ(form.cboAdapter->currentIndex(), 0);
    EXPECT_EQ(form.env.mode.adapter, QString());
    EXPECT_EQ(form.txtActivity->text(),
              QStringLiteral("The adapter chosen before, eth7, is not present: Automatic searches eth0 "
                             "198.18.0.10/24.\r\n"));
    EXPECT_EQ(setting("SearchAdapter"), QStringLiteral("eth7"));  // kept, not overwritten

    ASSERT_TRUE(addAdapter(QStringLiteral("eth7"), QStringLiteral("198.18.8.10/24")));
    click(window->control(QStringLiteral("Image7_0")));  // the advanced view reads the adapters again
    EXPECT_EQ(form.cboAdapter->item(form.cboAdapter->currentIndex()), QStringLiteral("eth7 198.18.8.10/24"));
    EXPECT_EQ(form.env.mode.adapter, QStringLiteral("eth7"));
    EXPECT_EQ(form.env.mode.missingAdapter, QString());
    EXPECT_EQ(setting("SearchAdapter"), QStringLiteral("eth7"));
}

// ---- documents -------------------------------------------------------------------------

TEST_F(WindowTest, DocumentIconAndSearchCaptionOpenTheirDocuments)
{
    auto window = openWindow();
    click(window->control(QStringLiteral("Label2")));
    click(window->control(QStringLiteral("Image3")));
    ASSERT_EQ(documents.size(), 2);
    EXPECT_TRUE(documents[0].endsWith(QStringLiteral("/Orvalis.pdf"))) << documents[0].toStdString();
    EXPECT_TRUE(documents[1].endsWith(QStringLiteral("/Kestrova Device Dezovirad.pdf"))) << documents[1].toStdString();
    // The caption under the search icon starts no search.
    EXPECT_EQ(window->form().txtActivity->text(), QString());
}

// Stands in for the desktop: records the file URLs the program asks it to open.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The window's own opener (not the test's): each click hands the desktop the
// URL of an existing PDF document, found beside the program in the build
// folder (this test runs from there).
TEST_F(WindowTest, DocumentsReachTheDesktopAsExistingFiles)
{
    DesktopRecorder desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    MainWindow window(*store);
    window.show();
    click(window.control(QStringLiteral("Image3")));
    click(window.control(QStringLiteral("Label2")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    ASSERT_EQ(desktop.opened.size(), 2);
    const char *names[] = {"Kestrova Device Dezovirad.pdf", "Orvalis.pdf"};
    for (int i = 0; i < 2; ++i) {
        const QUrl &url = desktop.opened[i];
        ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        const QFileInfo file(url.toLocalFile());
        EXPECT_EQ(file.fileName(), QLatin1String(names[i]));
        EXPECT_EQ(file.absolutePath(), QDir(QCoreApplication::applicationDirPath()).absolutePath());
        QFile pdf(file.filePath());
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << file.filePath().toStdString();
        EXPECT_TRUE(pdf.read(5) == "%PDF-") << file.filePath().toStdString();
    }
}

// ---- re-scan prompts and the search ------------------------------------------------

struct Rescan {
    int option;
    const char *prompt;
};

class RescanPrompt : public WindowTest, public ::testing::WithParamInterface<Rescan> {};

TEST_P(RescanPrompt, NoRunsNoSearch)
{
    const Rescan &r = GetParam();
    auto window = openWindow();
    Form &form = window->form();
    form.optIncludeHostName->setSelected(1 - r.option);
    form.txtActivity->setText(QStringLiteral("earlier\r\n"));
    click(window->control(QStringLiteral("optIncludeHostName_%1").arg(r.option)));
    ASSERT_EQ(messages.messages().size(), 1);
    const Message &m = messages.messages().first();
    EXPECT_EQ(m.text, QLatin1String(r.prompt));
    EXPECT_EQ(m.buttons, MsgButtons::YesNo);
    EXPECT_EQ(m.icon, MsgIcon::None);
    EXPECT_EQ(m.title, appTitle());
    EXPECT_EQ(form.optIncludeHostName->selected(), r.option);
    EXPECT_EQ(form.txtActivity->text(), QStringLiteral("earlier\r\n"));
}

TEST_P(RescanPrompt, YesRunsAFullSearch)
{
    const Rescan &r = GetParam();
    auto window = openWindow();
    Form &form = window->form();
    offlineSearch(form);
    form.optIncludeHostName->setSelected(1 - r.option);
    form.Text3[0]->setText(QStringLiteral("198.18.0.99"));
    messages.answer(MsgResult::Yes);
    click(window->control(QStringLiteral("optIncludeHostName_%1").arg(r.option)));
    ASSERT_FALSE(messages.messages().isEmpty());
    EXPECT_EQ(messages.messages().first().text, QLatin1String(r.prompt));
    EXPECT_EQ(form.optIncludeHostName->selected(), r.option);
    // The search ran to its end: fields cleared, nothing found, the red
    // closing line, the window idle again.
    const QString activity = form.txtActivity->text();
    EXPECT_TRUE(activity.startsWith(QStringLiteral("Executing \"Ipconfig\".......\r\n"))) << activity.toStdString();
    EXPECT_TRUE(activity.endsWith(QStringLiteral("\r\n") + QLatin1String(kNotFoundLine))) << activity.toStdString();
    EXPECT_EQ(form.txtActivity->foreColor(), kRed);
    EXPECT_TRUE(form.txtActivity->bold());
    auto *activityWidget = window->control<QTextEdit>(QStringLiteral("txtActivity"));
    EXPECT_EQ(activityWidget->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(activityWidget->font().bold());
    EXPECT_EQ(form.Text3[0]->text(), QString());
    EXPECT_EQ(form.ListView1->rowCount(), 0);
    EXPECT_TRUE(form.Frame2->enabled());
    EXPECT_TRUE(form.Frame3->enabled());
    EXPECT_TRUE(form.cmdSearch->enabled());
    EXPECT_FALSE(form.frmMain->busy());
    EXPECT_FALSE(form.searchRunning);
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, RescanPrompt,
    ::testing::Values(Rescan{0, "Would you like to re-scan to view all IP addresses and host names on the network ?"},
                      Rescan{1, "Would you like to re-scan to view all IP and MAC addresses on the network ?"}),
    [](const ::testing::TestParamInfo<Rescan> &info) { return "Option" + std::to_string(info.param.option); });

TEST_F(WindowTest, SearchIconRunsTheSearch)
{
    auto window = openWindow();
    offlineSearch(window->form());
    click(window->control(QStringLiteral("Image4")));
    EXPECT_TRUE(window->form().txtActivity->text().endsWith(QLatin1String(kNotFoundLine)));
}

// Without a private temporary folder nothing can be read: the search says
// why in a message box and as its last activity line, instead of ending on
// "no devices found".  The window runs again in a mount namespace where the
// system's temporary folder is read-only and TMPDIR names no folder.
constexpr auto kNoFolderReports = "DZ_TEST_NO_FOLDER_REPORTS";

TEST(WindowWithoutPrivateFolder, SaysWhyTheSearchCannotRun)
{
    DZ_REQUIRE_NAMESPACES();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString reports = temp.filePath(QStringLiteral("reports"));
    ASSERT_TRUE(test::writeStoredReports(reports, "   IPv4 Address. . . . . . . . . . . : 198.18.0.10\r\n",
                                         "  198.18.0.21           00-06-66-00-00-21     dynamic\r\n"));
    const QString script = QStringLiteral(
                               "mount --make-rprivate / && mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && "
                               "TMPDIR=/no/such/folder %1=\"$1\" exec \"$2\" --gtest_also_run_disabled_tests "
                               "--gtest_filter=WindowWithoutPrivateFolder.DISABLED_InsideTheNamespace")
                               .arg(QLatin1String(kNoFolderReports));
    const test::CommandResult r =
        test::runCommand(QStringLiteral("unshare"),
                         {QStringLiteral("-m"), QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                          script, QStringLiteral("sh"), reports, QCoreApplication::applicationFilePath()},
                         60000);
    EXPECT_TRUE(r.ok()) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test.")) << r.out.toStdString();
}

// Runs only as the child of SaysWhyTheSearchCannotRun.
TEST(WindowWithoutPrivateFolder, DISABLED_InsideTheNamespace)
{
    const QString reports = qEnvironmentVariable(kNoFolderReports);
    ASSERT_FALSE(reports.isEmpty()) << "runs inside the namespace of SaysWhyTheSearchCannotRun";
    ASSERT_TRUE(privateFolder().isEmpty());
    resetProgramEnd();
    test::MessageRecorder messages;
    SettingsStore store(reports + QStringLiteral("/settings/Orvalis.ini"));
    MainWindow window(store);
    window.show();
    Form &form = window.form();
    test::searchStoredReports(form, reports, form.env.capture.tempDir);
    click(window.control(QStringLiteral("Image4")));

    const QString cause = QStringLiteral("Cannot create a private temporary folder in /tmp: ");
    ASSERT_EQ(messages.messages().size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.messages().first().text.startsWith(cause)) << messages.texts().first().toStdString();
    const QStringList lines = form.txtActivity->text().split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.last().startsWith(cause)) << form.txtActivity->text().toStdString();
    EXPECT_FALSE(form.txtActivity->text().contains(QLatin1String(kNotFoundLine)));
    EXPECT_TRUE(form.cmdSearch->enabled());
}

// A host name with a right-to-left override would show "evil\u202Egnp.exe"
// as "evilexe.png": the address list shows the override as a visible escape
// (and control characters likewise), while the list keeps the name itself.
TEST_F(WindowTest, TheAddressListShowsOverridesAndControlsNeutralised)
{
    auto window = openWindow();
    Form &form = window->form();
    offlineSearch(form);
    ASSERT_TRUE(test::writeFile(form.env.capture.storedReportsDir + QStringLiteral("/arp.txt"),
                                "  198.18.0.32           02-00-00-00-00-32     dynamic\r\n"
                                "  198.18.0.33           02-00-00-00-00-33     dynamic\r\n"));
    auto names = std::make_shared<test::FakeResolverState>();
    names->names[QStringLiteral("198.18.0.32")] = QStringLiteral("evil\u202Egnp.exe");
    names->names[QStringLiteral("198.18.0.33")] = QStringLiteral("bell\u0007\u009Bname");
    form.env.socketLibrary = test::fakeSocketLibrary(names);
    click(window->control(QStringLiteral("Image7_0")));
    form.optIncludeHostName->setSelected(0);
    click(window->control(QStringLiteral("Image4")));

    auto *list = window->control<QListWidget>(QStringLiteral("List2"));
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("198.18.0.32\t02-00-00-00-00-32\t\tevil\\u202Egnp.exe"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("198.18.0.33\t02-00-00-00-00-33\t\tbell\\x07\\x9Bname"));
    EXPECT_EQ(form.List2->item(0), QStringLiteral("198.18.0.32\t02-00-00-00-00-32\t\tevil\u202Egnp.exe"));
    EXPECT_EQ(form.ArpTable[0].Device, QStringLiteral("evil\u202Egnp.exe"));
}

TEST_F(WindowTest, RejectedPortFocusesThePortBox)
{
    auto window = openWindow();
    Form &form = window->form();
    offlineSearch(form);
    form.chkNewPort->setValue(1);
    form.txtNewPort->setText(QStringLiteral("x"));
    click(window->control(QStringLiteral("Image4")));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("The port number is not numeric. Enter a valid port number and try again.")});
    EXPECT_TRUE(form.txtNewPort->hasFocus());
    EXPECT_EQ(form.txtActivity->text(), QString());
}

// ---- the status window -----------------------------------------------------------------

TEST_F(WindowTest, StatusWindowIsBuiltAsDesigned)
{
    auto window = openWindow();
    std::unique_ptr<FrmStatus> status = window->form().newFrmStatus();
    auto *qt = dynamic_cast<QtFrmStatus *>(status.get());
    ASSERT_NE(qt, nullptr);
    StatusWindow *w = qt->widget();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ARP Scan"));
    EXPECT_EQ(w->size(), QSize(423, 157));
    EXPECT_EQ(w->Command1->text(), QStringLiteral("End"));
    EXPECT_EQ(w->ProgBar->minimum(), 0);
    EXPECT_EQ(w->ProgBar->maximum(), 100);
    EXPECT_TRUE(w->Text1->font().bold());
    EXPECT_DOUBLE_EQ(w->Text1->font().pointSizeF(), 12);
    EXPECT_FALSE(w->isModal());
}

TEST_F(WindowTest, StatusCountdownRunsToTheEnd)
{
    auto window = openWindow();
    std::unique_ptr<FrmStatus> status = window->form().newFrmStatus();
    StatusWindow *w = dynamic_cast<QtFrmStatus &>(*status).widget();
    QVector<int> values;
    QObject::connect(w->ProgBar, &QProgressBar::valueChanged, [&](int v) { values.append(v); });
    EXPECT_TRUE(runGuarded([&] { status->Form_Load(QStringLiteral("Resolving Table"), 1); }));
    EXPECT_EQ(values, (QVector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(status->Text1()->text(), QStringLiteral("Resolving Table"));
    EXPECT_EQ(w->Text1->toPlainText(), QStringLiteral("Resolving Table"));
    status->unload();
    EXPECT_FALSE(w->isVisible());
}

// How the countdown is cut short: "End" or the title bar's close.
enum class Stop { EndButton, TitleBar };

class StatusStop : public WindowTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(StatusStop, EndsTheCountdownWithinATick)
{
    auto window = openWindow();
    std::unique_ptr<FrmStatus> status = window->form().newFrmStatus();
    QPointer<StatusWindow> w = dynamic_cast<QtFrmStatus &>(*status).widget();
    QVector<int> values;
    QObject::connect(w->ProgBar, &QProgressBar::valueChanged, [&](int v) { values.append(v); });
    QElapsedTimer clock;
    qint64 stoppedAt = -1;
    QTimer::singleShot(450, w, [&] {
        stoppedAt = clock.elapsed();
        if (GetParam() == Stop::EndButton)
            click(w->Command1);
        else
            w->close();
    });
    clock.start();
    EXPECT_TRUE(runGuarded([&] { status->Form_Load(QStringLiteral("Refreshing ARP Table"), 3); }));
    const qint64 endedAt = clock.elapsed();
    ASSERT_GE(stoppedAt, 0);
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.last(), 100);
    EXPECT_EQ(status->ProgBar()->value(), 100);
    // The tick in progress when it was stopped is the last one: the bar goes
    // from its last value straight to 100.
    ASSERT_GE(values.size(), 2);
    EXPECT_LT(values[values.size() - 2], 30);
    EXPECT_LT(endedAt, 2500) << "the countdown was not cut short";
    // The window still exists until its owner destroys it.
    ASSERT_FALSE(w.isNull());
    status->unload();
    status.reset();
    EXPECT_TRUE(w.isNull());
}

INSTANTIATE_TEST_SUITE_P(MainWindow, StatusStop, ::testing::Values(Stop::EndButton, Stop::TitleBar),
                         [](const ::testing::TestParamInfo<Stop> &info) {
                             return info.param == Stop::EndButton ? "EndButton" : "TitleBar";
                         });

TEST_F(WindowTest, ExitIconDuringACountdownUnwindsIt)
{
    auto window = openWindow();
    std::unique_ptr<FrmStatus> status = window->form().newFrmStatus();
    QTimer::singleShot(300, window.get(), [&] { click(window->control(QStringLiteral("Image5"))); });
    QElapsedTimer clock;
    clock.start();
    const bool finished = runGuarded([&] { status->Form_Load(QStringLiteral("Refreshing ARP Table"), 3); });
    EXPECT_FALSE(finished);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_TRUE(programEnding());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->form().frmMain->visible());
    status.reset();
}

TEST_F(WindowTest, ExitIconEndsTheProgram)
{
    auto window = openWindow();
    click(window->control(QStringLiteral("Image5")));
    EXPECT_TRUE(programEnding());
    EXPECT_FALSE(window->isVisible());
}

// ---- the device list ---------------------------------------------------------------------

TEST_F(WindowTest, AddedDevicesShowTheirPicturesAndCells)
{
    auto window = openWindow();
    Form &form = window->form();
    const DeviceRow rows[] = {
        {DevicePicture::Corvane, "Corvane", "OK", "198.18.0.21", "80", "Ethernet connected"},
        {DevicePicture::SerialBehindGateway, "Vantix via Corvane", "OK", "198.18.0.21", "8001",
         "Vantix via Corvane Com1"},
        {DevicePicture::SerialBehindGateway, "Vantix via Corvane", "OK", "198.18.0.21", "8002",
         "Vantix via Corvane Com2"},
        {DevicePicture::NetworkSetup, "Vantix Network Setup", "Err Connect", "198.18.0.30", "80/8080",
         "WiFi/Ethernet option"},
        {DevicePicture::Bridge, "Vantix/Mottlink/Brisquay?", "OK", "198.18.0.31", "80", "Ethernet connection"},
        {DevicePicture::Vantix, "Vantix", "OK", "198.18.0.32", "8899", "WiFi stick"},
        {DevicePicture::Generic, "Generic", "OK", "198.18.0.33", "80", "WiFi only option"},
    };
    for (const DeviceRow &row : rows) AddDevice(form, row);
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    ASSERT_EQ(list->topLevelItemCount(), int(std::size(rows)));
    ASSERT_EQ(form.ListView1->rowCount(), int(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        const DeviceRow &row = rows[i];
        const QTreeWidgetItem *item = list->topLevelItem(i);
        EXPECT_EQ(item->text(0), QString());
        EXPECT_EQ(item->text(1), row.Device);
        EXPECT_EQ(item->text(2), row.DeviceStatus);
        EXPECT_EQ(item->text(3), row.DeviceIP);
        EXPECT_EQ(item->text(4), row.DevicePort);
        EXPECT_EQ(item->text(5), row.ComOptionTxt);
        EXPECT_EQ(form.ListView1->smallPicture(i), pictureNumber(row.IconIndex));
        EXPECT_EQ(form.ListView1->subItem(i, 4), row.DevicePort);
        const QImage shown = item->icon(0).pixmap(80, 80).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage picture = pictures::device(row.IconIndex).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, picture);
        for (int c = 1; c < 6; ++c) {
            EXPECT_EQ(item->textAlignment(c) & Qt::AlignHorizontal_Mask,
                      list->headerItem()->textAlignment(c) & Qt::AlignHorizontal_Mask);
        }
    }
    // Selection as the double click reads it.
    EXPECT_EQ(form.ListView1->selectedRow(), -1);
    list->setCurrentItem(list->topLevelItem(3));
    EXPECT_EQ(form.ListView1->selectedRow(), 3);
    EXPECT_EQ(form.ListView1->subItem(3, 3), QStringLiteral("198.18.0.30"));
    form.ListView1->clear();
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

// A real double click on a row (mouse events through QTest) opens that row's
// page in the desktop's browser: a recording desktop entry in XDG folders of
// the test's own gets the page address.  GIO reads the folders at its first
// use, which is this double click (each test runs in a process of its own).
TEST_F(WindowTest, DoubleClickOnARowOpensItsPageInTheBrowser)
{
    const QString desktop = temp.filePath(QStringLiteral("desktop"));
    const QString recorder = desktop + QStringLiteral("/bin/recorder");
    const QString recorded = recorder + QStringLiteral(".args");
    for (const char *folder : {"bin", "share/mime", "share/applications", "config", "home/.local/share", "private"})
        ASSERT_TRUE(QDir().mkpath(desktop + QLatin1Char('/') + QLatin1String(folder)));
    ASSERT_TRUE(test::writeFile(desktop + QStringLiteral("/share/mime/globs2"), "50:text/html:*.htm\n"));
    ASSERT_TRUE(test::writeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + recorded.toUtf8() + ".tmp' && mv '" +
                                              recorded.toUtf8() + ".tmp' '" + recorded.toUtf8() + "'\n"));
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(test::writeFile(
        desktop + QStringLiteral("/share/applications/dz-recorder.desktop"),
        "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.toUtf8() + " %u\nMimeType=text/html;\n"));
    ASSERT_TRUE(test::writeFile(desktop + QStringLiteral("/config/mimeapps.list"),
                                "[Default Applications]\ntext/html=dz-recorder.desktop\n"));
    const QList<QPair<const char *, QString>> environment = {
        {"XDG_DATA_DIRS", desktop + QStringLiteral("/share")},
        {"XDG_DATA_HOME", desktop + QStringLiteral("/home/.local/share")},
        {"XDG_CONFIG_HOME", desktop + QStringLiteral("/config")},
        {"XDG_CONFIG_DIRS", desktop + QStringLiteral("/config")},
        {"GIO_USE_VFS", QStringLiteral("local")}};
    QList<QPair<const char *, QByteArray>> before;
    for (const auto &[name, value] : environment) {
        before.append({name, qgetenv(name)});
        qputenv(name, value.toUtf8());
    }

    auto window = openWindow();
    Form &form = window->form();
    form.env.capture.tempDir = desktop + QStringLiteral("/private");
    AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"),
              QStringLiteral("198.18.0.21"), QStringLiteral("80"), QStringLiteral("Ethernet connected"));
    AddDevice(form, DevicePicture::SerialBehindGateway, QStringLiteral("Vantix via Corvane"), QStringLiteral("OK"),
              QStringLiteral("198.18.0.21"), QStringLiteral("8001"), QStringLiteral("Vantix via Corvane Com1"));
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    // As the window system delivers a double click: a click, then the
    // double click itself.
    const QPoint row = list->visualItemRect(list->topLevelItem(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);

    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(recorded) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QFile args(recorded);
    EXPECT_TRUE(args.open(QIODevice::ReadOnly)) << "the browser was not started";
    EXPECT_EQ(args.readAll(), QByteArray("http://198.18.0.21:8001\n"));
    EXPECT_EQ(form.ListView1->selectedRow(), 1);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(desktop + QStringLiteral("/private/temphtm.HTM")));
    for (const auto &[name, value] : before) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

// The window's own double-click handler: a row whose address is not of four
// parts is refused before any browser is looked for.
TEST_F(WindowTest, DoubleClickOnARowWithABadAddressSaysSo)
{
    auto window = openWindow();
    Form &form = window->form();
    AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"), QStringLiteral("198.18.0"),
              QStringLiteral("80"), QStringLiteral("Ethernet connected"));
    test::doubleClickRow(window->control<QTreeWidget>(QStringLiteral("ListView1")), 0);
    ASSERT_EQ(messages.messages().size(), 1);
    const Message &m = messages.messages().first();
    EXPECT_EQ(m.text, QStringLiteral("Invalid IP address"));
    EXPECT_EQ(m.title, appTitle());
    EXPECT_EQ(m.icon, MsgIcon::None);
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
}

TEST(DevicePictures, AreSixDistinctPicturesOf80Pixels)
{
    const QVector<QPixmap> list = pictures::imageList();
    ASSERT_EQ(list.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list[i].size(), QSize(80, 80)) << i;
        const QImage image = list[i].toImage();
        EXPECT_NE(image, QImage(80, 80, image.format())) << i;
        for (int j = 0; j < i; ++j) EXPECT_NE(image, list[j].toImage()) << i << " " << j;
    }
}

// ---- the text boxes ------------------------------------------------------------------------

struct Shown {
    const char *written;
    const char *shown;
};

class MultiLineDisplay : public ::testing::TestWithParam<Shown> {};

TEST_P(MultiLineDisplay, ShowsEachBreakAsOneLineBreak)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.setText(QLatin1String(GetParam().written));
    EXPECT_EQ(box.text(), QLatin1String(GetParam().written));
    EXPECT_EQ(edit.toPlainText(), QLatin1String(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(TextBox, MultiLineDisplay,
                         ::testing::Values(Shown{"", ""}, Shown{"one line", "one line"}, Shown{"a\r\nb\r\n", "a\nb\n"},
                                           Shown{"a\rb", "a\nb"}, Shown{"a\nb", "a\nb"}, Shown{"\r\n\r\nx", "\n\nx"},
                                           Shown{"a\tb", "a\tb"}));

TEST(TextBox, InsertsAtTheEndAndKeepsCrLf)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.insertAtCaret(QStringLiteral("Executing \"Ipconfig\".......\r\n"));
    box.insertAtCaret(QStringLiteral("Reading\r\n"));
    EXPECT_EQ(box.text(), QStringLiteral("Executing \"Ipconfig\".......\r\nReading\r\n"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Executing \"Ipconfig\".......\nReading\n"));
    EXPECT_EQ(edit.textCursor().position(), edit.toPlainText().size());
}

TEST(TextBox, InsertsWhereTheUserPutTheCaret)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.setText(QStringLiteral("first\r\nthird\r\n"));
    EXPECT_EQ(edit.textCursor().position(), edit.toPlainText().size());  // at the end after setText
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(6);  // the start of "third" as shown
    edit.setTextCursor(cursor);
    box.insertAtCaret(QStringLiteral("second\r\n"));
    EXPECT_EQ(box.text(), QStringLiteral("first\r\nsecond\r\nthird\r\n"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("first\nsecond\nthird\n"));
    // The caret follows the inserted text.
    box.insertAtCaret(QStringLiteral("more "));
    EXPECT_EQ(box.text(), QStringLiteral("first\r\nsecond\r\nmore third\r\n"));
}

TEST(TextBox, CompletesACrLfSplitAcrossTwoInserts)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.insertAtCaret(QStringLiteral("a\r"));
    box.insertAtCaret(QStringLiteral("\nb"));
    EXPECT_EQ(box.text(), QStringLiteral("a\r\nb"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("a\nb"));
    box.insertAtCaret(QStringLiteral("c"));
    EXPECT_EQ(box.text(), QStringLiteral("a\r\nbc"));
}

TEST(TextBox, UserEditsComeBackWithCrLf)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.setText(QStringLiteral("a\r\n"));
    edit.setFocus();
    QTextCursor cursor = edit.textCursor();
    cursor.insertText(QStringLiteral("b\nc"));
    EXPECT_EQ(box.text(), QStringLiteral("a\r\nb\r\nc"));
}

TEST(TextBox, StyleAppliesToTheWholeBox)
{
    QTextEdit edit;
    QtMultiTextBox box(&edit);
    box.setText(QStringLiteral("line\r\n"));
    box.setFontSize(10);
    box.setBold(true);
    box.setForeColor(kRed);
    EXPECT_DOUBLE_EQ(box.fontSize(), 10);
    EXPECT_TRUE(box.bold());
    EXPECT_EQ(box.foreColor(), kRed);
    EXPECT_DOUBLE_EQ(edit.font().pointSizeF(), 10);
    EXPECT_TRUE(edit.font().bold());
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::red));
    box.insertAtCaret(QStringLiteral("next"));
    EXPECT_TRUE(edit.currentFont().bold());

    QLineEdit line;
    QtLineTextBox single(&line);
    single.setText(QStringLiteral("198.18.0.1"));
    EXPECT_EQ(line.cursorPosition(), 10);
    single.insertAtCaret(QStringLiteral("0"));
    EXPECT_EQ(single.text(), QStringLiteral("198.18.0.10"));
    single.setForeColor(kRed);
    single.setBold(true);
    EXPECT_EQ(line.palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(line.font().bold());
}

// ---- the message box -----------------------------------------------------------------------

struct BoxCase {
    const char *name;
    MsgButtons buttons;
    MsgIcon icon;
    QMessageBox::StandardButton press;
    QMessageBox::Icon shownIcon;
    MsgResult result;
};

class MessageBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxes, ShowTextTitleButtonsAndIcon)
{
    const BoxCase &c = GetParam();
    QString seenText, seenTitle;
    QMessageBox::StandardButtons seenButtons;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QTimer::singleShot(100, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenButtons = box->standardButtons();
        seenIcon = box->icon();
        box->button(c.press)->click();
    });
    const MsgResult result =
        showMessageBox(Message{QStringLiteral("Invalid IP address"), c.buttons, c.icon, QStringLiteral("Title")});
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seenText, QStringLiteral("Invalid IP address"));
    EXPECT_EQ(seenTitle, QStringLiteral("Title"));
    EXPECT_EQ(seenIcon, c.shownIcon);
    if (c.buttons == MsgButtons::YesNo)
        EXPECT_EQ(seenButtons, QMessageBox::Yes | QMessageBox::No);
    else
        EXPECT_EQ(seenButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

INSTANTIATE_TEST_SUITE_P(
    Window, MessageBoxes,
    ::testing::Values(
        BoxCase{"Ok", MsgButtons::Ok, MsgIcon::None, QMessageBox::Ok, QMessageBox::NoIcon, MsgResult::Ok},
        BoxCase{"Exclamation", MsgButtons::Ok, MsgIcon::Exclamation, QMessageBox::Ok, QMessageBox::Warning,
                MsgResult::Ok},
        BoxCase{"Critical", MsgButtons::Ok, MsgIcon::Critical, QMessageBox::Ok, QMessageBox::Critical, MsgResult::Ok},
        BoxCase{"Yes", MsgButtons::YesNo, MsgIcon::None, QMessageBox::Yes, QMessageBox::NoIcon, MsgResult::Yes},
        BoxCase{"No", MsgButtons::YesNo, MsgIcon::None, QMessageBox::No, QMessageBox::NoIcon, MsgResult::No}),
    dz::test::CaseName());

// ---- the lists' context menus ---------------------------------------------------

// Opens the context menu of `list` at the middle of row `rect` and triggers
// the action named `action`.
bool triggerContextAction(QAbstractItemView *list, const QRect &rect, const char *action)
{
    emit list->customContextMenuRequested(rect.center());
    QMenu *menu = list->findChild<QMenu *>(list->objectName() + QStringLiteral("Menu"));
    if (!menu || !menu->isVisible()) return false;
    QAction *a = menu->findChild<QAction *>(QLatin1String(action));
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    menu->hide();
    return true;
}

TEST_F(WindowTest, DeviceListMenuCopiesTheRowAndEveryRow)
{
    auto window = openWindow();
    Form &form = window->form();
    AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"),
              QStringLiteral("198.18.0.22"), QStringLiteral("80"), QStringLiteral("Ethernet connected"));
    AddDevice(form, DevicePicture::Vantix, QStringLiteral("Vantix"), QStringLiteral("Err Connect"),
              QStringLiteral("198.18.0.23"), QStringLiteral("80"), QStringLiteral("WiFi, only \"option\""));
    form.ListView1->setRowMark(1, QStringLiteral("new"));
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    ASSERT_NE(list, nullptr);
    QGuiApplication::clipboard()->clear();

    ASSERT_TRUE(triggerContextAction(list, list->visualItemRect(list->topLevelItem(1)), "copyRow"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("5\tVantix\tErr Connect\t198.18.0.23\t80\tWiFi, only \"option\"\tnew\n"));

    ASSERT_TRUE(triggerContextAction(list, list->visualItemRect(list->topLevelItem(0)), "copyAll"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Icon\tDevice\tStatus\tIP Address\tPort\tCommunication Option\tSince last search\n"
                             "1\tCorvane\tOK\t198.18.0.22\t80\tEthernet connected\t\n"
                             "5\tVantix\tErr Connect\t198.18.0.23\t80\tWiFi, only \"option\"\tnew\n"));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(WindowTest, AddressListMenuCopiesTheRowWithItsMakerAndSavesCsv)
{
    auto window = openWindow();
    Form &form = window->form();
    form.List2->addItem(QStringLiteral("198.18.0.1\t00-00-0c-12-34-56\t\t"));
    form.List2->setItemToolTip(0, QStringLiteral("Cisco Systems, Inc"));
    form.List2->addItem(QStringLiteral("198.18.0.21\tac-cf-23-00-00-21\t\tVantix Network Setup"));
    form.List2->addItem(QString());
    auto *list = window->control<QListWidget>(QStringLiteral("List2"));
    ASSERT_NE(list, nullptr);
    list->show();

    ASSERT_TRUE(triggerContextAction(list, list->visualItemRect(list->item(0)), "copyRow"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("198.18.0.1\t00-00-0c-12-34-56\t\tCisco Systems, Inc\n"));

    const QString csv = temp.filePath(QStringLiteral("addresses.csv"));
    window->chooseCsvFile = [&csv](const QString &) { return csv; };
    ASSERT_TRUE(triggerContextAction(list, list->visualItemRect(list->item(1)), "saveCsv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("IP Address,Hardware Address,Device,Maker\r\n"
                                         "198.18.0.1,00-00-0c-12-34-56,,\"Cisco Systems, Inc\"\r\n"
                                         "198.18.0.21,ac-cf-23-00-00-21,Vantix Network Setup,\r\n"));

    // A file that cannot be written: a message box says so.
    window->chooseCsvFile = [this](const QString &) { return temp.filePath(QStringLiteral("missing/folder/a.csv")); };
    ASSERT_TRUE(triggerContextAction(list, list->visualItemRect(list->item(1)), "saveCsv"));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Cannot save ")))
        << messages.texts().first().toStdString();
}

TEST_F(WindowTest, ForgetEarlierSearchesRemovesTheMemory)
{
    auto window = openWindow();
    Form &form = window->form();
    form.env.seenPath = temp.filePath(QStringLiteral("data/last-search.json"));
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("data"))));
    ASSERT_TRUE(test::writeFile(form.env.seenPath, "{}"));
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    ASSERT_TRUE(triggerContextAction(list, QRect(0, 0, 10, 10), "forgetSearches"));
    EXPECT_FALSE(QFile::exists(form.env.seenPath));
}

}  // namespace

#include "window_test.moc"

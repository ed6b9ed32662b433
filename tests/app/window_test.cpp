// The Qt window on the offscreen platform: start-up, captions and tips, the
// remembered port settings, background clicks, the two views and where the
// controls lie, and the documents.
#include "support/named_cases.h"
#include "support/window_fixture.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace dz::test {
namespace {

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
    // At 15 twips a pixel, the outer height is 435 twips, or 29 pixels, more than the window's
    // height: 6015 − 372 × 15 = 435. The views below keep the same difference: 10695 − 684 × 15 =
    // 435.
    EXPECT_EQ(form.frmMain->outerHeightTwips(), 6015);
    EXPECT_EQ(window->height(), 372);
    EXPECT_EQ(window->width(), 753);
    EXPECT_TRUE(form.Image7[0]->visible());
    EXPECT_FALSE(form.Image7[1]->visible());
    // The first caption is "Advance". Returning from the advanced view sets "Advanced", as the
    // view test shows.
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
    // Object name of the control; array members carry an _index suffix.
    const char *name;
    const char *caption;
    // The expected tooltip; empty means none.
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
    // The caption is read according to the widget's kind. Other kinds, such as text boxes and
    // images, leave it empty, so their expected caption is "".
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

// CaseName builds each case's name from its parameter.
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
        // These are the design widths. Only their ratios to column 0 are compared.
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
    // An undecorated root gives a flat list without expand markers.
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_DOUBLE_EQ(list->font().pointSizeF(), 9.75);
    EXPECT_EQ(list->iconSize(), QSize(80, 80));
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(list->headerItem()->text(c), QLatin1String(columns[c].header));
        // The alignment is masked to its horizontal part, so vertical flags set on the header do
        // not affect the comparison.
        EXPECT_EQ(list->headerItem()->textAlignment(c) & Qt::AlignHorizontal_Mask, int(columns[c].align));
    }
    // Widths in the ratio of the design (within a pixel of rounding); the
    // last column takes what is left.
    for (int c = 1; c < 5; ++c) {
        // Column 1, for example, must be 4939 / 2646 ≈ 1.87 times the width column 0 has in the
        // widget. Column 5 is left out because it stretches.
        const double expected = double(columns[c].width) / columns[0].width * list->columnWidth(0);
        EXPECT_NEAR(list->columnWidth(c), expected, 2.0) << c;
    }
}

// ---- settings --------------------------------------------------------------------

TEST_F(WindowTest, PortSettingsSurviveARestart)
{
    {
        // The window lives in a block, so it is destroyed before the second window reads the same
        // store, as if after a restart.
        auto window = openWindow();
        click(window->control(QStringLiteral("Image7_0")));  // the port box shows in the advanced view
        click(window->control(QStringLiteral("chkNewPort")));
        EXPECT_EQ(window->form().chkNewPort->value(), 1);
        // Ticking the box stores CustomPort at once.
        EXPECT_EQ(setting("CustomPort"), QStringLiteral("1"));

        QWidget *port = window->control(QStringLiteral("txtNewPort"));
        port->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(port->hasFocus());
        type(port, QStringLiteral("8080"));
        // Typing alone stores nothing; the value is written only when the box loses focus.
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
    // Unticking writes CustomPort immediately as well.
    EXPECT_EQ(setting("CustomPort"), QStringLiteral("0"));
}

TEST_F(WindowTest, PortTextIsStoredExactlyAsTyped)
{
    {
        auto window = openWindow();
        QWidget *port = window->control(QStringLiteral("txtNewPort"));
        port->setFocus(Qt::MouseFocusReason);
        type(port, QStringLiteral("abc"));
        // A focus change made in code stores the value just as a click would.
        window->form().txtInfo->setFocus();
        EXPECT_EQ(setting("CustomPortVal"), QStringLiteral("abc"));
    }
    auto window = openWindow();
    EXPECT_EQ(window->form().txtNewPort->text(), QStringLiteral("abc"));
    // The value is not validated on loading or storing. A non-numeric port is rejected only when a
    // search starts.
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
    // Captions and frames take the click themselves, so the focus stays on the field. The frame is
    // clicked at (5, 5), inside its own corner.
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
        // These are the outer height in twips and the window height in pixels.
        int twips, pixels;
        const char *label3;
        int check1;
    };
    // The advanced view: 8235 and its 520 pixels, taller by the frame
    // "Search options" (2460 twips, 164 pixels: five rows).
    const Step steps[] = {{10695, 684, "Basic", 1}, {6015, 372, "Advanced", 0}, {10695, 684, "Basic", 1}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label3);
        // The visible icon tells the current view: Image7_0 is shown in the basic view, Image7_1
        // in the advanced one.
        const bool basic = form.Image7[0]->visible();
        click(window->control(basic ? QStringLiteral("Image7_0") : QStringLiteral("Image7_1")));
        EXPECT_EQ(form.frmMain->outerHeightTwips(), step.twips);
        EXPECT_EQ(window->height(), step.pixels);
        EXPECT_EQ(window->width(), 753);
        EXPECT_EQ(form.Label3->caption(), QLatin1String(step.label3));
        // Check1 mirrors the view, with 1 for advanced, and the visible icon is the one that
        // switches back.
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
    // This is Label3's design rectangle in twips. Its horizontal centre is the position the label
    // must keep.
    const int designCentre = twipsRect(7200, 5280, 735, 255).center().x();
    // Four clicks make two round trips, so each caption is measured twice.
    for (int i = 0; i < 4; ++i) {
        const bool basic = form.Image7[0]->visible();
        click(window->control(basic ? QStringLiteral("Image7_0") : QStringLiteral("Image7_1")));
        SCOPED_TRACE(label3->text().toStdString());
        // The label may widen for the longer caption but must hold its whole text.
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
    // The sampler runs in the event loop that the search itself runs while waiting, and only its
    // first tick within the search is counted.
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
    // Without a sample taken during the search, an empty list below would prove nothing.
    ASSERT_TRUE(sampledInTheSearch) << "the search ran no event loop to sample in";
    EXPECT_EQ(during, QStringList()) << "without the busy pointer during the search";
    EXPECT_FALSE(form.searchRunning);
    // After the search, every icon is back to the arrow pointer.
    for (const char *name : icons)
        EXPECT_EQ(window->control(QLatin1String(name))->cursor().shape(), Qt::ArrowCursor) << name;
}

struct Placement {
    const char *name;
    // Whether the control lies inside the client area in the basic view.
    bool inBasic;
    // Whether it lies inside the client area in the advanced view.
    bool inAdvanced;
};

class ControlPlacement : public WindowTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(ControlPlacement, LiesInsideTheClientAreaOfItsViews)
{
    const Placement &p = GetParam();
    auto window = openWindow();
    QWidget *control = window->control(QLatin1String(p.name));
    ASSERT_NE(control, nullptr) << p.name;
    // The control counts as shown when the window's rectangle holds its area, as inWindow gives it
    // in window coordinates. Controls outside that area stay out of sight.
    EXPECT_EQ(window->rect().contains(inWindow(*window, control)), p.inBasic) << "basic view";
    click(window->control(QStringLiteral("Image7_0")));
    // This asserts the view switched, so the second check really measures the advanced view.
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

// ---- documents -------------------------------------------------------------------------

TEST_F(WindowTest, DocumentIconAndSearchCaptionOpenTheirDocuments)
{
    auto window = openWindow();
    click(window->control(QStringLiteral("Label2")));
    click(window->control(QStringLiteral("Image3")));
    // Each click adds one entry to the fixture's document list, in the order of the clicks.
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
    // These are the URLs received, in the order they arrived.
    QList<QUrl> opened;
public slots:
    // This slot is called by name through the handler registered for file URLs.
    void open(const QUrl &url) { opened.append(url); }
};

// The window's own opener (not the test's): each click hands the desktop the
// URL of an existing PDF document, found beside the program in the build
// folder (this test runs from there).
TEST_F(WindowTest, DocumentsReachTheDesktopAsExistingFiles)
{
    DesktopRecorder desktop;
    // Every file URL the program asks to open goes to the recorder instead of the desktop. The
    // handler must be removed before the local recorder is destroyed.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    // The window is built directly on the fixture's store, so its own document opener is the one
    // exercised.
    MainWindow window(*store);
    window.show();
    click(window.control(QStringLiteral("Image3")));
    click(window.control(QStringLiteral("Label2")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    ASSERT_EQ(desktop.opened.size(), 2);
    // The names follow the click order, with the document icon first and then the search caption,
    // the reverse of the previous test.
    const char *names[] = {"Kestrova Device Dezovirad.pdf", "Orvalis.pdf"};
    for (int i = 0; i < 2; ++i) {
        const QUrl &url = desktop.opened[i];
        ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        const QFileInfo file(url.toLocalFile());
        EXPECT_EQ(file.fileName(), QLatin1String(names[i]));
        // Each document lies in the same folder as the running test binary.
        EXPECT_EQ(file.absolutePath(), QDir(QCoreApplication::applicationDirPath()).absolutePath());
        QFile pdf(file.filePath());
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << file.filePath().toStdString();
        // A real PDF starts with the five bytes "%PDF-".
        EXPECT_TRUE(pdf.read(5) == "%PDF-") << file.filePath().toStdString();
    }
}

}  // namespace
}  // namespace dz::test

#include "window_test.moc"

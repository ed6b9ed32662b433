// The window for every reader: under a light, a dark and a high-contrast
// palette each text as drawn stands out from the background drawn behind it,
// and the pictures show on light and dark backgrounds; by keyboard, Enter on
// a device row opens it as a double click does, and after a search that
// found devices the device list has the focus.
//
// The searches stay on loopback: stored reports name one Corvane at a
// loopback address of this process, which listens on a port of its own (the
// custom port).  The browser is a recording program that the desktop setup
// of this test process names for HTML pages.
//
// Longer than most: the contrast measure, the palettes and the recording
// browser are shared by the theme, picture and keyboard tests.
#include "app/main_window.h"
#include "app/pictures.h"
#include "platform/settings_store.h"
#include "scan/device_list.h"
#include "scan/search.h"
#include "support/named_cases.h"
#include "support/test_support.h"
#include "support/window_support.h"

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <cmath>

using namespace dz;

namespace {

DZ_NAMED_CASE_PRINTER

// ---- contrast as WCAG 2 defines it -------------------------------------------------

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// What an area of a picture shows: the background is its most frequent
// colour; the ink, the pixel that stands out from it most.  Text is readable
// when there is ink of the wanted contrast, more than a stray pixel or two.
struct Ink {
    QRgb background = 0;
    double best = 1;
    int pixelsAbove = 0;  // pixels whose contrast reaches the wanted ratio
};

Ink inkOf(const QImage &image, QRect area, double wanted)
{
    area &= image.rect();
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    Ink ink;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) std::tie(most, ink.background) = std::make_pair(it.value(), it.key());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double c = contrast(it.key(), ink.background);
        ink.best = qMax(ink.best, c);
        if (c >= wanted) ink.pixelsAbove += it.value();
    }
    return ink;
}

// ---- palettes ---------------------------------------------------------------------------

QPalette paletteOf(QColor window, QColor windowText, QColor base, QColor text, QColor highlight, QColor highlightedText)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, windowText);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, windowText);
    p.setColor(QPalette::PlaceholderText, windowText);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, highlightedText);
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.darker(130));
    p.setColor(QPalette::Dark, window.darker(160));
    p.setColor(QPalette::Shadow, Qt::black);
    return p;
}

struct Theme {
    const char *name;
    QPalette (*palette)();
};

const Theme kThemes[] = {
    {"Light", [] { return QApplication::style()->standardPalette(); }},
    // The colours of Breeze Dark.
    {"BreezeDark",
     [] {
         return paletteOf(QColor(49, 54, 59), QColor(239, 240, 241), QColor(35, 38, 41), QColor(239, 240, 241),
                          QColor(61, 174, 233), QColor(239, 240, 241));
     }},
    // A dark palette as often given to the Fusion style.
    {"FusionDark",
     [] {
         return paletteOf(QColor(53, 53, 53), Qt::white, QColor(25, 25, 25), Qt::white, QColor(42, 130, 218),
                          Qt::black);
     }},
    {"HighContrastBlack",
     [] { return paletteOf(Qt::black, Qt::white, Qt::black, Qt::white, QColor(26, 235, 255), Qt::black); }},
    {"HighContrastWhite",
     [] { return paletteOf(Qt::white, Qt::black, Qt::white, Qt::black, QColor(55, 0, 110), Qt::white); }},
};

// ---- the desktop's browser, recorded -------------------------------------------------

// The desktop setup of this process: HTML pages open with a program that
// appends its arguments to a file, one line each.  The desktop reads its
// associations once per process, so the setup is made before any test.
class RecordingBrowser : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        const QString program = path(QStringLiteral("bin/browser"));
        ASSERT_TRUE(write(QStringLiteral("bin/browser"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n"));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(write(QStringLiteral("share/mime/globs2"), "50:text/html:*.htm\n50:text/html:*.html\n"));
        ASSERT_TRUE(write(QStringLiteral("share/applications/dz-browser.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + program.toUtf8() +
                              " %u\nMimeType=text/html;\n"));
        ASSERT_TRUE(
            write(QStringLiteral("config/mimeapps.list"), "[Default Applications]\ntext/html=dz-browser.desktop\n"));
        QDir().mkpath(path(QStringLiteral("home/.local/share")));
        qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("home/.local/share"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path(QStringLiteral("share"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path(QStringLiteral("config"))));
        qputenv("GIO_USE_VFS", "local");
    }

    // Every page opened so far, waiting up to `boundMs` until there are at
    // least `count`.
    static QStringList opened(int count, int boundMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        QStringList pages;
        do {
            QFile file(path(QStringLiteral("bin/browser.args")));
            pages = file.open(QIODevice::ReadOnly)
                        ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                        : QStringList();
            if (pages.size() >= count) break;
            QThread::msleep(20);
        } while (t.elapsed() < boundMs);
        return pages;
    }
    static void forget() { QFile::remove(path(QStringLiteral("bin/browser.args"))); }

private:
    static QString path(const QString &relative) { return folder_.filePath(relative); }
    static bool write(const QString &relative, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        return test::writeFile(path(relative), bytes);
    }
    static QTemporaryDir folder_;
};
QTemporaryDir RecordingBrowser::folder_;
[[maybe_unused]] const auto *const kBrowser = ::testing::AddGlobalTestEnvironment(new RecordingBrowser);

// ---- the window and a search on loopback -----------------------------------------------

// The device's address, one per test process (tests run side by side share
// the loopback interface): 127.P.P.21.
QString deviceAddress()
{
    const quint32 pid = quint32(::getpid());
    return QStringLiteral("127.%1.%2.21").arg(pid >> 8 & 255).arg(pid & 255);
}

class WindowAccess : public test::FormTest {
protected:
    void SetUp() override
    {
        test::FormTest::SetUp();
        store = std::make_unique<SettingsStore>(temp.filePath(QStringLiteral("settings/Orvalis.ini")));
        RecordingBrowser::forget();
    }

    std::unique_ptr<MainWindow> openWindow()
    {
        auto window = std::make_unique<MainWindow>(*store);
        window->show();
        EXPECT_TRUE(test::activate(*window));
        return window;
    }

    // Makes the next search read stored reports in which the Corvane is
    // present (`found`) or not, skip the sweep and try the device's own port
    // as the custom port.
    void searchOnLoopback(MainWindow &window, bool found)
    {
        ASSERT_TRUE(device.isListening() || device.listen(QHostAddress(deviceAddress()), 0))
            << device.errorString().toStdString();
        const QString reports = temp.filePath(QStringLiteral("reports"));
        const QString capture = temp.filePath(QStringLiteral("capture"));
        ASSERT_TRUE(QDir().mkpath(capture));
        const QByteArray line = found ? "  " + deviceAddress().leftJustified(22, QLatin1Char(' ')).toLatin1() +
                                            "00-18-31-00-00-21     dynamic\r\n"
                                      : QByteArray();
        ASSERT_TRUE(test::writeStoredReports(
            reports,
            "\r\nIP Configuration\r\n\r\nEthernet adapter eth0:\r\n\r\n"
            "   IPv4 Address. . . . . . . . . . . : 127.0.0.10\r\n"
            "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n"
            "   Default Gateway . . . . . . . . . : 127.0.0.1\r\n",
            test::manyCacheLines(0).replace(
                "Type\r\n", "Type\r\n" + line + "  127.0.0.30            02-00-00-00-00-30     dynamic\r\n")));
        Form &form = window.form();
        form.env.capture.storedReportsDir = reports;
        form.env.capture.tempDir = capture;
        form.Check5->setValue(0);
        form.chkNewPort->setValue(1);
        form.txtNewPort->setText(QString::number(device.serverPort()));
    }

    std::unique_ptr<SettingsStore> store;
    QTcpServer device;
};

QRect inWindow(const QWidget &window, const QWidget *widget, QRect area)
{
    return area.translated(widget->mapTo(&window, QPoint(0, 0)));
}

// Where each text of the window is drawn, in the window's coordinates.
struct TextArea {
    const char *name;
    QRect (*area)(const MainWindow &window);
};

template <typename T = QWidget>
T *named(const MainWindow &window, const char *name)
{
    T *widget = window.control<T>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QRect wholeLabel(const MainWindow &w, const char *name)
{
    const QWidget *label = named(w, name);
    return inWindow(w, label, label->rect());
}

template <QStyle::SubElement contents>
QRect buttonText(const MainWindow &w, const char *name)
{
    const auto *button = named<QAbstractButton>(w, name);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return inWindow(w, button, button->style()->subElementRect(contents, &option, button));
}

QRect groupTitle(const MainWindow &w, const char *name)
{
    const auto *box = named<QGroupBox>(w, name);
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return inWindow(w, box, box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box));
}

QRect editText(const MainWindow &w, const char *name)
{
    const QWidget *edit = named(w, name);
    return inWindow(w, edit, edit->rect().adjusted(4, 4, -4, -4));
}

QRect textEditText(const MainWindow &w, const char *name)
{
    const auto *edit = named<QTextEdit>(w, name);
    return inWindow(w, edit->viewport(), edit->viewport()->rect());
}

QRect deviceCell(const MainWindow &w, int row)
{
    const auto *list = named<QTreeWidget>(w, "ListView1");
    const QModelIndex index = list->model()->index(row, 1);
    return inWindow(w, list->viewport(), list->visualRect(index));
}

const TextArea kTextAreas[] = {
    {"Label1_0 Computer IP", [](const MainWindow &w) { return wholeLabel(w, "Label1_0"); }},
    {"Label1_1 Router IP", [](const MainWindow &w) { return wholeLabel(w, "Label1_1"); }},
    {"Label1_2 Subnet Mask", [](const MainWindow &w) { return wholeLabel(w, "Label1_2"); }},
    {"Label2 Search", [](const MainWindow &w) { return wholeLabel(w, "Label2"); }},
    {"Label3 view", [](const MainWindow &w) { return wholeLabel(w, "Label3"); }},
    {"Label4 Info", [](const MainWindow &w) { return wholeLabel(w, "Label4"); }},
    {"Label5 Exit", [](const MainWindow &w) { return wholeLabel(w, "Label5"); }},
    {"Label6 New Port Number", [](const MainWindow &w) { return wholeLabel(w, "Label6"); }},
    {"chkNewPort", [](const MainWindow &w) { return buttonText<QStyle::SE_CheckBoxContents>(w, "chkNewPort"); }},
    {"optIncludeHostName_0",
     [](const MainWindow &w) { return buttonText<QStyle::SE_RadioButtonContents>(w, "optIncludeHostName_0"); }},
    {"optIncludeHostName_1",
     [](const MainWindow &w) { return buttonText<QStyle::SE_RadioButtonContents>(w, "optIncludeHostName_1"); }},
    {"Frame3 title", [](const MainWindow &w) { return groupTitle(w, "Frame3"); }},
    {"FrameOptions title", [](const MainWindow &w) { return groupTitle(w, "FrameOptions"); }},
    {"lblAdapter", [](const MainWindow &w) { return wholeLabel(w, "lblAdapter"); }},
    {"chkAllNetworks",
     [](const MainWindow &w) { return buttonText<QStyle::SE_CheckBoxContents>(w, "chkAllNetworks"); }},
    {"Text3_0", [](const MainWindow &w) { return editText(w, "Text3_0"); }},
    {"Text3_1", [](const MainWindow &w) { return editText(w, "Text3_1"); }},
    {"Text3_2", [](const MainWindow &w) { return editText(w, "Text3_2"); }},
    {"txtNewPort", [](const MainWindow &w) { return editText(w, "txtNewPort"); }},
    {"txtInfo", [](const MainWindow &w) { return textEditText(w, "txtInfo"); }},
    {"txtActivity", [](const MainWindow &w) { return textEditText(w, "txtActivity"); }},
    {"ListView1 header",
     [](const MainWindow &w) {
         const QHeaderView *header = named<QTreeWidget>(w, "ListView1")->header();
         return inWindow(w, header,
                         QRect(header->sectionViewportPosition(1), 0, header->sectionSize(1), header->height())
                             .adjusted(3, 3, -3, -3));
     }},
    // Rows other than the selected one: a selected row shows the theme's own
    // selection colours.
    {"ListView1 row", [](const MainWindow &w) { return deviceCell(w, 1); }},
    {"List2 row",
     [](const MainWindow &w) {
         const auto *list = named<QListWidget>(w, "List2");
         return inWindow(w, list->viewport(), list->visualItemRect(list->item(0)));
     }},
};

class Themes : public WindowAccess, public ::testing::WithParamInterface<Theme> {
protected:
    void SetUp() override
    {
        WindowAccess::SetUp();
        saved = QApplication::palette();
        QApplication::setPalette(GetParam().palette());
    }
    void TearDown() override
    {
        QApplication::setPalette(saved);
        WindowAccess::TearDown();
    }
    QPalette saved;
};

}  // namespace

// Every caption, field and list of the advanced view after a search that
// found a device, and the activity panel after one that found none.
TEST_P(Themes, EveryTextStandsOutFromItsBackground)
{
    auto window = openWindow();
    window->frmMain().Image7_Click(0);
    searchOnLoopback(*window, true);
    window->frmMain().Image4_Click();
    ASSERT_GE(window->form().ListView1->rowCount(), 2);
    ASSERT_GE(window->form().List2->count(), 1);
    ASSERT_FALSE(window->form().Text3[0]->text().isEmpty());

    const QImage shown = window->grab().toImage();
    for (const TextArea &text : kTextAreas) {
        const Ink ink = inkOf(shown, text.area(*window), 4.5);
        EXPECT_GE(ink.best, 4.5) << text.name << ": background " << QColor(ink.background).name().toStdString();
        EXPECT_GE(ink.pixelsAbove, 10) << text.name;
    }

    // The closing line of a search that found nothing is pure red on white,
    // as the search sets it: a ratio of 4.0 (bold text).
    searchOnLoopback(*window, false);
    window->frmMain().Image4_Click();
    ASSERT_EQ(window->form().txtActivity->foreColor(), kRed);
    const QImage failed = window->grab().toImage();
    const Ink ink = inkOf(failed, textEditText(*window, "txtActivity"), 3.9);
    EXPECT_EQ(QColor(ink.background), QColor(Qt::white));
    EXPECT_GE(ink.best, 3.9);
    EXPECT_GE(ink.pixelsAbove, 10);
}

INSTANTIATE_TEST_SUITE_P(Window, Themes, ::testing::ValuesIn(kThemes), dz::test::CaseName());

// ---- pictures on any background ------------------------------------------------------------

DZ_NAMED_CASE_PRINTER

struct PaintedPicture {
    const char *name;
    QPixmap (*paint)();
};

const PaintedPicture kPictures[] = {
    {"Corvane", [] { return pictures::device(DevicePicture::Corvane); }},
    {"Bridge", [] { return pictures::device(DevicePicture::Bridge); }},
    {"Generic", [] { return pictures::device(DevicePicture::Generic); }},
    {"Serial", [] { return pictures::device(DevicePicture::SerialBehindGateway); }},
    {"Vantix", [] { return pictures::device(DevicePicture::Vantix); }},
    {"SetupModule", [] { return pictures::device(DevicePicture::NetworkSetup); }},
    {"SearchIcon", [] { return pictures::icon(pictures::Icon::Search, 44); }},
    {"DocumentationIcon", [] { return pictures::icon(pictures::Icon::Documentation, 44); }},
    {"AdvanceIcon", [] { return pictures::icon(pictures::Icon::Advance, 44); }},
    {"BasicIcon", [] { return pictures::icon(pictures::Icon::Basic, 44); }},
    {"ExitIcon", [] { return pictures::icon(pictures::Icon::Exit, 44); }},
};

class Pictures : public ::testing::TestWithParam<PaintedPicture> {};

// The whole picture shows on the backgrounds of light and dark themes: the
// part of it that stands out from the background (a contrast of 3, as for
// graphics) reaches as far as everything it paints, give or take its light
// rim and the smoothed edges.
TEST_P(Pictures, ShowWhollyOnLightAndDarkBackgrounds)
{
    const QImage art = GetParam().paint().toImage().convertToFormat(QImage::Format_ARGB32);
    QRect painted;
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x)
            if (qAlpha(art.pixel(x, y)) >= 128) painted |= QRect(x, y, 1, 1);
    ASSERT_FALSE(painted.isEmpty());
    const QColor backgrounds[] = {Qt::white,          QColor(239, 239, 239), QColor(49, 54, 59),
                                  QColor(35, 38, 41), QColor(25, 25, 25),    Qt::black};
    for (const QColor &background : backgrounds) {
        QImage shown(art.size(), QImage::Format_ARGB32);
        shown.fill(background);
        QPainter(&shown).drawImage(0, 0, art);
        QRect visible;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (contrast(shown.pixel(x, y), background.rgb()) >= 3) visible |= QRect(x, y, 1, 1);
        SCOPED_TRACE(background.name().toStdString());
        EXPECT_LE(visible.left() - painted.left(), 3);
        EXPECT_LE(visible.top() - painted.top(), 3);
        EXPECT_LE(painted.right() - visible.right(), 3);
        EXPECT_LE(painted.bottom() - visible.bottom(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, Pictures, ::testing::ValuesIn(kPictures), dz::test::CaseName());

// ---- the keyboard ------------------------------------------------------------------------

namespace {

// One way of opening the selected row.
struct Opening {
    const char *name;
    void (*open)(QTreeWidget *list);
    int pages;  // pages opened by it
};

const Opening kOpenings[] = {
    {"Return", [](QTreeWidget *list) { QTest::keyClick(list, Qt::Key_Return); }, 1},
    {"Enter", [](QTreeWidget *list) { QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier); }, 1},
    {"DoubleClick", [](QTreeWidget *list) { test::doubleClickRow(list, 0); }, 1},
    // A key held down repeats; the device opens once.
    {"ReturnHeldDown",
     [](QTreeWidget *list) {
         for (bool repeated : {false, true, true, true}) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeated);
             QApplication::sendEvent(list, &press);
         }
         QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
         QApplication::sendEvent(list, &release);
     },
     1},
    {"Space", [](QTreeWidget *list) { QTest::keyClick(list, Qt::Key_Space); }, 0},
};

class Keyboard : public WindowAccess, public ::testing::WithParamInterface<Opening> {};

}  // namespace

// After a search that found the device: the list has the focus and its first
// row is selected, and the way of the case opens the row's page.
TEST_P(Keyboard, OpensTheSelectedDeviceAfterASearch)
{
    const Opening &how = GetParam();
    auto window = openWindow();
    searchOnLoopback(*window, true);
    QTest::mouseClick(window->control(QStringLiteral("Image4")), Qt::LeftButton);
    Form &form = window->form();
    ASSERT_GE(form.ListView1->rowCount(), 1);
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    EXPECT_EQ(QApplication::focusWidget(), list);
    ASSERT_EQ(form.ListView1->selectedRow(), 0);

    how.open(list);
    const QString page =
        QStringLiteral("http://%1:%2").arg(form.ListView1->subItem(0, 3), form.ListView1->subItem(0, 4));
    if (how.pages > 0) {
        EXPECT_EQ(RecordingBrowser::opened(how.pages), QStringList{page});
    }
    QThread::msleep(300);
    EXPECT_EQ(RecordingBrowser::opened(0, 0).size(), how.pages);
    EXPECT_TRUE(messages.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Window, Keyboard, ::testing::ValuesIn(kOpenings), dz::test::CaseName());

TEST_F(WindowAccess, ASearchThatFoundNothingLeavesTheFocusWhereItWas)
{
    auto window = openWindow();
    searchOnLoopback(*window, false);
    window->frmMain().Form_Click();
    auto *info = window->control<QTextEdit>(QStringLiteral("txtInfo"));
    ASSERT_EQ(QApplication::focusWidget(), info);
    window->frmMain().Image4_Click();
    EXPECT_EQ(window->form().ListView1->rowCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), info);
}

TEST_F(WindowAccess, EnterWithoutASelectedRowOpensNothing)
{
    auto window = openWindow();
    AddDevice(window->form(), DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"),
              QStringLiteral("198.18.0.21"), QStringLiteral("80"), QStringLiteral("Ethernet connected"));
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    list->setFocus();
    list->clearSelection();
    QTest::keyClick(list, Qt::Key_Return);
    QThread::msleep(300);
    EXPECT_TRUE(RecordingBrowser::opened(0, 0).isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(WindowAccess, EnterOnARowWithABadAddressSaysSo)
{
    auto window = openWindow();
    AddDevice(window->form(), DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"),
              QStringLiteral("198.18.0"), QStringLiteral("80"), QStringLiteral("Ethernet connected"));
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    list->setCurrentItem(list->topLevelItem(0));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Invalid IP address")});
    EXPECT_TRUE(RecordingBrowser::opened(0, 0).isEmpty());
}

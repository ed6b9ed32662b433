// The window's lists on the offscreen platform: the device list's rows with
// their pictures and cells, a double click that opens a device's page, the
// six device pictures, and the context menus of both lists.
#include "scan/device_list.h"
#include "app/pictures.h"
#include "support/named_cases.h"
#include "support/window_fixture.h"

#include <QTest>

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QUrl>

namespace dz::test {
namespace {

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
    // The whole fake desktop lives under the fixture's temporary folder, so the environment
    // variables set below never point the browser lookup at the user's real XDG data or settings.
    const QString desktop = temp.filePath(QStringLiteral("desktop"));
    const QString recorder = desktop + QStringLiteral("/bin/recorder");
    const QString recorded = recorder + QStringLiteral(".args");
    // Each folder has a use: bin holds the recorder, share/mime and share/applications the MIME
    // and desktop data, config the default-handler list, home/.local/share the data home, and
    // private the window's capture folder.
    for (const char *folder : {"bin", "share/mime", "share/applications", "config", "home/.local/share", "private"})
        ASSERT_TRUE(QDir().mkpath(desktop + QLatin1Char('/') + QLatin1String(folder)));
    // Gives the test's own MIME data the text/html type for .htm names, so the lookup does not
    // depend on the machine's MIME database.
    ASSERT_TRUE(test::writeFile(desktop + QStringLiteral("/share/mime/globs2"), "50:text/html:*.htm\n"));
    // The script writes each argument on its own line into a .tmp file and then renames it, so the
    // polling loop never reads a half-written .args file.
    ASSERT_TRUE(test::writeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + recorded.toUtf8() + ".tmp' && mv '" +
                                              recorded.toUtf8() + ".tmp' '" + recorded.toUtf8() + "'\n"));
    // Only the owner's execute bit is needed for the launcher to start the script.
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // With %u the page address is passed as a single argument, so the recorded file holds exactly
    // one line.
    ASSERT_TRUE(test::writeFile(
        desktop + QStringLiteral("/share/applications/dz-recorder.desktop"),
        "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.toUtf8() + " %u\nMimeType=text/html;\n"));
    // This makes the recorder the default handler for text/html, the type the globs file gave to
    // .htm.
    ASSERT_TRUE(test::writeFile(desktop + QStringLiteral("/config/mimeapps.list"),
                                "[Default Applications]\ntext/html=dz-recorder.desktop\n"));
    // Setting XDG_DATA_DIRS and XDG_CONFIG_DIRS replaces the system lists, so the test's entry is
    // the only candidate; GIO_USE_VFS=local selects GIO's local file system implementation.
    const QList<QPair<const char *, QString>> environment = {
        {"XDG_DATA_DIRS", desktop + QStringLiteral("/share")},
        {"XDG_DATA_HOME", desktop + QStringLiteral("/home/.local/share")},
        {"XDG_CONFIG_HOME", desktop + QStringLiteral("/config")},
        {"XDG_CONFIG_DIRS", desktop + QStringLiteral("/config")},
        {"GIO_USE_VFS", QStringLiteral("local")}};
    // qgetenv gives a null array for an unset variable, which lets the restore loop at the end
    // tell unsetting apart from putting back an empty value.
    QList<QPair<const char *, QByteArray>> before;
    for (const auto &[name, value] : environment) {
        before.append({name, qgetenv(name)});
        qputenv(name, value.toUtf8());
    }

    auto window = openWindow();
    Form &form = window->form();
    // Any temporary page the window writes goes into private, where the check after the click
    // looks for a leftover temphtm.HTM.
    form.env.capture.tempDir = desktop + QStringLiteral("/private");
    AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"),
              QStringLiteral("198.18.0.21"), QStringLiteral("80"), QStringLiteral("Ethernet connected"));
    // Row 1 is the double-click target; its port 8001 differs from row 0's port 80, so the
    // recorded address shows which row was read.
    AddDevice(form, DevicePicture::SerialBehindGateway, QStringLiteral("Vantix via Corvane"), QStringLiteral("OK"),
              QStringLiteral("198.18.0.21"), QStringLiteral("8001"), QStringLiteral("Vantix via Corvane Com1"));
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    // As the window system delivers a double click: a click, then the
    // double click itself.
    const QPoint row = list->visualItemRect(list->topLevelItem(1)).center();
    // The single click comes first, as a window system delivers it, and makes row 1 current before
    // the double click arrives.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);

    // The browser is started as a separate process, so the test polls for up to ten seconds and
    // processes events in 20 ms slices until the renamed .args file appears.
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(recorded) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QFile args(recorded);
    // EXPECT rather than ASSERT is used from here on, so a failure still reaches the loop that
    // restores the environment.
    EXPECT_TRUE(args.open(QIODevice::ReadOnly)) << "the browser was not started";
    // The address is built from the row's IP cell and port cell with an http scheme, and the
    // recorder writes it followed by a newline.
    EXPECT_EQ(args.readAll(), QByteArray("http://198.18.0.21:8001\n"));
    EXPECT_EQ(form.ListView1->selectedRow(), 1);
    // messages records every message box the window raised; any text in it is printed to explain
    // the failure.
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(desktop + QStringLiteral("/private/temphtm.HTM")));
    // Each variable goes back to its earlier value, or is removed if it was unset, so later code
    // in this process sees the original environment.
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
    // An IP cell with only three dotted parts is what the handler refuses.
    AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"), QStringLiteral("198.18.0"),
              QStringLiteral("80"), QStringLiteral("Ethernet connected"));
    test::doubleClickRow(window->control<QTreeWidget>(QStringLiteral("ListView1")), 0);
    // Exactly one box is expected: the refusal, and nothing from a browser lookup.
    ASSERT_EQ(messages.messages().size(), 1);
    const Message &m = messages.messages().first();
    EXPECT_EQ(m.text, QStringLiteral("Invalid IP address"));
    EXPECT_EQ(m.title, appTitle());
    EXPECT_EQ(m.icon, MsgIcon::None);
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
}

// Checks the picture set on its own, without a window.
TEST(DevicePictures, AreSixDistinctPicturesOf80Pixels)
{
    const QVector<QPixmap> list = pictures::imageList();
    // Six is the number of distinct DevicePicture values that the first test spreads over its
    // seven rows.
    ASSERT_EQ(list.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list[i].size(), QSize(80, 80)) << i;
        const QImage image = list[i].toImage();
        // Each picture must differ from a freshly made image of the same size and format.
        EXPECT_NE(image, QImage(80, 80, image.format())) << i;
        // With j running below i, each of the 15 pairs among the six pictures is compared once.
        for (int j = 0; j < i; ++j) EXPECT_NE(image, list[j].toImage()) << i << " " << j;
    }
}

// ---- the lists' context menus ---------------------------------------------------

// Opens the context menu of `list` at the middle of row `rect` and triggers
// the action named `action`.
bool triggerContextAction(QAbstractItemView *list, const QRect &rect, const char *action)
{
    // Emitting the signal directly runs the window's slot at once with this point, without a real
    // right click or a nested event loop.
    emit list->customContextMenuRequested(rect.center());
    // The menu is found by the name of its list plus "Menu", for example "ListView1Menu", among
    // the list's children.
    QMenu *menu = list->findChild<QMenu *>(list->objectName() + QStringLiteral("Menu"));
    // A missing or hidden menu means the slot did not open one for this point, and the caller's
    // ASSERT reports that.
    if (!menu || !menu->isVisible()) return false;
    QAction *a = menu->findChild<QAction *>(QLatin1String(action));
    // A disabled action counts as a failure, so a menu that greys out the action fails the test
    // instead of silently doing nothing.
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    // Hiding the menu keeps a menu left open by this call from passing the visibility check of the
    // next call.
    menu->hide();
    return true;
}

TEST_F(WindowTest, DeviceListMenuCopiesTheRowAndEveryRow)
{
    auto window = openWindow();
    Form &form = window->form();
    AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"),
              QStringLiteral("198.18.0.22"), QStringLiteral("80"), QStringLiteral("Ethernet connected"));
    // The status and option cells carry a space, a comma and quotes, to show how the copies treat
    // them.
    AddDevice(form, DevicePicture::Vantix, QStringLiteral("Vantix"), QStringLiteral("Err Connect"),
              QStringLiteral("198.18.0.23"), QStringLiteral("80"), QStringLiteral("WiFi, only \"option\""));
    // The row mark fills the last column, titled "Since last search" in the header line of the
    // full copy.
    form.ListView1->setRowMark(1, QStringLiteral("new"));
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    ASSERT_NE(list, nullptr);
    // Clearing the clipboard first keeps any earlier text from satisfying the check.
    QGuiApplication::clipboard()->clear();

    ASSERT_TRUE(triggerContextAction(list, list->visualItemRect(list->topLevelItem(1)), "copyRow"));
    // A row copy starts with the row's picture number (5 here, 1 for row 0), then the five cells
    // and the mark, joined by tabs and ended by a newline; quotes and commas pass through
    // unchanged.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("5\tVantix\tErr Connect\t198.18.0.23\t80\tWiFi, only \"option\"\tnew\n"));

    // Copying all rows gives the header titles as a first line and then every row whatever row the
    // menu opened on; row 0 has no mark, so its line ends in a tab.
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
    // The tooltip holds the maker; a row copy puts it into the empty last field, as the expected
    // text shows for item 0.
    form.List2->setItemToolTip(0, QStringLiteral("Cisco Systems, Inc"));
    // Here the last field holds a device name and there is no tooltip, so the CSV has that name
    // under Device and an empty Maker.
    form.List2->addItem(QStringLiteral("198.18.0.21\tac-cf-23-00-00-21\t\tVantix Network Setup"));
    // The empty item produces no CSV line; the saved file ends after the two filled rows.
    form.List2->addItem(QString());
    auto *list = window->control<QListWidget>(QStringLiteral("List2"));
    ASSERT_NE(list, nullptr);
    // Showing the list gives it a layout, so visualItemRect returns real rectangles for the menu
    // point.
    list->show();

    ASSERT_TRUE(triggerContextAction(list, list->visualItemRect(list->item(0)), "copyRow"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("198.18.0.1\t00-00-0c-12-34-56\t\tCisco Systems, Inc\n"));

    const QString csv = temp.filePath(QStringLiteral("addresses.csv"));
    // Replacing the chooser skips the file dialog and returns a fixed path.
    window->chooseCsvFile = [&csv](const QString &) { return csv; };
    ASSERT_TRUE(triggerContextAction(list, list->visualItemRect(list->item(1)), "saveCsv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole list is saved whichever row was clicked: a header, CRLF line ends, fields
    // separated by commas, and the maker quoted because it contains a comma.
    EXPECT_EQ(file.readAll(), QByteArray("IP Address,Hardware Address,Device,Maker\r\n"
                                         "198.18.0.1,00-00-0c-12-34-56,,\"Cisco Systems, Inc\"\r\n"
                                         "198.18.0.21,ac-cf-23-00-00-21,Vantix Network Setup,\r\n"));

    // A file that cannot be written: a message box says so.
    window->chooseCsvFile = [this](const QString &) { return temp.filePath(QStringLiteral("missing/folder/a.csv")); };
    // The action still triggers; a folder that does not exist makes the write fail, and that
    // failure shows up as a single message.
    ASSERT_TRUE(triggerContextAction(list, list->visualItemRect(list->item(1)), "saveCsv"));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Cannot save ")))
        << messages.texts().first().toStdString();
}

TEST_F(WindowTest, ForgetEarlierSearchesRemovesTheMemory)
{
    auto window = openWindow();
    Form &form = window->form();
    // The seen-file path is moved into the temporary folder, so removing it touches nothing
    // outside the test.
    form.env.seenPath = temp.filePath(QStringLiteral("data/last-search.json"));
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("data"))));
    ASSERT_TRUE(test::writeFile(form.env.seenPath, "{}"));
    auto *list = window->control<QTreeWidget>(QStringLiteral("ListView1"));
    // The list has no rows, so an arbitrary rectangle at the top left is enough; this action is
    // offered without any row under the point.
    ASSERT_TRUE(triggerContextAction(list, QRect(0, 0, 10, 10), "forgetSearches"));
    EXPECT_FALSE(QFile::exists(form.env.seenPath));
}

}  // namespace
}  // namespace dz::test

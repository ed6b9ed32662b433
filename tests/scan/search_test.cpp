/*
 * Tests the search button's checks on the port box and what a search does to the form, plus the
 * device list's row layout. Each search reads the fixture's stored reports from a temporary
 * folder, so its result is known in advance and is empty. A port check either stops the search
 * with one message and leaves the form as it was, or lets the search clear and rebuild the form.
 * To look inside a running search, a test deletes the stored ARP file and installs a message
 * handler, which then runs mid-search.
 */
#include "scan/search.h"
#include "form/mem_form.h"
#include "form/search_options.h"

#include "scan/device_list.h"
#include "support/named_cases.h"
#include "support/test_support.h"
#include "toolkit/message.h"

#include <QDir>

using namespace dz;

namespace {

DZ_NAMED_CASE_PRINTER

// A search that reaches nothing: empty stored reports, no sweep, no probe.
class SearchTest : public test::FormTest {
protected:
    // Writes the stored reports first and points the form at them, so every later search reads
    // only these files; a failed write stops the test before any search.
    void SetUp() override
    {
        test::FormTest::SetUp();
        reports = temp.filePath(QStringLiteral("reports"));
        ASSERT_TRUE(test::writeStoredReports(reports));
        test::searchStoredReports(form, reports, temp.path());
    }

    // Fills the fields a rejected search must leave alone.
    void fillResults()
    {
        // One row, an activity text, a totals line and three addresses: what a rejected port check
        // must still show afterwards and an accepted search must clear.
        AddDevice(form, DevicePicture::Corvane, QStringLiteral("Corvane"), QStringLiteral("OK"),
                  QStringLiteral("198.18.0.21"), QStringLiteral("80"), QStringLiteral("Ethernet connected"));
        form.txtActivity->setText(QStringLiteral("earlier run"));
        form.txtInfo->setText(QStringLiteral("Total IP addresses found: 3"));
        for (int i = 0; i < 3; ++i) form.Text3[i]->setText(QStringLiteral("198.18.0.%1").arg(i + 1));
    }

    MemForm form;
    QString reports;
};

struct PortCase {
    const char *name;
    const char *port;
    const char *message;  // nullptr: accepted
};

class PortCheck : public SearchTest, public ::testing::WithParamInterface<PortCase> {};

const char *const kNotSpecified = "A port number has not been specified. Enter a valid port number and try again.";
const char *const kNotNumeric = "The port number is not numeric. Enter a valid port number and try again.";
const char *const kTooHigh = "The port value is to high. Enter a valid port number and try again.";
const char *const kTooLow = "The port value is to low. Enter a valid port number and try again.";

}  // namespace

TEST_P(PortCheck, RejectsWithItsMessageOrRunsTheSearch)
{
    const PortCase c = GetParam();
    fillResults();
    // Ticking the box makes the search check the port text; focus is put elsewhere first so the
    // test can see a rejection move it back to the port box.
    form.chkNewPort->setValue(1);
    form.txtNewPort->setText(QString::fromLatin1(c.port));
    form.txtInfo->setFocus();

    cmdSearch_Click(form, 0);

    if (c.message) {
        // Exactly one message, with only an OK button, no icon and the program's title.
        ASSERT_EQ(messages.messages().size(), 1);
        const Message &m = messages.messages().first();
        EXPECT_EQ(m.text, QString::fromLatin1(c.message));
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
        EXPECT_EQ(m.icon, MsgIcon::None);
        EXPECT_EQ(m.title, appTitle());
        EXPECT_TRUE(form.txtNewPort->hasFocus());
        // Nothing else changed.
        EXPECT_EQ(form.ListView1->rowCount(), 1);
        EXPECT_EQ(form.txtActivity->text(), QStringLiteral("earlier run"));
        EXPECT_EQ(form.txtInfo->text(), QStringLiteral("Total IP addresses found: 3"));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(form.Text3[i]->text(), QStringLiteral("198.18.0.%1").arg(i + 1));
        EXPECT_TRUE(form.cmdSearch->enabled());
    } else {
        // Only the not-numeric text is ruled out here; the activity's first line and the emptied
        // list show the search went past the check and ran.
        EXPECT_FALSE(messages.texts().contains(QString::fromLatin1(kNotNumeric)));
        EXPECT_TRUE(form.txtActivity->text().startsWith(QStringLiteral("Executing \"Ipconfig\"")));
        EXPECT_EQ(form.ListView1->rowCount(), 0);
    }
}

// The accepted range is 1 to 65534, compared as a number: 0.5 is too low and 65534.5 too high, 8e3
// reads as 8000, and a lone space is not numeric while an empty box is not specified.
INSTANTIATE_TEST_SUITE_P(Ports, PortCheck,
                         ::testing::Values(PortCase{"Empty", "", kNotSpecified}, PortCase{"Blank", " ", kNotNumeric},
                                           PortCase{"Letter", "x", kNotNumeric}, PortCase{"Zero", "0", kTooLow},
                                           PortCase{"Half", "0.5", kTooLow}, PortCase{"One", "1", nullptr},
                                           PortCase{"Highest", "65534", nullptr},
                                           PortCase{"HighestAndAHalf", "65534.5", kTooHigh},
                                           PortCase{"TooHigh", "65535", kTooHigh}, PortCase{"Negative", "-5", kTooLow},
                                           PortCase{"Exponent", "8e3", nullptr}),
                         dz::test::CaseName());

TEST_F(SearchTest, PortTextIsNotLookedAtWhenTheBoxIsClear)
{
    // With the box clear the text is never parsed: letters raise no message and the search runs to
    // the not-found line.
    form.chkNewPort->setValue(0);
    form.txtNewPort->setText(QStringLiteral("letters"));
    cmdSearch_Click(form, 0);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(form.txtActivity->text().endsWith(QLatin1String(kNotFoundLine)));
}

TEST_F(SearchTest, EmptyResultEndsOnTheRedLineAndTheNextSearchStartsPlain)
{
    fillResults();
    form.Text3[0]->setText(QStringLiteral("typed by the user"));
    cmdSearch_Click(form, 0);

    // Two rounds of searching the IP list and refreshing the ARP table, then a blank line before
    // the not-found line.
    EXPECT_EQ(form.txtActivity->text(), QStringLiteral("Executing \"Ipconfig\".......\r\n"
                                                       "Reading PC, Gateway address and Subnet Mask\r\n"
                                                       "Searching network IP list.\r\n"
                                                       "Refreshing ARP table.\r\n"
                                                       "Searching network IP list.\r\n"
                                                       "Refreshing ARP table.\r\n"
                                                       "\r\n") +
                                            QLatin1String(kNotFoundLine));
    // The not-found line is shown in 10-point bold red; the second half checks that this style
    // does not carry into the next search.
    EXPECT_EQ(form.txtActivity->fontSize(), 10);
    EXPECT_TRUE(form.txtActivity->bold());
    EXPECT_EQ(form.txtActivity->foreColor(), kRed);
    EXPECT_EQ(form.ListView1->rowCount(), 0);
    EXPECT_EQ(form.ListView1->toolTip(), QString());
    // Cleared too is the first box, which held text typed by the user rather than a search result.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form.Text3[i]->text(), QString());
    EXPECT_EQ(form.txtInfo->text(),
              QStringLiteral("Total IP addresses found: 0                Total Kestrova devices found: 0"));
    EXPECT_TRUE(test::searchEndedCleanly(form));

    // The next search starts again in 9-point black, not bold: look from
    // inside it, at the moment its ARP read begins.
    QFile::remove(reports + QStringLiteral("/arp.txt"));
    // Without arp.txt the ARP read raises a message, and the handler samples the style and the
    // disabled controls at that moment; the starting values are the opposite of those expected, so
    // an unrun handler fails the test.
    double sizeDuring = 0;
    bool boldDuring = true;
    Rgb colorDuring = kRed;
    bool disabledDuring = false;
    MessageHandler recorder = setMessageHandler([&](const Message &) {
        sizeDuring = form.txtActivity->fontSize();
        boldDuring = form.txtActivity->bold();
        colorDuring = form.txtActivity->foreColor();
        disabledDuring =
            !form.cmdSearch->enabled() && !form.Frame2->enabled() && !form.Frame3->enabled() && form.frmMain->busy();
        return MsgResult::Ok;
    });
    cmdSearch_Click(form, 0);
    setMessageHandler(std::move(recorder));
    EXPECT_EQ(sizeDuring, 9);
    EXPECT_FALSE(boldDuring);
    EXPECT_EQ(colorDuring, kBlack);
    EXPECT_TRUE(disabledDuring);
    EXPECT_TRUE(form.txtActivity->text().endsWith(QStringLiteral("\r\n") + QLatin1String(kNotFoundLine)));
}

TEST_F(SearchTest, ASecondRequestDuringASearchIsIgnored)
{
    QFile::remove(reports + QStringLiteral("/arp.txt"));
    int nested = 0;
    MessageHandler recorder = setMessageHandler([&](const Message &) {
        const QString before = form.txtActivity->text();
        // nested counts handler calls in which the inner click left the activity unchanged; one
        // such call and a single Executing line show the inner click returned at once.
        cmdSearch_Click(form, 0);  // e.g. the search icon clicked again
        if (form.txtActivity->text() == before) ++nested;
        return MsgResult::Ok;
    });
    cmdSearch_Click(form, 0);
    setMessageHandler(std::move(recorder));
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(form.searchRunning);
    EXPECT_EQ(form.txtActivity->text().count(QLatin1String("Executing")), 1);
}

TEST(DeviceList, RowsKeepTheirOrderCellsAndPictures)
{
    MemForm form;
    // Rows keep the order they were added, even two that share an address and differ only by port.
    const DeviceRow rows[] = {
        {DevicePicture::Corvane, "Corvane", "OK", "198.18.0.21", "80", "Ethernet connected"},
        {DevicePicture::SerialBehindGateway, "Vantix via Corvane", "OK", "198.18.0.21", "8001",
         "Vantix via Corvane Com1"},
        {DevicePicture::SerialBehindGateway, "Vantix via Corvane", "OK", "198.18.0.21", "8002",
         "Vantix via Corvane Com2"},
        {DevicePicture::Vantix, "Vantix", "Err Connect", "198.18.0.30", "80/8080", "WiFi only option"},
    };
    for (const DeviceRow &row : rows) AddDevice(form, row);

    const auto &list = form.listView1;
    EXPECT_TRUE(list.imageListsSet());
    ASSERT_EQ(list.rowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        const DeviceRow &want = rows[r];
        // Column 0 stays empty and every row has large picture 1; the device's picture is the
        // small one, numbered by pictureNumber.
        EXPECT_EQ(list.subItem(r, 0), QString()) << r;
        EXPECT_EQ(list.rows()[r].largePicture, 1);
        EXPECT_EQ(list.smallPicture(r), pictureNumber(want.IconIndex));
        EXPECT_EQ(list.subItem(r, 1), want.Device);
        EXPECT_EQ(list.subItem(r, 2), want.DeviceStatus);
        EXPECT_EQ(list.subItem(r, 3), want.DeviceIP);
        EXPECT_EQ(list.subItem(r, 4), want.DevicePort);
        EXPECT_EQ(list.subItem(r, 5), want.ComOptionTxt);
    }
}

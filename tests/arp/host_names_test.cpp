// Host names during a read: every lookup of an `arp -a` read starts together
// before the rows are filled, each row takes the one started for it, reads
// that look nothing up start nothing, and lookups still running when the
// program ends are abandoned without reaching a later read.
#include "arp/arp_table.h"
#include "form/mem_form.h"
#include "netconfig/capture.h"
#include "support/fake_resolver.h"
#include "support/named_cases.h"
#include "support/test_support.h"
#include "toolkit/program_end.h"

#include <QTimer>
#include <algorithm>

using namespace dz;

namespace {

DZ_NAMED_CASE_PRINTER

const QByteArray kReport =
    "\r\nInterface: 198.18.0.10 --- 0x2\r\n"
    "  Internet Address      Physical Address      Type\r\n"
    "  198.18.0.1            02-00-00-00-00-01     dynamic\r\n"
    "  198.18.0.21           ac-cf-23-00-00-21     dynamic\r\n"
    "  198.18.0.22           02-00-00-00-00-22     dynamic\r\n"
    "  198.18.0.255          ff-ff-ff-ff-ff-ff     static\r\n"
    "  255.255.255.255       ff-ff-ff-ff-ff-ff     static\r\n";
// The addresses looked up: the rows without a vendor prefix, except the one
// whose text the C library reads as no address.
const QStringList kLookedUp = {QStringLiteral("198.18.0.1"), QStringLiteral("198.18.0.10"),
                               QStringLiteral("198.18.0.22"), QStringLiteral("198.18.0.255")};

class HostNameRead : public test::FormTest {
protected:
    void SetUp() override
    {
        test::FormTest::SetUp();
        form.env.capture.tempDir = temp.path();
        form.check1.setValue(1);
        form.optHostName.setSelected(0);
        form.env.socketLibrary = library(state, QStringLiteral("lan"));
        ASSERT_TRUE(test::writeFile(capturePath(form), kReport));
    }

    // A library naming .1 and .10 "router.SUFFIX" and "me.SUFFIX".
    static std::shared_ptr<const SocketLibrary> library(const std::shared_ptr<test::FakeResolverState> &s,
                                                        const QString &suffix)
    {
        s->names[QStringLiteral("198.18.0.1")] = QStringLiteral("router.") + suffix;
        s->names[QStringLiteral("198.18.0.10")] = QStringLiteral("me.") + suffix;
        return test::fakeSocketLibrary(s);
    }

    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }

    MemForm form;
    std::shared_ptr<test::FakeResolverState> state = std::make_shared<test::FakeResolverState>();
};

}  // namespace

TEST_F(HostNameRead, AllLookupsStartTogetherAndEachRowGetsItsOwnName)
{
    // No lookup can finish before all four have started.
    state->startTogether = kLookedUp.size();
    ReadCaptureFile(form, capturePath(form));

    EXPECT_EQ(state->mostRunning, kLookedUp.size());
    EXPECT_EQ(sorted(state->reverseAsked), kLookedUp);
    EXPECT_EQ(form.list2.items(), QStringList({QStringLiteral("198.18.0.10\t\t\t\tme.lan"),
                                               QStringLiteral("198.18.0.1\t02-00-00-00-00-01\t\trouter.lan"),
                                               QStringLiteral("198.18.0.21\tac-cf-23-00-00-21\t\tVantix Network Setup"),
                                               QStringLiteral("198.18.0.22\t02-00-00-00-00-22\t\t"),
                                               QStringLiteral("198.18.0.255\tff-ff-ff-ff-ff-ff\t\t"),
                                               QStringLiteral("255.255.255.255\tff-ff-ff-ff-ff-ff\t\t"), QString()}));
    EXPECT_EQ(form.txtActivity->text(), QStringLiteral("Searching network IP list.\r\n") +
                                            QStringLiteral("Searching network host names.\r\n").repeated(5) +
                                            QStringLiteral("Refreshing ARP table.\r\n"));
    EXPECT_EQ(form.Text9->text(), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(form.Text10->text(), QString());
    EXPECT_EQ(form.ArpTable[0].Device, QStringLiteral("me.lan"));
    EXPECT_EQ(form.ArpTable[1].Device, QStringLiteral("router.lan"));
    EXPECT_EQ(state->startups, 5);
    EXPECT_EQ(state->cleanups, 4);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(form.env.hostNamesAhead, nullptr);
}

DZ_NAMED_CASE_PRINTER

struct QuietCase {
    const char *name;
    int check1;
    int hostNameChoice;
    bool readingIpConfig;
};

class ReadWithoutLookups : public HostNameRead, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(ReadWithoutLookups, StartsNone)
{
    const QuietCase c = GetParam();
    form.check1.setValue(c.check1);
    form.optHostName.setSelected(c.hostNameChoice);
    form.ReadingIpConfig = c.readingIpConfig;
    ReadCaptureFile(form, capturePath(form));
    EXPECT_EQ(form.ArpCount, 6);
    EXPECT_EQ(state->reverseAsked, QStringList());
    EXPECT_EQ(state->startups, 0);
    for (int i = 0; i < form.ArpCount; ++i) EXPECT_NE(form.ArpTable[i].Device, QStringLiteral("me.lan"));
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadWithoutLookups,
                         ::testing::Values(QuietCase{"BasicView", 0, 0, false}, QuietCase{"NamesOmitted", 1, 1, false},
                                           QuietCase{"IpconfigRead", 1, 0, true}),
                         dz::test::CaseName());

TEST_F(HostNameRead, ProgramEndAbandonsTheLookupsAndALaterReadGetsOnlyItsOwn)
{
    state->gateOpen = false;  // the resolver does not answer
    QTimer::singleShot(100, [] { endProgram(); });
    EXPECT_FALSE(runGuarded([&] { ReadCaptureFile(form, capturePath(form)); }));
    EXPECT_EQ(form.env.hostNamesAhead, nullptr);
    EXPECT_EQ(sorted(state->reverseAsked), kLookedUp);  // all had started

    // The next read, with the abandoned lookups finishing during it.
    resetProgramEnd();
    auto later = std::make_shared<test::FakeResolverState>();
    later->startTogether = kLookedUp.size();
    form.env.socketLibrary = library(later, QStringLiteral("later"));
    ASSERT_TRUE(test::writeFile(capturePath(form), kReport));
    state->openGate();
    ReadCaptureFile(form, capturePath(form));

    EXPECT_EQ(form.ArpTable[0].Device, QStringLiteral("me.later"));
    EXPECT_EQ(form.ArpTable[1].Device, QStringLiteral("router.later"));
    EXPECT_FALSE(form.list2.items().join(QLatin1Char('|')).contains(QLatin1String(".lan")));
    EXPECT_TRUE(state->waitFinished(kLookedUp.size(), 5000));
}

TEST_F(HostNameRead, AddressMessagesShowOnceWhenLookupsStartAhead)
{
    // FindIP joins the two addresses with ", ": ValidateIP rejects the text.
    ASSERT_TRUE(test::writeFile(capturePath(form), kReport + "  198.18.0.40 198.18.0.41 02-00-00-00-00-40\r\n"));
    ReadCaptureFile(form, capturePath(form));
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("There are illegal characters")}));
    EXPECT_EQ(form.ArpCount, 6);
    EXPECT_EQ(sorted(state->reverseAsked), kLookedUp);
}

// The view is read when a row is listed, after its lookup: a switch to the
// basic view while the first lookup runs lists no row at all (the rows after
// it look nothing up either).
TEST_F(HostNameRead, ASwitchToTheBasicViewDuringALookupListsNoRow)
{
    state->gateOpen = false;  // the first lookup waits for the switch
    QTimer::singleShot(100, [this] {
        form.check1.setValue(0);
        state->openGate();
    });
    ReadCaptureFile(form, capturePath(form));
    EXPECT_EQ(form.list2.items(), QStringList{QString()});
    EXPECT_EQ(form.ArpTable[0].Device, QStringLiteral("me.lan"));  // its lookup did finish
    EXPECT_EQ(form.ArpCount, 6);
}

// Host-name lookups: Class1's routines on an injected socket library (tables
// of addresses, the start and stop failures with their messages), the
// window's ResolveHostName, lookups abandoned on a worker, and the platform's
// resolver on the hosts file and on an unknown name in a private network.
#include "resolve/resolve.h"
#include "form/mem_form.h"
#include "resolve/lookups.h"
#include "support/fake_resolver.h"
#include "support/named_cases.h"
#include "support/private_network.h"
#include "support/test_support.h"
#include "toolkit/message.h"
#include "toolkit/program_end.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstring>

using namespace dz;

namespace {

// Tests Class1's host-name lookups at three levels. Most cases give Class1 an injected socket
// library built from a shared FakeResolverState: its maps answer the lookups, and its counters
// record startups, cleanups, the addresses and names asked for, and how many lookups ran at once,
// so each test checks both the result and the library calls made. Gated lookups check that the
// window's events keep running during a lookup, that a program end unwinds while the worker
// finishes alone, and that a HostNameBatch gives each result only to its own row. The last group
// uses the platform's resolver, running this program again under unshare with a hosts file
// bind-mounted over /etc/hosts.
DZ_NAMED_CASE_PRINTER

// ---- AddressBytesToText

struct BytesCase {
    const char *name;
    QByteArray bytes;
    const char *text;
};

// Each case gives raw address bytes and the dotted text expected; TooShort expects an empty text
// when fewer than four bytes are given.
class AddressBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(AddressBytes, AreDottedDecimalWithoutLeadingZeros)
{
    EXPECT_EQ(Class1::AddressBytesToText(GetParam().bytes), QLatin1String(GetParam().text));
}

// Appends each int as one char, so a value such as 200 is stored as that single byte, not as its
// digits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}

// HighBitBytes expects bytes from 128 up to be printed unsigned, 200 and not -56.
INSTANTIATE_TEST_SUITE_P(Cases, AddressBytes,
                         ::testing::Values(BytesCase{"Private", bytes({192, 168, 1, 20}), "192.168.1.20"},
                                           BytesCase{"Zeros", bytes({0, 0, 0, 0}), "0.0.0.0"},
                                           BytesCase{"AllOnes", bytes({255, 255, 255, 255}), "255.255.255.255"},
                                           BytesCase{"SingleDigits", bytes({10, 0, 0, 7}), "10.0.0.7"},
                                           BytesCase{"HighBitBytes", bytes({128, 200, 1, 99}), "128.200.1.99"},
                                           BytesCase{"TooShort", bytes({1, 2, 3}), ""}),
                         dz::test::CaseName());

// ---- lookups on an injected library

class LookupTest : public test::FormTest {
protected:
    void SetUp() override
    {
        test::FormTest::SetUp();
        state->names[QStringLiteral("198.18.0.21")] = QStringLiteral("printer.lan");
        state->names[QStringLiteral("127.0.0.1")] = QStringLiteral("loopback.lan");
        state->addresses[QStringLiteral("printer.lan")] = QStringLiteral("198.18.0.21");
        library = test::fakeSocketLibrary(state);
    }

    // Shared with the injected library, so a test can change flags such as startupOk or gateOpen
    // after SetUp and read the counters after the call.
    std::shared_ptr<test::FakeResolverState> state = std::make_shared<test::FakeResolverState>();
    std::shared_ptr<const SocketLibrary> library;
};

struct ReverseCase {
    const char *name;
    const char *address;
    const char *result;
    const char *askedFor;  // the address the lookup was made for; nullptr: none made
};

class ReverseLookups : public LookupTest, public ::testing::WithParamInterface<ReverseCase> {};

// Every case expects exactly one startup and no message; the library is asked and stopped once
// only when the text parses as an address.
TEST_P(ReverseLookups, GiveTheNameOrEmptyAndLookUpOnlyAddresses)
{
    const ReverseCase c = GetParam();
    Class1 lookup(library);
    EXPECT_EQ(lookup.GetHostNameFromIP(QLatin1String(c.address)), QLatin1String(c.result));
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(state->startups, 1);
    if (c.askedFor) {
        EXPECT_EQ(state->reverseAsked, QStringList({QLatin1String(c.askedFor)}));
        EXPECT_EQ(state->cleanups, 1);
    } else {
        // A text that is no address ends before the lookup and the stop.
        EXPECT_EQ(state->reverseAsked, QStringList());
        EXPECT_EQ(state->cleanups, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, ReverseLookups,
                         ::testing::Values(ReverseCase{"Named", "198.18.0.21", "printer.lan", "198.18.0.21"},
                                           ReverseCase{"NoRecord", "198.18.0.22", "", "198.18.0.22"},
                                           ReverseCase{"ShortFormOfTheCLibrary", "127.1", "loopback.lan", "127.0.0.1"},
                                           ReverseCase{"AllOnes", "255.255.255.255", "", nullptr},
                                           ReverseCase{"Empty", "", "", nullptr},
                                           ReverseCase{"Letters", "printer", "", nullptr},
                                           ReverseCase{"PartAbove255", "198.18.0.256", "", nullptr},
                                           ReverseCase{"TrailingDot", "198.18.0.", "", nullptr},
                                           ReverseCase{"FiveParts", "198.18.0.1.2", "", nullptr}),
                         dz::test::CaseName());

struct ForwardCase {
    const char *name;
    const char *host;
    const char *result;
};

class ForwardLookups : public LookupTest, public ::testing::WithParamInterface<ForwardCase> {};

// Unlike the reverse lookup, the forward lookup is expected to start the library once and never
// stop it, whether or not the name is known.
TEST_P(ForwardLookups, GiveTheFirstAddressOrEmptyAndLeaveTheLibraryStarted)
{
    const ForwardCase c = GetParam();
    Class1 lookup(library);
    EXPECT_EQ(lookup.GetIPFromHostName(QLatin1String(c.host)), QLatin1String(c.result));
    EXPECT_EQ(state->forwardAsked, QStringList({QLatin1String(c.host)}));
    EXPECT_EQ(state->startups, 1);
    EXPECT_EQ(state->cleanups, 0);
    EXPECT_TRUE(messages.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, ForwardLookups,
                         ::testing::Values(ForwardCase{"Known", "printer.lan", "198.18.0.21"},
                                           ForwardCase{"Unknown", "nothing.invalid", ""}),
                         dz::test::CaseName());

// With startupOk false the reverse lookup returns empty and shows one Ok-only message with no icon
// under appTitle(); the forward lookup then fails silently, and neither asks the library anything
// or stops it.
TEST_F(LookupTest, LibraryThatDoesNotStartGivesNothingAndOnlyTheReverseLookupSaysSo)
{
    state->startupOk = false;
    Class1 lookup(library);
    EXPECT_EQ(lookup.GetHostNameFromIP(QStringLiteral("198.18.0.21")), QString());
    ASSERT_EQ(messages.messages().size(), 1);
    const Message &m = messages.messages().first();
    EXPECT_EQ(m.text, QStringLiteral("Failed to open Socket"));
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
    EXPECT_EQ(m.icon, MsgIcon::None);
    EXPECT_EQ(m.title, appTitle());

    // Cleared so the next check sees only what the forward lookup adds.
    messages.clear();
    EXPECT_EQ(lookup.GetIPFromHostName(QStringLiteral("printer.lan")), QString());
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(state->reverseAsked, QStringList());
    EXPECT_EQ(state->forwardAsked, QStringList());
    EXPECT_EQ(state->cleanups, 0);
}

// The stop comes after the lookup has its answer, so a failed stop still returns the name,
// together with one Critical message.
TEST_F(LookupTest, StopThatFailsSaysSoWithTheCriticalIconAndTheNameStillComesBack)
{
    state->cleanupOk = false;
    Class1 lookup(library);
    EXPECT_EQ(lookup.GetHostNameFromIP(QStringLiteral("198.18.0.21")), QStringLiteral("printer.lan"));
    ASSERT_EQ(messages.messages().size(), 1);
    const Message &m = messages.messages().first();
    EXPECT_EQ(m.text, QStringLiteral("Error calling apiWSACleanup."));
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
    EXPECT_EQ(m.icon, MsgIcon::Critical);
    EXPECT_EQ(m.title, appTitle());
}

// Runs the window's ResolveHostName on a MemForm wired to the injected library: Text10 is
// overwritten each time, with empty as well, and Text9 keeps the typed address.
TEST_F(LookupTest, ResolveHostNameTakesText9AndWritesText10)
{
    MemForm form;
    form.env.socketLibrary = library;
    const struct {
        const char *address;
        const char *name;
    } cases[] = {{"198.18.0.21", "printer.lan"}, {"198.18.0.22", ""}, {"255.255.255.255", ""}};
    for (const auto &c : cases) {
        form.Text9->setText(QLatin1String(c.address));
        form.Text10->setText(QStringLiteral("earlier"));
        ResolveHostName(form);
        EXPECT_EQ(form.Text10->text(), QLatin1String(c.name)) << c.address;
        EXPECT_EQ(form.Text9->text(), QLatin1String(c.address));
    }
    // The all-ones address makes no lookup, so only two addresses reach the library.
    EXPECT_EQ(state->reverseAsked, QStringList({QStringLiteral("198.18.0.21"), QStringLiteral("198.18.0.22")}));
}

// With the gate closed the injected lookup blocks until openGate; the timer can open it on its
// fifth tick only if GetHostNameFromIP keeps processing events while it waits, so a lookup that
// stopped the event loop would never return.
TEST_F(LookupTest, EventsRunWhileALookupBlocks)
{
    state->gateOpen = false;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 5) state->openGate();
    });
    timer.start(20);
    Class1 lookup(library);
    EXPECT_EQ(lookup.GetHostNameFromIP(QStringLiteral("198.18.0.21")), QStringLiteral("printer.lan"));
    EXPECT_GE(ticks, 5);  // the gate opened from the window's thread meanwhile
}

// endProgram fires after 50 ms while the gated lookup waits; runGuarded is expected to return
// false before the assignment runs. No cleanup is counted because the abandoned lookup has not
// finished; once the gate opens, waitFinished waits for that one lookup to end on its own.
TEST_F(LookupTest, ProgramEndDuringALookupUnwindsAndTheLookupFinishesAlone)
{
    state->gateOpen = false;
    QTimer::singleShot(50, [] { endProgram(); });
    QString name = QStringLiteral("untouched");
    EXPECT_FALSE(runGuarded([&] { name = Class1(library).GetHostNameFromIP(QStringLiteral("198.18.0.21")); }));
    EXPECT_EQ(name, QStringLiteral("untouched"));
    EXPECT_EQ(state->cleanups, 0);
    state->openGate();
    EXPECT_TRUE(state->waitFinished(1, 5000));
}

TEST_F(LookupTest, BatchHandsEachLookupOnlyToItsOwnRowAndAbandonsTheRest)
{
    // Each injected lookup waits until three are running, so the batch has to start its lookups
    // side by side.
    state->startTogether = 3;
    auto batch = std::make_shared<HostNameBatch>(
        library, QVector<HostNameBatch::Row>{{0, QStringLiteral("198.18.0.21")},
                                             {1, QStringLiteral("255.255.255.255")},  // makes no lookup
                                             {2, QStringLiteral("198.18.0.22")},
                                             {3, QStringLiteral("127.0.0.1")}});
    // Four rows but three lookups: the all-ones row starts none.
    EXPECT_EQ(batch->size(), 3);
    // take matches both the row and the address, so row 0 asked with row 2's address gets nothing.
    EXPECT_EQ(batch->take(0, inetAddr(QStringLiteral("198.18.0.22"))), nullptr);  // not its address
    EXPECT_EQ(batch->take(1, inetAddr(QStringLiteral("255.255.255.255"))), nullptr);
    const std::shared_ptr<PendingText> first = batch->take(0, inetAddr(QStringLiteral("198.18.0.21")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(batch->take(0, inetAddr(QStringLiteral("198.18.0.21"))), nullptr);  // taken once
    // Blocks until that lookup ends and gives the name from the state's table.
    EXPECT_EQ(waitForText(first), QStringLiteral("printer.lan"));
    // All three ran together: the first could only finish once all had started.
    EXPECT_EQ(state->mostRunning, 3);
    batch.reset();  // the two not taken are abandoned
    // Dropping the batch does not stop its lookups: all three, the two abandoned ones included,
    // are expected to end within the wait.
    EXPECT_TRUE(state->waitFinished(3, 5000));
}

// ---- the platform's resolver

// The first name of the first line of /etc/hosts for `address`, or empty.
QString hostsFileName(const QString &address)
{
    // Reads the machine's own /etc/hosts; an unreadable file gives empty, which makes the caller
    // skip.
    QFile hosts(QStringLiteral("/etc/hosts"));
    if (!hosts.open(QIODevice::ReadOnly)) return QString();
    for (const QByteArray &line : hosts.readAll().split('\n')) {
        const QStringList fields =
            QString::fromLocal8Bit(line).section(QLatin1Char('#'), 0, 0).simplified().split(QLatin1Char(' '));
        if (fields.size() >= 2 && fields.at(0) == address) return fields.at(1);
    }
    return QString();
}

// A default-constructed Class1, with no injected library, is expected to agree in both directions
// with the hosts file's first name for 127.0.0.1.
TEST(PlatformResolver, NameAndAddressFromTheHostsFile)
{
    const QString name = hostsFileName(QStringLiteral("127.0.0.1"));
    if (name.isEmpty()) GTEST_SKIP() << "/etc/hosts names no host for 127.0.0.1";
    test::MessageRecorder messages;
    Class1 lookup;
    EXPECT_EQ(lookup.GetHostNameFromIP(QStringLiteral("127.0.0.1")), name);
    EXPECT_EQ(lookup.GetIPFromHostName(name), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(messages.messages().isEmpty());
}

// A hosts file of our own, bind-mounted over /etc/hosts in a private mount
// and network namespace where this test program runs again.
constexpr auto kHostsFileVariable = "DZ_TEST_HOSTS_FILE";
const QByteArray kHostsFile =
    "198.18.0.21 printer.lan printer-alias\n"
    "198.18.0.30 twice.lan\n"
    "198.18.0.31 twice.lan\n";

TEST(PlatformResolver, NamesAndAddressesOfAHostsFile)
{
    DZ_REQUIRE_NAMESPACES();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString hosts = temp.filePath(QStringLiteral("hosts"));
    ASSERT_TRUE(test::writeFile(hosts, kHostsFile));
    // The path reaches the child through the environment and is removed afterwards, so later tests
    // see no such variable.
    qputenv(kHostsFileVariable, hosts.toLocal8Bit());
    // unshare --mount --net runs this same binary again, filtered to the disabled child test, so
    // the bind mount over /etc/hosts exists only in the child's own mount namespace.
    const test::CommandResult r =
        test::runCommand(QStringLiteral("/usr/bin/unshare"),
                         {QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("--"),
                          QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_also_run_disabled_tests"),
                          QStringLiteral("--gtest_filter=PlatformResolver.DISABLED_InsideTheHostsFileNamespace")},
                         60000);
    qunsetenv(kHostsFileVariable);
    EXPECT_TRUE(r.ok()) << r.out.toStdString() << r.err.toStdString();
    // An exit status of success is not enough: googletest also succeeds when the filter matches no
    // test, so the output must show the one child test passed.
    EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test.")) << r.out.toStdString();
}

// Runs only as the child of NamesAndAddressesOfAHostsFile, inside its
// private mount and network namespace.
TEST(PlatformResolver, DISABLED_InsideTheHostsFileNamespace)
{
    const QByteArray hosts = qgetenv(kHostsFileVariable);
    ASSERT_FALSE(hosts.isEmpty()) << "runs inside the namespace of NamesAndAddressesOfAHostsFile";
    // Bind-mounts the temporary file over /etc/hosts; the mount belongs to this process's private
    // mount namespace and ends with it.
    ASSERT_EQ(::mount(hosts.constData(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    test::MessageRecorder messages;
    Class1 lookup;
    EXPECT_EQ(lookup.GetHostNameFromIP(QStringLiteral("198.18.0.21")), QStringLiteral("printer.lan"));  // not the alias
    EXPECT_EQ(lookup.GetHostNameFromIP(QStringLiteral("198.18.0.31")), QStringLiteral("twice.lan"));
    EXPECT_EQ(lookup.GetIPFromHostName(QStringLiteral("printer.lan")), QStringLiteral("198.18.0.21"));
    EXPECT_EQ(lookup.GetIPFromHostName(QStringLiteral("printer-alias")), QStringLiteral("198.18.0.21"));
    EXPECT_EQ(lookup.GetIPFromHostName(QStringLiteral("twice.lan")), QStringLiteral("198.18.0.30"));  // the first
    EXPECT_EQ(lookup.GetHostNameFromIP(QStringLiteral("198.18.0.99")), QString());
    EXPECT_TRUE(messages.messages().isEmpty());
}

// The forward lookup returns the first address of the list as the name
// service gives it, not the one the C library's getaddrinfo would prefer by
// its route: the second address lies on a local route, the first on none.
// The hosts file and the route live in a private mount and network
// namespace where this test program runs again.
const QByteArray kTwoAddressesHostsFile =
    "198.18.5.30 first.lan\n"
    "198.18.0.31 first.lan\n";

TEST(PlatformResolver, ForwardLookupGivesTheFirstAddressAsTheNameServiceListsIt)
{
    DZ_REQUIRE_NAMESPACES();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString hosts = temp.filePath(QStringLiteral("hosts"));
    ASSERT_TRUE(test::writeFile(hosts, kTwoAddressesHostsFile));
    qputenv(kHostsFileVariable, hosts.toLocal8Bit());
    const test::CommandResult r = test::runCommand(
        QStringLiteral("/usr/bin/unshare"),
        {QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("sh"),
         QStringLiteral("-c"),
         QStringLiteral(
             "ip link set lo up && ip link add d0 type veth peer name d1 && ip addr add 198.18.0.1/24 dev d0 && "
             "ip link set d0 up && ip link set d1 up && exec \"$@\""),
         QStringLiteral("sh"), QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=PlatformResolver.DISABLED_InsideTheTwoAddressesNamespace")},
        60000);
    qunsetenv(kHostsFileVariable);
    EXPECT_TRUE(r.ok()) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test.")) << r.out.toStdString();
}

// Runs only as the child of ForwardLookupGivesTheFirstAddressAsTheNameServiceListsIt.
TEST(PlatformResolver, DISABLED_InsideTheTwoAddressesNamespace)
{
    const QByteArray hosts = qgetenv(kHostsFileVariable);
    ASSERT_FALSE(hosts.isEmpty()) << "runs inside the namespace of ForwardLookupGivesTheFirstAddress...";
    ASSERT_EQ(::mount(hosts.constData(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    // The library would sort the reachable address first.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *sorted = nullptr;
    ASSERT_EQ(getaddrinfo("first.lan", nullptr, &hints, &sorted), 0);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sorted->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(sorted);
    EXPECT_STREQ(text, "198.18.0.31") << "the setup does not show the re-sorting";

    test::MessageRecorder messages;
    Class1 lookup;
    EXPECT_EQ(lookup.GetIPFromHostName(QStringLiteral("first.lan")), QStringLiteral("198.18.5.30"));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST(PlatformResolver, UnknownNameAndAddressGiveNothingInAPrivateNetwork)
{
    // No resolver can be reached from here, so nothing leaves the machine.
    if (!test::withoutRoutes()) GTEST_SKIP() << "needs a private network namespace (unshare --net)";
    test::MessageRecorder messages;
    Class1 lookup;
    // Names under .invalid are reserved never to resolve, and with no routes no query can leave
    // the namespace.
    EXPECT_EQ(lookup.GetIPFromHostName(QStringLiteral("dz-no-such-host.invalid")), QString());
    EXPECT_EQ(lookup.GetHostNameFromIP(QStringLiteral("198.18.0.99")), QString());
    EXPECT_TRUE(messages.messages().isEmpty());
}

}  // namespace

// The ARP stage: the sweep of this computer's /24 (real datagrams on the
// loopback of a private network namespace, counted by a real receiver), the
// messages without a local address, and the two pauses of the status window.
#include "arp/sweep.h"
#include "form/mem_form.h"
#include "scan/search.h"
#include "support/named_cases.h"
#include "support/private_network.h"
#include "support/test_support.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QUdpSocket>

using namespace dz;

namespace {

DZ_NAMED_CASE_PRINTER

class SweepTest : public test::FormTest {
protected:
    // The stored report holds one interface line and one row, which is what the cache reads in the
    // stage tests find (ArpCount 2, with row 1 named by its vendor column).
    void SetUp() override
    {
        test::FormTest::SetUp();
        reports = temp.filePath(QStringLiteral("reports"));
        ASSERT_TRUE(test::writeStoredReports(reports, {},
                                             "\r\nInterface: 198.18.0.10 --- 0x2\r\n"
                                             "  Internet Address      Physical Address      Type\r\n"
                                             "  198.18.0.21           ac-cf-23-00-00-21     dynamic\r\n"));
        form.env.capture.tempDir = temp.path();
        form.env.capture.storedReportsDir = reports;
        form.env.skipProbe = true;
        // Every status window the stage opens, with the inputs it was given.
        form.newFrmStatus = [this] {
            // The status text and seconds are captured when each window is created, so every pause
            // is recorded with the values it was opened with, e.g. "Refreshing ARP Table 3".
            pauses.append(QStringLiteral("%1 %2").arg(form.StatusText).arg(form.StatusSeconds));
            return std::make_unique<MemFrmStatus>();
        };
    }

    // True once the sweep socket has sent anything (it binds on its first
    // datagram and is never closed).
    bool sent() const { return form.WinsockUDP.state() != QAbstractSocket::UnconnectedState; }

    MemForm form;
    QString reports;
    QStringList pauses;
};

// Reads every datagram waiting on `receiver`.
QList<QNetworkDatagram> drain(QUdpSocket &receiver)
{
    QList<QNetworkDatagram> datagrams;
    for (int idle = 0; idle < 20; ++idle) {
        while (receiver.hasPendingDatagrams()) {
            datagrams.append(receiver.receiveDatagram());
            idle = 0;
        }
        receiver.waitForReadyRead(10);
    }
    return datagrams;
}

}  // namespace

TEST_F(SweepTest, SendsOneDatagramToEachAddressOfTheSlash24InAscendingOrderAndSkipsARefusedOne)
{
    DZ_REQUIRE_NAMESPACES();
    test::PrivateNetwork net;
    ASSERT_TRUE(net.ok()) << net.error().toStdString();
    // The system refuses every datagram to 127.0.0.128 (EACCES).
    ASSERT_TRUE(net.ip({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("prohibit"),
                        QStringLiteral("127.0.0.128/32"), QStringLiteral("table"), QStringLiteral("local")}))
        << net.error().toStdString();
    QUdpSocket receiver;
    // Binding on any IPv4 address at the sweep port lets one receiver see datagrams sent to every
    // 127.0.0.x destination in the namespace.
    ASSERT_TRUE(receiver.bind(QHostAddress::AnyIPv4, kSweepPort)) << receiver.errorString().toStdString();
    // A 1 MiB buffer holds a burst of 255 datagrams until drain reads them, since the sweep sends
    // them all before the test reads.
    receiver.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);

    // This local address puts the swept /24 on 127.0.0.x, so every destination is on the
    // namespace's loopback, and the sweep replaces Text3[0] with it.
    form.env.Winsock1LocalIP = [] { return QStringLiteral("127.0.0.77"); };
    form.Text3[0]->setText(QStringLiteral("198.18.0.10"));
    form.Text3[2]->setText(QStringLiteral("255.255.0.0"));  // the mask is not consulted
    RefreshARP(form);

    EXPECT_EQ(form.Text3[0]->text(), QStringLiteral("127.0.0.77"));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QList<QNetworkDatagram> datagrams = drain(receiver);
    QStringList expected;
    for (int host = 0; host <= 255; ++host)
        if (host != 128) expected.append(QStringLiteral("127.0.0.%1").arg(host));
    QStringList destinations;
    QSet<quint16> sourcePorts;
    for (const QNetworkDatagram &d : datagrams) {
        destinations.append(d.destinationAddress().toString());
        sourcePorts.insert(quint16(d.senderPort()));
        // Every datagram carries the same 16-byte payload to port 9.
        EXPECT_EQ(d.data(), QByteArray("anycharacterhere"));
        EXPECT_EQ(d.data().size(), 16);
        EXPECT_EQ(d.destinationPort(), 9);
    }
    EXPECT_EQ(destinations, expected);
    // A single source port across all 255 datagrams means the whole sweep goes through one socket.
    EXPECT_EQ(sourcePorts.size(), 1);

    // A second sweep reuses the open socket.
    const quint16 port = form.WinsockUDP.localPort();
    RefreshARP(form);
    // The refused address is skipped again, so 255 datagrams arrive, and the port and bound state
    // stay the same.
    EXPECT_EQ(drain(receiver).size(), 255);
    EXPECT_EQ(form.WinsockUDP.localPort(), port);
    EXPECT_EQ(form.WinsockUDP.state(), QAbstractSocket::BoundState);
}

DZ_NAMED_CASE_PRINTER

struct NoAddressCase {
    const char *name;
    const char *captured;  // TextreServed
    const char *message;
    bool focusToAddress;
};

class NoLocalAddress : public SweepTest, public ::testing::WithParamInterface<NoAddressCase> {};

TEST_P(NoLocalAddress, TellsWhyAndSendsNothing)
{
    const NoAddressCase c = GetParam();
    // An empty local address overwrites Text3[0], and the sweep stops at its message before any
    // socket is bound.
    form.env.Winsock1LocalIP = [] { return QString(); };
    form.Text3[0]->setText(QStringLiteral("198.18.0.10"));  // replaced by the empty local address
    form.TextreServed->setText(QLatin1String(c.captured));
    form.txtInfo->setFocus();

    RefreshARP(form);

    ASSERT_EQ(messages.messages().size(), 1);
    const Message &m = messages.messages().first();
    EXPECT_EQ(m.text, QString::fromLatin1(c.message));
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
    EXPECT_EQ(m.icon, MsgIcon::None);
    EXPECT_EQ(m.title, appTitle());
    EXPECT_EQ(form.Text3[0]->text(), QString());
    EXPECT_EQ(form.Text3[0]->hasFocus(), c.focusToAddress);
    EXPECT_FALSE(sent());
}

// With no captured ipconfig text the message points to running with higher privileges and leaves
// focus alone; with ipconfig text present it asks for a manual address and moves focus to the
// address box.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoLocalAddress,
    ::testing::Values(NoAddressCase{"NoIpconfigOutput", "",
                                    "Unsuccessful in retrieving IP information. \r\n\r\n"
                                    "This could be caused if this application was not run with administrator "
                                    "priviledges.You can try re-starting this application using \"Run as "
                                    "Administrator\" option or you can manually enter the PC or Gateway(router) IP "
                                    "address.",
                                    false},
                      NoAddressCase{"IpconfigOutputPresent", "IP Configuration    \r\n",
                                    "Manually enter the computer or PC's IP address then click \"Search\".", true}),
    dz::test::CaseName());

TEST_F(SweepTest, StageWithTheSweepPausesTwiceThenReadsTheCache)
{
    // No local address: the sweep stops at its message, the stage goes on.
    form.env.Winsock1LocalIP = [] { return QString(); };
    form.TextreServed->setText(QStringLiteral("IP Configuration    \r\n"));
    ScanARP(form);

    // The stage opens a 3-second pause for the refresh and then a 1-second one for resolving, and
    // the last pause's inputs remain on the form afterwards.
    EXPECT_EQ(pauses, QStringList({QStringLiteral("Refreshing ARP Table 3"), QStringLiteral("Resolving Table 1")}));
    EXPECT_EQ(form.StatusText, QStringLiteral("Resolving Table"));
    EXPECT_EQ(form.StatusSeconds, 1);
    EXPECT_EQ(messages.texts(), QStringList({QString::fromLatin1(kEnterComputerIp)}));
    EXPECT_EQ(form.ArpCount, 2);
    EXPECT_FALSE(form.frmMain->busy());
}

TEST_F(SweepTest, StageWithoutTheSweepSendsNothingAndShowsNoPauseButStillReadsTheCache)
{
    // Clearing Check5 turns off the sweep, so the local address is never asked for and Text3[0]
    // keeps its text; the cached report is still read.
    form.Check5->setValue(0);
    bool asked = false;
    form.env.Winsock1LocalIP = [&asked] {
        asked = true;
        return QStringLiteral("127.0.0.1");
    };
    form.Text3[0]->setText(QStringLiteral("198.18.0.10"));
    ScanARP(form);

    EXPECT_FALSE(asked);
    EXPECT_FALSE(sent());
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(form.Text3[0]->text(), QStringLiteral("198.18.0.10"));
    EXPECT_EQ(form.ArpCount, 2);
    EXPECT_EQ(form.ArpTable[1].Device, QStringLiteral("Vantix Network Setup"));
    EXPECT_FALSE(form.frmMain->busy());
}

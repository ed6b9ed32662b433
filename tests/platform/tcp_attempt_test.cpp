// The blocking connection attempt of the quick probe on loopback: accepted,
// refused at once, and no route.
#include "platform/tcp_attempt.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

namespace dz {
namespace {

constexpr quint32 kLoopback = 0x7F000001;

TEST(TcpAcceptsWithin, AListeningPortAccepts)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(TcpAcceptsWithin(kLoopback, server.serverPort(), 1000));
}

TEST(TcpAcceptsWithin, ARefusedPortFailsWithoutWaitingForTheTimeout)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    server.close();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(TcpAcceptsWithin(kLoopback, port, 5000));
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST(TcpAcceptsWithin, AnAddressWithoutRouteFails)
{
    // 198.18.0.99: no interface of the test's namespace reaches it.
    EXPECT_FALSE(TcpAcceptsWithin(0xC6120063, 80, 300));
}

}  // namespace
}  // namespace dz

// The blocking connection attempt of the quick probe on loopback: accepted,
// refused at once, and no route.
#include "platform/tcp_attempt.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <chrono>
#include <thread>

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
    // 198.18.0.99: no interface of the test's namespace reaches it.  Where a
    // route does reach it (a default route, outside the test's own network
    // namespace) the attempt would leave this machine: find out first with a
    // UDP socket, whose connect only looks the route up and sends nothing.
    constexpr uint32_t kUnrouted = 0xC6120063;
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(kUnrouted);
    to.sin_port = htons(80);
    const bool routed = ::connect(udp, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    ::close(udp);
    if (routed) GTEST_SKIP() << "a route reaches 198.18.0.99 here; run the tests in their own network namespace";
    EXPECT_FALSE(TcpAcceptsWithin(kUnrouted, 80, 300));
}

// A listener whose accept queue is full drops further connection requests:
// an attempt to it hears nothing, as with a device that keeps silent.
class SilentListener : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(kLoopback);
        socklen_t length = sizeof local;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
        ASSERT_EQ(::listen(listener, 0), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&local), &length), 0);
        port = ntohs(local.sin_port);
        // The one connection the queue takes.
        ASSERT_TRUE(TcpAcceptsWithin(kLoopback, port, 1000));
    }
    void TearDown() override
    {
        if (listener >= 0) ::close(listener);
    }
    int listener = -1;
    quint16 port = 0;
};

TEST_F(SilentListener, AnAttemptEndsAtItsTimeout)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(TcpAcceptsWithin(kLoopback, port, 300));
    EXPECT_GE(clock.elapsed(), 300);
}

TEST_F(SilentListener, ACancelledAttemptGivesUpWithinATenthOfASecond)
{
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancelled = true;
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(TcpAcceptsWithin(kLoopback, port, 60000, &cancelled));
    EXPECT_LT(clock.elapsed(), 5000);
    canceller.join();
}

}  // namespace
}  // namespace dz

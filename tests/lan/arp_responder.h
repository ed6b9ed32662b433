// A device whose ARP replies come late: the kernel of its namespace stops
// answering ARP on the interface, and a thread answers the requests for its
// addresses instead, each after its own delay.
#pragma once

#include <QMap>
#include <QString>
#include <atomic>
#include <thread>

namespace dz::test {

class DelayedArpResponder {
public:
    // Answers on "eth0" of namespace `ns` with hardware address `mac`
    // ("02:00:..."), for each address (host byte order) after its delay.
    DelayedArpResponder(const QString &ns, const QString &mac, const QMap<quint32, int> &delaysMs);
    ~DelayedArpResponder();
    DelayedArpResponder(const DelayedArpResponder &) = delete;
    DelayedArpResponder &operator=(const DelayedArpResponder &) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // Replies sent so far.
    int answered() const { return answered_.load(); }

private:
    void run();

    QMap<quint32, int> delaysMs_;
    unsigned char mac_[6] = {};
    int socket_ = -1;
    int ifindex_ = 0;
    int stop_[2] = {-1, -1};
    std::atomic<int> answered_{0};
    std::thread thread_;
    QString error_;
};

}  // namespace dz::test

// What the frame listener heard, read from its standard output as it comes:
// each hardware address heard claiming an IPv4 address on an adapter once,
// in the order first heard.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace dz {

struct HeardSender {
    QString adapter;
    QString mac;  // "ac-cf-23-01-02-03", as in the ARP table
    QString ip;
    qint64 firstMs = 0;  // since the listener started
    qint64 lastMs = 0;
    int frames = 0;
    bool replied = false;  // among its frames a reply (it answered a request)
};

class HeardLog {
public:
    // Senders kept at most; later ones are counted in sendersLeftOut().
    static constexpr int kMaxSenders = 4096;
    // Addresses remembered at most for addressesSeen().
    static constexpr int kMaxAddresses = 65536;

    // The next bytes of the listener's standard output, cut anywhere.
    void take(const QByteArray &bytes);

    bool ready() const { return ready_; }
    bool ended() const { return ended_; }
    const QVector<HeardSender> &senders() const { return senders_; }
    // The addresses the listener asked for in the probe form, in order.
    const QStringList &probed() const { return probed_; }
    // Every IPv4 address named in a frame heard, as sender or target
    // (0.0.0.0 left out): addresses some host holds or looks for.
    const QSet<QString> &addressesSeen() const { return seen_; }
    // Lines that were no line of the listener (too long or malformed).
    int linesRefused() const { return refused_; }
    int sendersLeftOut() const { return leftOut_; }

private:
    void takeLine(const QByteArray &line);

    QByteArray partial_;
    bool overlong_ = false;  // the current line is too long: drop up to its end
    bool ready_ = false;
    bool ended_ = false;
    QVector<HeardSender> senders_;
    QHash<QString, int> index_;  // adapter, MAC and address -> position in senders_
    QStringList probed_;
    QSet<QString> seen_;
    int refused_ = 0;
    int leftOut_ = 0;
};

}  // namespace dz

#include "arp/sweep.h"

#include "arp/settle.h"
#include "netconfig/subnet.h"
#include "netconfig/text.h"
#include "platform/netreport.h"
#include "platform/socket_options.h"

#include <QHostAddress>
#include <QUdpSocket>
#include <memory>
#include <vector>

namespace dz {

namespace {

// The socket is opened once, for IPv4, without the broadcast option: a send
// to the broadcast address is refused by the system and skipped, so the
// sweep never broadcasts onto the network.
void openForSweep(QUdpSocket &socket)
{
    if (socket.state() == QAbstractSocket::UnconnectedState && socket.bind(QHostAddress::AnyIPv4, 0))
        platform::refuseBroadcast(socket.socketDescriptor());
}

}  // namespace

QString LocalIP(const Form &form)
{
    if (form.Winsock1LocalIP) return form.Winsock1LocalIP();
    return QString::fromStdString(netreport::readLocalAddress());
}

QVector<quint32> RefreshARP(Form &form)
{
    form.Text3[0]->setText(LocalIP(form));
    if (form.Text3[0]->text().isEmpty()) {
        if (form.TextreServed->text().isEmpty()) {
            MsgBox(QLatin1String(kNoIpInformation));
            return {};
        }
        DoEvents();
    }
    if (form.Text3[0]->text().isEmpty()) {
        MsgBox(QLatin1String(kEnterComputerIp));
        form.Text3[0]->setFocus();
        return {};
    }

    const QString address = form.Text3[0]->text();
    const int first = text::InStr(address, QStringLiteral("."));
    const int second = text::InStr(first + 1, address, QStringLiteral("."));
    const int third = text::InStr(second + 1, address, QStringLiteral("."));
    const QString base = text::Left(address, third);

    QStringList targets;
    if (form.mode.wholeSubnet) {
        const SubnetHosts hosts = subnetHosts(address.trimmed(), form.Text3[2]->text().trimmed());
        for (quint32 host : hosts.all()) targets.append(formatIPv4(host));
    } else {
        for (int host = 0; host <= 255; ++host) targets.append(base + QString::number(host));
    }

    // A datagram to an address not yet resolved waits in the kernel until
    // the reply comes (or about 3 s), charged to the socket that sent it;
    // one socket has room for about 270 of them.  The whole-subnet sweep
    // therefore sends each further block of addresses from a socket of its
    // own.
    constexpr int kDatagramsPerSocket = 128;
    std::vector<std::unique_ptr<QUdpSocket>> blockSockets;
    openForSweep(form.WinsockUDP);
    const QByteArray payload(kSweepPayload);
    QVector<quint32> swept;
    for (int n = 0; n < targets.size(); ++n) {
        QUdpSocket *socket = &form.WinsockUDP;
        if (form.mode.wholeSubnet && n >= kDatagramsPerSocket) {
            if (n % kDatagramsPerSocket == 0) {
                blockSockets.push_back(std::make_unique<QUdpSocket>());
                openForSweep(*blockSockets.back());
            }
            socket = blockSockets.back().get();
        }
        const QHostAddress remote(targets.at(n));
        // A refused send (no address, the broadcast address ...) is skipped.
        if (!remote.isNull()) {
            socket->writeDatagram(payload, remote, kSweepPort);
            swept.append(remote.toIPv4Address());
        }
        DoEvents();
    }
    return swept;
}

void RefreshARPAndSettle(Form &form)
{
    ArpSettleWatch watch;
    const qint64 start = monotonicMs();
    const QVector<quint32> swept = RefreshARP(form);
    const qint64 last = monotonicMs();
    form.report.stages.append(
        {QStringLiteral("arp sweep"), last - start, QStringLiteral("%1 datagrams").arg(swept.size())});
    if (swept.isEmpty()) return;  // nothing sent, nothing to wait for

    const SettleResult r = watch.waitAfterSweep(swept, last, form.mode.settleMs);
    QString note = QStringLiteral("%1 swept addresses resolved").arg(r.resolved);
    if (!r.watched)
        note = QStringLiteral("no neighbour events (%1): waited the whole %2 ms").arg(watch.error()).arg(kSettleCapMs);
    else if (r.capped)
        note += QStringLiteral("; cut at %1 ms after the sweep, replies may still have been coming").arg(kSettleCapMs);
    form.report.stages.append({QStringLiteral("arp settle"), r.waitedMs, note});
}

}  // namespace dz

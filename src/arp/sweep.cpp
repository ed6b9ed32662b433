#include "arp/sweep.h"

#include "netconfig/text.h"
#include "platform/netreport.h"
#include "platform/socket_options.h"

#include <QHostAddress>

namespace dz {

QString LocalIP(const Form &form)
{
    if (form.Winsock1LocalIP) return form.Winsock1LocalIP();
    return QString::fromStdString(netreport::readLocalAddress());
}

void RefreshARP(Form &form)
{
    form.Text3[0]->setText(LocalIP(form));
    if (form.Text3[0]->text().isEmpty()) {
        if (form.TextreServed->text().isEmpty()) {
            MsgBox(QLatin1String(kNoIpInformation));
            return;
        }
        DoEvents();
    }
    if (form.Text3[0]->text().isEmpty()) {
        MsgBox(QLatin1String(kEnterComputerIp));
        form.Text3[0]->setFocus();
        return;
    }

    const QString address = form.Text3[0]->text();
    const int first = text::InStr(address, QStringLiteral("."));
    const int second = text::InStr(first + 1, address, QStringLiteral("."));
    const int third = text::InStr(second + 1, address, QStringLiteral("."));
    const QString base = text::Left(address, third);

    // The socket is opened once, for IPv4, without the broadcast option: a
    // send to the broadcast address is refused by the system and skipped,
    // so the sweep never broadcasts onto the network.
    if (form.WinsockUDP.state() == QAbstractSocket::UnconnectedState && form.WinsockUDP.bind(QHostAddress::AnyIPv4, 0))
        platform::refuseBroadcast(form.WinsockUDP.socketDescriptor());

    const QByteArray payload(kSweepPayload);
    for (int host = 0; host <= 255; ++host) {
        const QHostAddress remote(base + QString::number(host));
        // A refused send (no address, the broadcast address ...) is skipped.
        if (!remote.isNull()) form.WinsockUDP.writeDatagram(payload, remote, kSweepPort);
        DoEvents();
    }
}

}  // namespace dz

// Events of the kernel's neighbour (ARP) table, delivered in the event loop:
// the quick search uses them to go on as soon as the replies to its sweep
// have stopped coming in, instead of pausing for a fixed time.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace dz {

class NeighbourWatch : public QObject {
    Q_OBJECT
public:
    explicit NeighbourWatch(QObject *parent = nullptr);
    ~NeighbourWatch() override;

    // Starts listening to the neighbour table of the calling thread's network
    // namespace.  False, with error() telling why, when the system offers no
    // such events or they cannot be received.
    bool start();
    bool active() const;
    QString error() const;

signals:
    // An IPv4 neighbour now has a hardware address: the address in host byte
    // order, the hardware address as arp -a prints it ("aa-bb-cc-dd-ee-ff").
    void resolved(quint32 address, const QString &hardware);
    // Events were lost (the receive buffer overflowed): any neighbour may
    // have changed meanwhile.
    void eventsLost();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace dz

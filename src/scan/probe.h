// The device probe: a TCP connection test of every known device of the ARP
// table, one attempt at a time on the form's socket Winsock2, with the rows
// it yields added to the device list.
#pragma once

#include "form/form.h"
#include "scan/visit.h"

#include <atomic>
#include <functional>
#include <memory>

namespace dz {

// The quick search probes at most this many devices at once.
constexpr int kQuickProbeDevicesAtOnce = 32;

// How the probe connects.  The program uses the system's sockets
// (SocketConnector); the tests of the probe's rules give scripted ones.
struct ProbeConnector {
    // The normal probe's attempt, on the window's thread (TryConnect).
    std::function<bool(Form &form, const QString &host, const QString &port)> attempt;
    // The quick probe's attempt, on a worker thread: accepted within
    // `timeoutMs`; it gives up soon once `cancelled` becomes true.
    std::function<bool(const QString &host, const QString &port, int timeoutMs, const std::atomic<bool> &cancelled)>
        quickAttempt;
};
ProbeConnector SocketConnector();

// Visits the known devices of ArpTable in table order (a count of 0 reads
// as 1, so entry 0 is always looked at) and adds their rows.  Does nothing
// when form.env.skipProbe is set.  The quick search (form.env.mode.quick) visits
// the devices side by side, each attempt bounded by form.env.mode.timeoutMs and
// without the pause; each device's attempts keep their order, and its log
// lines and rows are shown in table order as the normal probe shows them.
void ProbeDevices(Form &form);
// The same through `connector` instead of the system's sockets.
void ProbeDevicesThrough(Form &form, const ProbeConnector &connector);
// The same for the rows from `first` on only (rows added after a read).
void ProbeDevicesFrom(Form &form, int first);
void ProbeDevicesFrom(Form &form, int first, const ProbeConnector &connector);

// The quick search's visits of devices that answer while the sweep runs and
// the neighbour table settles.  While it lives (in a quick search) it sets
// form.env.neighbourResolved and form.env.earlyVisits: a maker device's visit (its
// connection attempts, the same as ProbeDevices makes) starts on a worker
// thread as soon as its neighbour entry resolves.  ProbeDevices then takes
// the visit of each known device of the read that has one (the same entry
// as the read gave it), starts a visit for every other, and shows them all
// in table order; a visit of a device that is not in the read is cancelled
// and shows nothing.  Ending it cancels the visits still running and waits
// for their threads.
class EarlyVisits {
public:
    explicit EarlyVisits(Form &form);
    ~EarlyVisits();
    EarlyVisits(const EarlyVisits &) = delete;
    EarlyVisits &operator=(const EarlyVisits &) = delete;

    // The visits started so far and not yet taken.
    int pending() const;

    struct Impl;

private:
    friend void ProbeDevicesFrom(Form &form, int first, const ProbeConnector &connector);
    Form &form_;
    std::unique_ptr<Impl> d;
};

// One connection attempt to `host` on `port` (a decimal port text): closes
// the socket, pauses form.env.probe.pauseMs, connects and waits until the socket
// is connected (true), reports the connection as failed, or
// form.env.probe.attemptMs have passed on the monotonic clock (false).  A
// connection that cannot start (no valid IPv4 address, a port text that is
// no number from 1 to 65535) fails at once after the pause.
bool TryConnect(Form &form, const QString &host, const QString &port);

// What the data handler reads of one connection at the most.
constexpr qint64 kDataArrivalBoundBytes = 64 * 1024;

// Reads and discards what has arrived on Winsock2, up to
// kDataArrivalBoundBytes of the connection in all; the rest is left with
// the socket.
void Winsock2_DataArrival(Form &form);

}  // namespace dz

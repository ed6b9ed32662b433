// Host names for the address list: the lookup class Class1 and the window's
// ResolveHostName.
#pragma once

#include "form/form.h"
#include "resolve/socket_library.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace dz {

// Answers the reverse lookup of one address (network order), keeping the
// event loop running while it waits.
using ReverseLookup = std::function<QString(quint32 address)>;

// Lookups through the socket library, each starting the library first.  The
// messages are shown on the calling (window's) thread; the blocking calls run
// off it.
class Class1 {
public:
    // `library` null: the platform's.  `reverse` unset: each reverse lookup
    // runs alone on the lookup pool.
    explicit Class1(std::shared_ptr<const SocketLibrary> library = nullptr, ReverseLookup reverse = {});

    // True when the socket library started.
    bool InitializeSocket();
    // The first IPv4 address of a host name, dotted, or empty (no message).
    // Leaves the library started.
    QString GetIPFromHostName(QString sHostName);
    // The host name of a dotted address, or empty.  "Failed to open Socket"
    // when the library does not start; a text that is no address (and
    // 255.255.255.255) gives empty at once, without a lookup or a stop.
    QString GetHostNameFromIP(QString sIPAddress);

    // The four bytes (network order) as dotted text: 192.168.1.20.  Empty
    // when fewer than four bytes are given.
    static QString AddressBytesToText(const QByteArray &bytes);

private:
    // Stops the library; "Error calling apiWSACleanup." (critical icon) when
    // the stop fails.
    void EndSocketLibrary();

    std::shared_ptr<const SocketLibrary> library_;
    ReverseLookup reverse_;
};

// Looks up the host name of the address in Text9 and puts it (or nothing)
// into Text10.  During a read that started its lookups ahead, the row being
// filled takes the lookup started for it.
void ResolveHostName(Form &form);

}  // namespace dz

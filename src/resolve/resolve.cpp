/*
 * Turns addresses into host names and names into addresses, running each blocking call on the
 * lookup pool while the caller waits with its event loop running. ResolveHostName fills one row,
 * reusing a lookup started ahead when it matches.
 */
#include "resolve/resolve.h"

#include "resolve/lookups.h"
#include "toolkit/message.h"

#include <arpa/inet.h>

namespace dz {

namespace {

std::shared_ptr<PendingText> reverseOffThread(const std::shared_ptr<const SocketLibrary> &library, quint32 address)
{
    // The task holds its own library pointer, so an abandoned lookup keeps the library alive until
    // it ends.
    return startOffThread([library, address] { return library->nameOfAddress(address); });
}

}  // namespace

Class1::Class1(std::shared_ptr<const SocketLibrary> library, ReverseLookup reverse)
    : library_(library ? std::move(library) : platformSocketLibrary()), reverse_(std::move(reverse))
{
    if (!reverse_) {
        reverse_ = [library = library_](quint32 address) { return waitForText(reverseOffThread(library, address)); };
    }
}

bool Class1::InitializeSocket()
{
    return library_->startup();
}

void Class1::EndSocketLibrary()
{
    if (!library_->cleanup()) MsgBox(QStringLiteral("Error calling apiWSACleanup."), MsgButtons::Ok, MsgIcon::Critical);
}

QString Class1::AddressBytesToText(const QByteArray &bytes)
{
    if (bytes.size() < 4) return QString();
    QString text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) text += QLatin1Char('.');
        // The cast reads each byte as unsigned: a byte 0xFF prints 255, not -1.
        text += QString::number(quint8(bytes.at(i)));
    }
    return text;
}

QString Class1::GetHostNameFromIP(QString sIPAddress)
{
    QString result;
    if (!InitializeSocket()) {
        MsgBox(QStringLiteral("Failed to open Socket"));
        return result;
    }
    const quint32 address = inetAddr(sIPAddress);
    if (address == INADDR_NONE) return result;
    result = reverse_(address);
    EndSocketLibrary();
    return result;
}

QString Class1::GetIPFromHostName(QString sHostName)
{
    QString result;
    if (!InitializeSocket()) return result;
    const std::shared_ptr<const SocketLibrary> library = library_;
    const QByteArray name = sHostName.toLocal8Bit();
    // The name is converted before the task starts and captured by value.
    result = waitForText(startOffThread([library, name] { return AddressBytesToText(library->addressOfName(name)); }));
    return result;
}

void ResolveHostName(Form &form)
{
    const int row = form.ArpCount;
    const std::shared_ptr<HostNameBatch> ahead = form.env.hostNamesAhead;
    const std::shared_ptr<const SocketLibrary> library =
        form.env.socketLibrary ? form.env.socketLibrary : platformSocketLibrary();
    // Captures by reference because it runs only inside GetHostNameFromIP below, while row, ahead
    // and library are in scope.
    Class1 lookup(library, [&](quint32 address) {
        // A lookup started ahead serves only this row with this same address; otherwise a fresh
        // one starts.
        std::shared_ptr<PendingText> pending = ahead ? ahead->take(row, address) : nullptr;
        if (!pending) pending = reverseOffThread(library, address);
        return waitForText(pending);
    });
    form.Text10->setText(lookup.GetHostNameFromIP(form.Text9->text()));
}

}  // namespace dz

// The maker of a hardware address, from the IEEE's registries of address
// prefixes as Debian's ieee-data ships them: MA-L (oui.csv, 24 bits), MA-M
// (mam.csv, 28 bits) and MA-S (oui36.csv, 36 bits).  The longest prefix
// that matches names the maker.
#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace dz {

// Names of the addresses no registry assigns.
inline constexpr char kLocallyAdministered[] = "Locally administered";
inline constexpr char kMulticast[] = "Multicast";
// The one line a search writes when no registry list can be read.
inline constexpr char kNoVendorLists[] =
    "No maker names: the package ieee-data gives the IEEE's lists of hardware address prefixes.";

class VendorRegistry {
public:
    // The folders read, first found first: update-ieee-data writes newer
    // lists to /var/lib/ieee-data.
    static QStringList defaultFolders();

    // Parses oui.csv, mam.csv and oui36.csv, each from the first of
    // `folders` that holds it.
    explicit VendorRegistry(const QStringList &folders = defaultFolders());

    // The maker's name for `mac` ("ac-cf-23-01-02-03", colons, any case);
    // "Multicast" or "Locally administered" for those addresses; empty when
    // no list names it or the text is no hardware address.
    QString lookup(const QString &mac) const;

    // True when no list could be read.
    bool empty() const { return files_.isEmpty(); }
    // The files read.
    const QStringList &files() const { return files_; }
    int entries() const { return int(l_.size() + m_.size() + s_.size()); }

private:
    void readList(const QString &path, int hexDigits, QHash<quint64, QString> &into);

    QHash<quint64, QString> l_;  // 24-bit prefixes
    QHash<quint64, QString> m_;  // 28-bit
    QHash<quint64, QString> s_;  // 36-bit
    QStringList files_;
};

// The registry, parsed once on a worker thread when first asked for.
class VendorNames {
public:
    explicit VendorNames(QStringList folders = VendorRegistry::defaultFolders());
    ~VendorNames();
    // Starts the parse unless it has started.
    void start();
    // The parsed registry; starts the parse when needed and waits for it
    // with the event loop running.
    const VendorRegistry &registry();

    // The process's own, on the default folders.
    static std::shared_ptr<VendorNames> system();

private:
    QStringList folders_;
    bool started_ = false;
    QFuture<std::shared_ptr<const VendorRegistry>> parsed_;
};

}  // namespace dz

#include "arp/vendors.h"

#include "toolkit/csv.h"
#include "toolkit/runtime.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>

#include <thread>

namespace dz {

namespace {

// The 48 bits of a hardware address written as six groups of two hex
// digits (any separator of "-", ":" or none); false when it is not one.
bool macBits(const QString &mac, quint64 &bits)
{
    bits = 0;
    int digits = 0;
    for (const QChar c : mac) {
        if (c == QLatin1Char('-') || c == QLatin1Char(':') || c == QLatin1Char('.')) continue;
        const int v = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (v < 0 || ++digits > 12) return false;
        bits = (bits << 4) | quint64(v);
    }
    return digits == 12;
}

// The registry's own blocks, which it hands out in MA-M and MA-S parts:
// no maker's name.
bool registryBlock(const QString &name)
{
    return name.trimmed().compare(QLatin1String("IEEE Registration Authority"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QStringList VendorRegistry::defaultFolders()
{
    return {QStringLiteral("/var/lib/ieee-data"), QStringLiteral("/usr/share/ieee-data")};
}

VendorRegistry::VendorRegistry(const QStringList &folders)
{
    const struct {
        const char *file;
        int digits;
        QHash<quint64, QString> *into;
    } lists[] = {{"oui.csv", 6, &l_}, {"mam.csv", 7, &m_}, {"oui36.csv", 9, &s_}};
    for (const auto &list : lists) {
        for (const QString &folder : folders) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(list.file);
            if (!QFileInfo(path).isFile()) continue;
            readList(path, list.digits, *list.into);
            break;
        }
    }
}

void VendorRegistry::readList(const QString &path, int hexDigits, QHash<quint64, QString> &into)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    // The lists are a few megabytes; a file far larger is no registry list.
    if (file.size() > 64 * 1024 * 1024) return;
    const QVector<QStringList> records = ParseCsv(file.readAll());
    files_.append(path);
    // Registry,Assignment,Organization Name,Organization Address
    for (const QStringList &r : records) {
        if (r.size() < 3) continue;
        const QString assignment = r.at(1).trimmed();
        if (assignment.size() != hexDigits) continue;  // the header, or a broken line
        bool ok = false;
        const quint64 prefix = assignment.toULongLong(&ok, 16);
        if (!ok) continue;
        const QString name = r.at(2).trimmed();
        if (name.isEmpty()) continue;
        into.insert(prefix, name);
    }
}

QString VendorRegistry::lookup(const QString &mac) const
{
    quint64 bits = 0;
    if (!macBits(mac, bits)) return {};
    const unsigned first = unsigned(bits >> 40);
    if (first & 0x01) return QLatin1String(kMulticast);
    if (first & 0x02) return QLatin1String(kLocallyAdministered);
    const auto s = s_.constFind(bits >> 12);
    if (s != s_.cend()) return *s;
    const auto m = m_.constFind(bits >> 20);
    if (m != m_.cend()) return *m;
    const auto l = l_.constFind(bits >> 24);
    if (l != l_.cend() && !registryBlock(*l)) return *l;
    return {};
}

VendorNames::VendorNames(QStringList folders) : folders_(std::move(folders)) {}

VendorNames::~VendorNames() = default;

void VendorNames::start()
{
    if (started_) return;
    started_ = true;
    QPromise<std::shared_ptr<const VendorRegistry>> promise;
    parsed_ = promise.future();
    promise.start();
    // Detached: a parse still running at exit holds only its own data.
    std::thread([promise = std::move(promise), folders = folders_]() mutable {
        promise.addResult(std::make_shared<const VendorRegistry>(folders));
        promise.finish();
    }).detach();
}

const VendorRegistry &VendorNames::registry()
{
    start();
    if (!parsed_.isFinished()) {
        QFutureWatcher<std::shared_ptr<const VendorRegistry>> watcher;
        watcher.setFuture(parsed_);
        const auto future = parsed_;
        waitForSignal(&watcher, &QFutureWatcherBase::finished, [future] { return future.isFinished(); });
    }
    return *parsed_.result();
}

std::shared_ptr<VendorNames> VendorNames::system()
{
    static const std::shared_ptr<VendorNames> names = std::make_shared<VendorNames>();
    return names;
}

}  // namespace dz

// Parses the IEEE registries of ieee-data once, as a search does, and prints
// one JSON object: the time it took, the heap it holds and the growth of the
// resident set.
#include "arp/vendors.h"

#include <malloc.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList folders = argc > 1 ? QCoreApplication::arguments().mid(1) : dz::VendorRegistry::defaultFolders();
    const qint64 rssBefore = residentKb();
    const size_t heapBefore = mallinfo2().uordblks;
    QElapsedTimer timer;
    timer.start();
    const dz::VendorRegistry registry(folders);
    const qint64 ns = timer.nsecsElapsed();
    const size_t heapAfter = mallinfo2().uordblks;
    const qint64 rssAfter = residentKb();
    const QJsonObject o{{QStringLiteral("parse_ms"), double(ns) / 1e6},
                        {QStringLiteral("heap_kb"), double(heapAfter - heapBefore) / 1024.0},
                        {QStringLiteral("rss_growth_kb"), double(rssAfter - rssBefore)},
                        {QStringLiteral("entries"), registry.entries()},
                        {QStringLiteral("files"), QJsonArray::fromStringList(registry.files())},
                        {QStringLiteral("lookup"), registry.lookup(QStringLiteral("00-00-0c-12-34-56"))}};
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return registry.empty() ? 1 : 0;
}

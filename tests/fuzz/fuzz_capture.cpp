// A whole search's reading on any stored report: the copy into the private
// capture file, the decoding, the reader with the ARP table, and GetIP's
// three fields.  The first byte picks the view.
#include "arp/arp_table.h"
#include "form/form.h"
#include "form/mem_form.h"
#include "fuzz_support.h"
#include "netconfig/capture.h"
#include "netconfig/ipv4.h"
#include "scan/search.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
QTemporaryDir *folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dz::fuzz::setUp();
    folder = new QTemporaryDir;
    QDir(folder->path()).mkpath(QStringLiteral("reports"));
    QDir(folder->path()).mkpath(QStringLiteral("private"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace dz;
    const QString reports = folder->filePath(QStringLiteral("reports"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *name : {"/ipconfig.txt", "/arp.txt"}) {
        QFile file(reports + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
    }

    MemForm form;
    form.env.capture.storedReportsDir = reports;
    form.env.capture.tempDir = folder->filePath(QStringLiteral("private"));
    form.env.capture.readPauseMs = 0;
    if (size > 0 && (data[0] & 1)) form.check1.setValue(1);  // the advanced view lists every row

    GetIP(form);
    DZ_FUZZ_CHECK(!form.ReadingIpConfig);
    GetActiveIPs(form);
    DZ_FUZZ_CHECK(form.ArpCount >= 0 && form.ArpCount <= kArpTableRows);
    for (int i = 0; i < form.ArpCount; ++i) {
        DZ_FUZZ_CHECK(ValidIP(form.ArpTable[i].IP));
        // 17 characters, fewer when the line ends inside the hardware
        // address, or a TAB.
        const QString &mac = form.ArpTable[i].MAC;
        DZ_FUZZ_CHECK(mac == QLatin1String("\t") ||
                      (mac.size() <= 17 && mac.size() >= 12 && mac.at(2) == QLatin1Char('-')));
    }
    if (form.ArpCount < kArpTableRows) DZ_FUZZ_CHECK(form.ArpTable[form.ArpCount].IP.isEmpty());
    DZ_FUZZ_CHECK(!QFile::exists(capturePath(form)));  // the capture file never stays
    return 0;
}

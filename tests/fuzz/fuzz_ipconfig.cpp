// Cutting the three values out of any ipconfig text by their labels.
#include "fuzz_support.h"
#include "netconfig/ipconfig.h"
#include "netconfig/text.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dz::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace dz;
    // The report as the capture buffer holds it: each line followed by four
    // spaces and CR LF.
    QString report;
    for (const QString &line : fuzz::text(data, size).split(QLatin1Char('\n')))
        report += line + QStringLiteral("    \r\n");
    for (const char *label : {"IPv4 Address", "IP Address", "Default Gateway", "Gateway", "Subnet Mask"}) {
        const QString value = fIpConFig(report, QLatin1String(label));
        if (value.isEmpty()) continue;
        // Three numbers and a numeric last part, joined by dots.
        const QStringList parts = value.split(QLatin1Char('.'));
        DZ_FUZZ_CHECK(parts.size() >= 4);
        for (int i = 0; i < 3; ++i) DZ_FUZZ_CHECK(text::ToInt16(parts[i]).has_value());
        DZ_FUZZ_CHECK(text::IsNumeric(value.section(QLatin1Char('.'), 3)));
    }
    return 0;
}

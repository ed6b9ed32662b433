// The IPv4 text routines and the text helpers on any line.
#include "fuzz_support.h"
#include "netconfig/ipv4.h"
#include "netconfig/text.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dz::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace dz;
    const QString line = fuzz::text(data, size);

    // Every address found is a run of digits and dots with exactly three dots.
    const QString found = FindIP(line);
    for (const QString &address : found.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        DZ_FUZZ_CHECK(address.count(QLatin1Char('.')) == 3);
        DZ_FUZZ_CHECK(address.size() >= 6);
        for (const QChar c : address)
            DZ_FUZZ_CHECK(c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')));
    }
    if (ValidateIP(found)) DZ_FUZZ_CHECK(ValidIP(found));
    if (ValidateIP(line)) DZ_FUZZ_CHECK(ValidIP(line) && line.size() < 255);
    (void)ValidIP(line);

    // The one-pass numeric start agrees with dropping characters from the
    // end while the text is not numeric (short texts: that rule is slow).
    const int keep = text::NumericPrefixLength(line);
    DZ_FUZZ_CHECK(keep >= 0 && keep <= line.size());
    if (keep > 0) DZ_FUZZ_CHECK(text::IsNumeric(line.left(keep)));
    if (line.size() <= 64) {
        QString chopped = line;
        while (!chopped.isEmpty() && !text::IsNumeric(chopped)) chopped.chop(1);
        DZ_FUZZ_CHECK(chopped.size() == keep);
    }
    if (text::IsNumeric(line)) {
        const auto small = text::ToInt16(line);
        if (small) DZ_FUZZ_CHECK(std::abs(text::Val(line) - *small) <= 0.5);
    }
    return 0;
}

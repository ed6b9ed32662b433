// Untrusted text made visible: exactly the control characters and the
// bidirectional controls are escaped, at the edges of each range too.
#include "toolkit/visible_text.h"
#include "support/named_cases.h"

#include <gtest/gtest.h>

namespace {

DZ_NAMED_CASE_PRINTER

struct Shown {
    const char *name;
    QString text;
    QString keep;
    QString shown;
};

class VisibleTextCases : public ::testing::TestWithParam<Shown> {};

TEST_P(VisibleTextCases, EscapeExactlyTheUnsafeCharacters)
{
    const Shown &c = GetParam();
    EXPECT_EQ(dz::VisibleText(c.text, c.keep).toStdString(), c.shown.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    VisibleText, VisibleTextCases,
    ::testing::Values(
        Shown{"PlainTextStays",
              QStringLiteral("printer.lan 198.18.0.1 Gr\u00F6\u00DFe \u05D0"),
              {},
              QStringLiteral("printer.lan 198.18.0.1 Gr\u00F6\u00DFe \u05D0")},
        Shown{"TerminalReset", QStringLiteral("a\u001Bcb"), {}, QStringLiteral("a\\x1Bcb")},
        Shown{"C0Edges", QStringLiteral("\u0000\u001F\u0020"), {}, QStringLiteral("\\x00\\x1F ")},
        Shown{"DelAndC1Edges",
              QStringLiteral("\u007E\u007F\u0080\u009F\u00A0"),
              {},
              QStringLiteral("~\\x7F\\x80\\x9F\u00A0")},
        Shown{"OverridesAndEmbeddings",
              QStringLiteral("\u2029\u202A\u202E\u202F"),
              {},
              QStringLiteral("\u2029\\u202A\\u202E\u202F")},
        Shown{"Isolates", QStringLiteral("\u2065\u2066\u2069\u206A"), {}, QStringLiteral("\u2065\\u2066\\u2069\u206A")},
        Shown{"EvilName", QStringLiteral("evil\u202Egnp.exe"), {}, QStringLiteral("evil\\u202Egnp.exe")},
        Shown{"LayoutKept", QStringLiteral("a\tb\nc\rd"), QStringLiteral("\t\n"), QStringLiteral("a\tb\nc\\x0Dd")},
        Shown{"LayoutEscapedWhenNotKept", QStringLiteral("a\tb\n"), {}, QStringLiteral("a\\x09b\\x0A")}),
    dz::test::CaseName());

}  // namespace

// Each folder of src/ is one library, and a library uses only those below
// it: the layer table of docs/architecture.md lists them from the lowest up.
// A quoted include "FOLDER/…" in a file of src/X must name X itself or a
// folder whose row lies above X's; a folder of src/ without a row, or an
// include of a folder that has none, is a fault as well.  A new library
// needs only its row in the table.
#include "support/named_cases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The folders of the layer table, lowest first: the first column, `src/NAME/`,
// of each row of the table under "## Layers".
QStringList layerOrder(const QString &architecture)
{
    const qsizetype start = architecture.indexOf(QLatin1String("\n## Layers\n"));
    if (start < 0) return {};
    const qsizetype end = architecture.indexOf(QLatin1String("\n## "), start + 1);
    const QString section = architecture.mid(start, end < 0 ? -1 : end - start);
    static const QRegularExpression row(QStringLiteral("^\\|\\s*`src/([a-z_]+)/`\\s*\\|"),
                                        QRegularExpression::MultilineOption);
    QStringList order;
    for (auto it = row.globalMatch(section); it.hasNext();) order << it.next().captured(1);
    return order;
}

// The includes of `text`, a file of src/`folder` called `file`, that break
// the layers of `order`: "FILE:LINE: includes "…" (why)".
QStringList badIncludes(const QStringList &order, const QString &folder, const QString &file, const QString &text)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"(([a-z_]+)/[^\"]*)\""));
    const qsizetype own = order.indexOf(folder);
    QStringList bad;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QRegularExpressionMatch m = include.match(lines.at(n));
        if (!m.hasMatch()) continue;
        const qsizetype other = order.indexOf(m.captured(2));
        QString why;
        if (other < 0)
            why = QStringLiteral("no library of the layer table");
        else if (other > own)
            why = QStringLiteral("%1 lies above %2").arg(m.captured(2), folder);
        if (!why.isEmpty())
            bad << QStringLiteral("%1:%2: includes \"%3\" (%4)").arg(file).arg(n + 1).arg(m.captured(1), why);
    }
    return bad;
}

// Every fault of the tree `srcDir` against `order`.
QStringList layerFaults(const QStringList &order, const QString &srcDir)
{
    QStringList faults;
    const QDir src(srcDir);
    for (const QString &folder : src.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!order.contains(folder)) {
            faults << QStringLiteral("src/%1/ has no row in the layer table").arg(folder);
            continue;
        }
        QDirIterator it(src.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.in")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            faults += badIncludes(order, folder, src.relativeFilePath(path), readText(path));
        }
    }
    return faults;
}

TEST(Layers, EveryFolderOfSrcIncludesOnlyItselfAndTheLibrariesBelowIt)
{
    const QString root = QStringLiteral(DZ_SOURCE_DIR);
    const QStringList order = layerOrder(readText(root + QStringLiteral("/docs/architecture.md")));
    ASSERT_GE(order.size(), 2) << "no layer table under \"## Layers\" in docs/architecture.md";
    const QStringList faults = layerFaults(order, root + QStringLiteral("/src"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST(Layers, TheTableIsReadInItsOrderAndOnlyUnderItsHeading)
{
    const QString doc = QStringLiteral(
        "# Architecture\n\n| `src/scan/` | x |\n\n## Layers\n\n| Folder | Library | What |\n|---|---|---|\n"
        "| `src/low/` | `dz_low` | a |\n| `src/mid/` | `dz_mid` | b, see `src/top/` |\n| `src/top/` | `dz_top` | c "
        "|\n\n"
        "## Next\n\n| `src/later/` | y |\n");
    EXPECT_EQ(layerOrder(doc), (QStringList{QStringLiteral("low"), QStringLiteral("mid"), QStringLiteral("top")}));
}

DZ_NAMED_CASE_PRINTER

struct IncludeCase {
    const char *name;
    const char *folder;  // of the including file
    const char *text;
    bool bad;
};

class LayerIncludes : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(LayerIncludes, AreJudgedByTheTable)
{
    const QStringList order{QStringLiteral("low"), QStringLiteral("mid"), QStringLiteral("top")};
    const IncludeCase &c = GetParam();
    const QStringList bad = badIncludes(order, QLatin1String(c.folder), QStringLiteral("f.cpp"), QLatin1String(c.text));
    EXPECT_EQ(!bad.isEmpty(), c.bad) << bad.join(QLatin1Char('\n')).toStdString();
}

const IncludeCase kIncludeCases[] = {
    {"LowerIncludesHigher", "low", "#include \"low/a.h\"\n#include \"top/b.h\"\n", true},
    {"MiddleIncludesHigher", "mid", "#include \"top/b.h\"\n", true},
    {"IndentedAndSpaced", "low", "  #  include \"mid/b.h\"\n", true},
    {"FolderOutsideTheTable", "top", "#include \"support/test_support.h\"\n", true},
    {"HigherIncludesLower", "top", "#include \"low/a.h\"\n#include \"mid/b.h\"\n", false},
    {"OwnFolder", "mid", "#include \"mid/b.h\"\n", false},
    {"SystemAndQtHeaders", "low", "#include <QString>\n#include <sys/socket.h>\n#include \"moc_a.cpp\"\n", false},
    {"CommentedOut", "low", "// #include \"top/b.h\"\n", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LayerIncludes, ::testing::ValuesIn(kIncludeCases), dz::test::CaseName());

TEST(Layers, ATreeWithAnUpwardIncludeOrAFolderWithoutARowFails)
{
    QTemporaryDir src;
    ASSERT_TRUE(src.isValid());
    const QDir dir(src.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("low/deep")) && dir.mkpath(QStringLiteral("top")) &&
                dir.mkpath(QStringLiteral("stray")));
    auto write = [&dir](const QString &name, const QByteArray &text) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    ASSERT_TRUE(write(QStringLiteral("low/deep/a.cpp"), "#include \"low/a.h\"\n\n#include \"top/b.h\"\n"));
    ASSERT_TRUE(write(QStringLiteral("top/b.h"), "#include \"low/a.h\"\n"));
    const QStringList faults = layerFaults({QStringLiteral("low"), QStringLiteral("top")}, src.path());
    EXPECT_EQ(faults, (QStringList{QStringLiteral("low/deep/a.cpp:3: includes \"top/b.h\" (top lies above low)"),
                                   QStringLiteral("src/stray/ has no row in the layer table")}));
}

}  // namespace

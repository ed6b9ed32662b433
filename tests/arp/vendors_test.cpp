// The makers' names from the IEEE registries: lookups by the longest prefix
// against small lists made here, the folders' order, missing lists, one
// lookup in the installed ieee-data files, and a read of the advanced view
// that names the maker of every address.
#include "arp/vendors.h"
#include "arp/arp_table.h"
#include "netconfig/capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace dz {
namespace {

// Each list starts with this header row, which the registry has to skip.
const QByteArray kHeader = "Registry,Assignment,Organization Name,Organization Address\r\n";

// MA-L: a maker, a maker in lower case, and two of the registry's own blocks
// (one subdivided by MA-M, one by MA-S).
const QByteArray kMaL = kHeader +
                        "MA-L,0050C2,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554\r\n"
                        "MA-L,70B3D5,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554\r\n"
                        "MA-L,00000C,\"Cisco Systems, Inc\",\"170 WEST TASMAN DRIVE, SAN JOSE CA US 95134\"\r\n"
                        "MA-L,a4b1c2,Lower Case Maker,Somewhere\r\n"
                        "MA-L,F4F5E8,Google, Inc.,1600 Amphitheatre Parkway\r\n"
                        "MA-L,ZZZZZZ,Broken Line,\r\n";
// The first row's quoted address spans two lines, so the parser must keep the quoted newline
// inside the field; the next row still has to parse, which the MaMInsideMaL case checks.
const QByteArray kMaM = kHeader +
                        "MA-M,0050C23,Medium Block Maker,\"Line one\nline two\"\r\n"
                        "MA-M,00000C1,Inside Cisco,Nowhere\r\n";
// The first row's quoted address holds a comma and ends in a space, yet the name before it must
// come out whole.
const QByteArray kMaS = kHeader +
                        "MA-S,70B3D5F2F,TELEPLATFORMS,\"Polbina st., 3/1 Moscow  RU 109388 \"\r\n"
                        "MA-S,0050C2371,Small Block Maker,\r\n";

struct LookupCase {
    const char *name;
    const char *mac;
    const char *vendor;
};

// Prefixes of 24, 28 and 36 bits are compared, and the longest match wins: 00-50-c2-37-1a-bc
// matches the MA-L block, MA-M 0050C23 and MA-S 0050C2371, so the MA-S name is used. For
// 00-50-c2-37-2a-bc no MA-S row matches, so the MA-M name is used. Registry-owned blocks with no
// narrower match give an empty name. Multicast (low bit of the first octet) and locally
// administered (second bit) are checked before any list, even for a listed prefix. Anything that
// is not six hex pairs gives an empty name. An unquoted comma cuts the name at its first field.
std::vector<LookupCase> lookupCases()
{
    return {
        {"MaL", "00-00-0c-52-34-56", "Cisco Systems, Inc"},
        {"MaLUpperCaseMac", "00-00-0C-AB-CD-EF", "Cisco Systems, Inc"},
        {"MaLColons", "00:00:0c:ab:cd:ef", "Cisco Systems, Inc"},
        {"MaLListInLowerCase", "a4-b1-c2-00-00-01", "Lower Case Maker"},
        {"FieldsUnquotedWithComma", "f4-f5-e8-00-00-01", "Google"},
        {"MaMInsideMaL", "00-00-0c-1f-ff-ff", "Inside Cisco"},
        {"MaLBesideMaM", "00-00-0c-2f-ff-ff", "Cisco Systems, Inc"},
        {"MaMInRegistryBlock", "00-50-c2-3a-bc-de", "Medium Block Maker"},
        {"MaSInRegistryBlockBeatsMaM", "00-50-c2-37-1a-bc", "Small Block Maker"},
        {"MaMBesideMaS", "00-50-c2-37-2a-bc", "Medium Block Maker"},
        {"MaSQuotedAddress", "70-b3-d5-f2-f0-01", "TELEPLATFORMS"},
        {"RegistryBlockNotSubdivided", "70-b3-d5-00-00-01", ""},
        {"RegistryBlockOutsideMaM", "00-50-c2-4a-bc-de", ""},
        {"Unknown", "3c-a6-2f-4e-81-07", ""},
        {"Broadcast", "ff-ff-ff-ff-ff-ff", "Multicast"},
        {"Multicast", "01-00-5e-00-00-16", "Multicast"},
        {"LocallyAdministered", "52-54-00-12-34-56", "Locally administered"},
        {"LocalBitOfListedPrefix", "02-00-0c-12-34-56", "Locally administered"},
        {"NoAddress", "\t", ""},
        {"TooShort", "00-00-0c-12-34", ""},
        {"TooLong", "00-00-0c-12-34-56-78", ""},
        {"NotHex", "00-00-0c-12-34-zz", ""},
    };
}

// Each test gets a fresh temporary directory; folder creates a named subfolder in it and write
// puts one list file there.
class RegistryFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString folder(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    void write(const QString &folder, const char *file, const QByteArray &bytes)
    {
        ASSERT_TRUE(test::writeFile(folder + QLatin1Char('/') + QLatin1String(file), bytes));
    }
    QTemporaryDir dir;
};

class VendorLookup : public RegistryFiles, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(VendorLookup, LongestPrefixNamesTheMaker)
{
    const QString lists = folder(QStringLiteral("lists"));
    write(lists, "oui.csv", kMaL);
    write(lists, "mam.csv", kMaM);
    write(lists, "oui36.csv", kMaS);
    // All three file names are found in the one folder, so files() reports three loaded lists.
    const VendorRegistry registry({lists});
    ASSERT_FALSE(registry.empty());
    EXPECT_EQ(registry.files().size(), 3);
    EXPECT_EQ(registry.lookup(QLatin1String(GetParam().mac)), QString::fromUtf8(GetParam().vendor));
}

INSTANTIATE_TEST_SUITE_P(Table, VendorLookup, ::testing::ValuesIn(lookupCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Each list name is taken from the first folder that holds it, and same-named files are not
// merged. The newer folder's oui.csv hides the shipped one, while mam.csv, found only in the
// shipped folder, still loads from there; files() keeps that order.
TEST_F(RegistryFiles, FirstFolderHoldingAListWinsForThatList)
{
    const QString newer = folder(QStringLiteral("var"));
    const QString shipped = folder(QStringLiteral("usr"));
    write(newer, "oui.csv", kHeader + "MA-L,00000C,Newer Name,\r\n");
    write(shipped, "oui.csv", kHeader + "MA-L,00000C,Shipped Name,\r\n");
    write(shipped, "mam.csv", kMaM);  // only the shipped folder has MA-M
    const VendorRegistry registry({newer, shipped});
    EXPECT_EQ(registry.lookup(QStringLiteral("00-00-0c-2f-00-00")), QStringLiteral("Newer Name"));
    EXPECT_EQ(registry.lookup(QStringLiteral("00-00-0c-1f-00-00")), QStringLiteral("Inside Cisco"));
    EXPECT_EQ(registry.files(),
              (QStringList{newer + QStringLiteral("/oui.csv"), shipped + QStringLiteral("/mam.csv")}));
}

// Without mam.csv, an address inside an MA-M block falls back to its MA-L name. An address in a
// registry block with no MA-S match gets no name at all.
TEST_F(RegistryFiles, OneListMissingLeavesTheOthers)
{
    const QString lists = folder(QStringLiteral("lists"));
    write(lists, "oui.csv", kMaL);
    write(lists, "oui36.csv", kMaS);
    const VendorRegistry registry({lists});
    EXPECT_EQ(registry.lookup(QStringLiteral("00-50-c2-37-1a-bc")), QStringLiteral("Small Block Maker"));
    EXPECT_EQ(registry.lookup(QStringLiteral("00-00-0c-1f-ff-ff")), QStringLiteral("Cisco Systems, Inc"));
    EXPECT_EQ(registry.lookup(QStringLiteral("00-50-c2-3a-bc-de")), QString());
}

// An empty folder and a folder that does not exist both give an empty registry, and lookups then
// return an empty string rather than failing.
TEST_F(RegistryFiles, NoListsNoNames)
{
    const VendorRegistry registry({folder(QStringLiteral("empty")), dir.filePath(QStringLiteral("absent"))});
    EXPECT_TRUE(registry.empty());
    EXPECT_EQ(registry.lookup(QStringLiteral("00-00-0c-12-34-56")), QString());
}

// A directory named like a list is not read as one.
TEST_F(RegistryFiles, AFolderNamedLikeAListIsNoList)
{
    const QString lists = folder(QStringLiteral("lists"));
    QDir().mkpath(lists + QStringLiteral("/oui.csv"));
    EXPECT_TRUE(VendorRegistry({lists}).empty());
}

TEST(InstalledRegistry, NamesAWellKnownPrefix)
{
    const QStringList folders = VendorRegistry::defaultFolders();
    bool installed = false;
    for (const QString &f : folders) installed = installed || QFileInfo(f + QStringLiteral("/oui.csv")).isFile();
    // The test is skipped rather than failed when no default folder holds oui.csv.
    if (!installed) GTEST_SKIP() << "the package ieee-data is not installed (tools/install-deps.sh installs it)";
    VendorNames names;
    const VendorRegistry &registry = names.registry();
    // Xerox's block, the first the IEEE's predecessor handed out.
    EXPECT_TRUE(
        registry.lookup(QStringLiteral("00-00-00-12-34-56")).contains(QLatin1String("XEROX"), Qt::CaseInsensitive))
        << registry.lookup(QStringLiteral("00-00-00-12-34-56")).toStdString();
    EXPECT_TRUE(
        registry.lookup(QStringLiteral("00-00-0c-12-34-56")).contains(QLatin1String("Cisco"), Qt::CaseInsensitive));
    // Over 30000 entries shows the installed full list was loaded, not a small sample.
    EXPECT_GT(registry.entries(), 30000);
}

// A read in the advanced view: each address list item keeps its text and
// gets the maker as its tool tip; each ARP row its Vendor.
class VendorRead : public test::FormTest {
protected:
    // In the advanced view, host-name choice 1 starts no lookups (the NamesOmitted read case shows
    // this), so only the vendor lookups act on the rows.
    void SetUp() override
    {
        test::FormTest::SetUp();
        form.capture.tempDir = temp.path();
        form.check1.setValue(1);
        form.optHostName.setSelected(1);
        path = capturePath(form);
        ASSERT_TRUE(test::writeFile(path,
                                    "\r\nInterface: 198.18.0.10 --- 0x4\r\n"
                                    "  Internet Address      Physical Address      Type\r\n"
                                    "  198.18.0.1            00-00-0c-12-34-56     dynamic\r\n"
                                    "  198.18.0.20           ac-cf-23-01-02-03     dynamic\r\n"
                                    "  198.18.0.30           52-54-00-12-34-56     dynamic\r\n"));
    }
    MemForm form;
    QString path;
};

TEST_F(VendorRead, AdvancedViewNamesEachAddress)
{
    const QString lists = temp.path() + QStringLiteral("/lists");
    QDir().mkpath(lists);
    // The extra row has an unquoted comma in its name, so its tool tip stops at that comma.
    ASSERT_TRUE(test::writeFile(lists + QStringLiteral("/oui.csv"),
                                kMaL + "MA-L,ACCF23,Hi-flying electronics technology Co.,Ltd,\r\n"));
    form.vendors = std::make_shared<VendorNames>(QStringList{lists});
    ReadCaptureFile(form, path);

    // Five items: the interface heading, the three rows, and the empty last item.
    ASSERT_EQ(form.list2.count(), 5);
    EXPECT_EQ(form.list2.item(1), QStringLiteral("198.18.0.1\t00-00-0c-12-34-56\t\t"));
    EXPECT_EQ(form.list2.itemToolTip(1), QStringLiteral("Cisco Systems, Inc"));
    // The item text keeps its own fourth column; only the tool tip carries the registry's name.
    EXPECT_EQ(form.list2.item(2), QStringLiteral("198.18.0.20\tac-cf-23-01-02-03\t\tVantix Network Setup"));
    EXPECT_EQ(form.list2.itemToolTip(2), QStringLiteral("Hi-flying electronics technology Co."));
    // 52-54-00-… has the locally administered bit set, so no list is consulted for it.
    EXPECT_EQ(form.list2.itemToolTip(3), QStringLiteral("Locally administered"));
    EXPECT_EQ(form.list2.itemToolTip(0), QString());  // the interface heading
    // ArpTable follows the list: index 0 is the interface line, so index 1 is the first address
    // row.
    EXPECT_EQ(form.ArpTable[1].Vendor, QStringLiteral("Cisco Systems, Inc"));
    EXPECT_FALSE(form.txtActivityBox.text().contains(QLatin1String("ieee-data")));
}

TEST_F(VendorRead, WithoutListsOneLineNamesThePackage)
{
    form.vendors = std::make_shared<VendorNames>(QStringList{temp.path() + QStringLiteral("/absent")});
    ReadCaptureFile(form, path);

    EXPECT_EQ(form.list2.itemToolTip(1), QString());
    EXPECT_EQ(form.ArpTable[1].Vendor, QString());
    // Missing lists produce exactly one activity line for the whole read, not one for each row.
    EXPECT_EQ(form.txtActivityBox.text().count(QLatin1String(kNoVendorLists)), 1)
        << form.txtActivityBox.text().toStdString();
}

// The basic view never parses the lists, so even with none present there is no vendor and no line
// about the missing lists.
TEST_F(VendorRead, BasicViewParsesNothing)
{
    form.check1.setValue(0);
    auto names = std::make_shared<VendorNames>(QStringList{temp.path() + QStringLiteral("/absent")});
    form.vendors = names;
    ReadCaptureFile(form, path);
    EXPECT_EQ(form.ArpTable[1].Vendor, QString());
    EXPECT_FALSE(form.txtActivityBox.text().contains(QLatin1String("ieee-data")));
}

}  // namespace
}  // namespace dz

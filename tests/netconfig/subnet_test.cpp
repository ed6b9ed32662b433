// The host range of the whole-subnet sweep: accepted masks, their first and
// last host, and the refusals with the limit named.
#include "netconfig/subnet.h"
#include "support/named_cases.h"

#include <gtest/gtest.h>

namespace dz {
namespace {

DZ_NAMED_CASE_PRINTER

struct RangeCase {
    const char *name;
    QString address;
    QString mask;
    QString first;  // empty: refused
    QString last;
    // count holds the usable hosts and addresses holds the whole block, so count is always
    // addresses minus 2 here: the network and broadcast addresses are excluded.
    quint32 count;
    quint32 addresses;
};

class SubnetHostsTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SubnetHostsTest, CoversTheHostsBetweenNetworkAndBroadcast)
{
    const RangeCase &c = GetParam();
    const SubnetHosts r = subnetHosts(c.address, c.mask);
    // ASSERT prints the refusal text on failure and skips the range checks, which would be
    // meaningless for a refused result.
    ASSERT_TRUE(r.ok) << r.refusal.toStdString();
    EXPECT_EQ(r.refusal, QString());
    EXPECT_EQ(formatIPv4(r.first), c.first);
    EXPECT_EQ(formatIPv4(r.first + r.count - 1), c.last);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.addresses, c.addresses);
    // all() must expand to exactly count hosts, starting at first and ending at the derived last
    // host.
    const QVector<quint32> all = r.all();
    ASSERT_EQ(all.size(), qsizetype(c.count));
    EXPECT_EQ(formatIPv4(all.front()), c.first);
    EXPECT_EQ(formatIPv4(all.back()), c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, SubnetHostsTest,
    ::testing::Values(RangeCase{"Slash20", QStringLiteral("10.1.37.200"), QStringLiteral("255.255.240.0"),
                                QStringLiteral("10.1.32.1"), QStringLiteral("10.1.47.254"), 4094, 4096},
                      RangeCase{"Slash22", QStringLiteral("172.16.5.9"), QStringLiteral("255.255.252.0"),
                                QStringLiteral("172.16.4.1"), QStringLiteral("172.16.7.254"), 1022, 1024},
                      RangeCase{"Slash23UpperHalf", QStringLiteral("198.18.1.10"), QStringLiteral("255.255.254.0"),
                                QStringLiteral("198.18.0.1"), QStringLiteral("198.18.1.254"), 510, 512},
                      RangeCase{"Slash24", QStringLiteral("192.168.1.10"), QStringLiteral("255.255.255.0"),
                                QStringLiteral("192.168.1.1"), QStringLiteral("192.168.1.254"), 254, 256},
                      RangeCase{"Slash25UpperHalf", QStringLiteral("192.168.1.200"), QStringLiteral("255.255.255.128"),
                                QStringLiteral("192.168.1.129"), QStringLiteral("192.168.1.254"), 126, 128},
                      RangeCase{"Slash30", QStringLiteral("10.0.0.6"), QStringLiteral("255.255.255.252"),
                                QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6"), 2, 4},
                      RangeCase{"TopOfTheAddressSpace", QStringLiteral("255.255.255.1"),
                                QStringLiteral("255.255.240.0"), QStringLiteral("255.255.240.1"),
                                QStringLiteral("255.255.255.254"), 4094, 4096},
                      RangeCase{"LinkLocalSlash16", QStringLiteral("169.254.23.5"), QStringLiteral("255.255.0.0"),
                                QStringLiteral("169.254.0.1"), QStringLiteral("169.254.255.254"), 65534, 65536}));

struct RefusalCase {
    const char *name;
    QString address;
    QString mask;
    QString refusal;
};

class SubnetRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Every mask refusal ends with this limit text after "; ", while address refusals carry no limit
// text.
const QString kLimit = QStringLiteral(
    "the whole-subnet sweep covers subnet masks from /20 (255.255.240.0, 4094 host addresses) to /30 "
    "(255.255.255.252), and the link-local 169.254.0.0/16");

TEST_P(SubnetRefusalTest, NamesTheLimit)
{
    const RefusalCase &c = GetParam();
    const SubnetHosts r = subnetHosts(c.address, c.mask);
    EXPECT_FALSE(r.ok);
    // A refused result reports zero hosts as well as ok == false.
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.refusal, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, SubnetRefusalTest,
    ::testing::Values(
        RefusalCase{"Slash19", QStringLiteral("10.1.37.200"), QStringLiteral("255.255.224.0"),
                    QStringLiteral("the subnet mask 255.255.224.0 is /19; ") + kLimit},
        RefusalCase{"Slash16", QStringLiteral("10.1.37.200"), QStringLiteral("255.255.0.0"),
                    QStringLiteral("the subnet mask 255.255.0.0 is /16; ") + kLimit},
        RefusalCase{"LinkLocalSlash17", QStringLiteral("169.254.23.5"), QStringLiteral("255.255.128.0"),
                    QStringLiteral("the subnet mask 255.255.128.0 is /17; ") + kLimit},
        RefusalCase{"Slash16NextToLinkLocal", QStringLiteral("169.255.23.5"), QStringLiteral("255.255.0.0"),
                    QStringLiteral("the subnet mask 255.255.0.0 is /16; ") + kLimit},
        RefusalCase{"Slash0", QStringLiteral("10.1.37.200"), QStringLiteral("0.0.0.0"),
                    QStringLiteral("the subnet mask 0.0.0.0 is /0; ") + kLimit},
        RefusalCase{"Slash31", QStringLiteral("10.0.0.1"), QStringLiteral("255.255.255.254"),
                    QStringLiteral("the subnet mask 255.255.255.254 is /31; ") + kLimit},
        RefusalCase{"Slash32", QStringLiteral("10.0.0.1"), QStringLiteral("255.255.255.255"),
                    QStringLiteral("the subnet mask 255.255.255.255 is /32; ") + kLimit},
        RefusalCase{"HoleInTheMask", QStringLiteral("10.0.0.1"), QStringLiteral("255.255.0.255"),
                    QStringLiteral("the subnet mask 255.255.0.255 is not a contiguous mask; ") + kLimit},
        RefusalCase{"EmptyMask", QStringLiteral("10.0.0.1"), QString(),
                    QStringLiteral("the subnet mask \"\" is not a dotted IPv4 mask; ") + kLimit},
        RefusalCase{"MaskPartTooBig", QStringLiteral("10.0.0.1"), QStringLiteral("255.255.256.0"),
                    QStringLiteral("the subnet mask \"255.255.256.0\" is not a dotted IPv4 mask; ") + kLimit},
        RefusalCase{"EmptyAddress", QString(), QStringLiteral("255.255.255.0"),
                    QStringLiteral("the computer's address \"\" is not a dotted IPv4 address")},
        RefusalCase{"AddressWithFiveParts", QStringLiteral("1.2.3.4.5"), QStringLiteral("255.255.255.0"),
                    QStringLiteral("the computer's address \"1.2.3.4.5\" is not a dotted IPv4 address")}));

}  // namespace
}  // namespace dz

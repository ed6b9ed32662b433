// The listener's frames, lines and command line, without a network.
#include "listen/arp_wire.h"
#include "listen/listen_args.h"
#include "listen/listener_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace dz::listen {
namespace {

// kCorvane starts with one of the six prefixes that isMakerMac accepts below. kForeign is the
// sender address in the round trip and the target of every probe in this file.
const Mac kCorvane{0x00, 0x18, 0x31, 0x00, 0x00, 0x22};
const Ipv4 kForeign{198, 19, 5, 20};

// The exact encoding and a zero-padded copy must decode to the same five fields. So decodeArp must
// read only the fixed ARP length and ignore any bytes after it.
TEST(ArpWire, AFrameEncodesAndDecodesBackWithPaddingAllowed)
{
    ArpFrame f;
    f.op = ArpOp::Reply;
    f.senderMac = kCorvane;
    f.senderIp = kForeign;
    f.targetMac = Mac{2, 0, 0, 0, 0, 1};
    f.targetIp = Ipv4{198, 18, 0, 10};
    const auto bytes = encodeArp(f);
    // Ethernet pads a frame to 46 bytes of payload.
    std::vector<std::uint8_t> padded(bytes.begin(), bytes.end());
    padded.resize(46, 0);
    // The bare bytes are copied into a vector so both inputs have one type. The loop body then
    // runs once on the exact encoding and once on the 46-byte padded one.
    for (const auto &input : {std::vector<std::uint8_t>(bytes.begin(), bytes.end()), padded}) {
        const auto back = decodeArp(input.data(), input.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->op, ArpOp::Reply);
        EXPECT_EQ(back->senderMac, f.senderMac);
        EXPECT_EQ(back->senderIp, f.senderIp);
        EXPECT_EQ(back->targetMac, f.targetMac);
        EXPECT_EQ(back->targetIp, f.targetIp);
    }
}

TEST(ArpWire, ThePublishedProbeFormClaimsNoAddress)
{
    const Mac own{2, 0, 0, 0, 0, 10};
    // The expected bytes follow the ARP header layout: hardware type 0x0001, protocol type 0x0800,
    // address lengths 6 and 4, operation 0x0001, then sender MAC, sender IP, target MAC and target
    // IP. probeFor fills only the sender MAC and the target IP.
    const auto bytes = encodeArp(probeFor(own, kForeign));
    // RFC 5227's probe: request, sender hardware address ours, sender
    // address 0.0.0.0, target hardware address zero.
    const std::array<std::uint8_t, kArpFrameSize> expected{0, 1, 8, 0, 6, 4, 0, 1, 2, 0, 0,   0,  0, 10,
                                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 198, 19, 5, 20};
    EXPECT_EQ(bytes, expected);
}

// A single byte to patch into an otherwise valid probe. name becomes the instance's suffix through
// the lambda passed to INSTANTIATE_TEST_SUITE_P.
struct RefusedFrame {
    const char *name;
    std::size_t offset;  // the byte changed
    std::uint8_t value;
};

class ArpWireRefuses : public ::testing::TestWithParam<RefusedFrame> {};

// The frame decodes before the patch, so the patched byte is the only difference and each case
// pins one header check in decodeArp. Offset 1 is the low byte of the hardware type, 2 the high
// byte of the protocol type, 4 and 5 the two address lengths, and 7 the low byte of the operation.
TEST_P(ArpWireRefuses, FramesOfOtherKinds)
{
    auto bytes = encodeArp(probeFor(kCorvane, kForeign));
    bytes[GetParam().offset] = GetParam().value;
    EXPECT_FALSE(decodeArp(bytes.data(), bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArpWireRefuses,
                         ::testing::Values(RefusedFrame{"token_ring_hardware", 1, 6},
                                           RefusedFrame{"ipv6_protocol", 2, 0x86},
                                           RefusedFrame{"hardware_length_8", 4, 8},
                                           RefusedFrame{"protocol_length_16", 5, 16},
                                           RefusedFrame{"rarp_request", 7, 3}, RefusedFrame{"op_zero", 7, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// An encoding one byte short must fail, so the length is checked before any field is read. A null
// pointer with length zero must also come back empty.
TEST(ArpWire, ShortFramesAreRefused)
{
    const auto bytes = encodeArp(probeFor(kCorvane, kForeign));
    EXPECT_FALSE(decodeArp(bytes.data(), bytes.size() - 1));
    EXPECT_FALSE(decodeArp(nullptr, 0));
}

TEST(ArpWire, AddressTextsAreTheArpTablesForms)
{
    EXPECT_EQ(macText(Mac{0xac, 0xcf, 0x23, 0x01, 0xab, 0xff}), "ac-cf-23-01-ab-ff");
    EXPECT_EQ(ipv4Text(Ipv4{169, 254, 0, 7}), "169.254.0.7");
    EXPECT_EQ(parseMac("ac-cf-23-01-ab-ff"), (Mac{0xac, 0xcf, 0x23, 0x01, 0xab, 0xff}));
    for (const char *bad :
         {"AC-CF-23-01-AB-FF", "ac:cf:23:01:ab:ff", "ac-cf-23-01-ab-f", "ac-cf-23-01-ab-ff-", "ac-cf-23-01-ab-fg", ""})
        EXPECT_FALSE(parseMac(bad)) << bad;
    EXPECT_EQ(parseIpv4("0.0.0.0"), (Ipv4{0, 0, 0, 0}));
    EXPECT_EQ(parseIpv4("255.255.255.255"), (Ipv4{255, 255, 255, 255}));
    for (const char *bad :
         {"256.1.1.1", "1.1.1", "1.1.1.1.", "01.1.1.1", "1..1.1", " 1.1.1.1", "1.1.1.1 ", "1.1.1.1000", "a.b.c.d", ""})
        EXPECT_FALSE(parseIpv4(bad)) << bad;
}

// Only the first three bytes decide. The six listed prefixes pass with any last three bytes. A
// prefix one off in its third byte (ac-cf-24), an address with the locally administered bit set
// and a default-constructed Mac all fail.
TEST(ArpWire, MakerAddressesByTheSixPrefixes)
{
    for (const Mac &m :
         {Mac{0xac, 0xcf, 0x23, 1, 2, 3}, Mac{0x00, 0x18, 0x31, 1, 2, 3}, Mac{0x00, 0x06, 0x66, 1, 2, 3},
          Mac{0x1c, 0xba, 0x8c, 1, 2, 3}, Mac{0x00, 0x08, 0xdc, 1, 2, 3}, Mac{0xa0, 0xf3, 0xc1, 1, 2, 3}})
        EXPECT_TRUE(isMakerMac(m)) << macText(m);
    for (const Mac &m : {Mac{0xac, 0xcf, 0x24, 1, 2, 3}, Mac{0x02, 0x00, 0x00, 0, 0, 1}, Mac{}})
        EXPECT_FALSE(isMakerMac(m)) << macText(m);
}

// heardLine writes space-separated fields: kind word, adapter, op word, sender MAC, sender IP,
// target IP and milliseconds, followed by a newline. The target MAC is not written.
// parseListenerLine takes the line without its newline, hence substr(0, size - 1).
TEST(ListenerLines, EveryFormReadsBack)
{
    ArpFrame f;
    f.op = ArpOp::Request;
    f.senderMac = kCorvane;
    f.senderIp = kForeign;
    f.targetIp = Ipv4{198, 19, 5, 1};
    const std::string heard = heardLine("enp0s31f6", f, 1234);
    EXPECT_EQ(heard, "heard enp0s31f6 request 00-18-31-00-00-22 198.19.5.20 198.19.5.1 1234\n");
    const auto h = parseListenerLine(std::string_view(heard).substr(0, heard.size() - 1));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->kind, LineKind::Heard);
    EXPECT_EQ(h->adapter, "enp0s31f6");
    EXPECT_EQ(h->op, ArpOp::Request);
    EXPECT_EQ(h->senderMac, kCorvane);
    EXPECT_EQ(h->senderIp, kForeign);
    EXPECT_EQ(h->targetIp, (Ipv4{198, 19, 5, 1}));
    EXPECT_EQ(h->ms, 1234u);

    // A probe line carries only the adapter, the target address and the milliseconds. A time of 0
    // is written as the digit 0, not as an empty field.
    const std::string probe = probeLine("eth0", kForeign, 0);
    EXPECT_EQ(probe, "probe eth0 198.19.5.20 0\n");
    const auto p = parseListenerLine(std::string_view(probe).substr(0, probe.size() - 1));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, LineKind::Probe);
    EXPECT_EQ(p->targetIp, kForeign);

    // ready and end are bare words with no fields, so the -> on the result is safe only because
    // both parses succeed.
    EXPECT_EQ(parseListenerLine("ready")->kind, LineKind::Ready);
    EXPECT_EQ(parseListenerLine("end")->kind, LineKind::End);

    // The longest heard line fits the bound.
    f.senderIp = f.targetIp = Ipv4{255, 255, 255, 255};
    // Every field is at its widest: a 15-character adapter, three-digit octets in both addresses
    // and the largest ms. kMaxListenerLine, which excludes the newline, must therefore hold any
    // heard line the listener writes.
    const std::string longest = heardLine("abcdefghijklmno", f, kMaxListenerMs);
    EXPECT_LE(longest.size() - 1, kMaxListenerLine);
    EXPECT_TRUE(parseListenerLine(std::string_view(longest).substr(0, longest.size() - 1)));
}

class ListenerLinesRefuse : public ::testing::TestWithParam<const char *> {};

TEST_P(ListenerLinesRefuse, AnythingElse)
{
    EXPECT_FALSE(parseListenerLine(GetParam())) << GetParam();
}

// Each string breaks one rule of the grammar. Rules include exact spelling and case of the kind
// and op words, single spaces between fields, exactly the right field count, and no trailing CR.
// The adapter must pass validAdapterName, and addresses must be in hyphen or dotted form. The ms
// value must be decimal, unsigned, without a leading zero, and small enough for its type.
INSTANTIATE_TEST_SUITE_P(Cases, ListenerLinesRefuse,
                         ::testing::Values("", "ready ", " ready", "Ready", "end now",
                                           "heard eth0 request 00-18-31-00-00-22 1.2.3.4 5.6.7.8",
                                           "heard eth0 request 00-18-31-00-00-22 1.2.3.4 5.6.7.8 12 13",
                                           "heard eth0 answer 00-18-31-00-00-22 1.2.3.4 5.6.7.8 12",
                                           "heard eth0  request 00-18-31-00-00-22 1.2.3.4 5.6.7.8 12",
                                           "heard eth0 request 00:18:31:00:00:22 1.2.3.4 5.6.7.8 12",
                                           "heard eth0 request 00-18-31-00-00-22 1.2.3.256 5.6.7.8 12",
                                           "heard eth0 request 00-18-31-00-00-22 1.2.3.4 5.6.7.8 -1",
                                           "heard eth0 request 00-18-31-00-00-22 1.2.3.4 5.6.7.8 012",
                                           "heard eth0 request 00-18-31-00-00-22 1.2.3.4 5.6.7.8 99999999999",
                                           "heard eth/0 request 00-18-31-00-00-22 1.2.3.4 5.6.7.8 12",
                                           "heard abcdefghijklmnop request 00-18-31-00-00-22 1.2.3.4 5.6.7.8 12",
                                           "heard eth0 request 00-18-31-00-00-22 1.2.3.4 5.6.7.8 12\r",
                                           "probe eth0 1.2.3.4", "probe eth0 1.2.3 12", "probe . 1.2.3.4 12", "noise"));

TEST(ListenerLines, AdapterNamesAsTheKernelTakesThem)
{
    // These are Linux interface names: at most 15 bytes, since the kernel's name buffer of 16 also
    // holds the terminating NUL. Empty, "." and "..", whitespace, ':', '/' and bytes above 0x7f
    // are all refused.
    for (const char *good : {"eth0", "wlp2s0", "enx001122334455", "br-lan", "a"}) EXPECT_TRUE(validAdapterName(good));
    for (const char *bad : {"", ".", "..", "eth 0", "eth0:1", "a/b", "abcdefghijklmnop", "eth\t0", "\xc3\xa9th0"})
        EXPECT_FALSE(validAdapterName(bad)) << bad;
}

// ---- the command line ------------------------------------------------------

TEST(ListenArguments, TheFullFormParsesAndIsWrittenBackTheSame)
{
    // listenArguments writes --seconds, then --probe when set, then one --interface per adapter in
    // order. That order is why this exact vector comes back from the parsed options.
    const std::vector<std::string> args{"--seconds", "120", "--probe", "--interface", "eth0", "--interface", "wlan0"};
    auto parsed = parseListenArguments(args);
    ASSERT_TRUE(std::holds_alternative<ListenOptions>(parsed)) << std::get<std::string>(parsed);
    const ListenOptions o = std::get<ListenOptions>(parsed);
    EXPECT_EQ(o.seconds, 120u);
    EXPECT_TRUE(o.probe);
    EXPECT_EQ(o.adapters, (std::vector<std::string>{"eth0", "wlan0"}));
    EXPECT_EQ(listenArguments(o), args);

    // Any order; --probe is optional.
    parsed = parseListenArguments({"--interface", "eth0", "--seconds", "1"});
    ASSERT_TRUE(std::holds_alternative<ListenOptions>(parsed));
    EXPECT_FALSE(std::get<ListenOptions>(parsed).probe);
    // 300 is accepted here and 301 is refused below, so the accepted range of --seconds ends at
    // 300.
    parsed = parseListenArguments({"--seconds", "300", "--interface", "eth0"});
    ASSERT_TRUE(std::holds_alternative<ListenOptions>(parsed));
}

// One command line that parseListenArguments must refuse. name becomes the instance's suffix.
struct RefusedArguments {
    const char *name;
    std::vector<std::string> args;
};

class ListenArgumentsRefuse : public ::testing::TestWithParam<RefusedArguments> {};

TEST_P(ListenArgumentsRefuse, WithAReason)
{
    // A refusal must arrive as the string alternative, never as ListenOptions, and its reason must
    // not be empty.
    const auto parsed = parseListenArguments(GetParam().args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
}

// Seventeen distinct, valid adapters (eth0 to eth16) with a valid --seconds, so the adapter count
// is the only thing wrong.
std::vector<std::string> seventeenAdapters()
{
    std::vector<std::string> args{"--seconds", "5"};
    for (int i = 0; i < 17; ++i) {
        args.push_back("--interface");
        args.push_back("eth" + std::to_string(i));
    }
    return args;
}

// Each case breaks one rule. It may miss a required option, or give --seconds a value that is
// absent, zero, above 300, zero-led, signed or overflowing. It may repeat an option or an adapter,
// name an invalid adapter, add a stray positional or an unknown option, or use the joined
// --name=value form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListenArgumentsRefuse,
    ::testing::Values(RefusedArguments{"nothing", {}}, RefusedArguments{"no_seconds", {"--interface", "eth0"}},
                      RefusedArguments{"no_adapter", {"--seconds", "5"}},
                      RefusedArguments{"seconds_without_value", {"--interface", "eth0", "--seconds"}},
                      RefusedArguments{"seconds_zero", {"--seconds", "0", "--interface", "eth0"}},
                      RefusedArguments{"seconds_past_the_bound", {"--seconds", "301", "--interface", "eth0"}},
                      RefusedArguments{"seconds_leading_zero", {"--seconds", "05", "--interface", "eth0"}},
                      RefusedArguments{"seconds_signed", {"--seconds", "+5", "--interface", "eth0"}},
                      RefusedArguments{"seconds_huge", {"--seconds", "99999999999999999999", "--interface", "eth0"}},
                      RefusedArguments{"seconds_twice", {"--seconds", "5", "--seconds", "5", "--interface", "eth0"}},
                      RefusedArguments{"probe_twice", {"--probe", "--probe", "--seconds", "5", "--interface", "eth0"}},
                      RefusedArguments{"adapter_twice",
                                       {"--seconds", "5", "--interface", "eth0", "--interface", "eth0"}},
                      RefusedArguments{"adapter_with_slash", {"--seconds", "5", "--interface", "../eth0"}},
                      RefusedArguments{"adapter_too_long", {"--seconds", "5", "--interface", "abcdefghijklmnop"}},
                      RefusedArguments{"adapter_empty", {"--seconds", "5", "--interface", ""}},
                      RefusedArguments{"positional", {"--seconds", "5", "--interface", "eth0", "eth1"}},
                      RefusedArguments{"unknown_option", {"--seconds", "5", "--interface", "eth0", "--promiscuous"}},
                      RefusedArguments{"joined_value", {"--seconds=5", "--interface", "eth0"}},
                      RefusedArguments{"seventeen_adapters", seventeenAdapters()}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dz::listen

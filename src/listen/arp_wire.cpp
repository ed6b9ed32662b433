/*
 * Turns ARP payloads into ArpFrame values and back, writes and parses the text forms of hardware
 * and IPv4 addresses, and recognises maker devices by the start of the hardware-address text.
 * decodeArp and encodeArp use the same fixed offsets, so a decoded frame encodes to the same 28
 * bytes. macText and parseMac are inverses for lower-case text, and that lower-case form is what
 * isMakerMac matches against the prefix table.
 */
#include "listen/arp_wire.h"

#include "listen/mac_prefixes.h"

#include <cstring>

namespace dz::listen {

namespace {

constexpr std::uint16_t kHardwareEthernet = 1;
constexpr std::uint16_t kProtocolIpv4 = 0x0800;

// Reads a two-byte field in network (big-endian) order, the order ARP uses for its type and
// operation fields.
std::uint16_t be16(const std::uint8_t *p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

void putBe16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v & 0xff);
}

// Only lower-case hex digits count, so "AC-CF-23-01-02-03" fails to parse; this matches the
// lower-case text macText writes.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<ArpFrame> decodeArp(const std::uint8_t *data, std::size_t size)
{
    if (!data || size < kArpFrameSize) return std::nullopt;
    // Hardware type, protocol type and the two address lengths (6 and 4) must all match, or the
    // fixed offsets below would not hold.
    if (be16(data) != kHardwareEthernet || be16(data + 2) != kProtocolIpv4 || data[4] != 6 || data[5] != 4)
        return std::nullopt;
    const std::uint16_t op = be16(data + 6);
    if (op != std::uint16_t(ArpOp::Request) && op != std::uint16_t(ArpOp::Reply)) return std::nullopt;
    ArpFrame f;
    f.op = ArpOp(op);
    // The offsets follow from the fixed lengths: 8 header bytes, then sender hardware address at
    // 8, sender IP at 14 (8+6), target hardware address at 18 and target IP at 24, ending at 28.
    std::memcpy(f.senderMac.data(), data + 8, 6);
    std::memcpy(f.senderIp.data(), data + 14, 4);
    std::memcpy(f.targetMac.data(), data + 18, 6);
    std::memcpy(f.targetIp.data(), data + 24, 4);
    return f;
}

std::array<std::uint8_t, kArpFrameSize> encodeArp(const ArpFrame &f)
{
    // Value-initialised, so no byte is left unset before the fields are written.
    std::array<std::uint8_t, kArpFrameSize> out{};
    putBe16(out.data(), kHardwareEthernet);
    putBe16(out.data() + 2, kProtocolIpv4);
    out[4] = 6;
    out[5] = 4;
    putBe16(out.data() + 6, std::uint16_t(f.op));
    std::memcpy(out.data() + 8, f.senderMac.data(), 6);
    std::memcpy(out.data() + 14, f.senderIp.data(), 4);
    std::memcpy(out.data() + 18, f.targetMac.data(), 6);
    std::memcpy(out.data() + 24, f.targetIp.data(), 4);
    return out;
}

ArpFrame probeFor(const Mac &own, const Ipv4 &target)
{
    ArpFrame f;
    f.op = ArpOp::Request;
    f.senderMac = own;
    // senderIp and targetMac keep the zero defaults ArpFrame gives them.
    f.targetIp = target;
    return f;
}

std::string macText(const Mac &mac)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    // Six groups of two digits plus five dashes make 17 characters.
    s.reserve(17);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i) s += '-';
        s += digits[mac[i] >> 4];
        s += digits[mac[i] & 0xf];
    }
    return s;
}

std::string ipv4Text(const Ipv4 &ip)
{
    return std::to_string(ip[0]) + '.' + std::to_string(ip[1]) + '.' + std::to_string(ip[2]) + '.' +
           std::to_string(ip[3]);
}

std::optional<Mac> parseMac(std::string_view text)
{
    if (text.size() != 17) return std::nullopt;
    Mac mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t at = i * 3;
        // Group i starts at 3*i, and each group after the first must be preceded by a dash, so
        // dashes sit at positions 2, 5, 8, 11 and 14.
        if (i && text[at - 1] != '-') return std::nullopt;
        const int hi = hexDigit(text[at]);
        const int lo = hexDigit(text[at + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        mac[i] = std::uint8_t(hi * 16 + lo);
    }
    return mac;
}

std::optional<Ipv4> parseIpv4(std::string_view text)
{
    Ipv4 ip{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        if (part) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        unsigned value = 0;
        // Reads at most three digits per part, so "1234.0.0.0" stops after "123" and then fails
        // because the next character is not a dot.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
            value = value * 10 + unsigned(text[at++] - '0');
        const std::size_t digits = at - start;
        // Rejects an empty part, a value such as "256" and leading zeros such as "01"; a lone "0"
        // passes.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
        ip[part] = std::uint8_t(value);
    }
    if (at != text.size()) return std::nullopt;
    return ip;
}

bool isZero(const Ipv4 &ip)
{
    return ip == Ipv4{};
}

bool isMakerMac(const Mac &mac)
{
    // Compares the first nine characters of the text with each table prefix, and each prefix
    // includes its trailing dash.
    const std::string text = macText(mac);
    for (const MacPrefix &entry : MacPrefixTable)
        if (text.compare(0, 9, entry.prefix) == 0) return true;
    return false;
}

}  // namespace dz::listen

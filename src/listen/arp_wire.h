// ARP frames as a packet socket of type SOCK_DGRAM hands them over (the part
// after the Ethernet header), and the text forms of their addresses.  Plain
// C++: the frame listener links no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dz::listen {

using Mac = std::array<std::uint8_t, 6>;
using Ipv4 = std::array<std::uint8_t, 4>;

enum class ArpOp : std::uint16_t { Request = 1, Reply = 2 };

// An ARP frame for IPv4 over Ethernet.
struct ArpFrame {
    ArpOp op = ArpOp::Request;
    Mac senderMac{};
    Ipv4 senderIp{};
    Mac targetMac{};
    Ipv4 targetIp{};
};

constexpr std::size_t kArpFrameSize = 28;

// The frame in `data` (Ethernet may pad it: longer input is fine), or nothing
// when it is not an IPv4-over-Ethernet request or reply.
std::optional<ArpFrame> decodeArp(const std::uint8_t *data, std::size_t size);
std::array<std::uint8_t, kArpFrameSize> encodeArp(const ArpFrame &frame);

// The probe form of a request (sender address 0.0.0.0, target hardware
// address zero): it asks who holds `target` without claiming any address, so
// no cache that hears it learns anything from it.
ArpFrame probeFor(const Mac &own, const Ipv4 &target);

// "ac-cf-23-01-02-03": lower case, groups joined by "-", as `arp -a` writes them.
std::string macText(const Mac &mac);
// Dotted decimal.
std::string ipv4Text(const Ipv4 &ip);
// Exactly the forms above (an address without leading zeros); nothing else.
std::optional<Mac> parseMac(std::string_view text);
std::optional<Ipv4> parseIpv4(std::string_view text);

bool isZero(const Ipv4 &ip);
// True when the hardware address begins with one of the maker's prefixes.
bool isMakerMac(const Mac &mac);

}  // namespace dz::listen

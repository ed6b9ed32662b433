// What the frame listener prints on standard output, one line each (LF):
//
//   ready                                      sockets open, privileges dropped
//   heard ADAPTER request|reply MAC SENDER TARGET MS
//                                              an ARP frame from another host
//   probe ADAPTER TARGET MS                    a probe request was sent
//   end                                        the listening time is over
//
// MAC is the sender's hardware address as `arp -a` writes it, SENDER and
// TARGET the frame's IPv4 addresses, MS the milliseconds since the listener
// started.  The program reads these lines with parseListenerLine; anything
// else is not a line of the listener.
#pragma once

#include "listen/arp_wire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dz::listen {

enum class LineKind { Ready, Heard, Probe, End };

struct ListenerLine {
    LineKind kind = LineKind::Ready;
    std::string adapter;  // Heard, Probe
    ArpOp op = ArpOp::Request;
    Mac senderMac{};  // Heard
    Ipv4 senderIp{};  // Heard
    Ipv4 targetIp{};  // Heard, Probe
    std::uint64_t ms = 0;
};

// The longest line the listener prints (a heard line with the longest
// adapter name and a time of 20 digits), without its LF.
constexpr std::size_t kMaxListenerLine = 120;
// Times beyond this are no times of a listener that runs minutes.
constexpr std::uint64_t kMaxListenerMs = 24ull * 3600 * 1000;

std::string readyLine();
std::string heardLine(const std::string &adapter, const ArpFrame &frame, std::uint64_t ms);
std::string probeLine(const std::string &adapter, const Ipv4 &target, std::uint64_t ms);
std::string endLine();

// One line without its LF, or nothing when it is not exactly one of the forms
// above (single blanks, no blank at either end).
std::optional<ListenerLine> parseListenerLine(std::string_view line);

// An adapter name as the kernel accepts one: 1 to 15 bytes, printable ASCII,
// no blank, "/" or ":", not "." or "..".
bool validAdapterName(std::string_view name);

}  // namespace dz::listen

/*
 * Writes and reads the listener's output lines. The writers build each line from the address text
 * helpers. parseListenerLine splits a line at single blanks and accepts only the four shapes those
 * writers produce, checking every field with the matching parser, so a line from heardLine or
 * probeLine parses back to its values.
 */
#include "listen/listener_lines.h"

#include <vector>

namespace dz::listen {

namespace {

// Splits at every blank without merging them: "a  b" gives "a", "" and "b". No field check accepts
// an empty field, so extra blanks make the line fail.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The <= lets a blank at the very end yield an empty last field, so "ready " has two fields
    // and is refused.
    while (start <= line.size()) {
        const std::size_t blank = line.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
        out.push_back(line.substr(start, end - start));
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }
    return out;
}

std::optional<std::uint64_t> parseMs(std::string_view text)
{
    // Leading zeros are refused, except in "0" itself.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
        // Checking after each digit keeps value far below the 64-bit limit, since the bound is
        // 86,400,000.
        if (value > kMaxListenerMs) return std::nullopt;
    }
    return value;
}

}  // namespace

bool validAdapterName(std::string_view name)
{
    if (name.empty() || name.size() > 15 || name == "." || name == "..") return false;
    for (const char c : name)
        if (c <= ' ' || c > '~' || c == '/' || c == ':') return false;
    return true;
}

std::string readyLine()
{
    return "ready\n";
}

std::string heardLine(const std::string &adapter, const ArpFrame &frame, std::uint64_t ms)
{
    return "heard " + adapter + (frame.op == ArpOp::Reply ? " reply " : " request ") + macText(frame.senderMac) + ' ' +
           ipv4Text(frame.senderIp) + ' ' + ipv4Text(frame.targetIp) + ' ' + std::to_string(ms) + '\n';
}

std::string probeLine(const std::string &adapter, const Ipv4 &target, std::uint64_t ms)
{
    return "probe " + adapter + ' ' + ipv4Text(target) + ' ' + std::to_string(ms) + '\n';
}

std::string endLine()
{
    return "end\n";
}

std::optional<ListenerLine> parseListenerLine(std::string_view line)
{
    // The length check comes before splitting, which bounds the work done on a long input.
    if (line.size() > kMaxListenerLine) return std::nullopt;
    const std::vector<std::string_view> f = fields(line);
    ListenerLine out;
    if (f.size() == 1 && f[0] == "ready") {
        out.kind = LineKind::Ready;
        return out;
    }
    if (f.size() == 1 && f[0] == "end") {
        out.kind = LineKind::End;
        return out;
    }
    if (f.size() == 7 && f[0] == "heard") {
        // A heard line has seven fields: the keyword, adapter, operation, MAC, sender address,
        // target address and time.
        if (!validAdapterName(f[1])) return std::nullopt;
        if (f[2] == "request")
            out.op = ArpOp::Request;
        else if (f[2] == "reply")
            out.op = ArpOp::Reply;
        else
            return std::nullopt;
        const auto mac = parseMac(f[3]);
        const auto sender = parseIpv4(f[4]);
        const auto target = parseIpv4(f[5]);
        const auto ms = parseMs(f[6]);
        if (!mac || !sender || !target || !ms) return std::nullopt;
        out.kind = LineKind::Heard;
        out.adapter = std::string(f[1]);
        out.senderMac = *mac;
        out.senderIp = *sender;
        out.targetIp = *target;
        out.ms = *ms;
        return out;
    }
    if (f.size() == 4 && f[0] == "probe") {
        const auto target = parseIpv4(f[2]);
        const auto ms = parseMs(f[3]);
        if (!validAdapterName(f[1]) || !target || !ms) return std::nullopt;
        out.kind = LineKind::Probe;
        out.adapter = std::string(f[1]);
        out.targetIp = *target;
        out.ms = *ms;
        return out;
    }
    return std::nullopt;
}

}  // namespace dz::listen

// The frame listener's command line, its only input:
//
//   dz-arplisten --seconds N [--probe] --interface NAME [--interface NAME ...]
//
// Every option at most once except --interface; no other argument.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace dz::listen {

constexpr unsigned kMaxListenSeconds = 300;
constexpr std::size_t kMaxListenAdapters = 16;

struct ListenOptions {
    unsigned seconds = 0;  // 1 .. kMaxListenSeconds
    bool probe = false;    // send probe requests for addresses heard from a maker device
    std::vector<std::string> adapters;
};

// The options, or the complaint that refuses the command line.
std::variant<ListenOptions, std::string> parseListenArguments(const std::vector<std::string> &args);
// The command line that parses back to `options`.
std::vector<std::string> listenArguments(const ListenOptions &options);

// The listener's exit statuses.
constexpr int kListenDone = 0;          // the time is over (or it was told to end)
constexpr int kListenFailed = 1;        // privileges could not be dropped, a read or write failed
constexpr int kListenUsage = 2;         // the command line was refused
constexpr int kListenNotPermitted = 3;  // no right to open a packet socket (CAP_NET_RAW)
constexpr int kListenNoAdapter = 4;     // a named adapter does not exist or is no Ethernet adapter

}  // namespace dz::listen

/*
 * Turns the listener's argument list into ListenOptions or a one-line complaint, and builds the
 * argument list back from options. listenArguments puts --seconds first, and the parser accepts
 * that because it takes options in any order.
 */
#include "listen/listen_args.h"

#include "listen/listener_lines.h"

#include <algorithm>

namespace dz::listen {

std::variant<ListenOptions, std::string> parseListenArguments(const std::vector<std::string> &args)
{
    ListenOptions options;
    bool haveSeconds = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--probe") {
            // A repeated flag is refused rather than ignored, so each option appears at most once.
            if (options.probe) return std::string("--probe given twice");
            options.probe = true;
        } else if (arg == "--seconds" || arg == "--interface") {
            if (i + 1 >= args.size()) return arg + " needs a value";
            // Consumes the value here, so the loop does not treat it as an argument on the next
            // pass.
            const std::string &value = args[++i];
            if (arg == "--seconds") {
                if (haveSeconds) return std::string("--seconds given twice");
                // The text checks come first: at most three digits with no leading zero, so stoul
                // can neither overflow nor throw. "0" and "007" fail here, while "301" passes and
                // fails at the range check below.
                if (value.empty() || value.size() > 3 || value[0] == '0' ||
                    !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    return "--seconds takes a whole number from 1 to " + std::to_string(kMaxListenSeconds);
                options.seconds = unsigned(std::stoul(value));
                if (options.seconds > kMaxListenSeconds)
                    return "--seconds takes a whole number from 1 to " + std::to_string(kMaxListenSeconds);
                haveSeconds = true;
            } else {
                if (!validAdapterName(value)) return std::string("not an adapter name: ") + value;
                // Duplicate names are refused, so each adapter appears once in adapters.
                if (std::find(options.adapters.begin(), options.adapters.end(), value) != options.adapters.end())
                    return "adapter " + value + " named twice";
                if (options.adapters.size() >= kMaxListenAdapters)
                    return "at most " + std::to_string(kMaxListenAdapters) + " adapters";
                options.adapters.push_back(value);
            }
        } else {
            return "unexpected argument: " + arg;
        }
    }
    // Both requirements are checked only after the whole list, so the order of options in args
    // does not matter.
    if (!haveSeconds) return std::string("--seconds is missing");
    if (options.adapters.empty()) return std::string("no --interface given");
    return options;
}

std::vector<std::string> listenArguments(const ListenOptions &options)
{
    std::vector<std::string> args{"--seconds", std::to_string(options.seconds)};
    if (options.probe) args.push_back("--probe");
    for (const std::string &adapter : options.adapters) {
        args.push_back("--interface");
        args.push_back(adapter);
    }
    return args;
}

}  // namespace dz::listen

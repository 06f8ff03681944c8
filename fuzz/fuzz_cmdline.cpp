// Feeds arbitrary bytes, split at zero bytes into arguments, to the
// command-line readers: orvik-export's, and the whole number of every tool.
// A command line either reads, into what its command takes, or is refused
// with a usage error; nothing else. Broken invariants abort.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Arguments.h"
#include "common/CommandLine.h"

namespace {

using orvik::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> argv{"orvik-export"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            argv.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    argv.push_back(current);

    try {
        const orvik::export_tool::Arguments args = orvik::export_tool::Parse(argv);
        if (!args.help) {
            const std::string& c = args.command;
            Require(c == "text" || c == "csv" || c == "stats" || c == "xlsx" || c == "summary" || c == "extract" ||
                    c == "history");
            const std::size_t n = args.positional.size();
            if (c == "xlsx" || c == "extract") Require(n == 2);
            if (c == "text" || c == "csv" || c == "stats") Require(n == 1 || n == 2);
            if (c == "summary" || c == "extract")
                Require(args.speedIndex && *args.speedIndex >= 1 && *args.speedIndex <= 3);
            if (c == "extract") Require(args.recording && *args.recording >= 1 && *args.recording <= 50);
            if (args.year) Require(*args.year >= 1 && *args.year <= 9999);
            if (args.port) Require(*args.port >= 1 && *args.port <= 16);
            for (const std::string& p : args.positional) Require(!p.empty());
        }
    } catch (const orvik::tools::UsageError&) {
    }

    // Each argument as a whole number of a tool.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        try {
            const std::uint64_t v = orvik::tools::ParseWholeNumber(argv[i], "N", 3, 70000);
            Require(v >= 3 && v <= 70000);
            Require(orvik::tools::ParseWholeNumber(std::to_string(v), "N", 3, 70000) == v);
        } catch (const orvik::tools::UsageError&) {
        }
    }
    return 0;
}

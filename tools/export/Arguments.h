#pragma once
// The command line of orvik-export, read into what the commands take; a
// command line that cannot run throws tools::UsageError saying why.

#include <optional>
#include <string>
#include <vector>

#include "analysis/Figures.h"

namespace orvik::export_tool {

struct Arguments {
    bool help = false;  // --help or -h: the usage, and nothing else
    std::string command;
    std::vector<std::string> positional;
    std::optional<char16_t> decimalSeparator;
    std::optional<char> separator;            // csv
    bool excel = false;                       // csv, stats
    std::optional<orvik::FigureGrouping> by;  // stats
    std::optional<int> year;
    std::optional<int> speedIndex;
    bool wide = false;
    std::optional<int> recording;
    std::optional<std::string> folder;  // history
    std::optional<int> port;            // history add
    bool lvtk = false;                  // history add
};

// The arguments after the program's name (argv[0] is the program's name).
Arguments Parse(const std::vector<std::string>& argv);

// The usage text, written from the same table of commands and options that
// Parse reads by.
std::string Usage();

}  // namespace orvik::export_tool

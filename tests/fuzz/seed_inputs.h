// The fuzzers' check of the inputs they are given to start from. libFuzzer
// takes a -seed_inputs list (names separated by commas, or @FILE for a file
// holding such a list) without a word when the file or the inputs it names
// are not there, as when a run starts in another folder than the one the
// names are relative to, and then fuzzes from nothing (a list file that is
// not there it names only in passing). This says so and ends the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz_inputs {

// Ends the process with a message when a -seed_inputs argument names a list
// file that cannot be read, names no input, or names inputs that do not
// exist; `program` begins the message.
inline void CheckSeedInputs(int argc, char** argv, const char* program) {
    constexpr const char kFlag[] = "-seed_inputs=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) != 0) continue;
        std::string list = argv[i] + sizeof kFlag - 1;
        std::string from = "-seed_inputs";
        if (!list.empty() && list[0] == '@') {
            from = list.substr(1);
            std::ifstream in(from, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "%s: cannot read the seed list %s (from the folder %s)\n", program,
                             from.c_str(), std::filesystem::current_path().c_str());
                std::exit(1);
            }
            std::ostringstream text;
            text << in.rdbuf();
            list = text.str();
        }
        std::vector<std::string> missing;
        int named = 0;
        std::istringstream names(list);
        for (std::string name; std::getline(names, name, ',');) {
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
                name.pop_back();
            if (name.empty()) continue;
            ++named;
            std::error_code error;
            if (!std::filesystem::exists(name, error)) missing.push_back(name);
        }
        if (named == 0) {
            std::fprintf(stderr, "%s: %s names no seed input\n", program, from.c_str());
            std::exit(1);
        }
        if (!missing.empty()) {
            std::fprintf(
                stderr,
                "%s: %zu of the %d seed inputs %s names do not exist, the first %s; a relative name is "
                "taken from the folder the run starts in (%s): start the run in the folder the names are "
                "relative to (the repository's root for the README's commands), or list the inputs by "
                "their full names\n",
                program, missing.size(), named, from.c_str(), missing[0].c_str(),
                std::filesystem::current_path().c_str());
            std::exit(1);
        }
    }
}

} // namespace fuzz_inputs

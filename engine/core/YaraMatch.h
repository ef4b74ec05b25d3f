// What a YARA rule found in a file, as plain records: the rule, its tags and the
// strings it matched, each with the bytes it matched. The scan (app/YaraScan.h)
// makes them; the Detection node lists those of the session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

struct YaraStringMatch {
    std::string identifier;  // "$a"
    int64_t offset = 0;      // file offset of the first byte matched
    int64_t length = 0;      // bytes matched
};

struct YaraMatch {
    std::string rule;
    std::string rule_namespace;
    std::vector<std::string> tags;
    std::string rules_file;  // the rules file the rule was compiled from
    // The matches of its strings, string by string, each in file order; at most
    // kMaxYaraStringMatches of each string.
    std::vector<YaraStringMatch> strings;
    // Whether a string matched more often than the matches listed.
    bool more = false;
};

// Matches of one string of one rule listed at most.
inline constexpr size_t kMaxYaraStringMatches = 10000;

}  // namespace ostrel

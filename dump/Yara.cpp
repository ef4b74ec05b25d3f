#include "Yara.h"

#include <nlohmann/json.hpp>

#include "app/Context.h"
#include "app/YaraScan.h"
#include "core/Text.h"

namespace ostrel::dump {

namespace {

using Json = nlohmann::ordered_json;

std::string Tags(const YaraMatch& m) {
    std::string text;
    for (const std::string& tag : m.tags)
        text += (text.empty() ? "" : ",") + tag;
    return text;
}

}  // namespace

void PrintYara(const Context& ctx, const std::string& file, const YaraRules& rules,
               int timeout_seconds, bool json, std::ostream& out, std::ostream& errors) {
    const YaraScanResult result = ScanWithYara(ctx, rules, timeout_seconds);
    for (const std::string& error : result.errors)
        errors << "ostrel-dump: " << file << ": " << error << "\n";
    std::string text;
    if (json) {
        Json problems = Json::array();
        for (const YaraProblem& p : rules.Problems())
            problems.push_back({{"file", p.file},
                                {"line", p.line},
                                {"message", p.message},
                                {"warning", p.warning}});
        Json matches = Json::array();
        for (const YaraMatch& m : result.matches) {
            Json strings = Json::array();
            for (const YaraStringMatch& s : m.strings)
                strings.push_back({{"identifier", s.identifier},
                                   {"offset", s.offset},
                                   {"length", s.length},
                                   {"range", {s.offset, s.length}}});
            matches.push_back({{"rule", m.rule},
                               {"namespace", m.rule_namespace},
                               {"tags", m.tags},
                               {"rulesFile", m.rules_file},
                               {"strings", std::move(strings)},
                               {"more", m.more}});
        }
        const Json report = {{"file", file},
                             {"rules", rules.Files()},
                             {"problems", std::move(problems)},
                             {"errors", result.errors},
                             {"matches", std::move(matches)}};
        text = report.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    } else {
        text = "rule\ttags\tstring\toffset\tlength\n";
        for (const YaraMatch& m : result.matches) {
            const std::string head = m.rule + '\t' + Tags(m) + '\t';
            if (m.strings.empty()) text += head + "\t\t\n";
            for (const YaraStringMatch& s : m.strings)
                text += head + s.identifier + '\t' + Hex0x(static_cast<uint64_t>(s.offset)) + '\t' +
                        std::to_string(s.length) + '\n';
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace ostrel::dump

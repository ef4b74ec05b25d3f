// YARA rules run over a loaded file through libyara. Only rule sources are taken,
// never compiled rules (a compiled rules file can run code when it is loaded): each
// rules file is compiled on its own, so one that does not compile is left out, with
// the compiler's messages, while the others run. A timeout bounds each scan.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/YaraMatch.h"

namespace ostrel {

class ViewContext;

// A message of the compiler, or why a rules file was left out.
struct YaraProblem {
    std::string file;
    int line = 0;  // 0: not about a line
    std::string message;
    bool warning = false;  // a warning leaves the file in
    // "FILE(LINE): error: MESSAGE" (the line only when known).
    std::string Text() const;
};

// The rule sources of a file or a folder, each compiled on its own.
class YaraRules {
  public:
    // Compiles the file `path`, or every rules file (".yar", ".yara", in any case) in
    // the folder `path` and its subfolders, in name order. A file that does not
    // compile, cannot be read or holds compiled rules is left out with its
    // problems; the compiler's warnings are kept beside the files that compiled.
    static YaraRules Compile(const std::string& path);

    YaraRules();
    YaraRules(YaraRules&&) noexcept;
    YaraRules& operator=(YaraRules&&) noexcept;
    ~YaraRules();

    // The rules files that compiled, in the order they run.
    std::vector<std::string> Files() const;
    const std::vector<YaraProblem>& Problems() const { return problems_; }
    // Whether any problem left a file out.
    bool LeftOut() const;
    bool Empty() const { return sets_.empty(); }

    struct Compiled;

  private:
    std::vector<std::unique_ptr<Compiled>> sets_;
    std::vector<YaraProblem> problems_;
    friend struct YaraScanner;
};

// The seconds a scan with one rules file may take at most.
inline constexpr int kYaraTimeoutSeconds = 60;

struct YaraScanResult {
    // Rule by rule, in the order the rules files run and the rules stand in them.
    std::vector<YaraMatch> matches;
    // Scans that stopped (a timeout, too many matches), one text each; the matches
    // found before stay.
    std::vector<std::string> errors;
};

// Runs every rules file over `bytes`.
YaraScanResult ScanWithYara(const YaraRules& rules, std::span<const uint8_t> bytes,
                            int timeout_seconds = kYaraTimeoutSeconds);
// Runs every rules file over the loaded file of `analysis`.
YaraScanResult ScanWithYara(const ViewContext& analysis, const YaraRules& rules,
                            int timeout_seconds = kYaraTimeoutSeconds);

}  // namespace ostrel

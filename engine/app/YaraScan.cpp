#include "app/YaraScan.h"

#include <yara.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "core/FileImage.h"
#include "core/Text.h"
#include "core/ViewContext.h"

namespace ostrel {

namespace {

namespace fs = std::filesystem;

// libyara's tables, set up once for the program and taken down at its end.
class YaraLibrary {
  public:
    static bool Ready() {
        static YaraLibrary library;
        return library.ready_;
    }

  private:
    YaraLibrary() : ready_(yr_initialize() == ERROR_SUCCESS) {}
    ~YaraLibrary() {
        if (ready_) yr_finalize();
    }
    bool ready_;
};

// The first bytes of a file of rules compiled by YARA (yr_rules_save).
constexpr char kCompiledMagic[4] = {'Y', 'A', 'R', 'A'};

bool IsRulesFileName(const fs::path& path) {
    const std::string ext = AsciiLower(path.extension().string());
    return ext == ".yar" || ext == ".yara";
}

struct CompilerMessages {
    std::vector<YaraProblem> problems;
    std::string file;
};

void OnCompilerMessage(int error_level, const char* file_name, int line_number, const YR_RULE*,
                       const char* message, void* user_data) {
    auto* messages = static_cast<CompilerMessages*>(user_data);
    YaraProblem p;
    p.file = file_name ? file_name : messages->file;
    p.line = line_number;
    p.message = message ? message : "";
    p.warning = error_level == YARA_ERROR_LEVEL_WARNING;
    messages->problems.push_back(std::move(p));
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

struct YaraRules::Compiled {
    std::string file;
    YR_RULES* rules = nullptr;
    Compiled() = default;
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled() {
        if (rules) yr_rules_destroy(rules);
    }
};

std::string YaraProblem::Text() const {
    std::string text = file;
    if (line > 0) text += "(" + std::to_string(line) + ")";
    text += warning ? ": warning: " : ": error: ";
    return text + message;
}

YaraRules::YaraRules() = default;
YaraRules::YaraRules(YaraRules&&) noexcept = default;
YaraRules& YaraRules::operator=(YaraRules&&) noexcept = default;
YaraRules::~YaraRules() = default;

std::vector<std::string> YaraRules::Files() const {
    std::vector<std::string> files;
    for (const auto& set : sets_)
        files.push_back(set->file);
    return files;
}

bool YaraRules::LeftOut() const {
    return std::any_of(problems_.begin(), problems_.end(),
                       [](const YaraProblem& p) { return !p.warning; });
}

YaraRules YaraRules::Compile(const std::string& path) {
    YaraRules out;
    auto problem = [&out](const std::string& file, std::string message) {
        out.problems_.push_back({file, 0, std::move(message), false});
    };
    if (!YaraLibrary::Ready()) {
        problem(path, "the YARA library could not be set up");
        return out;
    }
    std::error_code ec;
    std::vector<fs::path> files;
    if (fs::is_directory(path, ec)) {
        fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied,
                                            ec),
            end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            if (it->is_regular_file(type_ec) && IsRulesFileName(it->path()))
                files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        if (files.empty()) problem(path, "the folder holds no rules files (.yar, .yara)");
    } else if (fs::exists(path, ec)) {
        files.push_back(path);
    } else {
        problem(path, "no such file or folder");
    }
    for (const fs::path& file : files) {
        const std::string name = file.string();
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(name.c_str(), "rb"));
        if (!f) {
            problem(name, std::string("cannot be read: ") + std::strerror(errno));
            continue;
        }
        char magic[sizeof kCompiledMagic] = {};
        if (std::fread(magic, 1, sizeof magic, f.get()) == sizeof magic &&
            std::memcmp(magic, kCompiledMagic, sizeof magic) == 0) {
            problem(name,
                    "holds compiled rules, which are not taken (loading them can run code); "
                    "give the rule sources");
            continue;
        }
        std::rewind(f.get());
        YR_COMPILER* compiler = nullptr;
        if (yr_compiler_create(&compiler) != ERROR_SUCCESS) {
            problem(name, "the YARA compiler could not be set up");
            continue;
        }
        CompilerMessages messages;
        messages.file = name;
        yr_compiler_set_callback(compiler, OnCompilerMessage, &messages);
        const int errors = yr_compiler_add_file(compiler, f.get(), nullptr, name.c_str());
        YR_RULES* rules = nullptr;
        if (errors == 0 && yr_compiler_get_rules(compiler, &rules) != ERROR_SUCCESS)
            rules = nullptr;
        yr_compiler_destroy(compiler);
        if (!rules && std::none_of(messages.problems.begin(), messages.problems.end(),
                                   [](const YaraProblem& p) { return !p.warning; }))
            messages.problems.push_back({name, 0, "does not compile", false});
        out.problems_.insert(out.problems_.end(), messages.problems.begin(),
                             messages.problems.end());
        if (!rules) continue;
        auto set = std::make_unique<Compiled>();
        set->file = name;
        set->rules = rules;
        out.sets_.push_back(std::move(set));
    }
    return out;
}

namespace {

struct ScanSink {
    std::vector<YaraMatch>* matches = nullptr;
    const std::string* file = nullptr;
    bool too_many = false;
};

// libyara keeps its match records packed in its arenas, so walking them with its own
// macros reads members at addresses the records' types do not align; the library
// reads them so itself.
__attribute__((no_sanitize("alignment"))) int OnScanMessage(YR_SCAN_CONTEXT* context, int message,
                                                            void* message_data, void* user_data) {
    auto* sink = static_cast<ScanSink*>(user_data);
    if (message == CALLBACK_MSG_TOO_MANY_MATCHES) sink->too_many = true;
    if (message != CALLBACK_MSG_RULE_MATCHING) return CALLBACK_CONTINUE;
    const auto* rule = static_cast<const YR_RULE*>(message_data);
    YaraMatch m;
    m.rule = rule->identifier;
    m.rule_namespace = rule->ns && rule->ns->name ? rule->ns->name : "";
    m.rules_file = *sink->file;
    const char* tag = nullptr;
    yr_rule_tags_foreach(rule, tag) m.tags.emplace_back(tag);
    const YR_STRING* string = nullptr;
    yr_rule_strings_foreach(rule, string) {
        size_t listed = 0;
        const YR_MATCH* match = nullptr;
        yr_string_matches_foreach(context, string, match) {
            if (listed++ == kMaxYaraStringMatches) {
                m.more = true;
                break;
            }
            m.strings.push_back({string->identifier, match->base + match->offset,
                                 static_cast<int64_t>(match->match_length)});
        }
    }
    sink->matches->push_back(std::move(m));
    return CALLBACK_CONTINUE;
}

}  // namespace

// Reaches the compiled sets of YaraRules.
struct YaraScanner {
    static YaraScanResult Scan(const YaraRules& rules, std::span<const uint8_t> bytes,
                               int timeout_seconds) {
        YaraScanResult out;
        static const uint8_t kNothing = 0;
        const uint8_t* data = bytes.empty() ? &kNothing : bytes.data();
        for (const auto& set : rules.sets_) {
            ScanSink sink{&out.matches, &set->file};
            // The bytes are the program's own: no signal handler is needed around the
            // scan for reads of a mapped file that fail.
            const int result =
                yr_rules_scan_mem(set->rules, data, bytes.size(),
                                  SCAN_FLAGS_REPORT_RULES_MATCHING | SCAN_FLAGS_NO_TRYCATCH,
                                  OnScanMessage, &sink, std::max(timeout_seconds, 1));
            if (result == ERROR_SCAN_TIMEOUT)
                out.errors.push_back("the scan with " + set->file + " stopped after " +
                                     std::to_string(timeout_seconds) + " seconds");
            else if (result != ERROR_SUCCESS)
                out.errors.push_back("the scan with " + set->file + " failed (YARA error " +
                                     std::to_string(result) + ")");
            if (sink.too_many)
                out.errors.push_back("a string of " + set->file +
                                     " matched too often: YARA kept only its first matches");
        }
        return out;
    }
};

YaraScanResult ScanWithYara(const YaraRules& rules, std::span<const uint8_t> bytes,
                            int timeout_seconds) {
    return YaraScanner::Scan(rules, bytes, timeout_seconds);
}

YaraScanResult ScanWithYara(const ViewContext& analysis, const YaraRules& rules,
                            int timeout_seconds) {
    const auto bytes =
        analysis.file.HasImage() ? analysis.file.Image() : std::span<const uint8_t>{};
    return ScanWithYara(rules, bytes, timeout_seconds);
}

}  // namespace ostrel

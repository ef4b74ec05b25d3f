// ostrel-dump: the viewer's engine on the command line.
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Compare.h"
#include "DumpHost.h"
#include "Finds.h"
#include "HeapSetup.h"
#include "JsonText.h"
#include "Report.h"
#include "Sanitized.h"
#include "Scans.h"
#include "Templates.h"
#include "Yara.h"
#include "app/Addresses.h"
#include "app/Compare.h"
#include "app/Context.h"
#include "app/Disassembly.h"
#include "app/FileScans.h"
#include "app/LoadFlow.h"
#include "app/Locate.h"
#include "app/NodeViews.h"
#include "app/YaraScan.h"
#include "core/Text.h"

namespace {

constexpr const char* kUsage =
    "usage: ostrel-dump [options] FILE...\n"
    "       ostrel-dump [options] --recursive DIR [FILE...]\n"
    "\n"
    "Analyses executable files as the Ostrel viewer does and prints what it shows.\n"
    "\n"
    "  (no option)   the tree: one line per node, indented, key TAB caption\n"
    "  --view KEY    the detail list of the node KEY as TSV with a header line; for a\n"
    "                node with a field view, then \"== Fields ==\" and its fields as TSV\n"
    "  --hex KEY     the bytes the hex view shows for the node KEY, as a hex dump\n"
    "  --template KEY  the menu or dialog of the resource node KEY as decoded for the\n"
    "                window's menu tree and dialog preview, language by language; with\n"
    "                --json a JSON object\n"
    "  --where OFFSET  the innermost structure holding the byte at OFFSET (decimal or\n"
    "                0x hex): a TSV line with the node key, the row of its list (-1:\n"
    "                the node's own bytes; fN: row N of its field view), the\n"
    "                structure's range and its path; with --json a JSON object.\n"
    "                OFFSET may be a list of offsets and ranges, \"0x3C,0x80-0xFF\",\n"
    "                a line each\n"
    "  --json        everything as one JSON object: format, messages, tree, every view\n"
    "  --extract DIR every resource's bytes (KEY-N.bin, N the language from 1) and the\n"
    "                pictures the resource viewer shows (KEY-N.png, KEY-N-ID.png for\n"
    "                icon and cursor groups) into DIR; lists the files written\n"
    "  --extract-managed DIR  the bytes of every managed resource of a .NET assembly\n"
    "                (MRESKEY-NAME) into DIR; lists the files written\n"
    "  --jsonl       like --json, one object per line and file; a file that cannot be\n"
    "                loaded gives an object with an \"error\" member and the scan goes on\n"
    "  --recursive DIR  every file below DIR, in name order (with several files the\n"
    "                tree, --view and --hex print \"==> FILE <==\" before each file)\n"
    "  --files-from LIST  also the files named in LIST, one per line (\"-\": standard\n"
    "                input, also given as a lone \"-\" FILE); names are read as the\n"
    "                scan goes, so a list may be endless (find -print0, a pipe)\n"
    "  -0, --null    the names in LIST end with NUL instead of a new line\n"
    "  --jobs N      files analysed at once by --jsonl (default: the cores, at most 8)\n"
    "  --yes, --no   the answer to questions such as \"Load first 40MB?\" (default yes)\n"
    "  --strings     the ASCII and UTF-16LE strings of the whole file: offset, encoding,\n"
    "                section (PE) and string as TSV; with --json an array\n"
    "  --min N       the fewest characters a string has for --strings (default 5)\n"
    "  --disasm ADDRESS[,COUNT]  COUNT instructions (default 32) at ADDRESS: \"entry\" for\n"
    "                the entry point; in a PE file a VA (at or above the image base)\n"
    "                or an RVA, else a file offset; DOS, NE and LE/LX code also by\n"
    "                segment:offset (object:offset); with --json an object\n"
    "  --xrefs ADDRESS  every instruction of a PE file's code that calls or jumps to\n"
    "                ADDRESS (as --disasm takes it, or MODULE!FUNCTION for the import\n"
    "                address table slot of an import) or names it in a memory\n"
    "                operand, as --disasm lists them; with --json an object\n"
    "  --entropy     the entropy of the file in 256 blocks, with the section of each;\n"
    "                with --json an object\n"
    "  --load-limit BYTES  files of BYTES or more get the question of a large file\n"
    "                (default and least 40000000; smaller files load whole)\n"
    "  --find HEX    every file offset where the bytes HEX occur (\"E8 ?? ?? ?? ??\",\n"
    "                \"4D5A\"; ?? or a lone ? is any byte), with the RVA and section in\n"
    "                a PE file, as TSV; with --json an object; at most 100000\n"
    "  --find-text TEXT, --find-utf16 TEXT  the same for the UTF-8 bytes of TEXT or\n"
    "                its UTF-16LE form\n"
    "  --ignore-case ASCII letters of --find-text and --find-utf16 match either case\n"
    "  --format tsv|csv|json  with --view: the lists as TSV (cells without TAB or line\n"
    "                breaks), CSV (RFC 4180) or JSON (arrays of objects keyed by the\n"
    "                column captions, in an object with \"list\" and \"fields\")\n"
    "  --diff A B    compares two files by their structures: sections by name, imports\n"
    "                by module and function, exports by ordinal and name, resources by\n"
    "                type, name and language, header fields by field; one TSV line per\n"
    "                added, removed or changed structure or row with both values and\n"
    "                file ranges, and bytes no structure holds as ranges; with --json\n"
    "                an object\n"
    "  --yara RULES  runs the YARA rule sources RULES (a file, or the .yar and .yara\n"
    "                files of a folder; compiled rules are refused) over each file:\n"
    "                rule, tags, string, offset and length as TSV; with --json an\n"
    "                object whose string matches have a \"range\". A rules file that\n"
    "                does not compile is left out with the compiler's messages\n"
    "  --yara-timeout SECONDS  the longest a scan with one rules file may take\n"
    "                (default 60)\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "\n"
    "Exit status: 0 analysed, 1 a file could not be loaded, 2 bad usage. With --diff\n"
    "as diff(1): 0 the same, 1 different, 2 trouble (bad usage, a file not loaded).\n";

struct Options {
    std::vector<std::string> files;
    std::string files_from;  // a list of names to read as the scan goes ("-": stdin)
    bool null_separated = false;
    size_t jobs = 0;  // 0: the cores
    std::string view;
    std::string hex;
    std::string extract;
    std::string extract_managed;
    std::optional<std::vector<int64_t>> where;  // the offsets asked about
    std::optional<std::string> template_key;
    bool json = false;
    bool jsonl = false;
    bool have_view = false;
    ostrel::MsgAnswer answer = ostrel::MsgAnswer::Yes;
    // The whole-file passes: strings, a disassembly listing, the entropy blocks.
    enum class Scan { None, Strings, Disasm, Xrefs, Entropy } scan = Scan::None;
    size_t min_length = ostrel::kDefaultMinStringLength;
    std::string disasm_address;
    size_t disasm_count = ostrel::kDefaultInstructions;
    std::string load_limit;
    // --find: the pattern as typed and how to read it.
    std::optional<std::string> find;
    ostrel::PatternMode find_mode = ostrel::PatternMode::Hex;
    bool ignore_case = false;
    std::optional<ostrel::BytePattern> find_pattern;  // read once the options are known
    std::optional<ostrel::ListFormat> format;
    bool diff = false;                // --diff: the two files compared
    std::optional<std::string> yara;  // --yara: the rules file or folder
    int yara_timeout = ostrel::kYaraTimeoutSeconds;
    std::optional<ostrel::YaraRules> yara_rules;  // compiled once the options are known
};

int Usage(const std::string& problem) {
    std::cerr << "ostrel-dump: " << problem << "\n\n" << kUsage;
    return 2;
}

// A file offset as written on the command line: decimal, or hexadecimal after "0x".
std::optional<int64_t> ParseOffset(const std::string& text) {
    const auto value = ostrel::ParseAddress(text);
    if (!value || *value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(*value);
}

// The offsets of a --where argument: offsets and inclusive ranges ("0x3C,0x80-0xFF").
std::optional<std::vector<int64_t>> ParseOffsets(const std::string& text) {
    // More lines than anyone reads in a terminal, few enough to hold.
    constexpr uint64_t kMaxOffsets = uint64_t{1} << 24;
    std::vector<int64_t> out;
    std::vector<std::string> items;
    ostrel::SplitInto(text, ',', items);
    for (const std::string& item : items) {
        const size_t dash = item.find('-');
        const auto first = ParseOffset(item.substr(0, dash));
        const auto last = dash == std::string::npos ? first : ParseOffset(item.substr(dash + 1));
        if (!first || !last || *last < *first ||
            static_cast<uint64_t>(*last - *first) >= kMaxOffsets - out.size())
            return std::nullopt;
        for (int64_t at = *first; at <= *last; ++at)
            out.push_back(at);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Where the bytes at `offsets` lie: a TSV line each under a header line, or a JSON
// object each.
void PrintWhere(ostrel::Context& ctx, const std::string& file, const std::vector<int64_t>& offsets,
                bool json) {
    std::string out;
    if (!json) out = "offset\tkey\trow\tstart\tlength\tpath\n";
    for (const int64_t offset : offsets) {
        const auto location = ostrel::Locate(ctx, offset);
        if (json) {
            out += "{\"file\":";
            ostrel::dump::AppendJsonString(out, file);
            out += ",\"offset\":" + std::to_string(offset) + ",\"location\":";
            if (location) {
                out += "{\"key\":";
                ostrel::dump::AppendJsonString(out, ctx.tree.GetNodeKey(location->node));
                out += ",\"row\":" + std::to_string(location->row);
                if (location->field) out += ",\"field\":true";
                out += ",\"range\":[" + std::to_string(location->range.offset) + "," +
                       std::to_string(location->range.length) + "],\"path\":";
                ostrel::dump::AppendJsonString(out, location->path);
                out += "}";
            } else {
                out += "null";
            }
            out += "}\n";
        } else {
            out += ostrel::Hex0x(static_cast<uint64_t>(offset));
            if (location)
                out += "\t" + ctx.tree.GetNodeKey(location->node) + "\t" +
                       (location->field ? "f" : "") + std::to_string(location->row) + "\t" +
                       ostrel::Hex0x(static_cast<uint64_t>(location->range.offset)) + "\t" +
                       std::to_string(location->range.length) + "\t" + location->path;
            else
                out += "\t\t\t\t\t";
            out += "\n";
        }
        if (out.size() >= (1 << 16)) {
            std::cout << out;
            out.clear();
        }
    }
    std::cout << out;
}

// Every regular file below `dir`, in name order; links to folders are not followed.
bool CollectFiles(const std::string& dir, std::vector<std::string>& out) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return false;
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec),
        end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

void Write(const ostrel::dump::JsonParts& report) {
    if (!report.WriteTo(std::cout))
        std::cerr << "ostrel-dump: a report's temporary file could not be read back\n";
}

// A session of the engine: one for the program, or one for each thread of a scan.
// `echo` prints the message boxes on stderr as they come.
struct Session {
    Session(const Options& opt, const std::string& signatures, bool echo)
        : host(opt.answer), ctx(host, settings) {
        host.SetEcho(echo);
        if (!opt.load_limit.empty()) settings.Set(ostrel::kSettingLoadLimit, opt.load_limit);
        ctx.signatures->Load(signatures, host);
    }
    ostrel::dump::DumpHost host;
    ostrel::MemorySettings settings;
    ostrel::Context ctx;
};

// The names to analyse, one at a time: those of the command line, then those of the
// list named by --files-from, read only as far as the scan has come.
class FileSource {
  public:
    explicit FileSource(const Options& opt) : opt_(opt) {}
    ~FileSource() {
        if (list_ && list_ != stdin) std::fclose(list_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens the list; false (with a message) when it cannot be read.
    bool Open() {
        if (opt_.files_from.empty()) return true;
        list_ = opt_.files_from == "-" ? stdin : std::fopen(opt_.files_from.c_str(), "rb");
        if (!list_)
            std::cerr << "ostrel-dump: cannot read the list \"" << opt_.files_from
                      << "\": " << std::strerror(errno) << "\n";
        return list_ != nullptr;
    }
    // The next name; false when there is none left. Empty lines are skipped, and a
    // carriage return before a new line is not part of the name.
    bool Next(std::string& name) {
        if (next_ < opt_.files.size()) {
            name = opt_.files[next_++];
            return true;
        }
        const int end = opt_.null_separated ? '\0' : '\n';
        while (list_) {
            name.clear();
            int c;
            while ((c = std::getc(list_)) != EOF && c != end)
                name += static_cast<char>(c);
            if (c == EOF) Close();
            if (!opt_.null_separated && !name.empty() && name.back() == '\r') name.pop_back();
            if (!name.empty()) return true;
        }
        return false;
    }

  private:
    void Close() {
        if (list_ && list_ != stdin) std::fclose(list_);
        list_ = nullptr;
    }
    const Options& opt_;
    size_t next_ = 0;
    std::FILE* list_ = nullptr;
};

// --jsonl over several files on several threads: each thread analyses files with a
// session of its own; the lines come out in the order of the files. At most `window`
// files are taken ahead of the output, so memory stays bounded whatever the number
// of files. Returns the exit status.
int ScanJsonLines(const Options& opt, FileSource& source, const std::string& signatures,
                  size_t threads) {
    struct Slot {
        ostrel::dump::JsonParts line;
        std::string errors;
        bool loaded = false, done = false;
    };
    const size_t window = 4 * threads;
    std::deque<Slot> slots;  // the files from next_out on, in order
    std::mutex mutex, source_mutex;
    std::condition_variable changed;
    size_t next_file = 0, next_out = 0;
    bool exhausted = false;
    auto work = [&] {
        ostrel::dump::SetUpThreadHeap();
        Session session(opt, signatures, false);
        std::string file;
        for (;;) {
            size_t index;
            {
                // One thread at a time takes the next name, so files keep the list's
                // order; the output is not held up while a name is awaited from a pipe.
                std::unique_lock taking(source_mutex);
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return exhausted || next_file < next_out + window; });
                    if (exhausted) return;
                }
                const bool more = source.Next(file);
                std::lock_guard lock(mutex);
                if (!more) {
                    exhausted = true;
                    changed.notify_all();
                    return;
                }
                index = next_file++;
                slots.emplace_back();
            }
            Slot result;
            result.line = ostrel::dump::FileJsonReport(file, session.host, session.ctx, opt.jsonl,
                                                       result.loaded, result.errors);
            std::lock_guard lock(mutex);
            result.done = true;
            slots[index - next_out] = std::move(result);
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (size_t i = 0; i < threads; ++i)
        workers.emplace_back(work);
    int status = 0;
    for (;;) {
        Slot slot;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] {
                return (!slots.empty() && slots.front().done) ||
                       (exhausted && next_out == next_file);
            });
            if (slots.empty() || !slots.front().done) break;  // every file is written
            slot = std::move(slots.front());
            slots.pop_front();
            ++next_out;
            changed.notify_all();
        }
        Write(slot.line);
        std::cerr << slot.errors;
        if (!slot.loaded) status = 1;
    }
    for (auto& worker : workers)
        worker.join();
    return status;
}

// Analyses one file and prints what the options ask for; false when it could not be loaded.
bool DumpFile(const Options& opt, const std::string& file, bool several,
              ostrel::dump::DumpHost& host, ostrel::Context& ctx, int& status) {
    if ((opt.json || opt.jsonl) && !opt.where && !opt.template_key &&
        opt.scan == Options::Scan::None && !opt.find && !opt.yara_rules) {
        bool loaded = false;
        std::string errors;
        Write(ostrel::dump::FileJsonReport(file, host, ctx, opt.jsonl, loaded, errors));
        std::cerr << errors;
        return loaded;
    }
    host.ClearMessages();
    try {
        if (!ostrel::LoadData(ctx, file, false)) {
            if (opt.where && opt.json) {
                // The object of a file that cannot be loaded says why, as --jsonl does.
                std::string line = "{\"file\":";
                ostrel::dump::AppendJsonString(line, file);
                line += ",\"error\":";
                ostrel::dump::AppendJsonString(line, ostrel::dump::LoadError(host));
                std::cout << line << "}\n";
            }
            return false;
        }
    } catch (const std::exception& e) {
        std::cerr << "ostrel-dump: " << file << ": internal error: " << e.what() << "\n";
        return false;
    }
    if (opt.where) {
        if (several && !opt.json) std::cout << "==> " << file << " <==\n";
        PrintWhere(ctx, file, *opt.where, opt.json);
        return true;
    }
    if (opt.yara_rules) {
        if (several && !opt.json) std::cout << "==> " << file << " <==\n";
        ostrel::dump::PrintYara(ctx, file, *opt.yara_rules, opt.yara_timeout, opt.json, std::cout,
                                std::cerr);
        return true;
    }
    if (opt.template_key) {
        if (several && !opt.json) std::cout << "==> " << file << " <==\n";
        std::string error;
        const int code =
            ostrel::dump::PrintTemplate(ctx, *opt.template_key, opt.json, std::cout, error);
        if (code != 0) {
            std::cerr << "ostrel-dump: " << file << ": " << error << "\n";
            if (!several) status = code;
        }
        return true;
    }
    if (opt.find_pattern) {
        if (ostrel::dump::PrintFinds(ctx, *opt.find_pattern, ostrel::dump::kMaxFindMatches,
                                     opt.json, std::cout))
            std::cerr << "ostrel-dump: " << file << ": more than " << ostrel::dump::kMaxFindMatches
                      << " matches; the first " << ostrel::dump::kMaxFindMatches << " are listed\n";
        return true;
    }
    switch (opt.scan) {
        case Options::Scan::Strings:
            ostrel::dump::PrintStrings(ctx, opt.min_length, opt.json, std::cout);
            return true;
        case Options::Scan::Entropy:
            ostrel::dump::PrintEntropy(ctx, opt.json, std::cout);
            return true;
        case Options::Scan::Disasm: {
            std::string error;
            if (!ostrel::dump::PrintDisassembly(ctx, opt.disasm_address, opt.disasm_count, opt.json,
                                                std::cout, error)) {
                std::cerr << "ostrel-dump: " << file << ": " << error << "\n";
                status = 1;
            }
            return true;
        }
        case Options::Scan::Xrefs: {
            std::string error;
            const bool listed =
                ostrel::dump::PrintReferences(ctx, opt.disasm_address, opt.json, std::cout, error);
            if (!error.empty()) std::cerr << "ostrel-dump: " << file << ": " << error << "\n";
            if (!listed) status = 1;
            return true;
        }
        case Options::Scan::None:
            break;
    }
    if (several) std::cout << "==> " << file << " <==\n";
    if (!opt.extract_managed.empty()) {
        if (ostrel::dump::ExtractManagedResources(ctx, opt.extract_managed, std::cout) < 0) {
            std::cerr << "ostrel-dump: cannot write into \"" << opt.extract_managed << "\"\n";
            return false;
        }
        return true;
    }
    if (!opt.extract.empty()) {
        if (ostrel::dump::ExtractResources(ctx, opt.extract, std::cout) < 0) {
            std::cerr << "ostrel-dump: cannot write into \"" << opt.extract << "\"\n";
            return false;
        }
        return true;
    }
    if (opt.have_view || !opt.hex.empty()) {
        const std::string& key = opt.have_view ? opt.view : opt.hex;
        const int handle = ctx.tree.GetKeyNode(key);
        if (!handle) {
            std::cerr << "ostrel-dump: the tree has no node with the key \"" << key << "\"\n";
            if (!several) status = 2;
            return true;
        }
        const auto result = ostrel::ViewOfNode(ctx, handle);
        if (opt.have_view && opt.format) {
            ostrel::dump::PrintViewAs(result.list ? &*result.list : nullptr,
                                      result.fields ? &*result.fields : nullptr, *opt.format,
                                      std::cout);
            return true;
        }
        if (opt.have_view && result.list) ostrel::dump::PrintListTsv(*result.list, std::cout);
        if (opt.have_view && result.fields) {
            // The field view follows the list under a heading of its own.
            if (result.list) std::cout << '\n';
            std::cout << "== Fields ==\n";
            ostrel::dump::PrintListTsv(*result.fields, std::cout);
        }
        if (!opt.have_view && result.hex) ostrel::dump::PrintHexDump(*result.hex, std::cout);
        return true;
    }
    ostrel::dump::PrintTree(ctx, std::cout);
    return true;
}

// --diff: both files loaded in sessions of their own and compared. Returns the exit
// status of diff(1): 0 the same, 1 different, 2 a file that cannot be loaded.
int CompareFiles(const Options& opt, const std::string& signatures) {
    Session first(opt, signatures, false), second(opt, signatures, false);
    for (auto [session, file] : {std::pair{&first, &opt.files[0]}, {&second, &opt.files[1]}}) {
        bool loaded = false;
        try {
            loaded = ostrel::LoadData(session->ctx, *file, false);
        } catch (const std::exception& e) {
            std::cerr << "ostrel-dump: " << *file << ": internal error: " << e.what() << "\n";
            return 2;
        }
        if (!loaded) {
            std::cerr << "ostrel-dump: " << *file << ": cannot be loaded\n";
            for (const auto& m : session->host.Messages())
                std::cerr << m.text << "\n";
            return 2;
        }
    }
    const ostrel::FileDiff diff = ostrel::CompareAnalyses(first.ctx, second.ctx);
    ostrel::dump::PrintDiff(diff, opt.files[0], opt.files[1], opt.json, std::cout);
    if (diff.partial)
        std::cerr << "ostrel-dump: the files hold more rows than are compared; the comparison "
                     "stopped early\n";
    return diff.Same() ? 0 : 1;
}

}  // namespace

// Everything is written: leave without taking the analysis apart piece by piece (a
// large file's tree and lists are hundreds of thousands of strings). Builds with
// leak checking keep the normal way out.
static int FinishFast(int status) {
    if constexpr (ostrel::dump::kSanitized) return status;
    std::cout.flush();
    std::cerr.flush();
    if (!std::cout || std::fflush(stdout) != 0) return status == 0 ? 1 : status;
    std::_Exit(status);
}

int main(int argc, char** argv) {
    ostrel::dump::SetUpHeap();
    // Reports are written out with their temporary file: a large one, or one waiting
    // for its turn in a scan, holds little memory.
    ostrel::dump::SpillLargeReports(true);
    Options opt;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--version") {
            std::cout << "ostrel-dump " << OSTREL_VERSION << "\n";
            return 0;
        } else if (a == "--yara") {
            if (i + 1 >= argc) return Usage("--yara needs a rules file or folder");
            opt.yara = argv[++i];
        } else if (a == "--yara-timeout") {
            const auto value = i + 1 < argc ? ParseOffset(argv[++i]) : std::nullopt;
            if (!value || *value < 1 || *value > 86400)
                return Usage("--yara-timeout needs a number of seconds from 1 to 86400");
            opt.yara_timeout = static_cast<int>(*value);
        } else if (a == "--diff") {
            opt.diff = true;
        } else if (a == "--json") {
            opt.json = true;
        } else if (a == "--jsonl") {
            opt.jsonl = true;
        } else if (a == "--yes") {
            opt.answer = ostrel::MsgAnswer::Yes;
        } else if (a == "--no") {
            opt.answer = ostrel::MsgAnswer::No;
        } else if (a == "--view") {
            if (i + 1 >= argc) return Usage("--view needs a node key");
            opt.view = argv[++i];
            opt.have_view = true;
        } else if (a == "--template") {
            if (i + 1 >= argc) return Usage("--template needs a node key");
            opt.template_key = argv[++i];
        } else if (a == "--extract") {
            if (i + 1 >= argc) return Usage("--extract needs a folder");
            opt.extract = argv[++i];
        } else if (a == "--extract-managed") {
            if (i + 1 >= argc) return Usage("--extract-managed needs a folder");
            opt.extract_managed = argv[++i];
        } else if (a == "--hex") {
            if (i + 1 >= argc) return Usage("--hex needs a node key");
            opt.hex = argv[++i];
        } else if (a == "--where") {
            if (i + 1 >= argc) return Usage("--where needs a file offset");
            opt.where = ParseOffsets(argv[++i]);
            if (!opt.where)
                return Usage(std::string("--where needs a file offset (decimal or 0x hex), not ") +
                             argv[i]);
        } else if (a == "--files-from") {
            if (i + 1 >= argc) return Usage("--files-from needs a list (a file, or - for stdin)");
            if (!opt.files_from.empty()) return Usage("--files-from is given twice");
            opt.files_from = argv[++i];
        } else if (a == "-0" || a == "--null") {
            opt.null_separated = true;
        } else if (a == "--jobs" || a == "-j") {
            if (i + 1 >= argc) return Usage("--jobs needs a number");
            const std::string n = argv[++i];
            char* end = nullptr;
            const unsigned long jobs = std::strtoul(n.c_str(), &end, 10);
            if (n.empty() || *end || jobs < 1 || jobs > 256)
                return Usage("--jobs needs a number from 1 to 256, not " + n);
            opt.jobs = jobs;
        } else if (a == "--strings" || a == "--entropy") {
            if (opt.scan != Options::Scan::None)
                return Usage("--strings, --disasm, --xrefs and --entropy cannot be combined");
            opt.scan = a == "--strings" ? Options::Scan::Strings : Options::Scan::Entropy;
        } else if (a == "--min") {
            const auto value = i + 1 < argc ? ParseOffset(argv[++i]) : std::nullopt;
            if (!value || *value < 1 || *value > 1'000'000)
                return Usage("--min needs a number of characters from 1 to 1000000");
            opt.min_length = static_cast<size_t>(*value);
        } else if (a == "--disasm") {
            if (opt.scan != Options::Scan::None)
                return Usage("--strings, --disasm, --xrefs and --entropy cannot be combined");
            if (i + 1 >= argc) return Usage("--disasm needs an address");
            opt.scan = Options::Scan::Disasm;
            std::string value = argv[++i];
            if (const size_t comma = value.find(','); comma != std::string::npos) {
                const auto count = ParseOffset(value.substr(comma + 1));
                if (!count || *count < 1 || *count > static_cast<int64_t>(ostrel::kMaxInstructions))
                    return Usage("--disasm: the count of instructions is a number from 1 to " +
                                 std::to_string(ostrel::kMaxInstructions));
                opt.disasm_count = static_cast<size_t>(*count);
                value.resize(comma);
            }
            opt.disasm_address = value;
        } else if (a == "--xrefs") {
            if (opt.scan != Options::Scan::None)
                return Usage("--strings, --disasm, --xrefs and --entropy cannot be combined");
            if (i + 1 >= argc) return Usage("--xrefs needs an address");
            opt.scan = Options::Scan::Xrefs;
            opt.disasm_address = argv[++i];
        } else if (a == "--find" || a == "--find-text" || a == "--find-utf16") {
            if (i + 1 >= argc) return Usage(a + " needs a pattern");
            if (opt.find) return Usage("one pattern at a time: --find is given twice");
            opt.find = argv[++i];
            opt.find_mode = a == "--find"        ? ostrel::PatternMode::Hex
                            : a == "--find-text" ? ostrel::PatternMode::Text
                                                 : ostrel::PatternMode::Utf16;
        } else if (a == "--ignore-case" || a == "-i") {
            opt.ignore_case = true;
        } else if (a == "--format") {
            if (i + 1 >= argc) return Usage("--format needs tsv, csv or json");
            opt.format = ostrel::ListFormatNamed(argv[++i]);
            if (!opt.format)
                return Usage(std::string("--format needs tsv, csv or json, not ") + argv[i]);
        } else if (a == "--load-limit") {
            const auto value = i + 1 < argc ? ParseOffset(argv[++i]) : std::nullopt;
            if (!value) return Usage("--load-limit needs a number of bytes");
            opt.load_limit = std::to_string(*value);
        } else if (a == "--recursive" || a == "-r") {
            if (i + 1 >= argc) return Usage("--recursive needs a folder");
            folders.push_back(argv[++i]);
        } else if (a == "--") {
            while (i + 1 < argc)
                opt.files.push_back(argv[++i]);
        } else if (a == "-") {
            if (!opt.files_from.empty() && opt.files_from != "-")
                return Usage("--files-from is given twice");
            opt.files_from = "-";
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else {
            opt.files.push_back(a);
        }
    }
    if (opt.diff) {
        if (opt.files.size() != 2 || !folders.empty() || !opt.files_from.empty())
            return Usage("--diff takes two files");
        if (opt.jsonl || opt.have_view || !opt.hex.empty() || !opt.extract.empty() ||
            !opt.extract_managed.empty() || opt.where || opt.template_key ||
            opt.scan != Options::Scan::None || opt.find || opt.format)
            return Usage("--diff cannot be combined with outputs other than --json");
        return FinishFast(CompareFiles(opt, ostrel::DefaultSignatureFile(argv[0])));
    }
    for (const auto& dir : folders)
        if (!CollectFiles(dir, opt.files)) return Usage("\"" + dir + "\" is not a folder");
    const bool listed = !opt.files_from.empty();
    if (opt.files.empty() && !listed) {
        if (!folders.empty()) return 0;  // an empty folder: nothing to scan
        return Usage("no file given");
    }
    if (int(opt.json || opt.jsonl) + int(opt.have_view) + int(!opt.hex.empty()) +
            int(!opt.extract.empty()) >
        1)
        return Usage("--json, --jsonl, --view, --hex and --extract cannot be combined");
    if (!opt.extract_managed.empty() && (opt.json || opt.jsonl || opt.have_view ||
                                         !opt.hex.empty() || !opt.extract.empty() || opt.where))
        return Usage("--extract-managed cannot be combined with other outputs");
    if (opt.where && (opt.have_view || !opt.hex.empty() || !opt.extract.empty()))
        return Usage("--where cannot be combined with --view, --hex or --extract");
    if (opt.scan != Options::Scan::None &&
        (opt.where || opt.jsonl || opt.have_view || !opt.hex.empty() || !opt.extract.empty()))
        return Usage(
            "--strings, --disasm, --xrefs and --entropy cannot be combined with --where, --jsonl, "
            "--view, --hex or --extract");
    if (opt.template_key &&
        (opt.where || opt.have_view || !opt.hex.empty() || !opt.extract.empty() ||
         !opt.extract_managed.empty() || opt.scan != Options::Scan::None))
        return Usage("--template cannot be combined with outputs other than --json");
    if (opt.format && !opt.have_view) return Usage("--format goes with --view");
    if (opt.find &&
        (opt.where || opt.jsonl || opt.have_view || !opt.hex.empty() || !opt.extract.empty() ||
         !opt.extract_managed.empty() || opt.scan != Options::Scan::None))
        return Usage("--find cannot be combined with outputs other than --json");
    if (opt.find) {
        std::string error;
        opt.find_pattern =
            ostrel::ParseBytePattern(*opt.find, opt.find_mode, opt.ignore_case, error);
        if (!opt.find_pattern) return Usage("cannot search for \"" + *opt.find + "\": " + error);
    }
    if (opt.yara) {
        if (opt.where || opt.have_view || !opt.hex.empty() || !opt.extract.empty() ||
            !opt.extract_managed.empty() || opt.template_key || opt.scan != Options::Scan::None ||
            opt.find || opt.format)
            return Usage("--yara cannot be combined with outputs other than --json");
        opt.yara_rules = ostrel::YaraRules::Compile(*opt.yara);
        for (const auto& problem : opt.yara_rules->Problems())
            std::cerr << "ostrel-dump: " << problem.Text() << "\n";
        if (opt.jsonl) opt.json = true;
    }
    if (opt.where && opt.jsonl) opt.json = true;  // one object per file and line anyway
    const bool several = opt.files.size() > 1 || !folders.empty() || listed;
    if (several && !opt.extract.empty()) return Usage("--extract takes one file");
    if (several && !opt.extract_managed.empty()) return Usage("--extract-managed takes one file");
    if (several && opt.find) return Usage("--find takes one file");
    if (several && opt.scan != Options::Scan::None)
        return Usage("--strings, --disasm, --xrefs and --entropy take one file");
    if (several && opt.json) opt.jsonl = true;  // several objects: one per line

    FileSource source(opt);
    if (!source.Open()) return 1;
    const std::string signatures = ostrel::DefaultSignatureFile(argv[0]);
    const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    size_t threads = opt.jobs ? opt.jobs : cores;
    if (!listed) threads = std::min(threads, opt.files.size());
    if (opt.jsonl && !opt.where && !opt.template_key && !opt.yara_rules && several && threads > 1)
        return FinishFast(ScanJsonLines(opt, source, signatures, threads));

    Session session(opt, signatures, !(opt.json || opt.jsonl));
    int status = 0;
    std::string file;
    while (source.Next(file))
        if (!DumpFile(opt, file, several, session.host, session.ctx, status) && status == 0)
            status = 1;
    // A rules file left out is a file that could not be loaded.
    if (opt.yara_rules && opt.yara_rules->LeftOut() && status == 0) status = 1;
    return FinishFast(status);
}

// ostrel-dump: the viewer's engine on the command line.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "DumpHost.h"
#include "Report.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "app/NodeViews.h"

namespace {

constexpr const char* kUsage =
    "usage: ostrel-dump [options] FILE\n"
    "\n"
    "Analyses an executable file as the Ostrel viewer does and prints what it shows.\n"
    "\n"
    "  (no option)   the tree: one line per node, indented, key TAB caption\n"
    "  --view KEY    the detail list of the node KEY as TSV with a header line\n"
    "  --hex KEY     the bytes the hex view shows for the node KEY, as a hex dump\n"
    "  --json        everything as one JSON object: format, messages, tree, every view\n"
    "  --extract DIR every resource's bytes (KEY-N.bin, N the language from 1) and the\n"
    "                pictures the resource viewer shows (KEY-N.png, KEY-N-ID.png for\n"
    "                icon and cursor groups) into DIR; lists the files written\n"
    "  --yes, --no   the answer to questions such as \"Load first 40MB?\" (default yes)\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "\n"
    "Exit status: 0 analysed, 1 the file could not be loaded, 2 bad usage.\n";

struct Options {
    std::string file;
    std::string view;
    std::string hex;
    std::string extract;
    bool json = false;
    ostrel::MsgAnswer answer = ostrel::MsgAnswer::Yes;
};

int Usage(const std::string& problem) {
    std::cerr << "ostrel-dump: " << problem << "\n\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    bool have_view = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--version") {
            std::cout << "ostrel-dump " << OSTREL_VERSION << "\n";
            return 0;
        } else if (a == "--json") {
            opt.json = true;
        } else if (a == "--yes") {
            opt.answer = ostrel::MsgAnswer::Yes;
        } else if (a == "--no") {
            opt.answer = ostrel::MsgAnswer::No;
        } else if (a == "--view") {
            if (i + 1 >= argc) return Usage("--view needs a node key");
            opt.view = argv[++i];
            have_view = true;
        } else if (a == "--extract") {
            if (i + 1 >= argc) return Usage("--extract needs a folder");
            opt.extract = argv[++i];
        } else if (a == "--hex") {
            if (i + 1 >= argc) return Usage("--hex needs a node key");
            opt.hex = argv[++i];
        } else if (a == "--") {
            if (i + 1 < argc && opt.file.empty()) opt.file = argv[++i];
            if (i + 1 < argc) return Usage("only one file can be analysed");
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else if (opt.file.empty()) {
            opt.file = a;
        } else {
            return Usage("only one file can be analysed");
        }
    }
    if (opt.file.empty()) return Usage("no file given");
    if (int(opt.json) + int(have_view) + int(!opt.hex.empty()) + int(!opt.extract.empty()) > 1)
        return Usage("--json, --view, --hex and --extract cannot be combined");

    ostrel::dump::DumpHost host(opt.answer);
    host.SetEcho(!opt.json);
    ostrel::MemorySettings settings;
    ostrel::Context ctx(host, settings);
    ctx.signatures.Load(ostrel::DefaultSignatureFile(argv[0]), host);
    const bool loaded = ostrel::LoadData(ctx, opt.file, false);

    if (opt.json) {
        std::string report;
        ostrel::dump::WriteJsonReport(ctx, host, report);
        report += '\n';
        std::cout.write(report.data(), static_cast<std::streamsize>(report.size()));
        if (!loaded)
            for (const auto& m : host.Messages())
                std::cerr << m.text << "\n";
        return loaded ? 0 : 1;
    }
    if (!loaded) return 1;
    if (!opt.extract.empty()) {
        if (ostrel::dump::ExtractResources(ctx, opt.extract, std::cout) < 0) {
            std::cerr << "ostrel-dump: cannot write into \"" << opt.extract << "\"\n";
            return 1;
        }
        return 0;
    }
    if (have_view || !opt.hex.empty()) {
        const std::string& key = have_view ? opt.view : opt.hex;
        const int handle = ctx.tree.GetKeyNode(key);
        if (!handle) {
            std::cerr << "ostrel-dump: the tree has no node with the key \"" << key << "\"\n";
            return 2;
        }
        const auto result = ostrel::ViewOfNode(ctx, handle);
        if (have_view && result.list) ostrel::dump::PrintListTsv(*result.list, std::cout);
        if (!have_view && result.hex) ostrel::dump::PrintHexDump(*result.hex, std::cout);
        return 0;
    }
    ostrel::dump::PrintTree(ctx, std::cout);
    return 0;
}

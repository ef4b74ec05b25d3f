// ostrel-format-probe: prints what the readers of the other formats hold, for the
// differential tests against independent tools.
//   resources FILE [--as-res]  one line per resource: type, name, size, offset, language
//   lnk FILE                   the link's target and strings as "field<TAB>value"
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Context.h"
#include "app/LoadFlow.h"
#include "core/AnsiText.h"
#include "core/ResourceLocation.h"
#include "formats/ShellLink.h"
#include "resources/ResFile.h"
#include "resources/Resource.h"

namespace {

int Resources(const std::string& path, bool as_res) {
    ostrel::SilentHost host;
    ostrel::MemorySettings settings;
    ostrel::Context ctx(host, settings);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A .res file is recognised by its extension: --as-res names the bytes so.
    if (!ostrel::LoadBytes(ctx, as_res ? "probe.res" : path, std::move(bytes))) return 1;
    const ostrel::ResourceLocator* locator = ostrel::ResourceLocatorOf(ctx);
    if (!locator) return 1;
    for (int i = 1; i <= locator->LocatorCount(); ++i) {
        const auto r = locator->LocateResource(i);
        std::cout << r->type << '\t' << r->name << '\t' << r->size << '\t' << r->offset << '\t'
                  << (r->language ? std::to_string(*r->language) : "") << '\t'
                  << (ctx.file.GetFileType() == ostrel::fmt::kRes ? ctx.res->ResourceType(i) : "")
                  << '\n';
    }
    return 0;
}

int Link(const std::string& path) {
    ostrel::clsLNK link(ostrel::AnsiCodec::Default());
    if (!link.ReadFile(path)) return 1;
    std::cout << "target\t" << link.LinkToPath() << "\nlocal\t" << link.LocalPath() << "\nnetwork\t"
              << link.NetworkPath() << "\nenvironment\t" << link.EnvironmentTarget()
              << "\ndescription\t" << link.Description() << "\nrelative\t" << link.RelativePath()
              << "\nworkdir\t" << link.WorkingDirectory() << "\narguments\t" << link.CommandLine()
              << "\nicon\t" << ((link.LinkFlags() & 0x40) ? link.IconPath() : "") << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "resources")
        return Resources(args[1], args.size() > 2 && args[2] == "--as-res");
    if (args.size() == 2 && args[0] == "lnk") return Link(args[1]);
    std::cerr << "usage: ostrel-format-probe resources FILE [--as-res] | lnk FILE\n";
    return 2;
}

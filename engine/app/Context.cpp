#include "app/Context.h"

#include "core/Helpers.h"
#include "formats/ElfHeader.h"
#include "formats/LeInfo.h"
#include "formats/NeInfo.h"
#include "formats/ShellLink.h"
#include "formats/W3Container.h"
#include "pe/PeInfo.h"
#include "resources/ResFile.h"
#include "resources/Resource.h"
#include "resources/ResourceView.h"

namespace ostrel {

Context::Context(Host& h, SettingsStore& s, NumberFormat n)
    : host(h),
      settings(s),
      numbers(std::move(n)),
      progress(&h),
      file(&h, &progress, &dos),
      ansi(s.Get(kSettingCodePage, "windows-1252")),
      ne(std::make_unique<clsNE_Info>()),
      le(std::make_unique<clsLE_Info>()),
      w3(std::make_unique<clsW3_Info>()),
      elf(std::make_unique<clsELF_Info>()),
      res(std::make_unique<clsRes_Info>()),
      resource(std::make_unique<clsResource>(*this)),
      resource_view(std::make_unique<ResourceViewModel>()) {
    pe = std::make_unique<clsPE_Info>(*this);
    RegisterBuiltinViews(views);
    recent.Load(settings);
    const std::string configured = settings.Get(kSettingWindowsDir);
    windows_folder = WindowsFolder(configured);
    system_folder = SystemFolder(configured);
    file.SetSystemFolder(system_folder);
}

Context::~Context() = default;

const ResourceLocator* ResourceLocatorOf(const Context& ctx) {
    switch (ctx.file.GetFileType()) {
        case fmt::kNE:
            return ctx.ne.get();
        case fmt::kLE:
        case fmt::kLX:
            return ctx.le.get();
        case fmt::kRes:
            return ctx.res.get();
        default:
            return nullptr;
    }
}

}  // namespace ostrel

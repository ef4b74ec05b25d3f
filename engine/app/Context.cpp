#include "app/Context.h"

#include "core/Helpers.h"

namespace ostrel {

Context::Context(Host& h, SettingsStore& s, NumberFormat n)
    : host(h),
      settings(s),
      numbers(std::move(n)),
      progress(&h),
      file(&h, &progress, &dos),
      ansi(s.Get(kSettingCodePage, "windows-1252")) {
    RegisterBuiltinViews(views);
    recent.Load(settings);
    const std::string configured = settings.Get(kSettingWindowsDir);
    windows_folder = WindowsFolder(configured);
    system_folder = SystemFolder(configured);
    file.SetSystemFolder(system_folder);
}

Context::~Context() = default;

}  // namespace ostrel

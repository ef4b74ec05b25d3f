#include "app/Context.h"

#include "core/Helpers.h"

namespace ostrel {

Context::Context(Host& h, SettingsStore& s, NumberFormat n)
    : ViewContext(&h, s.Get(kSettingCodePage, "windows-1252"), std::move(n)), host(h), settings(s) {
    // What the readers and views record as a message is shown the moment it is recorded.
    diagnostics.SetSink([this](const Diagnostic& d) {
        if (d.message) host.MessageBox(d.text, d.title, d.icon, MsgButtons::Ok);
    });
    stage_started = [this](const std::string& stage) { host.ChangeLoadInfo("Load..." + stage); };
    modules = &module_search;
    RegisterBuiltinViews(views);
    recent.Load(settings);
    const std::string configured = settings.Get(kSettingWindowsDir);
    windows_folder = WindowsFolder(configured);
    system_folder = SystemFolder(configured);
    module_search.SetSystemFolder(system_folder);
}

Context::~Context() = default;

}  // namespace ostrel

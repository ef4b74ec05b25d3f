#include "app/Context.h"

#include "app/Locate.h"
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
#include "signatures/PESignature.h"

namespace ostrel {

Context::Context(Host& h, SettingsStore& s, NumberFormat n)
    : ViewContext(&h, s.Get(kSettingCodePage, "windows-1252"), std::move(n)), host(h), settings(s) {
    // The analysis this session assembles: a reader of each format, the resource
    // access and the resource viewer's model, and the signature database.
    signatures = std::make_shared<clsPESignature>();
    pe = std::make_shared<clsPE_Info>(*this);
    ne = std::make_shared<clsNE_Info>();
    le = std::make_shared<clsLE_Info>();
    w3 = std::make_shared<clsW3_Info>();
    elf = std::make_shared<clsELF_Info>();
    res = std::make_shared<clsRes_Info>();
    resource = std::make_shared<clsResource>(*this);
    resource_view = std::make_shared<ResourceViewModel>();
    // What the readers and views record as a message is shown the moment it is
    // recorded; a report of damaged data only the first time its text comes in a load.
    diagnostics.SetSink([this](const Diagnostic& d) {
        if (d.message && diagnostics.FirstShowing(d))
            host.MessageBox(d.text, d.title, d.icon, MsgButtons::Ok);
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

void Context::ContinueFrom(const Context& shown) {
    signatures = shown.signatures;
    *resource_view = KeptResourceView(*shown.resource_view);
}

}  // namespace ostrel

// One analysis session: the shared reader objects, the tree, the list and the
// view state. The window owns one; tests, the fuzzer and the dump tool make as
// many as they like.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/DataStreams.h"
#include "app/RecentFiles.h"
#include "app/ViewRegistry.h"
#include "core/AnalysisTree.h"
#include "core/AnsiText.h"
#include "core/DetailList.h"
#include "core/DosHeader.h"
#include "core/FileImage.h"
#include "core/Host.h"
#include "core/Progress.h"
#include "core/Settings.h"
#include "core/SizeText.h"
#include "core/ViewState.h"
#include "signatures/PESignature.h"

namespace ostrel {

class clsPE_Info;
class clsNE_Info;
class clsLE_Info;
class clsW3_Info;
class clsELF_Info;
class clsRes_Info;
class clsLNK;
class clsResource;
class ResourceLocator;
struct ResourceViewModel;

inline constexpr const char* kNoFileSelected = "<no file selected>";

class Context {
  public:
    // `settings` holds the recent files and the folder and code-page choices.
    Context(Host& host, SettingsStore& settings, NumberFormat numbers = CNumberFormat());
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Host& host;
    SettingsStore& settings;
    NumberFormat numbers;
    Progress progress;
    clsDOS dos;
    clsFile file;
    AnsiCodec ansi;

    AnalysisTree tree;
    DetailList list;
    ViewState view;
    ViewRegistry views;
    clsPESignature signatures;
    // The PE reader of the PE file loaded last (a fresh one for every PE file).
    std::unique_ptr<clsPE_Info> pe;

    // Readers of the other formats; each keeps the state of the last file it read.
    std::unique_ptr<clsNE_Info> ne;
    std::unique_ptr<clsLE_Info> le;
    std::unique_ptr<clsW3_Info> w3;
    std::unique_ptr<clsELF_Info> elf;
    std::unique_ptr<clsRes_Info> res;
    std::unique_ptr<clsLNK> lnk;  // made anew for every link

    // Access to the bytes of the resource shown, and what the resource viewer shows.
    std::unique_ptr<clsResource> resource;
    std::unique_ptr<ResourceViewModel> resource_view;

    RecentFiles recent;
    std::vector<StreamRecord> streams;
    std::string current_file = kNoFileSelected;
    std::string windows_folder;
    std::string system_folder;
};

// The resource locator of the loaded file's format: the NE, LE/LX or .res reader of
// the session; nothing for other formats (PE resources have their own two-level
// access).
const ResourceLocator* ResourceLocatorOf(const Context& ctx);

// Settings keys the engine reads besides the recent files.
inline constexpr const char* kSettingWindowsDir = "Settings/WindowsDir";
inline constexpr const char* kSettingCodePage = "Settings/CodePage";

}  // namespace ostrel

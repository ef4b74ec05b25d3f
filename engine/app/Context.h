// One analysis session: the view context (readers, tree, list and view state)
// with the host that shows it, the settings, the recent files, the view registry,
// the data streams and the module search. The window owns one; tests, the fuzzer
// and the dump tool make as many as they like.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/DataStreams.h"
#include "app/ModuleSearch.h"
#include "app/NodeHistory.h"
#include "app/RecentFiles.h"
#include "app/ViewRegistry.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/SizeText.h"
#include "core/ViewContext.h"
#include "signatures/PESignature.h"

namespace ostrel {

class LocationIndex;

class Context : public ViewContext {
  public:
    // `settings` holds the recent files and the folder and code-page choices.
    Context(Host& host, SettingsStore& settings, NumberFormat numbers = CNumberFormat());
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Makes this fresh session follow `shown` in the same window: it reads with the
    // same signature database, and its resource viewer keeps what stays from one
    // file to the next.
    void ContinueFrom(const Context& shown);

    Host& host;
    SettingsStore& settings;
    ViewRegistry views;
    RecentFiles recent;
    std::vector<StreamRecord> streams;
    std::string windows_folder;
    std::string system_folder;
    // Where the modules the loaded file imports lie (the readers' module finder).
    ModuleSearch module_search{file};
    // The nodes shown one after the other (the window's back and forward).
    NodeHistory history;
    // Where each byte of the file lies in the analysis (Locate), gathered on first use.
    std::unique_ptr<LocationIndex> locations;
    // What the list and the field view of one view may take (ListBudget); a view
    // that needs more stops making rows and says so (NodeView::over_budget).
    int64_t view_budget = INT64_MAX;
};

// Settings keys the engine reads besides the recent files.
inline constexpr const char* kSettingWindowsDir = "Settings/WindowsDir";
inline constexpr const char* kSettingCodePage = "Settings/CodePage";
// The size in bytes from which a file gets the question of a large file (LoadLimit).
inline constexpr const char* kSettingLoadLimit = "Settings/LoadLimit";

}  // namespace ostrel

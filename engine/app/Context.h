// One analysis session: the shared reader objects, the tree, the list and the
// view state. The window owns one; tests, the fuzzer and the dump tool make as
// many as they like.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/AnalysisTree.h"
#include "app/DataStreams.h"
#include "app/DetailList.h"
#include "app/Host.h"
#include "app/Progress.h"
#include "app/RecentFiles.h"
#include "app/Settings.h"
#include "app/SizeText.h"
#include "app/ViewRegistry.h"
#include "app/ViewState.h"
#include "core/AnsiText.h"
#include "core/DosHeader.h"
#include "core/FileImage.h"
#include "signatures/PESignature.h"

namespace ostrel {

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

    RecentFiles recent;
    std::vector<StreamRecord> streams;
    std::string current_file = kNoFileSelected;
    std::string windows_folder;
    std::string system_folder;
};

// Settings keys the engine reads besides the recent files.
inline constexpr const char* kSettingWindowsDir = "Settings/WindowsDir";
inline constexpr const char* kSettingCodePage = "Settings/CodePage";

}  // namespace ostrel

// What the tree builders and views work with: the read context, the tree, the
// detail list and the view state, and the readers of the loaded file's format.
// The session derives from it; views never see more of the session.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/AnalysisTree.h"
#include "core/DetailList.h"
#include "core/ReadContext.h"
#include "core/ViewState.h"
#include "core/YaraMatch.h"

namespace ostrel {

class clsPE_Info;
class clsNE_Info;
class clsLE_Info;
class clsW3_Info;
class clsELF_Info;
class clsRes_Info;
class clsLNK;
class clsResource;
struct ResourceViewModel;

inline constexpr const char* kNoFileSelected = "<no file selected>";

class ViewContext : public ReadContext {
  public:
    // The readers, the resource access and the resource viewer's model are given by
    // the session that assembles the analysis.
    ViewContext(Host* progress_host, const std::string& code_page, NumberFormat numbers)
        : ReadContext(progress_host, code_page, std::move(numbers)) {}

    AnalysisTree tree;
    DetailList list;
    // The field view of the node shown (no columns when it has none).
    DetailList fields;
    ViewState view;

    // The PE reader of the PE file loaded last (a fresh one for every PE file).
    std::shared_ptr<clsPE_Info> pe;
    // Readers of the other formats; each keeps the state of the last file it read.
    std::shared_ptr<clsNE_Info> ne;
    std::shared_ptr<clsLE_Info> le;
    std::shared_ptr<clsW3_Info> w3;
    std::shared_ptr<clsELF_Info> elf;
    std::shared_ptr<clsRes_Info> res;
    std::shared_ptr<clsLNK> lnk;  // made anew for every link

    // Access to the bytes of the resource shown, and what the resource viewer shows.
    std::shared_ptr<clsResource> resource;
    std::shared_ptr<ResourceViewModel> resource_view;

    // The path of the file shown (the load flow sets it).
    std::string current_file = kNoFileSelected;

    // What the YARA rules run over this file last found (none until rules are run);
    // the Detection node lists the rules that matched.
    std::vector<YaraMatch> yara_matches;
};

}  // namespace ostrel

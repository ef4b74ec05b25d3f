// The "res" subtree of a PE file: one node per resource type, one leaf per name.
#include <string>

#include "core/ViewContext.h"
#include "pe/PeInfo.h"
#include "pe/PeViews.h"

namespace ostrel {

void AddResourceTree(ViewContext& ctx, const clsPE_Info& pe) {
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "res", "Resources", 12, 12);
    for (int t = 1; t <= pe.ResourceTypeCount(); ++t)
        tree.AddNumberedNode("res", "n", t, pe.ResourceTypeName(t), 3, 7);
    for (int n = 1; n <= pe.ResourceNameCount(); ++n) {
        const std::string type = "n" + std::to_string(pe.ResourceName_Type(n));
        tree.AddResourceLeaf(type, n, pe.ResourceName(n));
    }
    tree.ExpandEx("res");
}

}  // namespace ostrel

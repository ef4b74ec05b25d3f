// The tree of a compiled resource file: a node per resource type, the resources
// under their types.
#include "core/ViewContext.h"
#include "resources/ResFile.h"

namespace ostrel {

void BuildResTree(ViewContext& ctx) {
    clsRes_Info& res = *ctx.res;
    if (!res.GetFileInfo(ctx)) return;
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "res", "Resources", 12, 12);
    for (int i = 1; i <= res.ResourceCount(); ++i) {
        // One node per type text, at the place of its first resource.
        const std::string type = "n" + res.ResourceType(i);
        tree.AddNodeEx("res", type, res.ResourceType(i), 3, 7);
        tree.AddResourceLeaf(type, i, res.ResourceName(i));
    }
}

}  // namespace ostrel

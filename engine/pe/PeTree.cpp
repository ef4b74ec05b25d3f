// The PE tree builder and the registration of the PE views.
#include <memory>

#include "app/Context.h"
#include "app/NodeClick.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

bool PeLoaded(const Context& ctx) {
    return ctx.pe && ctx.file.GetFileType() == fmt::kPE;
}

// Runs the load flow right after it added the "pe" node: a fresh reader for the
// file, then the groups in their fixed order.
void BuildPeTree(Context& ctx) {
    ctx.pe = std::make_unique<clsPE_Info>(ctx);
    const clsPE_Info& pe = *ctx.pe;
    if (!ctx.pe->ReadInfo()) return;
    if (pe.IsDotNet()) pe.AddDotNetTree();
    if (pe.SectionCount() > 0) pe.AddSectionTree();
    if (pe.Directory_Count() > 0) pe.AddDirectoryTree();
    if (pe.DebugDirectory_Count() > 0) pe.AddDebugTree();
    if (pe.Certificate_Count() > 0) pe.AddCertificateTree();
    if (pe.ExportedFunctionsCount() > 0 || pe.ImportModulesCount() > 0) pe.AddExportImportTree();
    if (pe.ResourceTypeCount() > 0) pe.AddResourceTree();
}

// The views of the children of `parent` in PE files ("exp_imp" and "imp" are
// shared with the NE and LE/LX trees, which register their own).
void AddPeChildren(ViewRegistry& registry, const std::string& parent, HexMode hex,
                   std::function<void(const clsPE_Info&, const std::string&)> fill) {
    registry.AddChildren(fmt::kPE, parent, hex, [fill](Context& ctx, const std::string& key) {
        if (PeLoaded(ctx)) fill(*ctx.pe, key);
    });
}

}  // namespace

void clsPE_Info::AddExportImportTree() const {
    AnalysisTree& tree = ctx_.tree;
    tree.AddNode(0, 0, "exp_imp", "Exports/Imports", 3, 7);
    if (ExportedFunctionsCount() > 0)
        tree.AddNodeEx("exp_imp", "exp",
                       "Exports (" + std::to_string(ExportedFunctionsCount()) + ")", 6, 6);
    if (ImportModulesCount() > 0) {
        tree.AddNodeEx("exp_imp", "imp", "Imports (" + std::to_string(ImportModulesCount()) + ")",
                       3, 7);
        for (int i = 1; i <= ImportModulesCount(); ++i) {
            const ImportModule& m = imports_[static_cast<size_t>(i) - 1];
            const std::string caption =
                m.name + " (" + std::to_string(m.function_names.size()) + ")";
            tree.AddNodeEx("imp", "imp" + std::to_string(i), caption,
                           ImportModuleFound(m.name) ? 0 : -1);
        }
        tree.ExpandEx("imp");
    }
    tree.ExpandEx("exp_imp");
}

void RegisterPeViews(ViewRegistry& registry) {
    registry.AddFormat(fmt::kPE, FormatEntry{"pe", 10, BuildPeTree});
    registry.AddTopLevel("pe", [](Context& ctx, const std::string&) {
        if (ctx.pe) ctx.pe->FillHeaderView();
    });
    AddPeChildren(
        registry, "sections", HexMode::Shown,
        [](const clsPE_Info& pe, const std::string& key) { pe.FillSectionView(KeyPosition(key)); });
    AddPeChildren(registry, "directories", HexMode::Shown,
                  [](const clsPE_Info& pe, const std::string& key) {
                      pe.FillDirectoryView(KeyPosition(key));
                  });
    AddPeChildren(
        registry, "debug", HexMode::Shown,
        [](const clsPE_Info& pe, const std::string& key) { pe.FillDebugView(KeyPosition(key)); });
    AddPeChildren(registry, "cert", HexMode::Shown,
                  [](const clsPE_Info& pe, const std::string& key) {
                      pe.FillCertificateView(KeyPosition(key));
                  });
    AddPeChildren(registry, "exp_imp", HexMode::Hidden,
                  [](const clsPE_Info& pe, const std::string& key) {
                      if (key == "exp")
                          pe.FillExportView();
                      else if (key == "imp")
                          pe.FillImportModuleView();
                  });
    AddPeChildren(registry, "imp", HexMode::Hidden,
                  [](const clsPE_Info& pe, const std::string& key) {
                      pe.FillImportFunctionView(KeyPosition(key));
                  });
}

}  // namespace ostrel

// Every format's views and tree builders, registered in one place: which node
// key shows which view, with or without the hex pane, in files of which format.
#include <functional>
#include <string>
#include <utility>

#include "app/Context.h"
#include "app/ViewRegistry.h"
#include "core/FileImage.h"
#include "formats/FormatViews.h"
#include "formats/LeInfo.h"
#include "formats/LinkViews.h"
#include "formats/NeInfo.h"
#include "pe/DetectViews.h"
#include "pe/DirectoryViews.h"
#include "pe/FactViews.h"
#include "pe/FileLayout.h"
#include "pe/MetadataViews.h"
#include "pe/PeFieldViews.h"
#include "pe/PeInfo.h"
#include "pe/PeViews.h"
#include "pe/TlsLoadConfigViews.h"
#include "resources/ResFile.h"
#include "resources/ResourceView.h"
#include "resources/TemplateViews.h"

namespace ostrel {

void RegisterFileViews(ViewRegistry& registry);

namespace {

bool PeLoaded(const Context& ctx) {
    return ctx.pe && ctx.file.GetFileType() == fmt::kPE;
}

// The views of the children of `parent` in PE files ("exp_imp" and "imp" are
// shared with the NE and LE/LX trees, which register their own).
void AddPeChildren(
    ViewRegistry& registry, const std::string& parent, HexMode hex,
    std::function<void(Context&, const clsPE_Info&, const TreeNode&, NodeView&)> fill) {
    registry.AddChildren(fmt::kPE, parent, hex,
                         [fill](Context& ctx, const TreeNode& node, NodeView& out) {
                             if (PeLoaded(ctx)) fill(ctx, *ctx.pe, node, out);
                         });
}

// The field view of the children of `parent` in PE files.
void AddPeChildFields(
    ViewRegistry& registry, const std::string& parent,
    std::function<void(Context&, const clsPE_Info&, const TreeNode&, NodeView&)> fill) {
    registry.AddChildFields(fmt::kPE, parent,
                            [fill](Context& ctx, const TreeNode& node, NodeView& out) {
                                if (PeLoaded(ctx)) fill(ctx, *ctx.pe, node, out);
                            });
}

// The field view of a top-level node of PE files.
void AddPeTopLevelFields(ViewRegistry& registry, const std::string& key,
                         void (*fill)(ViewContext&, const clsPE_Info&, NodeView&)) {
    registry.AddTopLevelFields(key, [fill](Context& ctx, const TreeNode&, NodeView& out) {
        if (PeLoaded(ctx)) fill(ctx, *ctx.pe, out);
    });
}

// The children of a PE group that each stand for a position in a numbered list.
struct NumberedPeChildren {
    const char* parent;
    HexMode hex;
    void (*fill)(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out);
};

void RegisterPeViews(ViewRegistry& registry) {
    registry.AddFormat(fmt::kPE, FormatEntry{"pe", 10, BuildPeTree});
    registry.AddTopLevel("pe", [](Context& ctx, const TreeNode&, NodeView& out) {
        if (ctx.pe) FillHeaderView(ctx, *ctx.pe, out);
    });
    const NumberedPeChildren numbered[] = {
        {"sections", HexMode::Shown, FillSectionView},
        {"directories", HexMode::Shown, FillDirectoryView},
        {"debug", HexMode::Shown, FillDebugView},
        {"cert", HexMode::Shown, FillCertificateView},
        {"imp", HexMode::Hidden, FillImportFunctionView},
        {"metadatastreams", HexMode::Hidden, FillDotNetStreamView},
        {"mdtables", HexMode::Hidden, FillDotNetTableView},
    };
    for (const NumberedPeChildren& children : numbered)
        AddPeChildren(
            registry, children.parent, children.hex,
            [fill = children.fill](Context& ctx, const clsPE_Info& pe, const TreeNode& node,
                                   NodeView& out) { fill(ctx, pe, node.position, out); });
    AddPeChildren(registry, "exp_imp", HexMode::Hidden,
                  [](Context& ctx, const clsPE_Info& pe, const TreeNode& node, NodeView& out) {
                      if (node.key == "exp")
                          FillExportView(ctx, pe, out);
                      else if (node.key == "imp")
                          FillImportModuleView(ctx, pe, out);
                  });

    // The field views: the headers, the tables and their entries.
    AddPeTopLevelFields(registry, "pe", FillHeaderFields);
    AddPeTopLevelFields(registry, "directories", FillDirectoryTableFields);
    AddPeTopLevelFields(registry, "sections", FillSectionTableFields);
    const NumberedPeChildren numbered_fields[] = {
        {"sections", HexMode::Shown, FillSectionFields},
        {"directories", HexMode::Shown, FillDirectoryFields},
        {"imp", HexMode::Hidden, FillImportModuleFields},
        {"metadatastreams", HexMode::Hidden, FillDotNetStreamFields},
    };
    for (const NumberedPeChildren& children : numbered_fields)
        AddPeChildFields(
            registry, children.parent,
            [fill = children.fill](Context& ctx, const clsPE_Info& pe, const TreeNode& node,
                                   NodeView& out) { fill(ctx, pe, node.position, out); });
    AddPeChildFields(registry, "exp_imp",
                     [](Context& ctx, const clsPE_Info& pe, const TreeNode& node, NodeView& out) {
                         if (node.key == "exp")
                             FillExportFields(ctx, pe, out);
                         else if (node.key == "imp")
                             FillImportDescriptorFields(ctx, pe, out);
                     });

    // The TLS and load-configuration directories, and the guard CF function table.
    struct DirectoryViews {
        const char* key;
        void (*fill)(ViewContext&, const clsPE_Info&, NodeView&);
        void (*fields)(ViewContext&, const clsPE_Info&, NodeView&);
    };
    for (const DirectoryViews& d :
         {DirectoryViews{"tls", FillTlsView, FillTlsFields},
          DirectoryViews{"loadconfig", FillLoadConfigView, FillLoadConfigFields}}) {
        registry.AddTopLevel(d.key, [fill = d.fill](Context& ctx, const TreeNode&, NodeView& out) {
            if (PeLoaded(ctx)) fill(ctx, *ctx.pe, out);
        });
        AddPeTopLevelFields(registry, d.key, d.fields);
    }
    AddPeChildren(registry, "loadconfig", HexMode::Hidden,
                  [](Context& ctx, const clsPE_Info& pe, const TreeNode& node, NodeView& out) {
                      if (node.key == "guardcf") FillGuardCfView(ctx, pe, out);
                  });

    // The nodes of facts about the whole file.
    const std::pair<const char*, void (*)(ViewContext&, const clsPE_Info&, NodeView&)> facts[] = {
        {"sectiontable", FillSectionTableView},
        {"overlay", FillOverlayView},
        {"hashes", FillHashesView},
        {"entropy", FillEntropyView},
        {"authenticode", FillAuthenticodeView},
    };
    for (const auto& [key, fill] : facts)
        registry.AddTopLevel(key, [fill = fill](Context& ctx, const TreeNode&, NodeView& out) {
            if (PeLoaded(ctx)) fill(ctx, *ctx.pe, out);
        });

    // The file's layout, of PE, NE and LE/LX files.
    registry.AddTopLevel("layout", [](Context& ctx, const TreeNode&, NodeView& out) {
        const int32_t code = ctx.file.GetFileType();
        if (PeLoaded(ctx))
            FillLayoutView(ctx, *ctx.pe, out);
        else if (code == fmt::kNE && ctx.ne)
            StubLayoutView(ctx, *ctx.ne, "NE", ne::kHeaderSize, NeTableParts(ctx), out);
        else if ((code == fmt::kLE || code == fmt::kLX) && ctx.le)
            StubLayoutView(ctx, *ctx.le, code == fmt::kLX ? "LX" : "LE", le::kHeaderSize, {}, out);
    });

    // The Rich header, the decoded debug data, the toolchain detection and the
    // indicators.
    const std::pair<const char*, void (*)(ViewContext&, const clsPE_Info&, NodeView&)> views[] = {
        {"rich", FillRichView},
        {"debuginfo", FillDebugInfoView},
        {"detection", FillDetectionView},
        {"indicators", FillIndicatorsView}};
    for (const auto& [key, fill] : views)
        registry.AddTopLevel(key, [fill = fill](Context& ctx, const TreeNode&, NodeView& out) {
            if (PeLoaded(ctx)) fill(ctx, *ctx.pe, out);
        });
    AddPeTopLevelFields(registry, "rich", FillRichFields);

    // The directories read apart: delay-load and bound imports, base relocations,
    // the exception table, COFF symbols, export forwarders, imports by ordinal.
    const std::pair<const char*, void (*)(ViewContext&, const clsPE_Info&, NodeView&)> tables[] = {
        {"delayimp", FillDelayImportView},
        {"boundimp", FillBoundImportView},
        {"relocs", FillRelocationView},
        {"exceptions", FillExceptionView},
        {"coffsymbols", FillCoffSymbolView},
        {"forwarders", FillExportForwarderView},
        {"ordinalimports", FillOrdinalImportView},
    };
    for (const auto& [key, fill] : tables)
        registry.AddTopLevel(key, [fill = fill](Context& ctx, const TreeNode&, NodeView& out) {
            if (PeLoaded(ctx)) fill(ctx, *ctx.pe, out);
        });
    AddPeChildren(registry, "delayimp", HexMode::Hidden,
                  [](Context& ctx, const clsPE_Info& pe, const TreeNode& node, NodeView& out) {
                      FillDelayModuleView(ctx, pe, node.position, out);
                  });
    AddPeChildFields(registry, "delayimp",
                     [](Context& ctx, const clsPE_Info& pe, const TreeNode& node, NodeView& out) {
                         FillDelayDescriptorFields(ctx, pe, node.position, out);
                     });
    AddPeChildren(registry, "relocs", HexMode::Hidden,
                  [](Context& ctx, const clsPE_Info& pe, const TreeNode& node, NodeView& out) {
                      FillRelocationBlockView(ctx, pe, node.position, out);
                  });
}

void RegisterDotNetViews(ViewRegistry& registry) {
    registry.AddTopLevel("dotnet", [](Context& ctx, const TreeNode&, NodeView& out) {
        if (PeLoaded(ctx)) FillDotNetView(ctx, *ctx.pe, out);
    });
    AddPeChildren(registry, "dotnet", HexMode::Hidden,
                  [](Context& ctx, const clsPE_Info& pe, const TreeNode& node, NodeView& out) {
                      if (node.key == "metadataheader")
                          FillMetaDataHeaderView(ctx, pe, out);
                      else
                          FillMetadataNodeView(ctx, pe, node.key, out);
                  });
    AddPeTopLevelFields(registry, "dotnet", FillDotNetFields);
    AddPeChildFields(registry, "dotnet",
                     [](Context& ctx, const clsPE_Info& pe, const TreeNode& node, NodeView& out) {
                         if (node.key == "metadataheader") FillMetadataRootFields(ctx, pe, out);
                     });
    // Every metadata table's rows, and each managed resource with its bytes.
    AddPeChildren(registry, "metadatatables", HexMode::Hidden,
                  [](Context& ctx, const clsPE_Info& pe, const TreeNode& node, NodeView& out) {
                      FillMetadataTableView(ctx, pe, node.position, out);
                  });
    AddPeChildren(registry, "manifestresources", HexMode::Shown,
                  [](Context& ctx, const clsPE_Info& pe, const TreeNode& node, NodeView& out) {
                      FillManagedResourceView(ctx, pe, node.position, out);
                  });
}

void RegisterNeViews(ViewRegistry& registry) {
    registry.AddFormat(fmt::kNE, FormatEntry{"ne", 9, BuildNeTree});
    registry.AddTopLevel("ne", NeHeaderView);
    registry.AddChildren(fmt::kNE, "seg", HexMode::Shown, NeSegmentView);
    registry.AddChildren(fmt::kNE, "exp_imp", HexMode::Hidden,
                         [](Context& ctx, const TreeNode& node, NodeView& out) {
                             ModuleExportsImportsView(ctx, *ctx.ne, node, true, out);
                         });
    registry.AddChildren(
        fmt::kNE, "imp", HexMode::Hidden,
        [](Context&, const TreeNode&, NodeView& out) { FillImportModule(out.list); });
    // Resource-type nodes show nothing of their own.
    registry.AddChildren(fmt::kNE, "res", HexMode::Unchanged, nullptr);
    registry.AddTopLevelFields("ne", NeHeaderFields);
    registry.AddTopLevelFields("seg", NeSegmentTableFields);
    // "res" is shared with PE and .res files: the view fills nothing for them.
    registry.AddTopLevelFields("res", NeResourceTableFields);
    registry.AddChildFields(fmt::kNE, "seg", NeSegmentFields);
    // The tables behind the module groups, and the menu and dialog templates.
    registry.AddTopLevel("neresnames", NeResidentNamesView);
    registry.AddTopLevel("nenonresnames", NeNonResidentNamesView);
    registry.AddTopLevel("neentries", NeEntryTableView);
    registry.AddTopLevel("nerelocs", NeRelocationSegmentsView);
    registry.AddChildren(fmt::kNE, "nerelocs", HexMode::Hidden, NeRelocationsView);
    registry.AddTopLevel("nemenudlg", NeTemplateListView);
    registry.AddChildren(fmt::kNE, "nemenudlg", HexMode::Shown, NeTemplateView);
}

void RegisterLeViews(ViewRegistry& registry) {
    for (const int32_t code : {fmt::kLE, fmt::kLX}) {
        registry.AddFormat(code, FormatEntry{"le", 8, BuildLeTree});
        registry.AddChildren(code, "objects", HexMode::Hidden, LeObjectView);
        registry.AddChildren(code, "exp_imp", HexMode::Hidden,
                             [](Context& ctx, const TreeNode& node, NodeView& out) {
                                 ModuleExportsImportsView(ctx, *ctx.le, node, false, out);
                             });
        registry.AddChildren(
            code, "imp", HexMode::Hidden,
            [](Context&, const TreeNode&, NodeView& out) { FillImportModule(out.list); });
        registry.AddChildren(code, "res", HexMode::Unchanged, nullptr);
        registry.AddChildFields(code, "objects", LeObjectFields);
    }
    registry.AddTopLevel("le", LeHeaderView);
    registry.AddTopLevelFields("le", LeHeaderFields);
    registry.AddTopLevelFields("objects", LeObjectTableFields);
    // The tables behind the module groups.
    registry.AddTopLevel("leentries", LeEntryTableView);
    registry.AddTopLevel("lepages", LeObjectPagesView);
    registry.AddTopLevel("lefixups", LeFixupObjectsView);
    for (const int32_t code : {fmt::kLE, fmt::kLX})
        registry.AddChildren(code, "lefixups", HexMode::Hidden, LeFixupsView);
}

void RegisterOtherFormatViews(ViewRegistry& registry) {
    registry.AddFormat(fmt::kW3, FormatEntry{"w3", 13, BuildW3Tree});
    registry.AddTopLevel("w3", W3DirectoryView);
    registry.AddFormat(fmt::kELF, FormatEntry{"elf", 16, BuildElfTree});
    registry.AddTopLevel("elf", ElfView);
    registry.AddFormat(fmt::kShellLink, FormatEntry{"", -1, BuildLinkTree});
    registry.AddFormat(fmt::kRes, FormatEntry{"rfile", 15, BuildResTree});
    registry.AddChildren(fmt::kRes, "res", HexMode::Unchanged, nullptr);
    // Shell links: a node per structure, a child per shell item and extra block.
    registry.AddTopLevel("lnkheader", LinkHeaderView);
    registry.AddTopLevel("lnkidlist", LinkIdListView);
    registry.AddTopLevel("lnkinfo", LinkInfoView);
    registry.AddTopLevel("lnkstrings", LinkStringsView);
    registry.AddTopLevel("lnkextra", LinkExtraView);
    registry.AddChildren("lnkidlist", HexMode::Hidden, LinkItemView);
    registry.AddChildren("lnkextra", HexMode::Hidden, LinkBlockView);
    registry.AddTopLevelFields("lnkheader", LinkHeaderFields);
    registry.AddTopLevelFields("lnkinfo", LinkInfoFields);
    registry.AddTopLevelFields("lnkstrings", LinkStringsFields);
    registry.AddChildFields("lnkidlist", LinkItemFields);
    registry.AddChildFields("lnkextra", LinkBlockFields);
    registry.AddTopLevel("rfile", ResHeaderView);
}

}  // namespace

void RegisterBuiltinViews(ViewRegistry& registry) {
    RegisterFileViews(registry);
    RegisterPeViews(registry);
    RegisterDotNetViews(registry);
    RegisterNeViews(registry);
    RegisterLeViews(registry);
    RegisterOtherFormatViews(registry);
    registry.SetResourceViewer(
        [](Context& ctx, const TreeNode& leaf) { ShowResource(ctx, leaf.key, leaf.position); });
}

}  // namespace ostrel

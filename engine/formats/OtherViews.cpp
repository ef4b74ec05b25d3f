// The trees and views of the smaller formats: W3 containers, ELF files, shell
// links and compiled resource files, and the DOS header every MZ file has.
#include <memory>

#include "core/SizeText.h"
#include "core/ViewContext.h"
#include "formats/ElfHeader.h"
#include "formats/FormatViews.h"
#include "formats/ShellLink.h"
#include "formats/W3Container.h"
#include "resources/ResFile.h"

namespace ostrel {

void BuildW3Tree(ViewContext& ctx) {
    ctx.w3->ReadInfo(ctx);
}

void W3DirectoryView(ViewContext& ctx, const std::string&) {
    const clsW3_Info& w3 = *ctx.w3;
    DetailList& list = ctx.list;
    list.ColumnAdd(0, "File", 200);
    list.ColumnAdd(1, "Offset", 200);
    list.ColumnAdd(2, "Size", 200);
    for (int i = 1; i <= w3.FileCount(); ++i)
        list.AddRow({w3.Filename(i), w3.FileOffset(i), SizeText(w3.FileSizeValue(i), ctx.numbers)});
    list.Sort(0);
}

void BuildElfTree(ViewContext& ctx) {
    ctx.elf->ReadInfo(ctx.file);
}

void ElfView(ViewContext& ctx, const std::string&) {
    const clsELF_Info& elf = *ctx.elf;
    DetailList& list = ctx.list;
    list.SetInfoValueColumns();
    list.AddRow({"Architecture", elf.Architecture()});
    list.AddRow({"Format Version", elf.ELFFormatVersion()});
    list.AddRow({"Data Format", elf.ELFDataFormat()});
    list.AddRow({"File OS", elf.OS()});
}

// The load flow has already discarded the file image, so the link is read by its path.
void ShowLinkTarget(ViewContext& ctx) {
    ctx.lnk = std::make_unique<clsLNK>(ctx.ansi);
    ctx.lnk->ReadFile(ctx.current_file, &ctx.diagnostics);
    ctx.diagnostics.Add(Diagnostic::Message(DiagnosticKind::Notice, ctx.lnk->LinkToPath(),
                                            kDefaultTitle, MsgIcon::Information));
}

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

void DosHeaderView(ViewContext& ctx, const std::string&) {
    ctx.dos.FillView(ctx.list, ctx.file.GetFileType());
}

}  // namespace ostrel

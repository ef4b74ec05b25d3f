// The trees and views of the smaller formats: W3 containers, ELF files, shell
// links and compiled resource files, and the DOS header every MZ file has.
#include <memory>

#include "core/Helpers.h"
#include "core/SizeText.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/ElfHeader.h"
#include "formats/FormatViews.h"
#include "formats/ShellLink.h"
#include "formats/W3Container.h"

namespace ostrel {

void BuildW3Tree(ViewContext& ctx) {
    ctx.w3->ReadInfo(ctx);
}

void W3DirectoryView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const clsW3_Info& w3 = *ctx.w3;
    DetailList& list = out.list;
    list.ColumnAdd(0, "File", 200);
    list.ColumnAdd(1, "Offset", 200);
    list.ColumnAdd(2, "Size", 200);
    // Each row with its directory entry (name, offset and size), where the entry
    // lies in the file (a directory past the end reads as zeros).
    for (int i = 1; i <= w3.FileCount(); ++i)
        list.AddRow(
            {w3.Filename(i), w3.FileOffset(i), SizeText(w3.FileSizeValue(i), ctx.numbers)},
            StoredRanges(ctx.file.FileSize(), {{w3.EntryOffset(i), clsW3_Info::kEntrySize}}));
    list.Sort(0);
}

void BuildElfTree(ViewContext& ctx) {
    ctx.elf->ReadInfo(ctx.file);
}

void ElfView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    const clsELF_Info& elf = *ctx.elf;
    DetailList& list = out.list;
    // Each row with its identification byte (none when the file is too short to
    // hold them: they read as zero).
    const int64_t file_size = ctx.file.FileSize();
    const bool read = file_size >= static_cast<int64_t>(elf::kIdentSize);
    auto at = [file_size, read](size_t offset) {
        return StoredRanges(file_size, {{read ? static_cast<int64_t>(offset) : -1, 1}});
    };
    list.SetInfoValueColumns();
    list.AddRow({"Architecture", elf.Architecture()}, at(elf::kClass));
    list.AddRow({"Format Version", elf.ELFFormatVersion()}, at(elf::kVersion));
    list.AddRow({"Data Format", elf.ELFDataFormat()}, at(elf::kData));
    list.AddRow({"File OS", elf.OS()}, at(elf::kOsAbi));
}

// The load flow has already discarded the file image, so the link is read by its path.
void ShowLinkTarget(ViewContext& ctx) {
    ctx.lnk = std::make_unique<clsLNK>(ctx.ansi);
    ctx.lnk->ReadFile(ctx.current_file, &ctx.diagnostics);
    ctx.diagnostics.Add(Diagnostic::Message(DiagnosticKind::Notice, ctx.lnk->LinkToPath(),
                                            kDefaultTitle, MsgIcon::Information));
}

void FillDosHeaderView(DetailList& list, const clsDOS& dos, int32_t format_code,
                       int64_t file_size) {
    // Each row with the header bytes its value is read from.
    auto at = [file_size](int offset, int length) {
        return StoredRanges(file_size, {{offset, length}});
    };
    list.SetInfoValueColumns();
    list.AddRow({"Checksum", dos.Checksum()}, at(dos::kCsum, 2));
    list.AddRow({"Magic", FormatName(format_code)}, at(0, 2));
    list.AddRow({"Offset To Next Header", Hex0x(static_cast<uint32_t>(dos.NewHeaderOffset()))},
                at(dos::kLfanew, 4));
    list.AddRow({"e_cblp", dos.e_cblp()}, at(dos::kCblp, 2));
    list.AddRow({"e_cp", dos.e_cp()}, at(dos::kCp, 2));
    list.AddRow({"e_crlc", dos.e_crlc()}, at(dos::kCrlc, 2));
    list.AddRow({"e_cparhdr", dos.e_cparhdr()}, at(dos::kCparhdr, 2));
    list.AddRow({"e_minalloc", dos.e_minalloc()}, at(dos::kMinalloc, 2));
    list.AddRow({"e_maxalloc", dos.e_maxalloc()}, at(dos::kMaxalloc, 2));
    list.AddRow({"e_ss", dos.e_ss()}, at(dos::kSs, 2));
    list.AddRow({"e_sp", dos.e_sp()}, at(dos::kSp, 2));
    list.AddRow({"e_ip", dos.e_ip()}, at(dos::kIp, 2));
    list.AddRow({"e_cs", dos.e_cs()}, at(dos::kCs, 2));
    list.AddRow({"e_lfarlc", dos.e_lfarlc()}, at(dos::kLfarlc, 2));
    list.AddRow({"e_ovno", dos.e_ovno()}, at(dos::kOvno, 2));
    list.AddRow({"e_res", dos.e_res()}, at(dos::kRes, 2 * dos::kResWords));
    list.AddRow({"e_oemid", dos.e_oemid()}, at(dos::kOemid, 2));
    list.AddRow({"e_oeminfo", dos.e_oeminfo()}, at(dos::kOeminfo, 2));
    list.AddRow({"e_res2", dos.e_res2()}, at(dos::kRes2, 2 * dos::kRes2Words));
}

void DosHeaderView(ViewContext& ctx, const TreeNode&, NodeView& out) {
    FillDosHeaderView(out.list, ctx.dos, ctx.file.GetFileType(), ctx.file.FileSize());
}

}  // namespace ostrel

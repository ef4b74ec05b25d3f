// The PE tree builder and the views of the header, section, directory, debug,
// certificate, export and import nodes.
#include "pe/PeViews.h"

#include <algorithm>
#include <memory>
#include <span>

#include "core/Entropy.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/FixedVersion.h"
#include "formats/ModuleTables.h"
#include "pe/DetectViews.h"
#include "pe/DirectoryViews.h"
#include "pe/FactViews.h"
#include "pe/FileLayout.h"
#include "pe/ImageDirectories.h"
#include "pe/Overlay.h"
#include "pe/PeFieldViews.h"
#include "pe/PeInfo.h"
#include "pe/TlsLoadConfigViews.h"
#include "pe/Undecorate.h"

namespace ostrel {

void BuildPeTree(ViewContext& ctx) {
    ctx.pe = std::make_unique<clsPE_Info>(ctx);
    const clsPE_Info& pe = *ctx.pe;
    if (!ctx.pe->ReadInfo()) return;
    if (pe.IsDotNet()) AddDotNetTree(ctx, pe);
    if (pe.SectionCount() > 0) {
        AddSectionTree(ctx, pe);
        AddSectionTableTree(ctx, pe);
    }
    if (pe.Directory_Count() > 0) AddDirectoryTree(ctx, pe);
    if (pe.DebugDirectory_Count() > 0) AddDebugTree(ctx, pe);
    if (pe.Certificate_Count() > 0) AddCertificateTree(ctx, pe);
    if (pe.ExportedFunctionsCount() > 0 || pe.ImportModulesCount() > 0)
        AddExportImportTree(ctx, pe);
    if (pe.ResourceTypeCount() > 0) AddResourceTree(ctx, pe);
    if (HasRichHeader(ctx, pe)) AddRichTree(ctx, pe);
    if (HasDebugInfo(ctx, pe)) AddDebugInfoTree(ctx, pe);
    if (pe.Directory_VA(pe::kTlsDirectoryEntry) != 0) AddTlsTree(ctx, pe);
    if (pe.Directory_VA(pe::kLoadConfigDirectoryEntry) != 0) AddLoadConfigTree(ctx, pe);
    if (HasDelayImports(pe)) AddDelayImportTree(ctx, pe);
    if (HasBoundImports(pe)) AddBoundImportTree(ctx, pe);
    if (HasRelocations(pe)) AddRelocationTree(ctx, pe);
    if (HasExceptions(pe)) AddExceptionTree(ctx, pe);
    if (HasCoffSymbols(ctx, pe)) AddCoffSymbolTree(ctx, pe);
    if (HasExportForwarders(ctx, pe)) AddExportForwarderTree(ctx, pe);
    if (HasOrdinalImports(pe)) AddOrdinalImportTree(ctx, pe);
    if (!OverlayOf(pe, ctx.file.FileSize()).Empty()) AddOverlayTree(ctx, pe);
    if (ctx.file.HasImage()) AddHashesTree(ctx, pe);
    if (ctx.file.HasImage()) AddEntropyTree(ctx, pe);
    if (pe.Certificate_Count() > 0) AddAuthenticodeTree(ctx, pe);
    if (pe.SectionsRead() > 0) AddDetectionTree(ctx, pe);
    if (ctx.file.HasImage()) AddLayoutTree(ctx, pe);
    AddIndicatorsTree(ctx, pe);
}

// ---- Views -----------------------------------------------------------------------

namespace {

// Appends `length` bytes at `offset` to `ranges` when they lie wholly inside the
// file. With `extend`, a range that starts where the last one ends extends it (the
// parts of one stored record).
void AddFileRange(std::vector<ByteRange>& ranges, int64_t offset, int64_t length, int64_t file_size,
                  bool extend = false) {
    if (offset < 0 || length <= 0 || offset > file_size || length > file_size - offset) return;
    if (extend && !ranges.empty() && ranges.back().offset + ranges.back().length == offset) {
        ranges.back().length += length;
        return;
    }
    ranges.push_back({offset, length});
}

}  // namespace

void FillHeaderView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    // The stored fields behind the rows: in the file header (COFF) or the optional
    // header, where they lie in the file; the version-resource and compiler rows are
    // worked out from other places and name none.
    const int64_t optional = pe.OptionalHeaderOffset();
    const int64_t coff = optional - pe::kFileHeaderSize;
    auto in = [&](int64_t base, int64_t offset, int64_t length) {
        const int64_t at = base + offset;
        return base >= 0 && at + length <= ctx.file.FileSize()
                   ? std::vector<ByteRange>{{at, length}}
                   : std::vector<ByteRange>{};
    };
    auto opt = [&](int64_t offset, int64_t length) { return in(optional, offset, length); };
    list.SetInfoValueColumns();
    list.AddRow({"Magic Number", pe.MagicNumber()}, opt(pe::kMagic, 2));
    list.AddRow({"Compile Time", pe.FileCompileTime()}, in(coff, pe::kTimeDateStamp, 4));
    list.AddRow({"Machine", pe.Machine()}, in(coff, pe::kMachine, 2));
    list.AddRow({"OS Version", pe.OSVersion()}, opt(pe::kOsMajor, 4));
    list.AddRow({"Linker Version", pe.LinkerVersion()}, opt(pe::kLinkerMajor, 2));
    list.AddRow({"SubSystem Version", pe.SubSystemVersion()}, opt(pe::kSubsystemMajor, 4));
    list.AddRow({"SubSystem", pe.SubSystem()}, opt(pe::kSubsystem, 2));
    list.AddRow({"Image Version", pe.ImageVersion()}, opt(pe::kImageMajor, 4));
    list.AddRow({"Image Size", SizeText(pe.SizeOfImage(), ctx.numbers)}, opt(pe::kSizeOfImage, 4));
    list.AddRow({"Preferred Base", pe.PreferredBase()},
                pe.IsPe32Plus() ? opt(pe::kImageBase64, 8) : opt(pe::kImageBase32, 4));
    list.AddRow({"Checksum", pe.Checksum()}, opt(pe::kCheckSum, 4));
    list.AddRow({"Entrypoint", "0x" + Hex32(pe.EntryPoint())}, opt(pe::kAddressOfEntryPoint, 4));
    list.AddRow({"File Characteristics", pe.ImageFileCharacteristics()},
                in(coff, pe::kCharacteristics, 2));
    // The fields of the version resource's fixed block (none without one).
    const int64_t fixed = pe.HasVersionInformation() ? pe.FixedVersion().file_offset : -1;
    auto version = [&](int64_t offset, int64_t length) { return in(fixed, offset, length); };
    list.AddRow({"File Flags", pe.FileFlags_PE()}, version(fixedversion::kFlags, 4));
    list.AddRow({"File OS", pe.FileOS_PE()}, version(fixedversion::kOS, 4));
    list.AddRow({"File Type", pe.FileType_PE()}, version(fixedversion::kType, 4));
    // The subtype's text depends on the type beside it.
    if (pe.File_IsDriver_PE())
        list.AddRow({"File Subtype", pe.FileSubtype_PE()}, version(fixedversion::kType, 8));
    list.AddRow({"DLL Characteristics", pe.DLLCharacteristics()}, opt(pe::kDllCharacteristics, 2));
    list.AddRow({"Compiler", pe.Compiler()});
}

void FillSectionView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    // The fields of the section header, where the header lies in the file (headers
    // past its end read as zero and name no bytes).
    const int64_t header =
        pe.SectionTableOffset() + (static_cast<int64_t>(position) - 1) * pe::kSectionHeaderSize;
    const bool stored =
        position >= 1 && header >= 0 && header + pe::kSectionHeaderSize <= ctx.file.FileSize();
    auto field = [&](int64_t offset, int64_t length) {
        return stored ? std::vector<ByteRange>{{header + offset, length}}
                      : std::vector<ByteRange>{};
    };
    list.AddRow({"Section Name", pe.SectionName(position)}, field(0, pe::kSectionNameSize));
    list.AddRow({"Section Offset", "0x" + Hex32(pe.SectionOffset(position))},
                field(pe::kSectionPointerToRawData, 4));
    list.AddRow({"Section Size", SizeText(pe.SectionSize(position), ctx.numbers)},
                field(pe::kSectionSizeOfRawData, 4));
    list.AddRow({"Section Flags", pe.SectionFlags(position)},
                field(pe::kSectionCharacteristics, 4));
    list.Sort(0);
    // A "/4" name is the offset of the name in the COFF string table: the name it
    // stands for comes after the rows above.
    if (const SectionRecord* section = pe.Section(position))
        if (const auto long_name = ReadLongSectionName(pe, ctx.file.View(), *section))
            list.AddRow({"Long Section Name", long_name->name},
                        {{long_name->offset, long_name->length}});
    const HexContent range = pe.SectionRange(position);
    if (!range.Empty()) out.hex_content = range;
}

void FillSectionTableView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.ColumnAdd(0, "Name", 120);
    list.ColumnAdd(1, "Virtual Address", 110);
    list.ColumnAdd(2, "Virtual Size", 100);
    list.ColumnAdd(3, "Raw Offset", 100);
    list.ColumnAdd(4, "Raw Size", 100);
    list.ColumnAdd(5, "Characteristics", 380);
    list.ColumnAdd(6, "Entropy", 70);
    const ByteView file = ctx.file.View();
    const int64_t file_size = ctx.file.FileSize();
    // Sections may all span the whole file: the entropy is worked out over at most
    // this many bytes in all, the sections past that point showing none.
    int64_t entropy_left = (int64_t{64} << 20) + 4 * file_size;
    for (int position = 1; position <= pe.SectionsRead(); ++position) {
        const SectionRecord* s = pe.Section(position);
        if (!s) continue;
        const int64_t header =
            pe.SectionTableOffset() + (static_cast<int64_t>(position) - 1) * pe::kSectionHeaderSize;
        std::vector<ByteRange> ranges;
        AddFileRange(ranges, header, pe::kSectionHeaderSize, file_size);
        std::string name = s->name;
        if (const auto long_name = ReadLongSectionName(pe, file, *s)) {
            name = long_name->name;
            AddFileRange(ranges, long_name->offset, long_name->length, file_size);
        }
        const ByteRange raw{s->pointer_to_raw_data, s->size_of_raw_data};
        std::string entropy;
        const int64_t in_file = std::clamp<int64_t>(file_size - raw.offset, 0, raw.length);
        if (in_file <= entropy_left) {
            entropy_left -= in_file;
            entropy = EntropyText(ShannonEntropy(ctx.file.Image(), std::span(&raw, 1)));
        }
        const std::string flags = SectionCharacteristicNames(s->characteristics);
        list.AddRow(
            {name, Hex0x(s->virtual_address), Hex0x(s->virtual_size), Hex0x(s->pointer_to_raw_data),
             Hex0x(s->size_of_raw_data),
             Hex0x(s->characteristics) + (flags.empty() ? "" : " (" + flags + ")"), entropy},
            std::move(ranges));
    }
}

void FillDirectoryView(ViewContext& ctx, const clsPE_Info& pe, int index, NodeView& out) {
    pe.ResetNoSectionsNotice();
    const int64_t offset = pe.Directory_FileOffset(index);
    DetailList& list = out.list;
    // The directory's entry in the optional header's table, where it lies in the file.
    const int64_t entry =
        pe.OptionalHeaderOffset() +
        (pe.IsPe32Plus() ? pe::kOptionalHeaderSize64 : pe::kOptionalHeaderSize32) +
        static_cast<int64_t>(index) * pe::kDirectoryEntrySize;
    auto field = [&](int64_t offset) {
        return pe.OptionalHeaderOffset() >= 0 && index >= 0 &&
                       entry + offset + 4 <= ctx.file.FileSize()
                   ? std::vector<ByteRange>{{entry + offset, 4}}
                   : std::vector<ByteRange>{};
    };
    list.SetInfoValueColumns();
    list.AddRow({"Directory Name", pe.Directory_Name(index)});
    list.AddRow({"Directory Size", SizeText(pe.Directory_Size(index), ctx.numbers)},
                field(pe::kDirectorySize));
    list.AddRow({"Directory Virtual Address", Hex0x(pe.Directory_VA(index))},
                field(pe::kDirectoryAddress));
    std::string offset_text = "0x" + Hex32(offset);
    if (offset <= 0) offset_text += " (invalid)";
    list.AddRow({"Directory File Offset", offset_text});
    list.Sort(0);
    // An address that nothing maps has no bytes to show.
    const HexContent range = pe.DirectoryRange(index);
    if (!range.Empty()) out.hex_content = range;
}

void FillExportView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.ColumnAdd(0, "Name", 400);
    list.ColumnAdd(1, "Ordinal", 150);
    list.ColumnAdd(2, "EntryPoint", 150);
    // Slots past the address table (when it was not in the file) are all empty.
    const std::vector<uint32_t>& rvas = pe.ExportAddresses();
    for (size_t i = 0; i < rvas.size(); ++i) {
        if (rvas[i] == 0) continue;
        const uint32_t slot = static_cast<uint32_t>(i);
        const std::string* name = pe.ExportNameOfSlot(slot);
        const uint32_t ordinal = pe.ExportBase() + slot;
        std::vector<std::string> row(3);
        row[0] = name ? *name : "n/a";
        row[1] = std::to_string(ordinal) + " (0x" + Hex(ordinal) + ")";
        row[2] = Hex0x(rvas[i]);
        const size_t added = list.AddRow(std::move(row));
        // The slot of the address table, for a named export the slots of the
        // name-pointer and ordinal tables that name it and the name itself, and the
        // directory's Base, which the ordinal counts from.
        const int64_t file_size = ctx.file.FileSize();
        std::vector<ByteRange> ranges;
        if (pe.ExportAddressTableOffset() >= 0)
            AddFileRange(ranges, pe.ExportAddressTableOffset() + 4 * int64_t{slot}, 4, file_size);
        if (const ExportNamePlace* place = name ? pe.ExportNamePlaceOfSlot(slot) : nullptr) {
            AddFileRange(ranges, place->name_pointer_offset, 4, file_size);
            AddFileRange(ranges, place->ordinal_offset, 2, file_size);
            AddFileRange(ranges, place->name_offset, place->name_length, file_size);
        }
        if (pe.ExportDirectoryOffset() >= 0)
            AddFileRange(ranges, pe.ExportDirectoryOffset() + pe::kExportBase, 4, file_size);
        list.SetRanges(added, std::move(ranges));
    }
    list.Sort(0);
}

void FillImportModuleView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.SetTag("imp_modules");
    list.ColumnAdd(0, "Name", 200);
    list.ColumnAdd(1, "Path", 600);
    const int64_t file_size = ctx.file.FileSize();
    for (const ImportModule& module : pe.ImportModules()) {
        const bool found = pe.ImportModuleFound(module.name);
        // The module's import descriptor and its name.
        std::vector<ByteRange> ranges;
        AddFileRange(ranges, module.descriptor_offset, pe::kImportDescriptorSize, file_size);
        AddFileRange(ranges, module.name_offset, module.name_length, file_size);
        list.AddRow({module.name, found ? pe.ImportModulePath(module.name) : kModuleNotFound},
                    std::move(ranges));
    }
    list.Sort(0);
}

void AddImportFunctionRows(ViewContext& ctx, std::vector<ImportFunctionRow> rows,
                           DetailList& list) {
    list.ColumnAdd(0, "Name", 600);
    list.ColumnAdd(1, "Undecorated", 300);
    list.ColumnAdd(2, "Hint", 60);
    list.ColumnAdd(3, "Ordinal", 70);
    list.ColumnAdd(4, "IAT RVA", 100);
    list.ColumnAdd(5, "IAT Value", 160);
    // A C++ name's declaration, within a text budget in proportion to the file (a few
    // bytes of a decorated name can stand for a lot).
    std::vector<std::string> undecorated(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        undecorated[i] = rows[i].name;
    UndecorateNames(undecorated, (size_t{8} << 20) + 8 * static_cast<size_t>(ctx.file.FileSize()));
    for (size_t i = 0; i < rows.size(); ++i) {
        ImportFunctionRow& r = rows[i];
        const size_t row =
            list.AddRow({r.name, undecorated[i] == r.name ? std::string() : undecorated[i],
                         r.hint ? std::to_string(*r.hint) : std::string(),
                         r.ordinal ? std::to_string(*r.ordinal) : std::string(), Hex0x(r.slot_rva),
                         r.slot_value ? Hex0x(*r.slot_value) : std::string()});
        list.SetRanges(row, std::move(r.ranges));
    }
    list.Sort(0);
}

void FillImportFunctionView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    if (position < 1 || position > pe.ImportModulesCount()) return;
    const ImportModule& module = pe.ImportModules()[static_cast<size_t>(position) - 1];
    const int64_t file_size = ctx.file.FileSize();
    const int64_t width = pe.IsPe32Plus() ? 8 : 4;
    const uint64_t ordinal_flag = uint64_t{1} << (8 * width - 1);
    const ByteView file = ctx.file.View();
    std::vector<ImportFunctionRow> rows(module.function_names.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ImportFunctionRow& r = rows[i];
        r.name = module.function_names[i];
        // The entry the name was read from: of the lookup table, or of the address
        // table without one.
        const uint64_t entry =
            i < module.lookup_entries.size() && module.lookup_entries[i] != 0
                ? module.lookup_entries[i]
                : (i < module.address_entries.size() ? module.address_entries[i] : 0);
        const ImportFunctionPlace* place =
            i < module.function_places.size() ? &module.function_places[i] : nullptr;
        if (entry & ordinal_flag)
            r.ordinal = static_cast<uint32_t>(entry & 0xFFFF);
        else if (place && place->hint_offset >= 0 && place->hint_offset + 2 <= file_size)
            r.hint = file.ReadOrZero<uint16_t>(place->hint_offset);
        // The address table's slot the loader writes the function's address into.
        r.slot_rva = uint64_t{module.descriptor.first_thunk} + i * width;
        r.slot_value = i < module.address_entries.size() ? module.address_entries[i] : 0;
        if (!place) continue;
        // The thunk, then the hint and the name of a function imported by name.
        AddFileRange(r.ranges, place->thunk_offset, width, file_size);
        AddFileRange(r.ranges, place->hint_offset, 2, file_size);
        AddFileRange(r.ranges, place->name_offset, place->name_length, file_size,
                     r.ranges.size() == 2);
    }
    AddImportFunctionRows(ctx, std::move(rows), out.list);
}

void FillDebugView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    if (position < 1 || position > pe.DebugDirectory_Count()) return;
    DetailList& list = out.list;
    const int64_t entry = pe.DebugDirectories()[static_cast<size_t>(position) - 1].file_offset;
    auto field = [entry](int64_t offset) {
        return entry >= 0 ? std::vector<ByteRange>{{entry + offset, 4}} : std::vector<ByteRange>{};
    };
    list.SetInfoValueColumns();
    list.AddRow({"Directory Type", pe.DebugDirectory_Type(position)}, field(pe::kDebugType));
    list.AddRow({"Directory Size", SizeText(pe.DebugDirectory_Size(position), ctx.numbers)},
                field(pe::kDebugSizeOfData));
    list.AddRow(
        {"Directory Offset to RawData", std::to_string(pe.DebugDirectory_RawData(position))},
        field(pe::kDebugPointerToRawData));
    list.Sort(0);
    const HexContent range = pe.DebugDirectoryRange(position);
    if (!range.Empty()) out.hex_content = range;
}

void FillCertificateView(ViewContext& ctx, const clsPE_Info& pe, int position, NodeView& out) {
    if (position < 1 || position > pe.Certificate_Count()) return;
    DetailList& list = out.list;
    const int64_t header = pe.Certificates()[static_cast<size_t>(position) - 1].file_offset;
    auto field = [header](int64_t offset, int64_t length) {
        return header >= 0 ? std::vector<ByteRange>{{header + offset, length}}
                           : std::vector<ByteRange>{};
    };
    list.SetInfoValueColumns();
    list.AddRow({"Certificate Type", pe.Certificate_Type(position)},
                field(pe::kCertificateType, 2));
    list.AddRow({"Certificate Revision", pe.Certificate_Revision(position)},
                field(pe::kCertificateRevision, 2));
    list.AddRow({"Certificate Size", SizeText(pe.Certificate_Size(position), ctx.numbers)},
                field(pe::kCertificateLength, 4));
    list.Sort(0);
    const HexContent range = pe.CertificateRange(position);
    if (!range.Empty()) out.hex_content = range;
}

// ---- Tree ------------------------------------------------------------------------

void AddSectionTree(ViewContext& ctx, const clsPE_Info& pe) {
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "sections", "Sections (" + std::to_string(pe.SectionCount()) + ")", 3, 7);
    for (int i = 1; i <= pe.SectionsRead(); ++i)
        tree.AddNumberedNode("sections", "sec", i, pe.SectionName(i));
    tree.ExpandEx("sections");
}

void AddSectionTableTree(ViewContext& ctx, const clsPE_Info&) {
    ctx.tree.AddNode(0, 0, "sectiontable", "Section Table", 6, 6);
}

void AddDirectoryTree(ViewContext& ctx, const clsPE_Info& pe) {
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "directories", "Directories (" + std::to_string(pe.Directory_Count()) + ")",
                 3, 7);
    // Entries past the ones kept read as empty and get no node.
    const std::vector<DataDirectory>& directories = pe.Directories();
    for (size_t i = 0; i < directories.size(); ++i) {
        if (directories[i].size == 0) continue;
        const int64_t index = static_cast<int64_t>(i);
        tree.AddNumberedNode("directories", "dir", static_cast<int>(i), pe.Directory_Name(index));
    }
    tree.ExpandEx("directories");
}

void AddDebugTree(ViewContext& ctx, const clsPE_Info& pe) {
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "debug",
                 "Debug Directories (" + std::to_string(pe.DebugDirectory_Count()) + ")", 3, 7);
    for (int i = 1; i <= pe.DebugDirectory_Count(); ++i)
        tree.AddNumberedNode("debug", "deb", i, pe.DebugDirectory_Type(i));
    tree.ExpandEx("debug");
}

void AddCertificateTree(ViewContext& ctx, const clsPE_Info& pe) {
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "cert", "Certificates (" + std::to_string(pe.Certificate_Count()) + ")", 3,
                 7);
    for (int i = 1; i <= pe.Certificate_Count(); ++i)
        tree.AddNumberedNode("cert", "cer", i, pe.Certificate_Type(i), 14, 14);
    tree.ExpandEx("cert");
}

void AddExportImportTree(ViewContext& ctx, const clsPE_Info& pe) {
    AnalysisTree& tree = ctx.tree;
    tree.AddNode(0, 0, "exp_imp", "Exports/Imports", 3, 7);
    if (pe.ExportedFunctionsCount() > 0)
        tree.AddNodeEx("exp_imp", "exp",
                       "Exports (" + std::to_string(pe.ExportedFunctionsCount()) + ")", 6, 6);
    if (pe.ImportModulesCount() > 0) {
        tree.AddNodeEx("exp_imp", "imp",
                       "Imports (" + std::to_string(pe.ImportModulesCount()) + ")", 3, 7);
        const std::vector<ImportModule>& modules = pe.ImportModules();
        for (size_t i = 0; i < modules.size(); ++i) {
            const ImportModule& m = modules[i];
            const std::string caption =
                m.name + " (" + std::to_string(m.function_names.size()) + ")";
            tree.AddNumberedNode("imp", "imp", static_cast<int>(i + 1), caption,
                                 pe.ImportModuleFound(m.name) ? 0 : -1);
        }
        tree.ExpandEx("imp");
    }
    tree.ExpandEx("exp_imp");
}

}  // namespace ostrel

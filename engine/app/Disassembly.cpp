#include "app/Disassembly.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <map>
#include <memory>

#include "app/CodeReferences.h"
#include "app/SegmentedCode.h"
#include "core/ByteView.h"
#include "core/FileImage.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/LeInfo.h"
#include "formats/LeTables.h"
#include "formats/NeInfo.h"
#include "formats/NeTables.h"
#include "pe/ImageDirectories.h"
#include "pe/PeInfo.h"
#include "pe/Tls.h"

namespace ostrel {

namespace {

// PE machine values.
constexpr uint16_t kMachineI386 = 0x14C, kMachineAmd64 = 0x8664, kMachineArm = 0x1C0;
constexpr uint16_t kMachineThumb = 0x1C2, kMachineArmNt = 0x1C4, kMachineArm64 = 0xAA64;
// ELF: e_machine and its values.
constexpr int64_t kElfMachine = 18;
constexpr uint16_t kElf386 = 3, kElfArm = 40, kElfX86_64 = 62, kElfAarch64 = 183;
// 16-bit x86: the direct far call and jump (ptr16:16).
constexpr uint8_t kFarCall = 0x9A, kFarJump = 0xEA;
// Longest instruction of any architecture handled (x86's 15 bytes).
constexpr size_t kMaxInstructionBytes = 16;

struct CsHandle {
    csh handle = 0;
    bool open = false;
    explicit CsHandle(CodeArch arch) {
        cs_arch a = CS_ARCH_X86;
        int mode = CS_MODE_32;
        switch (arch) {
            case CodeArch::X86_16:
                mode = CS_MODE_16;
                break;
            case CodeArch::X86:
                mode = CS_MODE_32;
                break;
            case CodeArch::X64:
                mode = CS_MODE_64;
                break;
            case CodeArch::Arm:
                a = CS_ARCH_ARM, mode = CS_MODE_ARM;
                break;
            case CodeArch::Thumb:
                a = CS_ARCH_ARM, mode = CS_MODE_THUMB;
                break;
            case CodeArch::Arm64:
                a = CS_ARCH_ARM64, mode = CS_MODE_ARM;
                break;
        }
        open = cs_open(a, static_cast<cs_mode>(mode), &handle) == CS_ERR_OK;
        if (open) cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    }
    ~CsHandle() {
        if (open) cs_close(&handle);
    }
    CsHandle(const CsHandle&) = delete;
    CsHandle& operator=(const CsHandle&) = delete;
};

// Bytes skipped over when no instruction decodes: x86 resynchronises byte by byte,
// the others keep their instruction alignment.
size_t SkipWidth(CodeArch arch) {
    switch (arch) {
        case CodeArch::Thumb:
            return 2;
        case CodeArch::Arm:
        case CodeArch::Arm64:
            return 4;
        default:
            return 1;
    }
}

// The target of a direct jump, branch or call: its immediate operand.
std::optional<uint64_t> DirectTarget(csh handle, CodeArch arch, const cs_insn& insn) {
    if (!insn.detail) return std::nullopt;
    const bool branch =
        cs_insn_group(handle, &insn, CS_GRP_JUMP) || cs_insn_group(handle, &insn, CS_GRP_CALL);
    switch (arch) {
        case CodeArch::X86_16:
        case CodeArch::X86:
        case CodeArch::X64: {
            // The loops and the jumps on a zero count are branches Capstone puts in
            // no group.
            const bool loop = insn.id == X86_INS_LOOP || insn.id == X86_INS_LOOPE ||
                              insn.id == X86_INS_LOOPNE || insn.id == X86_INS_JCXZ ||
                              insn.id == X86_INS_JECXZ || insn.id == X86_INS_JRCXZ;
            if (!branch && !loop) return std::nullopt;
            const cs_x86& x = insn.detail->x86;
            if (x.op_count == 1 && x.operands[0].type == X86_OP_IMM)
                return static_cast<uint64_t>(x.operands[0].imm);
            return std::nullopt;
        }
        case CodeArch::Arm:
        case CodeArch::Thumb: {
            const bool direct = branch || insn.id == ARM_INS_BL || insn.id == ARM_INS_BLX ||
                                insn.id == ARM_INS_B || insn.id == ARM_INS_CBZ ||
                                insn.id == ARM_INS_CBNZ;
            if (!direct) return std::nullopt;
            const cs_arm& a = insn.detail->arm;
            for (int i = a.op_count; i-- > 0;)
                if (a.operands[i].type == ARM_OP_IMM)
                    return static_cast<uint64_t>(static_cast<uint32_t>(a.operands[i].imm));
            return std::nullopt;
        }
        case CodeArch::Arm64: {
            const bool direct = branch || insn.id == ARM64_INS_B || insn.id == ARM64_INS_BL ||
                                insn.id == ARM64_INS_CBZ || insn.id == ARM64_INS_CBNZ ||
                                insn.id == ARM64_INS_TBZ || insn.id == ARM64_INS_TBNZ;
            if (!direct) return std::nullopt;
            const cs_arm64& a = insn.detail->arm64;
            for (int i = a.op_count; i-- > 0;)
                if (a.operands[i].type == ARM64_OP_IMM)
                    return static_cast<uint64_t>(a.operands[i].imm);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The address an x86 or x64 memory operand names without a register but the
// instruction pointer; nothing for any other operand.
std::optional<uint64_t> MemoryReference(CodeArch arch, const cs_insn& insn) {
    if (!insn.detail || (arch != CodeArch::X86 && arch != CodeArch::X64)) return std::nullopt;
    const cs_x86& x = insn.detail->x86;
    for (int i = 0; i < x.op_count; ++i) {
        const cs_x86_op& op = x.operands[i];
        if (op.type != X86_OP_MEM || op.mem.index != X86_REG_INVALID) continue;
        if (op.mem.base == X86_REG_RIP)
            return insn.address + insn.size + static_cast<uint64_t>(op.mem.disp);
        if (op.mem.base == X86_REG_INVALID)
            return arch == CodeArch::X86 ? uint64_t{static_cast<uint32_t>(op.mem.disp)}
                                         : static_cast<uint64_t>(op.mem.disp);
    }
    return std::nullopt;
}

std::optional<CodeArch> ArchOfPeMachine(uint16_t machine) {
    switch (machine) {
        case kMachineI386:
            return CodeArch::X86;
        case kMachineAmd64:
            return CodeArch::X64;
        case kMachineArm:
            return CodeArch::Arm;
        case kMachineThumb:
        case kMachineArmNt:
            return CodeArch::Thumb;
        case kMachineArm64:
            return CodeArch::Arm64;
        default:
            return std::nullopt;
    }
}

// Lines decoded at offsets of segment `run.segment` named by segment and offset;
// their addresses and targets become file offsets.
void NameBySegment(const SegmentedCode& code, const CodeRun& run, std::vector<CodeLine>& lines) {
    const uint64_t mask = run.use32 ? 0xFFFFFFFF : 0xFFFF;
    for (CodeLine& line : lines) {
        line.place = code.Text({run.segment, static_cast<uint32_t>(line.address)});
        line.address = static_cast<uint64_t>(line.offset);
        std::optional<SegmentedAddress> target;
        if (line.target) target = {run.segment, static_cast<uint32_t>(*line.target & mask)};
        // A DOS program's direct far call or jump (9A or EA, then the offset and the
        // segment, as the load module counts it; the loader adds where it loads).
        const std::vector<uint8_t>& b = line.bytes;
        if (code.scheme == SegmentedCode::Scheme::Dos && b.size() == 5 &&
            (b[0] == kFarCall || b[0] == kFarJump))
            target = {uint32_t{b[3]} | uint32_t{b[4]} << 8, uint32_t{b[1]} | uint32_t{b[2]} << 8};
        if (!target) continue;
        line.target_place = code.Text(*target);
        const auto at = code.FileOffsetOf(*target);
        line.target = at ? std::optional<uint64_t>(static_cast<uint64_t>(*at)) : std::nullopt;
    }
}

// Lines of an NE segment whose bytes the loader patches (a far call's pointer, a
// selector) named by what the relocation points at: "KERNEL.102",
// "USER.MESSAGEBOX", "2:0x0040".
void NameRelocations(const ViewContext& ctx, const CodeRun& run, std::vector<CodeLine>& lines) {
    const ByteView file = ctx.file.View();
    const int64_t header = ctx.ne->HeaderOffset();
    const std::vector<NeSegmentRelocations> relocations =
        ReadNeRelocations(file, header, nullptr, static_cast<int>(run.segment));
    std::map<uint16_t, const NeRelocation*> patched;
    for (const NeSegmentRelocations& s : relocations)
        for (const NeRelocation& r : s.records)
            for (const uint16_t place : r.chain)
                patched.emplace(place, &r);
    if (patched.empty()) return;
    const NeEntryTable entries = ReadNeEntryTable(file, header, nullptr);
    for (CodeLine& line : lines) {
        const int64_t start = line.offset - run.base;
        const auto r = patched.lower_bound(static_cast<uint16_t>(start));
        if (start < 0 || start > 0xFFFF || r == patched.end() ||
            r->first >= start + static_cast<int64_t>(line.bytes.size()))
            continue;
        line.name =
            NeRelocationTargetText(*r->second, file, header, ctx.ne->Imports(), entries, ctx.ansi);
    }
}

// Lines of an LE/LX object whose bytes a fixup patches named by what it points
// at: "DOSCALLS.234", "DOSCALLS.DosOpen", "2:0x00001234".
void NameFixups(const ViewContext& ctx, const CodeRun& run, std::vector<CodeLine>& lines) {
    const clsLE_Info& le = *ctx.le;
    const ByteView file = ctx.file.View();
    const int64_t header = le.HeaderOffset();
    const int object = static_cast<int>(run.segment);
    const int64_t page_size = file.ReadOrZero<uint32_t>(header + le::kPageSize);
    const LeObjectFixups fixups = ReadLeFixups(file, header, object, le.ObjectPageIndex(object),
                                               le.ObjectPageCount(object), nullptr);
    // Where each fixup patches, as an offset in the object.
    std::map<int64_t, const LeFixup*> patched;
    for (const LeFixup& f : fixups.records)
        for (const int16_t source : f.sources)
            patched.emplace((int64_t{f.page} - le.ObjectPageIndex(object)) * page_size + source,
                            &f);
    for (CodeLine& line : lines) {
        const int64_t start = line.offset - run.base;
        const auto f = patched.lower_bound(start);
        if (f == patched.end() || f->first >= start + static_cast<int64_t>(line.bytes.size()))
            continue;
        line.name = LeFixupTargetText(*f->second, file, header, le.Imports(), ctx.ansi);
    }
}

}  // namespace

const char* CodeArchName(CodeArch arch) {
    switch (arch) {
        case CodeArch::X86_16:
            return "x86-16";
        case CodeArch::X86:
            return "x86";
        case CodeArch::X64:
            return "x64";
        case CodeArch::Arm:
            return "ARM";
        case CodeArch::Thumb:
            return "Thumb";
        case CodeArch::Arm64:
            return "ARM64";
    }
    return "";
}

namespace {

// Decodes `code` until its end or until `decoded` lines were decoded; each line
// `keep` takes is completed and kept in `out` until it holds `max`. True when a
// line beyond them would have been kept.
bool Decode(CodeArch arch, std::span<const uint8_t> code, uint64_t address, int64_t offset,
            size_t decoded, const std::function<bool(const CodeLine&)>& keep, size_t max,
            std::vector<CodeLine>& out) {
    CsHandle cs(arch);
    if (!cs.open || code.empty()) return false;
    std::unique_ptr<cs_insn, void (*)(cs_insn*)> insn(cs_malloc(cs.handle),
                                                      [](cs_insn* i) { cs_free(i, 1); });
    if (!insn) return false;
    const uint8_t* p = code.data();
    size_t left = code.size();
    uint64_t at = address;
    for (size_t n = 0; left > 0 && n < decoded; ++n) {
        const uint8_t* before = p;
        CodeLine line;
        line.address = at;
        line.offset = offset + (p - code.data());
        const bool ok = cs_disasm_iter(cs.handle, &p, &left, &at, insn.get());
        if (ok) {
            line.target = DirectTarget(cs.handle, arch, *insn);
            line.reference = MemoryReference(arch, *insn);
        } else {
            // No instruction here: the bytes as data, and on behind them.
            const size_t skip = std::min(SkipWidth(arch), left);
            p += skip;
            left -= skip;
            at += skip;
        }
        if (keep && !keep(line)) continue;
        if (out.size() >= max) return true;
        line.bytes.assign(before, p);
        if (ok) {
            line.mnemonic = insn->mnemonic;
            line.operands = insn->op_str;
        } else {
            line.mnemonic = ".byte";
            for (size_t i = 0; i < line.bytes.size(); ++i)
                line.operands += (i ? ", 0x" : "0x") + HexPadded(line.bytes[i], 2);
        }
        out.push_back(std::move(line));
    }
    return false;
}

}  // namespace

std::vector<CodeLine> DecodeInstructions(CodeArch arch, std::span<const uint8_t> code,
                                         uint64_t address, int64_t offset, size_t count) {
    std::vector<CodeLine> lines;
    count = std::min(count, kMaxInstructions);
    lines.reserve(std::min(count, code.size()));
    Decode(arch, code, address, offset, count, {}, count, lines);
    return lines;
}

bool SweepInstructions(CodeArch arch, std::span<const uint8_t> code, uint64_t address,
                       int64_t offset, const std::function<bool(const CodeLine&)>& keep, size_t max,
                       std::vector<CodeLine>& out) {
    return Decode(arch, code, address, offset, code.size(), keep, out.size() + max, out);
}

int64_t ContiguousLength(const RvaMap& map, uint64_t rva, int64_t offset, int64_t max) {
    // Steps of a page, then byte by byte in the page where the run ends.
    constexpr int64_t kStep = 0x1000;
    int64_t good = 1;
    if (max <= 0) return 0;
    while (good < max) {
        const int64_t next = std::min(good + kStep, max);
        if (map.MapToFile(rva + static_cast<uint64_t>(next - 1)) == offset + next - 1 &&
            map.MapToFile(rva + static_cast<uint64_t>(good)) == offset + good) {
            good = next;
            continue;
        }
        while (good < next && map.MapToFile(rva + static_cast<uint64_t>(good)) == offset + good)
            ++good;
        break;
    }
    return good;
}

std::optional<CodeArch> ArchOfFile(const ViewContext& ctx) {
    const int32_t format = ctx.file.GetFileType();
    if (HasVirtualAddresses(ctx)) return ArchOfPeMachine(ctx.pe->MachineValue());
    if (format == fmt::kELF) {
        switch (ctx.file.View().ReadOrZero<uint16_t>(kElfMachine)) {
            case kElf386:
                return CodeArch::X86;
            case kElfX86_64:
                return CodeArch::X64;
            case kElfArm:
                return CodeArch::Arm;
            case kElfAarch64:
                return CodeArch::Arm64;
            default:
                return std::nullopt;
        }
    }
    if (format == fmt::kDOS || format == fmt::kNE || format == fmt::kZeroWord)
        return CodeArch::X86_16;
    return CodeArch::X86;
}

std::vector<CodeStart> CodeStarts(const ViewContext& ctx) {
    std::vector<CodeStart> starts;
    if (!ctx.file.HasImage()) return starts;
    if (!HasVirtualAddresses(ctx)) {
        const SegmentedCode code = ReadSegmentedCode(ctx);
        auto add = [&](std::string name, SegmentedAddress at) {
            const auto offset = code.FileOffsetOf(at);
            if (!offset) return;
            const auto run = code.RunAt(*offset);
            if (!run || !run->code) return;
            starts.push_back({std::move(name), AddressKind::FileOffset,
                              static_cast<uint64_t>(*offset), code.Text(at)});
        };
        if (code.entry) add("Entry point", *code.entry);
        for (const SegmentedEntry& e : code.exports) {
            if (starts.size() >= kMaxCodeStarts) break;
            add("Export " + (e.name.empty() ? std::string() : e.name + " ") + "(ordinal " +
                    std::to_string(e.ordinal) + ")",
                e.at);
        }
        // Without an entry point or exports, the first code segment or object.
        for (const CodeRun& run : code.runs) {
            if (!starts.empty()) break;
            if (run.code)
                add((code.scheme == SegmentedCode::Scheme::Linear ? "Object " : "Segment ") +
                        std::to_string(run.segment),
                    {run.segment, static_cast<uint32_t>(run.begin - run.base)});
        }
        if (starts.empty()) starts.push_back({"Start of file", AddressKind::FileOffset, 0, {}});
        return starts;
    }
    const clsPE_Info& pe = *ctx.pe;
    const uint64_t base = pe.ImageBase();
    starts.push_back({"Entry point", AddressKind::Va, base + pe.AddressOfEntryPoint(), {}});
    // An export whose address lies inside the export directory is a forwarder: a
    // name, not code.
    const uint64_t dir_start = pe.Directory_VA(pe::kExportDirectory);
    const uint64_t dir_end = dir_start + pe.Directory_Size(pe::kExportDirectory);
    const std::vector<uint32_t>& rvas = pe.ExportAddresses();
    for (uint32_t slot = 0; slot < rvas.size() && starts.size() < kMaxCodeStarts; ++slot) {
        const uint32_t rva = rvas[slot];
        if (rva == 0 || (rva >= dir_start && rva < dir_end)) continue;
        const std::string* name = pe.ExportNameOfSlot(slot);
        starts.push_back({"Export " + (name ? *name + " " : std::string()) + "(ordinal " +
                              std::to_string(uint64_t{pe.ExportBase()} + slot) + ")",
                          AddressKind::Va,
                          base + rva,
                          {}});
    }
    const TlsDirectory& tls = CachedTlsDirectory(pe, ctx.file.View());
    for (size_t i = 0; i < tls.callbacks.size() && starts.size() < kMaxCodeStarts; ++i)
        starts.push_back(
            {"TLS callback " + std::to_string(i + 1), AddressKind::Va, tls.callbacks[i].va, {}});
    return starts;
}

CodeListing Disassemble(const ViewContext& ctx, AddressKind kind, uint64_t address, size_t count) {
    CodeListing listing;
    if (!ctx.file.HasImage()) {
        listing.error = "no file loaded";
        return listing;
    }
    const auto arch = ArchOfFile(ctx);
    if (!arch) {
        listing.error = kNoDisassembler;
        return listing;
    }
    listing.arch = *arch;
    const bool pe = HasVirtualAddresses(ctx);
    // Thumb code is named by odd addresses (the low bit selects the instruction set).
    if (*arch == CodeArch::Thumb && kind != AddressKind::FileOffset) address &= ~uint64_t{1};
    const AddressConversion where = Convert(ctx, kind, address);
    if (!where.offset || !where.in_file) {
        const bool no_section = pe && where.rva && !where.offset;
        listing.error = "cannot disassemble at " + where.text +
                        (no_section ? ": no section holds this address" : ": not in the file");
        return listing;
    }
    const int64_t offset = static_cast<int64_t>(*where.offset);
    count = std::min(count, kMaxInstructions);
    const ByteView file = ctx.file.View();
    int64_t length =
        std::min<int64_t>(static_cast<int64_t>(count * kMaxInstructionBytes), file.Size() - offset);
    uint64_t start = address;
    if (pe && where.rva) {
        // The code ends where the loader no longer places the file's bytes one after
        // the other (the end of the section's raw data).
        length = ContiguousLength(ctx.pe->Rvas(), *where.rva, offset, length);
        start = *where.va;
    } else if (pe) {
        // A byte the loader places nowhere (the overlay) is listed by its offset.
        start = *where.offset;
    } else {
        const SegmentedCode code = ReadSegmentedCode(ctx);
        listing.segmented = code.scheme != SegmentedCode::Scheme::None;
        if (const auto run = code.RunAt(offset)) {
            listing.arch = run->use32 ? CodeArch::X86 : CodeArch::X86_16;
            listing.lines = DecodeInstructions(
                listing.arch, file.Sub(offset, std::min(length, run->end - offset)).Bytes(),
                static_cast<uint64_t>(offset - run->base), offset, count);
            NameBySegment(code, *run, listing.lines);
            if (code.scheme == SegmentedCode::Scheme::Ne) NameRelocations(ctx, *run, listing.lines);
            if (code.scheme == SegmentedCode::Scheme::Linear) NameFixups(ctx, *run, listing.lines);
            NameLines(ctx, listing.lines);
            return listing;
        }
    }
    listing.lines =
        DecodeInstructions(*arch, file.Sub(offset, length).Bytes(), start, offset, count);
    NameLines(ctx, listing.lines);
    return listing;
}

std::optional<std::pair<AddressKind, uint64_t>> ParseCodeAddress(const ViewContext& ctx,
                                                                 std::string_view text) {
    const bool pe = HasVirtualAddresses(ctx);
    if (text == "entry") {
        if (!pe) {
            const std::vector<CodeStart> starts = CodeStarts(ctx);
            return std::make_pair(AddressKind::FileOffset,
                                  starts.empty() ? uint64_t{0} : starts.front().address);
        }
        return std::make_pair(AddressKind::Va, ctx.pe->ImageBase() + ctx.pe->AddressOfEntryPoint());
    }
    const auto value = ParseAddress(text);
    if (!value) return std::nullopt;
    if (!pe) return std::make_pair(AddressKind::FileOffset, *value);
    return std::make_pair(*value >= ctx.pe->ImageBase() ? AddressKind::Va : AddressKind::Rva,
                          *value);
}

}  // namespace ostrel

#include "pe/FactViews.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/ByteView.h"
#include "core/Entropy.h"
#include "core/SizeText.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "pe/Authenticode.h"
#include "pe/FileHashes.h"
#include "pe/Overlay.h"
#include "pe/OverlayKind.h"
#include "pe/PeInfo.h"
#include "pe/RichHeader.h"

namespace ostrel {

namespace {

// The file header's PointerToSymbolTable.
constexpr int64_t kPointerToSymbolTable = 8;

// The bytes of `range` that lie in the file.
std::span<const uint8_t> BytesOf(const ViewContext& ctx, ByteRange range) {
    const ByteView view(ctx.file.Image());
    const int64_t start = std::clamp<int64_t>(range.offset, 0, view.Size());
    const int64_t end = std::clamp<int64_t>(range.offset + range.length, start, view.Size());
    return view.Sub(start, end - start).Bytes();
}

std::vector<ByteRange> InFile(const ViewContext& ctx, ByteRange range) {
    const int64_t size = ctx.file.FileSize();
    if (range.offset < 0 || range.length <= 0 || range.offset >= size) return {};
    return {{range.offset, std::min(range.length, size - range.offset)}};
}

// Said of a value worked out from the loaded bytes when they are only the file's
// first part: " (first 40,000,000 bytes only)"; nothing when the whole file loaded.
std::string LoadedPartNote(const ViewContext& ctx) {
    const FileFacts& facts = ctx.file.Facts();
    if (!facts.valid || facts.size <= static_cast<uint64_t>(ctx.file.FileSize())) return {};
    return " (first " + ctx.numbers.Format(static_cast<double>(ctx.file.FileSize()), 0) +
           " bytes only)";
}

}  // namespace

// ---- Tree ------------------------------------------------------------------------

void AddOverlayTree(ViewContext& ctx, const clsPE_Info&) {
    ctx.tree.AddNode(0, 0, "overlay", "Overlay", 6, 6);
}

void AddHashesTree(ViewContext& ctx, const clsPE_Info&) {
    ctx.tree.AddNode(0, 0, "hashes", "Hashes", 6, 6);
}

void AddEntropyTree(ViewContext& ctx, const clsPE_Info&) {
    ctx.tree.AddNode(0, 0, "entropy", "Entropy", 6, 6);
}

void AddAuthenticodeTree(ViewContext& ctx, const clsPE_Info&) {
    ctx.tree.AddNode(0, 0, "authenticode", "Authenticode", 6, 6);
}

// ---- Views -----------------------------------------------------------------------

void FillOverlayView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    const OverlayInfo overlay = OverlayOf(pe, ctx.file.FileSize());
    if (overlay.Empty()) return;
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    const ByteRange first = overlay.parts.front();
    list.AddRow({"Offset", "0x" + Hex32(overlay.Offset())}, InFile(ctx, first));
    list.AddRow({"Size", SizeText(overlay.Size(), ctx.numbers)}, overlay.parts);
    // Around a certificate table inside the overlay: where each part lies.
    if (overlay.parts.size() > 1)
        for (size_t i = 0; i < overlay.parts.size(); ++i)
            list.AddRow({"Part " + std::to_string(i + 1),
                         "0x" + Hex32(overlay.parts[i].offset) + ", " +
                             SizeText(overlay.parts[i].length, ctx.numbers)},
                        {overlay.parts[i]});
    const double entropy = ShannonEntropy(ctx.file.Image(), overlay.parts);
    list.AddRow({"Entropy", EntropyText(entropy)}, overlay.parts);
    // The file header's PointerToSymbolTable may place the COFF symbol table (and the
    // string table behind it) there, as MinGW's linker leaves it.
    const ByteView view(ctx.file.Image());
    const int64_t coff = pe.OptionalHeaderOffset() - pe::kFileHeaderSize;
    const bool symbols = coff >= 0 && first.offset > 0 &&
                         view.ReadOrZero<uint32_t>(coff + kPointerToSymbolTable) == first.offset;
    list.AddRow(
        {"Kind", symbols ? std::string("COFF symbol table") : OverlayKind(BytesOf(ctx, first))},
        InFile(ctx, first));
    out.hex = HexMode::Shown;
    out.hex_content = HexContent{true, first.offset, first.length, nullptr};
}

void FillHashesView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    const std::span<const uint8_t> image = ctx.file.Image();
    const int64_t size = static_cast<int64_t>(image.size());
    const std::vector<ByteRange> whole =
        size > 0 ? std::vector<ByteRange>{{0, size}} : std::vector<ByteRange>{};
    // The Authenticode hashes cover nearly the whole file: like the hashes of the
    // whole file, they name no bytes of their own. One walk makes them all, with the
    // byte counts the entropy view takes.
    const FileDigests d = WholeFileDigests(ctx, &pe, digest::kAll);
    const std::string &md5 = d.md5, &sha1 = d.sha1, &sha256 = d.sha256;
    const std::string &auth_sha256 = d.auth_sha256, &auth_sha1 = d.auth_sha1, &fuzzy = d.fuzzy;
    const std::string part = LoadedPartNote(ctx);
    list.AddRow({"MD5", md5 + part}, whole);
    list.AddRow({"SHA-1", sha1 + part}, whole);
    list.AddRow({"SHA-256", sha256 + part}, whole);
    if (!pe.ImportModules().empty()) list.AddRow({"Imphash", ImportHash(pe)});
    const ByteView file(image);
    const RichHeader rich =
        ReadRichHeader(file, pe.OptionalHeaderOffset() - pe::kFileHeaderSize - pe::kSignatureSize);
    const std::vector<uint8_t> rich_bytes = RichDecodedBytes(file, rich);
    if (!rich_bytes.empty())
        list.AddRow({"Rich Header Hash (MD5)",
                     DigestHex("md5", rich_bytes, {{0, static_cast<int64_t>(rich_bytes.size())}})},
                    {{rich.start, rich.marker + 8 - rich.start}});
    list.AddRow({"Authentihash (SHA-256)", auth_sha256 + part});
    list.AddRow({"Authentihash (SHA-1)", auth_sha1 + part});
    list.AddRow({"ssdeep", fuzzy.empty() ? std::string("n/a") : fuzzy + part}, whole);
}

void FillEntropyView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.ColumnAdd(0, "Name", 150);
    list.ColumnAdd(1, "Raw Offset", 100);
    list.ColumnAdd(2, "Raw Size", 100);
    list.ColumnAdd(3, "Entropy", 80);
    list.ColumnAdd(4, "Note", 200);
    // A file loaded in part: what lies past its loaded bytes is not counted.
    const std::string part = LoadedPartNote(ctx);
    auto add = [&](const std::string& name, ByteRange range, std::optional<double> known = {}) {
        const std::span<const uint8_t> bytes = BytesOf(ctx, range);
        const double entropy = known ? *known : ShannonEntropy(bytes);
        std::string note;
        if (range.length > 0 && bytes.empty())
            note = part.empty() ? "outside the file" : "outside the loaded bytes" + part;
        else if (static_cast<int64_t>(bytes.size()) < range.length)
            note = part.empty() ? "cut short by the end of the file"
                                : "cut short by the load limit" + part;
        else if (!part.empty() && range.offset == 0 && range.length == ctx.file.FileSize())
            note = "loaded bytes" + part;
        if (entropy > kHighEntropy)
            note += std::string(note.empty() ? "" : "; ") + "packed or encrypted?";
        list.AddRow({name, "0x" + Hex32(range.offset), std::to_string(range.length),
                     EntropyText(entropy), note},
                    InFile(ctx, range));
    };
    for (int position = 1; position <= pe.SectionsRead(); ++position)
        if (const SectionRecord* s = pe.Section(position))
            add(s->name, {s->pointer_to_raw_data, s->size_of_raw_data});
    const OverlayInfo overlay = OverlayOf(pe, ctx.file.FileSize());
    if (!overlay.Empty()) {
        // The overlay's parts together, as the overlay node shows it.
        const double entropy = ShannonEntropy(ctx.file.Image(), overlay.parts);
        std::string note = part.empty() ? std::string() : "loaded bytes" + part;
        if (entropy > kHighEntropy)
            note += std::string(note.empty() ? "" : "; ") + "packed or encrypted?";
        list.AddRow({"(overlay)", "0x" + Hex32(overlay.Offset()), std::to_string(overlay.Size()),
                     EntropyText(entropy), note},
                    overlay.parts);
    }
    // The whole file's entropy comes from the counts the hashes' walk makes.
    const std::span<const uint8_t> whole = BytesOf(ctx, {0, ctx.file.FileSize()});
    const double entropy = whole.size() == ctx.file.Image().size()
                               ? EntropyOfCounts(WholeFileDigests(ctx, &pe, digest::kAll).counts)
                               : ShannonEntropy(whole);
    add("(whole file)", {0, ctx.file.FileSize()}, entropy);
}

void FillAuthenticodeView(ViewContext& ctx, const clsPE_Info& pe, NodeView& out) {
    DetailList& list = out.list;
    list.SetInfoValueColumns();
    const std::span<const uint8_t> image = ctx.file.Image();
    const AuthenticodeInfo info = ReadAuthenticode(image, pe, [&](std::string_view algorithm) {
        return LoadedAuthentihash(ctx, pe, algorithm);
    });
    const std::vector<ByteRange> blob = InFile(ctx, info.signature);
    // A file loaded in part is checked over its loaded bytes only.
    const std::string part = LoadedPartNote(ctx);
    list.AddRow({"Signature", SignedDigestText(info.state) + part}, blob);
    list.AddRow({"Checked", "digest only (certificate trust is not checked)"});
    if (!info.error.empty()) list.AddRow({"Error", info.error}, blob);
    if (info.signature.length > 0) {
        out.hex = HexMode::Shown;
        out.hex_content = HexContent{true, info.signature.offset, info.signature.length, nullptr};
    }
    if (info.state == SignedDigestState::NotSigned && info.chain.empty()) return;
    list.AddRow({"Signer", info.signer_subject}, blob);
    list.AddRow({"Issuer", info.signer_issuer}, blob);
    list.AddRow({"Serial Number", info.signer_serial}, blob);
    list.AddRow({"Valid From", info.not_before}, blob);
    list.AddRow({"Valid To", info.not_after}, blob);
    list.AddRow({"Counter-signature Time", info.timestamp.empty()
                                               ? std::string("none")
                                               : info.timestamp + " (" + info.timestamp_kind + ")"},
                blob);
    list.AddRow({"Digest Algorithm", info.digest_algorithm}, blob);
    list.AddRow({"Signed Digest", info.signed_digest}, blob);
    list.AddRow({"File Digest", info.file_digest + part});
    for (size_t i = 0; i < info.chain.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        list.AddRow({"Certificate " + n + " Subject", info.chain[i].subject}, blob);
        list.AddRow({"Certificate " + n + " Issuer", info.chain[i].issuer}, blob);
    }
}

}  // namespace ostrel

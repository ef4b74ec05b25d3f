// The PE reader as a whole: the read sequence and the reading helpers every
// structure shares.
#include "pe/PeInfo.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/Errors.h"
#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/ReadOnce.h"
#include "core/Text.h"
#include "pe/ImageDirectories.h"

namespace ostrel {

std::string ByteCharsText(std::string_view raw) {
    const auto high = std::find_if(raw.begin(), raw.end(),
                                   [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    std::string out(raw.begin(), high);  // plain ASCII is its own UTF-8
    if (high == raw.end()) return out;
    out.reserve(raw.size() + raw.size() / 2);
    for (auto it = high; it != raw.end(); ++it)
        AppendUtf8(out, static_cast<uint8_t>(*it));
    return out;
}

clsPE_Info::clsPE_Info(ReadContext& ctx)
    : ctx_(ctx), directory_cache_(std::make_shared<ImageDirectoryCache>()) {}

ImageDirectoryCache& clsPE_Info::DirectoryCache() const {
    return *directory_cache_;
}

static ReaderRuns pe_info_runs("PE headers, sections, imports, exports and resources");

bool clsPE_Info::ReadInfo() {
    pe_info_runs.Count();
    clsFile& file = ctx_.file;
    ctx_.progress.SetRange(file.FileSize() + 1);
    ResetNoSectionsNotice();
    // Each stage names what it records; after the reading, the scope before.
    const Diagnostics::Scope scope(ctx_.diagnostics, ctx_.diagnostics.GetScope());
    // Names in a legitimate file take less room than the file; thunk entries are
    // 4 or 8 bytes each. Beyond that a file only repeats itself.
    text_budget_ = (int64_t{1} << 20) + 2 * file.FileSize();
    thunk_budget_ = std::min<int64_t>(4096 + file.FileSize() / 4, kMaxThunkEntries);
    try {
        ReadFixedVersion();
        if (!ReadHeaders()) return false;
        ChangeLoadInfo(ctx_, "Sections");
        EnumSections();
        ChangeLoadInfo(ctx_, "DotNet-Infos");
        ReadDotNet();
        ChangeLoadInfo(ctx_, "Exports");
        EnumExportFunctions();
        ChangeLoadInfo(ctx_, "Imports");
        EnumImportModules();
        ChangeLoadInfo(ctx_, "DebugSections");
        EnumDebugDirectories();
        ChangeLoadInfo(ctx_, "Certificates");
        EnumCertificates();
        ChangeLoadInfo(ctx_, "Resources");
        EnumResourceTypes();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string clsPE_Info::ReadRawName(int64_t offset, int64_t* stored) {
    const auto image = ctx_.file.Image();
    if (stored) *stored = 0;
    if (offset < 0 || static_cast<uint64_t>(offset) >= image.size() || text_budget_ <= 0) return {};
    const size_t start = static_cast<size_t>(offset);
    const size_t limit = std::min<size_t>(image.size() - start, static_cast<size_t>(text_budget_));
    const void* nul = std::memchr(image.data() + start, 0, limit);
    const size_t length =
        nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (image.data() + start))
            : limit;
    // Every name costs at least one unit, so empty names cannot be read forever.
    text_budget_ -= static_cast<int64_t>(length) + 1;
    if (stored) *stored = static_cast<int64_t>(length) + (nul ? 1 : 0);
    ctx_.progress.SetPosition(offset);
    return std::string(reinterpret_cast<const char*>(image.data() + start), length);
}

std::string clsPE_Info::ReadName(int64_t offset, int64_t* stored) {
    return ByteCharsText(ReadRawName(offset, stored));
}

std::vector<uint64_t> clsPE_Info::ReadThunks(int64_t offset) {
    std::vector<uint64_t> entries;
    const int width = IsPe32Plus() ? 8 : 4;
    for (int64_t at = offset; thunk_budget_ > 0; at += width) {
        uint8_t raw[8] = {};
        if (ctx_.file.MemoryCopy(raw, at, width) != 0) break;
        const uint64_t value = width == 8 ? Le64(raw) : Le32(raw);
        if (value == 0) break;
        --thunk_budget_;
        entries.push_back(value);
    }
    return entries;
}

void clsPE_Info::ReportPositionError(const char* procedure) const {
    ctx_.diagnostics.Add(Diagnostic::Message(
        DiagnosticKind::Failure,
        ErrorText(9, "Subscript out of range", procedure, kKindClass, "clsPE_Info")));
}

HexContent clsPE_Info::FileRange(int64_t offset, int64_t size) const {
    // The pane shows what the file holds of the range; nothing is copied here.
    return HexContent{true, offset, size, {}};
}

int64_t clsPE_Info::CopyRange(int64_t offset, int64_t size, std::vector<uint8_t>& out) const {
    out.clear();
    // Only a range that lies wholly inside the file is copied, so the buffer is
    // never larger than the file.
    if (size > 0 && offset >= 0 && size <= ctx_.file.FileSize() - offset) {
        out.resize(static_cast<size_t>(size));
        ctx_.file.MemoryCopy(out.data(), offset, size);
    }
    return size;
}

}  // namespace ostrel

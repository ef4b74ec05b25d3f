// The .NET part of the PE reader: the CLI header (data directory 14), the
// metadata root and its stream headers, the string heap and the table stream.
#include "pe/DotNet.h"

#include <algorithm>

#include "core/LittleEndian.h"
#include "core/ReadContext.h"
#include "core/Text.h"
#include "pe/PeInfo.h"

namespace ostrel {

namespace {

// Stream names are short ("#Strings", "#~"); a longer run of bytes is kept only
// this far, though the header still ends where its padding says.
constexpr size_t kMaxStreamName = 255;
// The runtime refuses version strings of 256 bytes or more.
constexpr int64_t kMaxVersionBytes = 256;

// A table stream: "#~" holds compressed metadata, "#-" the uncompressed form
// (edit-and-continue builds, some obfuscators), whose header and rows of the
// Module, TypeRef and TypeDef tables are laid out the same way.
bool IsTableStream(const std::string& name) {
    return name == "#~" || name == "#-";
}

// Length of the UTF-8 sequence starting at `p` (at most `left` bytes), 0 when
// it is not one.
size_t Utf8Sequence(const uint8_t* p, size_t left) {
    const uint8_t b = p[0];
    size_t n = 0;
    uint32_t min = 0;
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0)
        n = 2, min = 0x80;
    else if ((b & 0xF0) == 0xE0)
        n = 3, min = 0x800;
    else if ((b & 0xF8) == 0xF0)
        n = 4, min = 0x10000;
    else
        return 0;
    if (n > left) return 0;
    uint32_t cp = b & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string MetadataNameText(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Utf8Sequence(bytes.data() + i, bytes.size() - i);
        if (n == 0) {
            AppendUtf8(out, bytes[i++]);
        } else {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
            i += n;
        }
    }
    return out;
}

std::string StringHeap::At(uint32_t index) const {
    if (index == 0 || index >= bytes_.size()) return {};
    const auto first = bytes_.begin() + index;
    const auto limit = bytes_.begin() + static_cast<std::ptrdiff_t>(
                                            std::min<size_t>(bytes_.size(), index + kMaxNameBytes));
    const auto end = std::find(first, limit, uint8_t{0});
    return MetadataNameText(
        std::span<const uint8_t>(&*first, static_cast<size_t>(std::distance(first, end))));
}

int64_t StringHeap::StoredLength(uint32_t index) const {
    if (index == 0 || index >= bytes_.size()) return 0;
    const size_t limit = std::min<size_t>(bytes_.size(), size_t{index} + kMaxNameBytes);
    const auto first = bytes_.begin() + index;
    const auto end =
        std::find(first, bytes_.begin() + static_cast<std::ptrdiff_t>(limit), uint8_t{0});
    const int64_t length = std::distance(first, end);
    return length + (end != bytes_.end() && *end == 0 ? 1 : 0);
}

std::string DotNetFlagsText(uint32_t flags) {
    static const std::pair<uint32_t, const char*> kFlags[] = {
        {kComIlOnly, "IL ONLY"},
        {kCom32BitRequired, "32 BIT REQUIRED"},
        {kComStrongNameSigned, "STRONGNAMESIGNED"},
        {kComTrackDebugData, "TRACKDEBUGDATA"},
    };
    std::string out;
    for (const auto& [bit, text] : kFlags) {
        if (!(flags & bit)) continue;
        if (!out.empty()) out += " / ";
        out += text;
    }
    return out;
}

void clsPE_Info::ReadDotNet() {
    dotnet_ = DotNetMetadata{};
    if (!IsDotNet() || Directory_VA(pe::kClrDirectory) == 0) return;
    clsFile& file = ctx_.file;
    DotNetMetadata& d = dotnet_;

    // An RVA that no section holds has no bytes in the file: the header then reads
    // as zeros rather than as whatever lies at file offset 0. (The conversion
    // still tells a file without sections that it has none.)
    RvaToOffset(Directory_VA(pe::kClrDirectory));
    d.cli_offset = FindRvaOffset(Directory_VA(pe::kClrDirectory));
    if (d.cli_offset < 0) return;
    file.MemoryCopy(d.cli, d.cli_offset, kCliHeaderSize);
    d.runtime_major = Le16(d.cli, clr::kRuntimeMajor);
    d.runtime_minor = Le16(d.cli, clr::kRuntimeMinor);
    d.metadata_rva = Le32(d.cli, clr::kMetadataRva);
    d.flags = Le32(d.cli, clr::kFlags);

    d.root_offset = FindRvaOffset(d.metadata_rva);
    if (d.root_offset < 0) return;
    const int64_t m = d.root_offset;
    uint8_t root[clr::kRootSize] = {};
    file.MemoryCopy(root, m, sizeof root);
    d.signature = Le32(root, clr::kSignature);
    d.major = Le16(root, clr::kMajor);
    d.minor = Le16(root, clr::kMinor);
    d.version_length = Le32(root, clr::kVersionLength);
    const std::vector<uint8_t> version =
        file.Bytes(m + clr::kRootSize, std::min<int64_t>(d.version_length, kMaxVersionBytes));
    d.version = ByteCharsText(std::string_view(
        reinterpret_cast<const char*>(version.data()),
        static_cast<size_t>(std::find(version.begin(), version.end(), 0) - version.begin())));
    const int64_t after_version = m + clr::kRootSize + int64_t{d.version_length};
    d.root_tail_offset = after_version;
    uint8_t tail[clr::kRootTailSize] = {};
    file.MemoryCopy(tail, after_version, sizeof tail);
    d.root_flags = Le16(tail, clr::kRootFlags);
    d.stream_count = Le16(tail, clr::kStreamCount);

    // Stream headers: Offset, Size, then the name padded with NULs to a multiple
    // of four bytes. A NUL at a multiple of four ends the field.
    int64_t at = after_version + clr::kRootTailSize;
    const int64_t end = file.FileSize();
    for (int i = 0; i < d.stream_count && at + clr::kStreamName <= end; ++i) {
        DotNetStream s;
        s.header_offset = at;
        s.offset = file.U32(at + clr::kStreamOffset);
        s.size = file.U32(at + clr::kStreamSize);
        at += clr::kStreamName;
        for (int64_t count = 1; at < end; ++count) {
            const uint8_t c = file.U8(at++);
            if (c == 0 && count % 4 == 0) break;
            if (c != 0 && s.name.size() < kMaxStreamName) s.name += static_cast<char>(c);
        }
        s.name = ByteCharsText(s.name);
        s.header_size = at - s.header_offset;
        d.streams.push_back(std::move(s));
    }

    // The last stream of each kind counts, as with the runtime's loader.
    for (size_t i = 0; i < d.streams.size(); ++i) {
        const DotNetStream& s = d.streams[i];
        const int64_t start = m + int64_t{s.offset};
        if (AsciiLower(s.name) == "#strings") {
            d.strings.Assign(file.Bytes(start, s.size), start);
            d.strings_stream = static_cast<int>(i) + 1;
        } else if (IsTableStream(s.name)) {
            d.tables.Read(file, start);
            d.tables_stream = static_cast<int>(i) + 1;
        }
    }
}

// ---- Display texts ---------------------------------------------------------------

std::string clsPE_Info::DotNet_Version() const {
    return std::to_string(dotnet_.runtime_major) + "." + std::to_string(dotnet_.runtime_minor);
}

std::string clsPE_Info::DotNet_Flags() const {
    return DotNetFlagsText(dotnet_.flags);
}

std::string clsPE_Info::MetaDataHeader_Signature() const {
    return Hex(dotnet_.signature);
}

std::string clsPE_Info::MetaDataHeader_Version() const {
    return std::to_string(dotnet_.major) + "." + std::to_string(dotnet_.minor);
}

std::string clsPE_Info::MetaDataHeader_Version_Ex() const {
    return dotnet_.version;
}

int clsPE_Info::MetaDataHeader_StreamsCount() const {
    return dotnet_.stream_count;
}

const DotNetStream* clsPE_Info::DotNet_Stream(int position) const {
    if (position < 1 || static_cast<size_t>(position) > dotnet_.streams.size()) return nullptr;
    return &dotnet_.streams[static_cast<size_t>(position) - 1];
}

std::string clsPE_Info::DotNet_Stream_Name(int position) const {
    const DotNetStream* s = DotNet_Stream(position);
    return s ? s->name : "n/a";
}

uint32_t clsPE_Info::DotNet_Stream_Offset(int position) const {
    const DotNetStream* s = DotNet_Stream(position);
    return s ? s->offset : 0;
}

uint32_t clsPE_Info::DotNet_Stream_Size(int position) const {
    const DotNetStream* s = DotNet_Stream(position);
    return s ? s->size : 0;
}

bool clsPE_Info::DotNet_Table_Valid(int table) const {
    return dotnet_.tables.Valid(table);
}

std::string clsPE_Info::DotNet_Table_Name(int table) const {
    const std::string number = std::to_string(table);
    if (table < 0 || table >= kMetadataTables) return "unknown " + number;
    const std::string_view name = MetadataTableName(table);
    const std::string rows = " (" + std::to_string(dotnet_.tables.Rows(table)) + ")";
    return (name.empty() ? "unknown " + number : std::string(name)) + rows;
}

}  // namespace ostrel

#include "resources/ResFile.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "core/NameTables.h"
#include "core/ReadContext.h"
#include "core/Text.h"

namespace ostrel {

namespace {

constexpr int64_t kMinHeader = 32;  // data size, header size, type, name and the fixed fields
constexpr size_t kMaxEntries = 65536;

std::string TypeText(uint32_t number) {
    switch (number) {
        case 8194:
            return "Bitmap (New)";
        case 8196:
            return "Menu (New)";
        case 8197:
            return "Dialog (New)";
        default: {
            std::string name = WindowsResourceTypeName(number);
            return name.empty() ? "Other (" + std::to_string(number) + ")" : name;
        }
    }
}

// A name or type given by text: 16-bit characters up to a zero character, or to
// `end` (the end of the header, or of the file). `pos` moves behind the zero character.
std::string UnicodeName(clsFile& file, int64_t& pos, int64_t end) {
    std::u16string units;
    while (pos + 2 <= end) {
        const uint16_t unit = file.U16(pos);
        pos += 2;
        if (unit == 0) break;
        units.push_back(static_cast<char16_t>(unit));
    }
    return Utf16ToUtf8(units);
}

}  // namespace

bool clsRes_Info::GetFileInfo(ReadContext& ctx) {
    try {
        EnumResourceTypes(ctx.file);
        return true;
    } catch (const std::bad_alloc&) {
        entries_.clear();
        ForgetLocations();
        return false;
    }
}

int clsRes_Info::EnumResourceTypes(clsFile& file) {
    entries_.clear();
    ForgetLocations();
    const int64_t size = file.FileSize();
    auto skip_zeros = [&](int64_t p, bool to_boundary) {
        while (p < size && file.U8(p) == 0 && (!to_boundary || p % 4 != 0))
            ++p;
        return p;
    };
    // The first 32 bytes are the empty record every compiled resource file opens with.
    int64_t p = 32;
    while (entries_.size() < kMaxEntries) {
        // Records start on 4-byte boundaries, so the zeros that pad the data before
        // them are skipped up to the boundary only: a header whose data size has a
        // zero low byte is still read from its start. Where the header found there
        // is none (more padding than that), the zeros are skipped to the next
        // non-zero byte.
        p = skip_zeros(p, true);
        if (p < size && file.U32(p + 4) < kMinHeader) p = skip_zeros(p, false);
        if (p >= size) break;

        Entry e;
        e.header_position = p;
        e.data_size = file.U32(p);
        e.header_size = file.U32(p + 4);
        // A header smaller than the smallest possible one is no record: the walk
        // ends (it could never move on).
        if (e.header_size < kMinHeader) break;

        // Names lie inside the header; reading them stops at its end.
        const int64_t header_end = std::min(p + e.header_size, size);
        int64_t q = p + 8;
        const uint16_t type_mark = file.U16(q);
        if (type_mark == 0xFFFF || type_mark == 0xFF00) {
            e.type_field = file.U32(q);
            if ((e.type_field & 0xFFFF) == 0xFFFF) e.type_text = TypeText(e.type_field >> 16);
            q += 4;
        } else {
            e.type_text = UnicodeName(file, q, header_end);
        }
        if (file.U16(q) == 0xFFFF) {
            e.name_field = file.U32(q);
            q += 4;
        } else {
            e.name_text = UnicodeName(file, q, header_end);
        }
        // The fixed fields follow on a 4-byte boundary of the header.
        q = p + ((q - p + 3) & ~int64_t{3});
        e.language = file.U16(q + 6);
        entries_.push_back(std::move(e));

        p += int64_t{entries_.back().data_size} + entries_.back().header_size;
        if (p >= size) break;
    }
    return static_cast<int>(entries_.size());
}

uint32_t clsRes_Info::ResourceTypeID(int index) const {
    const Entry* e = At(index);
    return e ? e->type_field >> 16 : 0;
}

std::string clsRes_Info::ResourceName(int index) const {
    const Entry* e = At(index);
    if (!e) return "n/a";
    return e->name_field != 0 ? std::to_string(e->name_field >> 16) : e->name_text;
}

std::string clsRes_Info::ResourceType(int index) const {
    const Entry* e = At(index);
    return e ? e->type_text : "n/a ERROR";
}

uint16_t clsRes_Info::ResourceLanguageID(int index) const {
    const Entry* e = At(index);
    return e ? e->language : 0;
}

std::string clsRes_Info::ResourceLanguage(int index) const {
    const Entry* e = At(index);
    if (!e) return "Standard";
    std::string name = LanguageText(e->language);
    return name.empty() ? "Standard" : name;
}

int64_t clsRes_Info::ResourceOffset(int index) const {
    const Entry* e = At(index);
    return e ? e->header_position + e->header_size : 0;
}

uint32_t clsRes_Info::ResourceSize(int index) const {
    const Entry* e = At(index);
    return e ? e->data_size : 0;
}

int64_t clsRes_Info::ResourceHeaderPosition(int index) const {
    const Entry* e = At(index);
    return e ? e->header_position : 0;
}

std::optional<ResourceLocation> clsRes_Info::LocateResource(int position) const {
    if (!At(position)) return std::nullopt;
    ResourceLocation location;
    location.type = static_cast<int32_t>(ResourceTypeID(position));
    location.name = ResourceName(position);
    location.size = ResourceSize(position);
    location.offset = ResourceOffset(position);
    location.language = ResourceLanguageID(position);
    return location;
}

std::vector<ResourceLocation> clsRes_Info::Languages(int leaf_position) const {
    ResourceLocation location = LocateResource(leaf_position).value_or(ResourceLocation{});
    location.language = ResourceLanguageID(leaf_position);
    location.language_text = ResourceLanguage(leaf_position);
    location.item = leaf_position;
    return {std::move(location)};
}

std::optional<int32_t> clsRes_Info::StringBlock(int leaf_position) const {
    // Like Val(): the leading digits.
    const std::string name = ResourceName(leaf_position);
    int32_t value = 0;
    std::from_chars(name.data(), name.data() + std::min<size_t>(name.size(), 9), value);
    return value < 0 ? 0 : value;
}

}  // namespace ostrel

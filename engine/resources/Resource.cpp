#include "resources/Resource.h"

#include <algorithm>
#include <exception>

#include "core/Errors.h"
#include "core/Text.h"
#include "core/ViewContext.h"
#include "formats/LeInfo.h"
#include "formats/NeInfo.h"
#include "pe/FileVersion.h"
#include "pe/PeInfo.h"
#include "resources/ResFile.h"
#include "resources/VersionText.h"

namespace ostrel {

const ResourceLocator* ResourceLocatorOf(const ViewContext& ctx) {
    switch (ctx.file.GetFileType()) {
        case fmt::kPE:
            return ctx.pe ? &ctx.pe->Resources() : nullptr;
        case fmt::kNE:
            return ctx.ne.get();
        case fmt::kLE:
        case fmt::kLX:
            return ctx.le.get();
        case fmt::kRes:
            return ctx.res.get();
        default:
            return nullptr;
    }
}

namespace {

constexpr std::string_view kClass = "clsResource";

}  // namespace

bool clsResource::InitResource() const {
    const ResourceLocator* locator = ResourceLocatorOf(ctx_);
    return locator && locator->LocatesData();
}

std::optional<ResourceLocation> clsResource::LocateResource(int32_t leaf_position, int32_t item) {
    if (const ResourceLocator* locator = ResourceLocatorOf(ctx_))
        return locator->LocateLanguage(leaf_position, item);
    return std::nullopt;
}

void clsResource::LocateResourceByTypeAndName(int32_t type, std::string_view name, int64_t& size,
                                              int64_t& offset) {
    size = 0;
    offset = 0;
    const ResourceLocator* locator = ResourceLocatorOf(ctx_);
    if (!locator) return;
    if (const auto location = locator->LocateResourceByTypeAndName(type, name)) {
        size = location->size;
        offset = location->offset;
    }
}

void clsResource::ForgetOtherFile() {
    if (generation_ == ctx_.file.Generation()) return;
    generation_ = ctx_.file.Generation();
    version_text_.reset();
    reported_.clear();
}

void clsResource::Report(std::string_view text, int64_t place, int64_t length) {
    ForgetOtherFile();
    if (!reported_.insert(reading_).second) return;
    Diagnostic report = Diagnostic::Message(DiagnosticKind::Failure, std::string(text),
                                            kDefaultTitle, MsgIcon::None, place);
    report.length = length;
    ctx_.diagnostics.Add(std::move(report));
}

std::optional<std::string> clsResource::FirstResourceName(int32_t type) {
    if (const ResourceLocator* locator = ResourceLocatorOf(ctx_)) {
        for (int i = 1; i <= locator->LocatorCount(); ++i) {
            const auto location = locator->LocateResource(i);
            if (location && location->type == type) return location->name;
        }
    }
    return std::nullopt;
}

int32_t clsResource::ResourceArrayCopy(std::vector<uint8_t>& out) const {
    out.assign(buffer_.begin(), buffer_.end());
    return static_cast<int32_t>(out.size());
}

std::string clsResource::GetResourceInfoString(int32_t position, std::string& strResData,
                                               int32_t& ResType,
                                               std::optional<int32_t> offset_index) {
    buffer_ = {};
    overflow_ = false;
    png_.reset();
    strResData.clear();
    ForgetOtherFile();
    const ResourceLocator* locator = ResourceLocatorOf(ctx_);
    const int32_t leaf = offset_index.value_or(position);
    reading_ = {locator && locator->NumbersLanguages() ? leaf : 0, position};
    try {
        const auto location = LocateResource(leaf, position);
        const int32_t type = location ? location->type : 0;
        const int64_t size = location ? location->size : 0;
        const int64_t offset = location ? location->offset : 0;
        type_ = type;
        // A picture or group without data leaves nothing of the previous one behind.
        if (type >= restype::kCursor && type <= restype::kIcon) header_ = {};
        if (type == restype::kGroupCursor || type == restype::kGroupIcon) SetGroup({});

        if (offset_index && locator)
            if (const auto block = locator->StringBlock(*offset_index)) string_offset_ = *block;

        strResData = "Size: " + std::to_string(size) + " Bytes, Offset 0x" + Hex32(offset);
        res_offset_ = offset;
        res_size_ = size;
        ResType = type;
        if (offset <= 0 || size <= 1) return {};

        // Zeros in place of data the file does not hold: the shared zeros, so many
        // resources past the end cost no more than one.
        auto zeros = [this](int64_t count) {
            const size_t n = static_cast<size_t>(count);
            if (zeros_.size() < n) zeros_.assign(n, 0);
            return std::span<const uint8_t>(zeros_).first(n);
        };
        const int64_t file_size = ctx_.file.FileSize();
        const auto image = ctx_.file.Image();
        if (size > file_size - offset) {
            Report("bufferoverflow", offset, size);
            overflow_ = true;
            // Never more than the file could hold.
            buffer_ = zeros(std::min(size, file_size));
        } else if (size <= static_cast<int64_t>(image.size()) - offset) {
            // The bytes are read where they lie: resources sharing their data (or
            // one large resource clicked again and again) cost nothing to copy.
            buffer_ = image.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
        } else {
            buffer_ = zeros(size);  // no image to read from
        }
        return Describe(type, ResType);
    } catch (const std::exception& e) {
        Report(ErrorReportText(e, "GetResourceInfoString", kKindClass, kClass));
        return {};
    }
}

std::string clsResource::Describe(int32_t type, int32_t& reported_type) {
    const ResourceLocator* locator = ResourceLocatorOf(ctx_);
    const ResourceConventions conventions =
        locator ? locator->Conventions() : ResourceConventions{};
    auto png = [&](std::span<const uint8_t> data, bool icon) -> std::string {
        PngFacts facts;
        std::string why;
        png_ = DecodePng(data, &facts, &why);
        if (!png_) {
            Report(ErrorText(481, "Invalid picture", "GetResourceInfoString", kKindClass, kClass));
            return {};
        }
        reported_type = kPngMarkerType;
        return PngText(icon, facts);
    };
    switch (type) {
        case restype::kCursor:
        case restype::kBitmap:
        case restype::kIcon: {
            std::span<const uint8_t> picture = buffer_;
            if (type == restype::kCursor)
                picture = buffer_.size() >= 4 ? picture.subspan(4) : std::span<const uint8_t>();
            header_ = ReadBitmapHeader(picture);
            if (header_.compression == kCompressionPng) return png(picture, true);
            return BitmapHeaderText(header_);
        }
        case restype::kMenu:
            return conventions.menus ? MenuText(buffer_) : std::string();
        case restype::kString:
            return StringTableText(buffer_, conventions.strings, string_offset_, ctx_.ansi);
        case restype::kAccelerator:
            return AcceleratorText(buffer_, conventions.accelerators);
        case restype::kMessageTable:
            return MessageTableText(buffer_, ctx_.ansi);
        case restype::kGroupCursor:
        case restype::kGroupIcon: {
            IconGroup group = ReadIconGroup(buffer_, type == restype::kGroupCursor);
            if (type == restype::kGroupCursor) CursorHeights(group);
            SetGroup(std::move(group));
            return IconGroupText(group_);
        }
        case restype::kVersion:
            // The file's version block, whichever version leaf is shown: read once
            // per file.
            ForgetOtherFile();
            if (!version_text_) version_text_ = VersionResourceText(ctx_);
            return *version_text_;
        case restype::kHtml:
        case restype::kManifest:
            return IsPngData(buffer_) ? png(buffer_, false) : PlainText(buffer_, ctx_.ansi);
        default:
            // Other data are shown as hex: their 8-bit text would never be seen,
            // so it is not made (it costs as much as the data are large).
            return IsPngData(buffer_) ? png(buffer_, false) : std::string();
    }
}

bool clsResource::GetIconCoursorGroup(int32_t& count, std::vector<int32_t>& ids) const {
    ids.clear();
    count = 0;
    if (group_.count <= 0) return true;
    for (const IconGroupMember& m : group_.members)
        ids.push_back(m.id);
    count = static_cast<int32_t>(ids.size());
    return true;
}

void clsResource::SetGroup(IconGroup group) {
    group_ = std::move(group);
    group_heights_.clear();
    for (const IconGroupMember& m : group_.members)
        group_heights_[m.id] = m.height;  // the last record of an ID counts
}

int32_t clsResource::GetIconHeight(int32_t id) const {
    if (id <= 0 || group_.count <= 0) return 0;
    const auto found = group_heights_.find(id);
    return found == group_heights_.end() ? 0 : found->second;
}

void clsResource::CursorHeights(IconGroup& group) {
    // Resource compilers disagree on a cursor record's height word: most store the
    // height of both masks, some the cursor's own. The cursor's bitmap header says
    // which (its height always counts both masks); without it, a height of at
    // least twice the width is taken as both masks.
    const auto image = ctx_.file.Image();
    std::unordered_map<uint16_t, int32_t> heights;  // member ID -> pixels, looked up once
    for (IconGroupMember& m : group.members) {
        auto [known, fresh] = heights.try_emplace(m.id, 0);
        if (fresh) {
            int64_t size = 0, offset = 0;
            LocateResourceByTypeAndName(restype::kCursor, std::to_string(m.id), size, offset);
            if (size > 4 && offset > 0 && size <= static_cast<int64_t>(image.size()) - offset) {
                const auto picture =
                    image.subspan(static_cast<size_t>(offset) + 4, static_cast<size_t>(size) - 4);
                const BitmapHeaderFields header = ReadBitmapHeader(picture);
                if (header.header_size != 0 && header.height > 0 && header.height <= 0x1FFFE)
                    known->second = header.height / 2;
            }
        }
        if (known->second > 0)
            m.height = static_cast<uint16_t>(known->second);
        else if (m.height >= 2 * m.width && m.width > 0)
            m.height = static_cast<uint16_t>(m.height / 2);
    }
}

std::optional<RgbaImage> clsResource::DrawIcon(int32_t) const {
    if (header_.compression == kCompressionPng) return std::nullopt;
    if (type_ != restype::kIcon && type_ != restype::kCursor) return std::nullopt;
    return DecodeIconImage(buffer_, type_ == restype::kCursor);
}

std::optional<RgbaImage> clsResource::DrawIconByID(int32_t id, int32_t typp) {
    auto picture = GetPicture_old(typp == restype::kGroupCursor ? "1" : "3", std::to_string(id));
    ClearResource();
    return picture;
}

std::optional<RgbaImage> clsResource::GetPicture_old(std::string_view type, std::string_view name) {
    if (type != "1" && type != "3") return std::nullopt;
    const int32_t number = type == "1" ? restype::kCursor : restype::kIcon;
    int64_t size = 0, offset = 0;
    LocateResourceByTypeAndName(number, name, size, offset);
    // Only data that lie wholly in the file are decoded, where they lie.
    const auto image = ctx_.file.Image();
    if (size <= 0 || offset <= 0 || size > static_cast<int64_t>(image.size()) - offset)
        return std::nullopt;
    return DecodeIconImage(image.subspan(static_cast<size_t>(offset), static_cast<size_t>(size)),
                           number == restype::kCursor);
}

std::optional<RgbaImage> clsResource::GetPicture(int32_t, bool& failed, int* bit_depth) const {
    failed = false;
    if (bit_depth) *bit_depth = 0;
    if (!InitResource()) return std::nullopt;
    auto picture = DecodeBitmapResource(buffer_, bit_depth);
    failed = !picture;
    return picture;
}

// ---- The first icon of a file ---------------------------------------------------------

std::optional<RgbaImage> FirstIcon(ViewContext& ctx, int size) {
    if (!ctx.resource->InitResource() || !ctx.file.HasImage()) return std::nullopt;
    const Progress::Quiet quiet(ctx.progress);  // the load has finished: 100 % stays
    clsResource& resource = *ctx.resource;
    const auto group_name = resource.FirstResourceName(restype::kGroupIcon);
    if (!group_name) return std::nullopt;
    int64_t group_size = 0, group_offset = 0;
    resource.LocateResourceByTypeAndName(restype::kGroupIcon, *group_name, group_size,
                                         group_offset);
    if (group_offset <= 0 || group_size <= 0) return std::nullopt;
    const IconGroup group = ReadIconGroup(ctx.file.Bytes(group_offset, group_size));
    // The member of the wanted size with the most colours; else the smallest
    // larger one; else the largest.
    const IconGroupMember* best = nullptr;
    auto better = [&](const IconGroupMember& a, const IconGroupMember& b) {
        const int wa = a.PixelWidth(), wb = b.PixelWidth();
        if ((wa == size) != (wb == size)) return wa == size;
        if (wa == size) return a.bits > b.bits;
        if ((wa > size) != (wb > size)) return wa > size;
        if (wa != wb) return wa > size ? wa < wb : wa > wb;
        return a.bits > b.bits;
    };
    for (const IconGroupMember& m : group.members)
        if (!best || better(m, *best)) best = &m;
    if (!best) return std::nullopt;
    return resource.GetPicture_old("3", std::to_string(best->id));
}

// ---- The version text of a file ------------------------------------------------------

std::string VersionResourceText(ViewContext& ctx) {
    clsFile& file = ctx.file;
    int64_t offset = -1;
    int64_t size = 0;
    const ResourceLocator* locator = ResourceLocatorOf(ctx);
    if (file.GetFileType() == fmt::kPE) {
        // The version block as the loader finds it (the fixed version part is read
        // from the same block).
        uint32_t block_size = 0;
        if (LocateVersionBlock(file, offset, block_size)) size = block_size;
    } else if (locator && locator->LocatesData()) {
        // The first version resource of the list, its data where they lie in the file.
        for (int i = 1; i <= locator->LocatorCount(); ++i) {
            const auto location = locator->LocateResource(i);
            if (location && location->type == restype::kVersion) {
                offset = location->offset;
                size = location->size;
                break;
            }
        }
    } else {
        return "Unsupported EXE Format";
    }
    if (offset < 0 || size <= 0) return {};
    // What the file holds of the block.
    const std::vector<uint8_t> block = file.Bytes(offset, size);
    return VersionText(ReadVersionStrings(block, ctx.ansi));
}

}  // namespace ostrel

// Resource data access: the one object through which the resource viewer reaches
// the bytes of the resource selected in the tree, for every format. It asks the
// format's reader where the resource lies, copies its bytes out of the file
// image, makes the info line, runs the describer of the resource's type and
// turns icons, cursors, bitmaps and PNG data into pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ResourceLocation.h"
#include "resources/Pictures.h"
#include "resources/ResourceText.h"
#include "resources/RgbaImage.h"

namespace ostrel {

class ViewContext;

// The type number GetResourceInfoString reports for data it described as PNG.
inline constexpr int32_t kPngMarkerType = 0x100001;

// Resource type numbers the describers know.
namespace restype {
inline constexpr int32_t kCursor = 1, kBitmap = 2, kIcon = 3, kMenu = 4, kDialog = 5, kString = 6;
inline constexpr int32_t kAccelerator = 9, kMessageTable = 11, kGroupCursor = 12, kGroupIcon = 14;
inline constexpr int32_t kVersion = 16, kHtml = 23, kManifest = 24;
}  // namespace restype

// The resource locator of the loaded file's format: the PE reader's, or the NE,
// LE/LX or .res reader; nothing for other formats.
const ResourceLocator* ResourceLocatorOf(const ViewContext& ctx);

class clsResource {
  public:
    explicit clsResource(ViewContext& ctx) : ctx_(ctx) {}
    clsResource(const clsResource&) = delete;
    clsResource& operator=(const clsResource&) = delete;

    // ---- Data access -----------------------------------------------------------
    // Whether bitmaps of the loaded file can be drawn: files whose resources have
    // their bytes in the file (PE, NE and compiled resource files).
    bool InitResource() const;
    void ClearResource() {}

    // Type number, name, size and file offset of the language `item` of the leaf
    // at `leaf_position` (ResourceLocator::LocateLanguage: for PE files a language
    // position of the name, for the other formats the resource position). Nothing
    // for a format without resources.
    std::optional<ResourceLocation> LocateResource(int32_t leaf_position, int32_t item);
    // Size and file offset of the first resource of that type and name (0 and 0
    // when none matches). For PE files the first language of the first match.
    void LocateResourceByTypeAndName(int32_t type, std::string_view name, int64_t& size,
                                     int64_t& offset);

    // Reads the resource at `position`, sets the info line ("Size: 744 Bytes,
    // Offset 0x5A30") and the type number, and returns the description text
    // (empty for types the viewer shows as hex, unless they hold PNG data).
    // `offset_index` is the leaf shown (the name position of a PE file, whose
    // language `position` is; the resource position of the other formats): its
    // name sets the string-table block number.
    std::string GetResourceInfoString(int32_t position, std::string& strResData, int32_t& ResType,
                                      std::optional<int32_t> offset_index = std::nullopt);

    // A copy of the resource buffer; returns the number of bytes.
    int32_t ResourceArrayCopy(std::vector<uint8_t>& out) const;
    // The resource's bytes: a view of the file image (nothing is copied), or zeros
    // for data reaching past the end of the file; valid until the next resource is
    // read or another file is loaded.
    std::span<const uint8_t> Buffer() const { return buffer_; }
    // The last resource's data reached past the end of the file (its buffer holds zeros).
    bool BufferOverflow() const { return overflow_; }
    int64_t Res_Offset() const { return res_offset_; }
    int64_t ResSize() const { return res_size_; }
    int32_t CurrentType() const { return type_; }
    int32_t StringOffset() const { return string_offset_; }
    void SetStringOffset(int32_t value) { string_offset_ = value; }

    // ---- Pictures ----------------------------------------------------------------
    const BitmapHeaderFields& BitmapHeader() const { return header_; }
    const IconGroup& Group() const { return group_; }
    // The member IDs of the last group described, in stored order.
    bool GetIconCoursorGroup(int32_t& count, std::vector<int32_t>& ids) const;
    // The stored height of the last member record with that ID (0 for an icon of
    // 256 pixels; a cursor's own height); 0 when none.
    int32_t GetIconHeight(int32_t id) const;
    // The current icon or cursor as a picture; nothing for PNG data (already in
    // PngPicture) or data that cannot be decoded. The position is not used.
    std::optional<RgbaImage> DrawIcon(int32_t position = 0) const;
    // The group member with that ID: an icon for an icon group (14), a cursor for
    // a cursor group (12).
    std::optional<RgbaImage> DrawIconByID(int32_t id, int32_t typp);
    // The icon ("3") or cursor ("1") resource of that name, read from the file.
    std::optional<RgbaImage> GetPicture_old(std::string_view type, std::string_view name);
    // The current bitmap resource with the alpha rules of bitmap resources.
    // `failed` is set when the bitmap cannot be loaded; a format whose bitmaps
    // are not drawn gives nothing without failing.
    std::optional<RgbaImage> GetPicture(int32_t position, bool& failed,
                                        int* bit_depth = nullptr) const;
    // The PNG picture GetResourceInfoString decoded for the current resource.
    const std::optional<RgbaImage>& PngPicture() const { return png_; }

    // The name of the first resource of `type` (the first name of the first type
    // with that number for PE files); nothing when there is none.
    std::optional<std::string> FirstResourceName(int32_t type);

    // ---- Reports -----------------------------------------------------------------
    // Records `text` as a message for the resource GetResourceInfoString read
    // last, unless that resource already had one since the file was loaded: a
    // resource whose data cannot be read is reported once, however often it is
    // shown again (stepping through the tree shows it at every step). `place` and
    // `length` name the bytes it is about (-1: none).
    void Report(std::string_view text, int64_t place = -1, int64_t length = 0);

  private:
    std::string Describe(int32_t type, int32_t& reported_type);
    // Sets each member's height of a cursor group to the cursor's own.
    void CursorHeights(IconGroup& group);
    void SetGroup(IconGroup group);
    // Forgets what was worked out from another file image than the loaded one.
    void ForgetOtherFile();

    ViewContext& ctx_;
    std::span<const uint8_t> buffer_;
    // Zeros standing for data past the end of the file; only ever grows, never
    // written, so every overflowing resource shares it.
    std::vector<uint8_t> zeros_;
    bool overflow_ = false;
    int64_t res_offset_ = 0;
    int64_t res_size_ = 0;
    int32_t string_offset_ = 0;
    int32_t type_ = 0;
    BitmapHeaderFields header_;
    IconGroup group_;
    std::unordered_map<int32_t, int32_t> group_heights_;  // member ID -> height of its last record
    std::optional<RgbaImage> png_;
    // The resource being read (the name position for PE files, 0 otherwise, and the
    // position) and those reported since the file was loaded.
    std::pair<int32_t, int32_t> reading_{0, 0};
    std::set<std::pair<int32_t, int32_t>> reported_;

    // Worked out once per loaded file (the image's generation), as every leaf of a
    // file may ask again: the version text.
    uint64_t generation_ = 0;
    std::optional<std::string> version_text_;
};

// The first icon of a loaded file, as the window's caption banner shows it: the
// member of the first icon group that best fits `size` pixels, decoded. Only PE,
// NE and compiled resource files give one.
std::optional<RgbaImage> FirstIcon(ViewContext& ctx, int size = 32);

// The version text of the loaded file, from its own version resource: PE, NE and
// compiled resource files; every other format gives "Unsupported EXE Format".
std::string VersionResourceText(ViewContext& ctx);

}  // namespace ostrel

/*
 * Turns the bitmap and PNG data of picture resources into RGBA images and writes RGBA images back
 * as PNG. For a bitmap, ParseDib reads the header into a Dib: size, depth, compression, channel
 * masks, the reachable palette and where the pixels start. DecodeDib then hands it to the RLE or
 * the uncompressed decoder, each of which builds a top-down RGBA image. DecodeIconImage and
 * DecodeBitmapResource add the alpha rules for icons, cursors and plain bitmaps. PNG goes through
 * libpng's simplified API, and ReadBitmapHeader only reports the raw header fields without
 * checking them.
 */
#include "resources/Pictures.h"
#include "core/LittleEndian.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace ostrel {

namespace {

// The compression values ParseDib accepts; any other value makes it fail, and only the two
// bitfield kinds bring channel masks.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;
// A header that declares more colour-table entries than this is rejected before the table is
// checked against the data.
constexpr uint32_t kMaxColorTable = 65536;

// The layout of a device-independent bitmap as far as decoding needs it.
struct Dib {
    int64_t width = 0;
    int64_t height = 0;  // rows of the colour bitmap (half the stored height of an icon)
    // True when the stored height is negative; the first stored row is then the top row.
    bool top_down = false;
    int bpp = 0;
    uint32_t compression = kBiRgb;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    // For 32 bits per pixel without an alpha mask, tells the decoder to take the top byte of each
    // pixel as alpha.
    bool alpha_in_top_byte = false;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    // Start of the pixel data: the header, any masks behind a 40-byte header, and the whole
    // declared colour table, including entries no index can reach.
    size_t bits_offset = 0;
};

// Rows are padded to 4 bytes; a row 5 pixels wide at 24 bpp is (120 + 31) / 32 * 4 = 16 bytes.
int64_t Stride(int64_t width, int bpp) {
    return (width * bpp + 31) / 32 * 4;
}

// Fills `dib` and returns true only for a header and depth/compression pair the decoders can
// handle; `icon` halves the stored height and forces bottom-up rows.
bool ParseDib(std::span<const uint8_t> d, bool icon, Dib& dib) {
    if (d.size() < 12) return false;
    const uint32_t header = Le32(d, 0);
    int64_t stored_height = 0;
    uint32_t colors = 0;
    size_t entry_size = 4;
    size_t offset = header;
    // The 12-byte core header has 16-bit dimensions, no compression field and 3-byte colour
    // entries.
    if (header == 12) {
        dib.width = Le16(d, 4);
        stored_height = Le16(d, 6);
        dib.bpp = Le16(d, 10);
        // A core header always has a full table, e.g. 256 entries at 8 bpp.
        colors = dib.bpp <= 8 ? 1u << dib.bpp : 0;
        entry_size = 3;
    } else if (header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
               header == 124) {
        if (d.size() < header) return false;
        dib.width = static_cast<int32_t>(Le32(d, 4));
        stored_height = static_cast<int32_t>(Le32(d, 8));
        dib.bpp = Le16(d, 14);
        dib.compression = Le32(d, 16);
        // The used-colours field: zero means a full table at 8 bpp or less, and above 8 bpp it
        // sizes a table that is skipped over but never used.
        const uint32_t used = Le32(d, 32);
        if (dib.bpp <= 8 && dib.bpp > 0)
            colors = used != 0 ? used : 1u << dib.bpp;
        else
            colors = used;
        if (dib.compression == kBiBitfields || dib.compression == kBiAlphaBitfields) {
            // Masks inside a longer header, or behind the 40-byte one.
            const size_t masks_at = 40;
            const int count = dib.compression == kBiAlphaBitfields ? 4 : 3;
            // Behind a 40-byte header the 12 or 16 mask bytes come before the colour table, so the
            // table moves back by that much; longer headers hold the masks at the same place
            // inside.
            if (header == 40) {
                if (d.size() < 40 + 4 * static_cast<size_t>(count)) return false;
                offset += 4 * static_cast<size_t>(count);
            }
            for (int i = 0; i < count; ++i)
                dib.masks[i] = Le32(d, masks_at + 4 * static_cast<size_t>(i));
            // Headers of 56 bytes or more carry an alpha mask at offset 52, and it is read even
            // for plain bitfields.
            if (header >= 56) dib.masks[3] = Le32(d, 52);
        }
    } else {
        return false;
    }
    if (colors > kMaxColorTable) return false;
    switch (dib.bpp) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return false;
    }
    switch (dib.compression) {
        case kBiRgb:
            break;
        case kBiRle8:
            if (dib.bpp != 8) return false;
            break;
        case kBiRle4:
            if (dib.bpp != 4) return false;
            break;
        case kBiBitfields:
        case kBiAlphaBitfields:
            if (dib.bpp != 16 && dib.bpp != 32) return false;
            break;
        default:
            return false;
    }
    if (dib.width <= 0 || stored_height == 0) return false;
    if (icon) {
        // The stored height counts the colour bitmap and the mask.
        if (stored_height < 2) return false;
        // An icon stored 64 rows high has a 32-row colour bitmap; an odd stored height rounds
        // down.
        dib.height = stored_height / 2;
    } else {
        dib.top_down = stored_height < 0;
        dib.height = stored_height < 0 ? -stored_height : stored_height;
        // Run-length data cannot be top-down, so a negative height with RLE compression fails.
        if (dib.top_down && (dib.compression == kBiRle8 || dib.compression == kBiRle4))
            return false;
    }
    // Width and height both fit in 32 bits, so the product cannot overflow an int64.
    if (dib.width * dib.height > kMaxPicturePixels) return false;

    // Uncompressed 16 bpp is read as 5-5-5, and 32 bpp as blue, green, red, with alpha in the top
    // byte.
    if (dib.compression == kBiRgb) {
        if (dib.bpp == 16) {
            dib.masks[0] = 0x7C00;
            dib.masks[1] = 0x03E0;
            dib.masks[2] = 0x001F;
        } else if (dib.bpp == 32) {
            dib.masks[0] = 0xFF0000;
            dib.masks[1] = 0x00FF00;
            dib.masks[2] = 0x0000FF;
            dib.alpha_in_top_byte = true;
        }
    } else if (dib.bpp == 32 && dib.masks[3] == 0 && dib.masks[0] == 0xFF0000 &&
               dib.masks[1] == 0x00FF00 && dib.masks[2] == 0x0000FF) {
        dib.alpha_in_top_byte = true;
    }

    // The colour table must lie in the data; only the entries an index can
    // reach are kept.
    if (offset > d.size() || (d.size() - offset) / entry_size < colors) return false;
    // Only the entries an index can reach are stored: a 4 bpp header declaring 256 colours keeps
    // 16, but bits_offset still skips all 256.
    const size_t kept = dib.bpp <= 8 ? std::min<size_t>(colors, size_t{1} << dib.bpp) : 0;
    dib.palette.resize(kept);
    for (size_t i = 0; i < kept; ++i) {
        const size_t at = offset + i * entry_size;
        // Entries are stored blue, green, red; they are packed as 0xRRGGBB.
        dib.palette[i] =
            static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 1]) << 8 | d[at];
    }
    dib.bits_offset = offset + colors * entry_size;
    return true;
}

// A channel of a pixel value by its mask, scaled to 8 bits.
uint8_t Channel(uint32_t value, uint32_t mask) {
    // Masks of 8 bits or more keep their top 8 bits, and narrower ones are scaled: with mask
    // 0x7C00 a field of 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t v = (value & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    return static_cast<uint8_t>(v * 255 / ((1u << bits) - 1));
}

// The colour bitmap of an uncompressed DIB, with the alpha bytes the data carry
// (32 bits per pixel) or 255.
bool DecodeUncompressed(std::span<const uint8_t> d, const Dib& dib, RgbaImage& image) {
    const int64_t stride = Stride(dib.width, dib.bpp);
    const int64_t row_bytes = (dib.width * dib.bpp + 7) / 8;
    // The last row needs only its pixels, not its padding.
    const int64_t needed = stride * (dib.height - 1) + row_bytes;
    if (dib.bits_offset > d.size() || static_cast<int64_t>(d.size() - dib.bits_offset) < needed)
        return false;
    image.width = static_cast<int>(dib.width);
    image.height = static_cast<int>(dib.height);
    image.pixels.assign(static_cast<size_t>(dib.width * dib.height) * 4, 0);
    for (int64_t r = 0; r < dib.height; ++r) {
        const uint8_t* row = d.data() + dib.bits_offset + r * stride;
        // Bottom-up data store the bottom row first, so stored row r becomes image row height - 1
        // - r.
        const int y = static_cast<int>(dib.top_down ? r : dib.height - 1 - r);
        for (int x = 0; x < image.width; ++x) {
            uint8_t red = 0, green = 0, blue = 0, alpha = 255;
            if (dib.bpp <= 8) {
                // The leftmost pixel sits in the high bits: at 4 bpp pixel 3 is in byte 1 with
                // shift 8 - 4 * 2 = 0, the low nibble.
                const int per_byte = 8 / dib.bpp;
                const uint8_t byte = row[x / per_byte];
                const int shift = 8 - dib.bpp * (x % per_byte + 1);
                const uint32_t index = (byte >> shift) & ((1u << dib.bpp) - 1);
                // An index past the kept palette gives black.
                const uint32_t color = index < dib.palette.size() ? dib.palette[index] : 0;
                red = static_cast<uint8_t>(color >> 16);
                green = static_cast<uint8_t>(color >> 8);
                blue = static_cast<uint8_t>(color);
            } else if (dib.bpp == 24) {
                blue = row[x * 3];
                green = row[x * 3 + 1];
                red = row[x * 3 + 2];
            } else {
                uint32_t value = 0;
                if (dib.bpp == 16)
                    value = static_cast<uint32_t>(row[x * 2] | row[x * 2 + 1] << 8);
                else
                    value = static_cast<uint32_t>(row[x * 4]) |
                            static_cast<uint32_t>(row[x * 4 + 1]) << 8 |
                            static_cast<uint32_t>(row[x * 4 + 2]) << 16 |
                            static_cast<uint32_t>(row[x * 4 + 3]) << 24;
                red = Channel(value, dib.masks[0]);
                green = Channel(value, dib.masks[1]);
                blue = Channel(value, dib.masks[2]);
                // Only 32 bpp has alpha: the alpha mask, else the top byte, else 0; the callers
                // turn an all-zero alpha into opaque.
                if (dib.bpp == 32)
                    alpha = dib.masks[3] != 0       ? Channel(value, dib.masks[3])
                            : dib.alpha_in_top_byte ? static_cast<uint8_t>(value >> 24)
                                                    : 0;
            }
            image.SetPixel(x, y, red, green, blue, alpha);
        }
    }
    return true;
}

// An RLE8 or RLE4 bitmap. Pixels the data never reach stay black.
bool DecodeRle(std::span<const uint8_t> d, const Dib& dib, RgbaImage& image) {
    if (dib.bits_offset > d.size()) return false;
    const size_t data_size = d.size() - dib.bits_offset;
    // Runs and line ends can spread little data over many pixels; beyond this
    // ratio a picture is not worth its memory.
    const int64_t allowed =
        std::max<int64_t>(int64_t{1} << 16, static_cast<int64_t>(data_size) * 512);
    if (dib.width * dib.height > allowed) return false;
    const int w = static_cast<int>(dib.width);
    const int h = static_cast<int>(dib.height);
    // One palette index per pixel; -1 marks a pixel no run reached, which ends up black.
    std::vector<int16_t> index(static_cast<size_t>(w) * static_cast<size_t>(h), -1);
    auto put = [&](int64_t x, int64_t row, uint8_t value) {
        if (x < 0 || x >= w || row < 0 || row >= h) return;
        // RLE rows count from the bottom, so row 0 is written to the last image row; coordinates
        // outside the picture are dropped.
        index[static_cast<size_t>(h - 1 - row) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
            value;
    };
    const bool rle4 = dib.compression == kBiRle4;
    const uint8_t* p = d.data() + dib.bits_offset;
    const uint8_t* end = d.data() + d.size();
    int64_t x = 0, row = 0;
    // Each step reads a two-byte pair; decoding stops at the end of the data or once the row
    // passes the top.
    while (end - p >= 2 && row < h) {
        const uint8_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            // An encoded run is clipped at the line end; at 4 bpp it alternates the two nibbles,
            // so count 5 with value 0x12 gives 1, 2, 1, 2, 1.
            for (int i = 0; i < count && x < w; ++i, ++x)
                put(x, row, rle4 ? static_cast<uint8_t>(i % 2 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            // A delta moves right and up by two unsigned bytes; a truncated delta ends decoding.
            if (end - p < 2) break;
            x += p[0];
            row += p[1];
            p += 2;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            const int n = value;
            // At 4 bpp a run of 5 pixels takes 3 bytes and is padded to 4; a run whose bytes are
            // not all present ends decoding.
            const int64_t bytes = rle4 ? (n + 1) / 2 : n;
            const int64_t padded = (bytes + 1) / 2 * 2;
            if (end - p < bytes) break;
            for (int i = 0; i < n; ++i, ++x) {
                const uint8_t v =
                    rle4 ? static_cast<uint8_t>(i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i];
                put(x, row, v);
            }
            // The final padding may be missing, so the step never passes the end of the data.
            p += std::min<int64_t>(padded, end - p);
        }
    }
    image.width = w;
    image.height = h;
    image.pixels.assign(index.size() * 4, 0);
    for (size_t i = 0; i < index.size(); ++i) {
        const int16_t k = index[i];
        const uint32_t color = k >= 0 && static_cast<size_t>(k) < dib.palette.size()
                                   ? dib.palette[static_cast<size_t>(k)]
                                   : 0;
        image.pixels[i * 4] = static_cast<uint8_t>(color >> 16);
        image.pixels[i * 4 + 1] = static_cast<uint8_t>(color >> 8);
        image.pixels[i * 4 + 2] = static_cast<uint8_t>(color);
        // RLE pictures are opaque.
        image.pixels[i * 4 + 3] = 255;
    }
    return true;
}

bool DecodeDib(std::span<const uint8_t> d, const Dib& dib, RgbaImage& image) {
    if (dib.compression == kBiRle8 || dib.compression == kBiRle4) return DecodeRle(d, dib, image);
    return DecodeUncompressed(d, dib, image);
}

// Also true for an image with no pixels.
bool AllAlphaZero(const RgbaImage& image) {
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 0) return false;
    return true;
}

void SetAlpha(RgbaImage& image, uint8_t alpha) {
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = alpha;
}

// Big-endian read that gives 0 when the four bytes are not all in the data.
uint32_t Be32(std::span<const uint8_t> d, size_t at) {
    if (at > d.size() || d.size() - at < 4) return 0;
    return static_cast<uint32_t>(d[at]) << 24 | static_cast<uint32_t>(d[at + 1]) << 16 |
           static_cast<uint32_t>(d[at + 2]) << 8 | d[at + 3];
}

}  // namespace

// Only the first four bytes are compared.
bool IsPngData(std::span<const uint8_t> data) {
    return Le32(data, 0) == kPngSignature;
}

// Reports the header fields for display without checking them; for a first value other than the
// listed sizes only header_size is set.
BitmapHeaderFields ReadBitmapHeader(std::span<const uint8_t> d) {
    BitmapHeaderFields f;
    const uint32_t first = Le32(d, 0);
    if (first == kPngSignature) {
        f.compression = kCompressionPng;
        return f;
    }
    f.header_size = static_cast<int32_t>(first);
    if (first == 12) {
        f.width = Le16(d, 4);
        f.height = Le16(d, 6);
        f.planes = static_cast<int16_t>(Le16(d, 8));
        f.bits = static_cast<int16_t>(Le16(d, 10));
        // No compression and no size field: the size of the uncompressed pixels.
        f.image_size = static_cast<int32_t>(Stride(f.width, f.bits) * f.height);
    } else if (first == 40 || first == 64 || first == 108 || first == 124) {
        f.width = static_cast<int32_t>(Le32(d, 4));
        f.height = static_cast<int32_t>(Le32(d, 8));
        f.planes = static_cast<int16_t>(Le16(d, 12));
        f.bits = static_cast<int16_t>(Le16(d, 14));
        f.compression = static_cast<int32_t>(Le32(d, 16));
        f.image_size = static_cast<int32_t>(Le32(d, 20));
    }
    return f;
}

std::optional<RgbaImage> DecodePng(std::span<const uint8_t> data, PngFacts* facts,
                                   std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<RgbaImage> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!IsPngData(data)) return fail("no PNG signature");
    png_image png;
    // The simplified API needs a zeroed structure carrying its version before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
        std::string why = png.message;
        png_image_free(&png);
        return fail(why);
    }
    // The size is checked before the pixel buffer is allocated; libpng's message is passed to
    // `error` on each failure.
    if (int64_t{png.width} * png.height > kMaxPicturePixels || png.width == 0 || png.height == 0) {
        png_image_free(&png);
        return fail("image too large");
    }
    png.format = PNG_FORMAT_RGBA;
    RgbaImage image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // With the RGBA format this is width * height * 4 bytes.
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        std::string why = png.message;
        png_image_free(&png);
        return fail(why);
    }
    png_image_free(&png);
    if (facts) {
        // IHDR is the first chunk (the reader checked that): width, height, bit depth, colour type.
        facts->width = static_cast<int>(Be32(data, 16));
        facts->height = static_cast<int>(Be32(data, 20));
        facts->bit_depth = data.size() > 24 ? data[24] : 0;
        facts->color_type = data.size() > 25 ? data[25] : 0;
    }
    return image;
}

// The first write call, with no buffer, only reports the size; the second writes into a buffer of
// that size. `out` is empty on failure.
bool EncodePng(const RgbaImage& image, std::vector<uint8_t>& out) {
    out.clear();
    if (image.Empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        return false;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        return false;
    out.resize(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

// A cursor resource has four bytes before its picture, which are skipped; a PNG inside is decoded
// as it is, and a bitmap goes through the icon rules.
std::optional<RgbaImage> DecodeIconImage(std::span<const uint8_t> resource, bool cursor) {
    if (cursor) {
        if (resource.size() < 4) return std::nullopt;
        resource = resource.subspan(4);
    }
    if (IsPngData(resource)) return DecodePng(resource);
    Dib dib;
    if (!ParseDib(resource, true, dib)) return std::nullopt;
    RgbaImage image;
    if (!DecodeDib(resource, dib, image)) return std::nullopt;
    // A 32 bpp icon with any non-zero alpha keeps its own alpha and ignores the AND mask.
    if (dib.bpp == 32 && !AllAlphaZero(image)) return image;
    SetAlpha(image, 255);
    // RLE and alpha-bitfield icons stay fully opaque; only uncompressed and plain bitfield icons
    // read the mask.
    if (dib.compression != kBiRgb && dib.compression != kBiBitfields) return image;
    // The AND mask behind the colour bitmap: a set bit is a transparent pixel.
    // Rows the data do not hold stay opaque.
    const int64_t mask_at =
        static_cast<int64_t>(dib.bits_offset) + Stride(dib.width, dib.bpp) * dib.height;
    // The mask is 1 bpp with rows padded to 4 bytes, so a width of 32 gives 4 bytes per row; it
    // starts right after the colour bitmap.
    const int64_t mask_stride = Stride(dib.width, 1);
    for (int64_t r = 0; r < dib.height; ++r) {
        const int64_t row_at = mask_at + r * mask_stride;
        const int y = static_cast<int>(dib.height - 1 - r);
        for (int x = 0; x < image.width; ++x) {
            const int64_t at = row_at + x / 8;
            // A mask byte past the data ends that row, leaving the rest of it opaque.
            if (at >= static_cast<int64_t>(resource.size())) break;
            if ((resource[static_cast<size_t>(at)] >> (7 - x % 8)) & 1)
                image.pixels[(static_cast<size_t>(y) * image.width + x) * 4 + 3] = 0;
        }
    }
    return image;
}

// `bit_depth` stays 0 when the header is rejected and gets the depth even if decoding then fails.
std::optional<RgbaImage> DecodeBitmapResource(std::span<const uint8_t> data, int* bit_depth) {
    if (bit_depth) *bit_depth = 0;
    Dib dib;
    if (!ParseDib(data, false, dib)) return std::nullopt;
    if (bit_depth) *bit_depth = dib.bpp;
    RgbaImage image;
    if (!DecodeDib(data, dib, image)) return std::nullopt;
    // Below 32 bpp the bitmap is always opaque; at 32 bpp its alpha is kept unless every alpha
    // byte is zero.
    if (dib.bpp <= 31 || AllAlphaZero(image)) SetAlpha(image, 255);
    return image;
}

}  // namespace ostrel

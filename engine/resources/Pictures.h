// Picture decoders for resource data: device-independent bitmaps (core and
// information headers, every bit depth, RLE4, RLE8, bit fields, both row
// orders), icon and cursor images (a bitmap with doubled height and an AND
// mask, or PNG data), and PNG data in general. Every decoder reads only inside
// the bytes it is given and refuses sizes the data cannot hold.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "resources/RgbaImage.h"

namespace ostrel {

// The first four bytes of PNG data (0x89 "PNG") as a little-endian 32-bit value.
inline constexpr uint32_t kPngSignature = 0x474E5089;
// The compression value the header read records for PNG data.
inline constexpr int32_t kCompressionPng = 5;

// The header fields of a picture resource as the description shows them.
struct BitmapHeaderFields {
    int32_t header_size = 0;
    int32_t width = 0;
    int32_t height = 0;  // as stored: doubled for icons and cursors
    int16_t planes = 0;
    int16_t bits = 0;
    int32_t compression = 0;
    int32_t image_size = 0;
};

// True when the data begin with the four PNG signature bytes.
bool IsPngData(std::span<const uint8_t> data);

// Reads the header fields of picture data (the bytes behind a cursor's hot spot):
// PNG data give compression 5 only; a core header (12) gives width, height,
// planes and bits per pixel (and the size of its pixel data); an information
// header (40, 64, 108, 124) its first seven fields; any other size only itself.
BitmapHeaderFields ReadBitmapHeader(std::span<const uint8_t> picture_data);

struct PngFacts {
    int width = 0;
    int height = 0;
    int bit_depth = 0;  // bits per sample, as the PNG header gives it
    int color_type = 0;
};

// Decodes PNG data. On failure gives nothing and, when asked, the reason.
std::optional<RgbaImage> DecodePng(std::span<const uint8_t> data, PngFacts* facts = nullptr,
                                   std::string* error = nullptr);
// The PNG encoding of an image (8 bits per sample, with alpha); false when it fails.
bool EncodePng(const RgbaImage& image, std::vector<uint8_t>& out);

// An icon (type 3) or cursor (type 1) resource's image at its own size: the
// bytes of a cursor begin with its 4-byte hot spot. PNG data are decoded as
// such; a bitmap's transparency comes from its alpha channel (32 bits per pixel
// with any alpha byte set) or else from its AND mask.
std::optional<RgbaImage> DecodeIconImage(std::span<const uint8_t> resource, bool cursor);

// A bitmap resource (a bitmap header, colour table and pixels) with the alpha
// rules of bitmap resources: up to 31 bits per pixel opaque; 32 bits per pixel
// opaque when every alpha byte is zero, else with its alpha. `bit_depth` gets
// the header's bits per pixel.
std::optional<RgbaImage> DecodeBitmapResource(std::span<const uint8_t> dib,
                                              int* bit_depth = nullptr);

}  // namespace ostrel

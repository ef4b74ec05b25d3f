// A decoded picture: width × height pixels, rows from top to bottom, four bytes
// per pixel in the order red, green, blue, alpha (alpha not premultiplied; 0 is
// fully transparent).
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel {

// No picture the decoders make has more pixels than this (a 256 MB image).
inline constexpr int64_t kMaxPicturePixels = int64_t{64} << 20;

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes

    bool Empty() const { return width <= 0 || height <= 0; }
    // The pixel as 0xRRGGBBAA.
    uint32_t Pixel(int x, int y) const {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
        return static_cast<uint32_t>(pixels[at]) << 24 |
               static_cast<uint32_t>(pixels[at + 1]) << 16 |
               static_cast<uint32_t>(pixels[at + 2]) << 8 | pixels[at + 3];
    }
    void SetPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
        pixels[at] = r;
        pixels[at + 1] = g;
        pixels[at + 2] = b;
        pixels[at + 3] = a;
    }
};

}  // namespace ostrel

// Picture decoding: the kinds of pictures the resource viewer shows most, at the
// sizes real programs carry.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "resources/Pictures.h"

namespace {

// Little-endian, low byte first: 0x1234 is written as 34 12.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Two 16-bit halves, low half first: 0x11223344 is written as 44 33 22 11.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A bitmap information header followed by `palette` colours and the pixel bytes.
std::vector<uint8_t> Dib(int width, int height, int bits, uint32_t compression,
                         const std::vector<uint8_t>& pixels, int palette) {
    // The 40-byte header plus 4 bytes per palette entry; the pixel bytes are appended after them.
    std::vector<uint8_t> b(40 + static_cast<size_t>(palette) * 4);
    // Fields follow the bitmap information header layout: size, width, height, planes, bit count,
    // compression, image size, and at 32 the colours used; resolution and important-colour fields
    // stay zero.
    Put32(b, 0, 40);
    Put32(b, 4, static_cast<uint32_t>(width));
    Put32(b, 8, static_cast<uint32_t>(height));
    Put16(b, 12, 1);
    Put16(b, 14, static_cast<uint32_t>(bits));
    Put32(b, 16, compression);
    Put32(b, 20, static_cast<uint32_t>(pixels.size()));
    Put32(b, 32, static_cast<uint32_t>(palette));
    for (int i = 0; i < palette; ++i)
        Put32(b, 40 + static_cast<size_t>(i) * 4, static_cast<uint32_t>(i * 0x010101));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

size_t Stride(int width, int bits) {
    // Row bytes rounded up to a multiple of 4: width 32 at 4 bits is 16 bytes, 1024 at 24 bits is
    // 3072, 32 at 1 bit is 4.
    return static_cast<size_t>((width * bits + 31) / 32 * 4);
}

// A 256×256 icon image with 32-bit colour and alpha plus its AND mask.
std::vector<uint8_t> Icon32(int size) {
    std::vector<uint8_t> pixels(Stride(size, 32) * static_cast<size_t>(size));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    // The AND mask follows the colour rows, all zeros.
    pixels.resize(pixels.size() + Stride(size, 1) * static_cast<size_t>(size), 0);
    // The header height is twice the image height because it covers the colour rows and the mask
    // together.
    return Dib(size, 2 * size, 32, 0, pixels, 0);
}

void BM_DecodeIcon256x256x32(benchmark::State& state) {
    const auto data = Icon32(256);
    for (auto _ : state)
        benchmark::DoNotOptimize(ostrel::DecodeIconImage(data, false));
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_DecodeIcon256x256x32)->Unit(benchmark::kMicrosecond);

void BM_DecodeIcon32x32x4(benchmark::State& state) {
    // Both 4-bit pixels of 0x5A are indices 5 and 10 into the 16-colour palette.
    std::vector<uint8_t> pixels(Stride(32, 4) * 32, 0x5A);
    pixels.resize(pixels.size() + Stride(32, 1) * 32, 0x0F);
    const auto data = Dib(32, 64, 4, 0, pixels, 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(ostrel::DecodeIconImage(data, false));
    state.SetItemsProcessed(state.iterations() * 32 * 32);
}
BENCHMARK(BM_DecodeIcon32x32x4)->Unit(benchmark::kMicrosecond);

void BM_DecodeBitmap1024x768x24(benchmark::State& state) {
    std::vector<uint8_t> pixels(Stride(1024, 24) * 768);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 13);
    const auto data = Dib(1024, 768, 24, 0, pixels, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ostrel::DecodeBitmapResource(data));
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_DecodeBitmap1024x768x24)->Unit(benchmark::kMicrosecond);

void BM_DecodeBitmapRle8_640x480(benchmark::State& state) {
    // Every row: runs of 64 pixels, then the end-of-line code; end of bitmap last.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; x += 64) {
            // An encoded run: a count byte of 64, then the colour index; 640 pixels give 10 runs
            // per row, and the index wraps as a byte.
            pixels.push_back(64);
            pixels.push_back(static_cast<uint8_t>(x / 64 + y));
        }
        pixels.push_back(0);
        pixels.push_back(0);
    }
    pixels.push_back(0);
    pixels.push_back(1);
    // Compression 1 selects 8-bit run-length encoding, with a full 256-entry palette.
    const auto data = Dib(640, 480, 8, 1, pixels, 256);
    for (auto _ : state)
        benchmark::DoNotOptimize(ostrel::DecodeBitmapResource(data));
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_DecodeBitmapRle8_640x480)->Unit(benchmark::kMicrosecond);

void BM_DecodePngIcon256x256(benchmark::State& state) {
    ostrel::RgbaImage image;
    image.width = image.height = 256;
    image.pixels.resize(256 * 256 * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
    std::vector<uint8_t> png;
    // Without an encoded picture there is nothing to decode, so the benchmark is skipped.
    if (!ostrel::EncodePng(image, png)) {
        state.SkipWithError("PNG encoding failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ostrel::DecodeIconImage(png, false));
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_DecodePngIcon256x256)->Unit(benchmark::kMicrosecond);

}  // namespace

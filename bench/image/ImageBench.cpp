// Pixel loops against the memory-bound operations that bound them: fills
// against memset, copies and conversions against memcpy of the bytes they
// write, blends against a plain source-over loop over contiguous pixels.
// Every benchmark counts pixels, so items_per_second reads as pixels/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormatConverter.h"

namespace {

using varmo::image::Color;
using varmo::image::ImageData;
using varmo::image::PixelFormat;
using varmo::image::PixelFormatConverter;

// A bitmap of the given format with varied, partly transparent pixels.
ImageData makeImage(unsigned int side, PixelFormat format) {
    // Fills the buffer byte by byte whatever the format, so a 16-bit pixel is simply two
    // neighbouring bytes. Values wrap at 256: the first four bytes are 0, 131, 6 and 137, which
    // gives the first RGBA pixel an alpha of 137. The shifted term adds one more every 512 bytes;
    // without it the pattern would repeat every 256 bytes.
    ImageData image(side, side, format);
    unsigned char* p = image.getBuffer();
    for (unsigned int i = 0; i < image.getLength(); ++i) {
        p[i] = static_cast<unsigned char>(i * 131u + (i >> 9));
    }
    return image;
}

// The byte count uses the size of the written format, not the source's, so a row compares with a
// memcpy of as many output bytes. At a side of 256 and 4 bytes per pixel, one iteration counts
// 65,536 pixels and 262,144 bytes.
void countPixels(benchmark::State& state, std::int64_t side, std::int64_t bytesPerPixel) {
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetBytesProcessed(state.iterations() * side * side * bytesPerPixel);
}

// The bitmap is made once outside the loop, so the timing holds the fill and no allocation.
void BM_FillColor(benchmark::State& state) {
    auto const side = static_cast<unsigned int>(state.range(0));
    ImageData image(side, side, PixelFormat::RGBA8888);
    Color const color(0x336699CCu);
    for (auto _ : state) {
        image.fillColor(color);
        benchmark::DoNotOptimize(image.getBuffer());
        benchmark::ClobberMemory();
    }
    countPixels(state, side, 4);
}
BENCHMARK(BM_FillColor)->Arg(256)->Arg(2048);

// The three-byte counterpart of BM_FillColor: the same pixel count, but 196,608 bytes instead of
// 262,144 at a side of 256. Compare the two by pixels and by bytes, as the rates differ.
void BM_FillColorRGB888(benchmark::State& state) {
    auto const side = static_cast<unsigned int>(state.range(0));
    ImageData image(side, side, PixelFormat::RGB888);
    Color const color(0x336699CCu);
    for (auto _ : state) {
        image.fillColor(color);
        benchmark::DoNotOptimize(image.getBuffer());
        benchmark::ClobberMemory();
    }
    countPixels(state, side, 3);
}
BENCHMARK(BM_FillColorRGB888)->Arg(256)->Arg(2048);

void BM_MemsetReference(benchmark::State& state) {
    auto const side = static_cast<std::size_t>(state.range(0));
    // As many bytes as the RGBA fill writes, 16 MiB at a side of 2048. The vector is zeroed on
    // construction, so its pages are in place before the first timed memset.
    std::vector<unsigned char> buffer(side * side * 4);
    for (auto _ : state) {
        std::memset(buffer.data(), 0x33, buffer.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    countPixels(state, state.range(0), 4);
}
BENCHMARK(BM_MemsetReference)->Arg(256)->Arg(2048);

void BM_FillBitmap(benchmark::State& state) {
    auto const side = static_cast<unsigned int>(state.range(0));
    ImageData const src = makeImage(side, PixelFormat::RGBA8888);
    // The same size and format as the source, so the copy needs neither scaling nor conversion and
    // can be set against BM_MemcpyReference.
    ImageData dst(side, side, PixelFormat::RGBA8888);
    for (auto _ : state) {
        dst.fillBitmap(src);
        benchmark::DoNotOptimize(dst.getBuffer());
        benchmark::ClobberMemory();
    }
    countPixels(state, side, 4);
}
BENCHMARK(BM_FillBitmap)->Arg(256)->Arg(2048);

void BM_MemcpyReference(benchmark::State& state) {
    auto const side = static_cast<std::size_t>(state.range(0));
    // Both buffers are written before timing, the source with a fixed byte and the destination
    // with zeros, so the first copy doesn't pay for mapping pages.
    std::vector<unsigned char> src(side * side * 4, 0x5A);
    std::vector<unsigned char> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), dst.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    countPixels(state, state.range(0), 4);
}
BENCHMARK(BM_MemcpyReference)->Arg(256)->Arg(2048);

void BM_DrawBitmap(benchmark::State& state) {
    auto const side = static_cast<unsigned int>(state.range(0));
    ImageData const src = makeImage(side, PixelFormat::RGBA8888);
    // The destination is not restored between iterations: from the second one on, each draw starts
    // from what the last one left. Resetting it inside the loop would add a full copy to the
    // measured time.
    ImageData dst = makeImage(side, PixelFormat::RGBA8888);
    for (auto _ : state) {
        dst.drawBitmap(src);
        benchmark::DoNotOptimize(dst.getBuffer());
        benchmark::ClobberMemory();
    }
    countPixels(state, side, 4);
}
BENCHMARK(BM_DrawBitmap)->Arg(256)->Arg(2048);

void BM_OverlayBitmap(benchmark::State& state) {
    auto const side = static_cast<unsigned int>(state.range(0));
    ImageData const src = makeImage(side, PixelFormat::RGBA8888);
    ImageData dst = makeImage(side, PixelFormat::RGBA8888);
    for (auto _ : state) {
        // With equal sizes and a zero offset the source covers the whole destination, so the side
        // * side pixels counted below are the pixels overlaid.
        dst.overlayBitmap(src, ImageData::Point(0, 0));
        benchmark::DoNotOptimize(dst.getBuffer());
        benchmark::ClobberMemory();
    }
    countPixels(state, side, 4);
}
BENCHMARK(BM_OverlayBitmap)->Arg(256)->Arg(2048);

// The same source-over rule written as one loop over contiguous pixels.
void BM_HandBlendReference(benchmark::State& state) {
    auto const side = static_cast<std::size_t>(state.range(0));
    ImageData const srcImage = makeImage(static_cast<unsigned int>(side), PixelFormat::RGBA8888);
    // Copied out of the bitmap so that the loop runs over plain memory, with the same varied
    // alphas as the drawing benchmarks use.
    std::vector<unsigned char> src(srcImage.getConstBuffer(),
                                   srcImage.getConstBuffer() + srcImage.getLength());
    std::vector<unsigned char> dst(src.size(), 0x80);
    std::size_t const pixels = side * side;
    for (auto _ : state) {
        const unsigned char* s = src.data();
        unsigned char* d = dst.data();
        for (std::size_t i = 0; i < pixels; ++i, s += 4, d += 4) {
            // Source alpha scaled to 0..1. For s[3] = 51, a is about 0.2 and k about 0.8; a colour
            // byte of 100 over 128 becomes 102.4 + 20 = 122.4, stored as 122 because the cast
            // truncates.
            float const a = static_cast<float>(s[3]) * (1.0f / 255.0f);
            float const k = 1.0f - a;
            d[0] = static_cast<unsigned char>(d[0] * k + s[0] * a);
            d[1] = static_cast<unsigned char>(d[1] * k + s[1] * a);
            d[2] = static_cast<unsigned char>(d[2] * k + s[2] * a);
            // Alpha adds s[3] unscaled, since it is already the source's share: 128 under 51 gives
            // 102.4 + 51, stored as 153. Multiplying by a here would count the alpha twice.
            d[3] = static_cast<unsigned char>(d[3] * k + s[3]);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    countPixels(state, state.range(0), 4);
}
BENCHMARK(BM_HandBlendReference)->Arg(256)->Arg(2048);

// The converter is a template argument, so its address is known at compile time. Nothing ties From
// and To to the function: each registration below must name the formats that its converter reads
// and writes, because the bitmaps are made from them.
template <PixelFormat From, PixelFormat To, void (*Convert)(ImageData*, ImageData const&)>
void BM_Convert(benchmark::State& state) {
    auto const side = static_cast<unsigned int>(state.range(0));
    ImageData const src = makeImage(side, From);
    ImageData dst(side, side, To);
    for (auto _ : state) {
        Convert(&dst, src);
        benchmark::DoNotOptimize(dst.getBuffer());
        benchmark::ClobberMemory();
    }
    countPixels(state, side, dst.getPixelSize());
}
// Name() replaces the long template spelling in the report, so it has to be kept in step with the
// converter by hand.
BENCHMARK(BM_Convert<PixelFormat::RGB888, PixelFormat::RGBA8888, &PixelFormatConverter::RGBtoRGBA>)
    ->Name("BM_ConvertRGBtoRGBA")
    ->Arg(256)
    ->Arg(2048);
BENCHMARK(BM_Convert<PixelFormat::RGB888, PixelFormat::RGB565, &PixelFormatConverter::RGBtoRGB565>)
    ->Name("BM_ConvertRGBtoRGB565")
    ->Arg(256)
    ->Arg(2048);
BENCHMARK(BM_Convert<PixelFormat::RGBA8888, PixelFormat::RGBA4444, &PixelFormatConverter::RGBAtoRGBA4444>)
    ->Name("BM_ConvertRGBAtoRGBA4444")
    ->Arg(256)
    ->Arg(2048);
// The sources here and in the next registration are 16-bit, filled with raw bytes by makeImage, so
// the channel values vary from pixel to pixel.
BENCHMARK(BM_Convert<PixelFormat::RGB565, PixelFormat::RGBA8888, &PixelFormatConverter::RGB565ToRGBA>)
    ->Name("BM_ConvertRGB565ToRGBA")
    ->Arg(256)
    ->Arg(2048);
BENCHMARK(BM_Convert<PixelFormat::RGBA4444, PixelFormat::RGBA8888, &PixelFormatConverter::RGBA4444ToRGBA>)
    ->Name("BM_ConvertRGBA4444ToRGBA")
    ->Arg(256)
    ->Arg(2048);

// Written out separately because RGBAtoGray takes a third argument and so doesn't fit the function
// type BM_Convert expects. One byte is counted per pixel, the size of the gray output.
void BM_ConvertRGBAtoGray(benchmark::State& state) {
    auto const side = static_cast<unsigned int>(state.range(0));
    ImageData const src = makeImage(side, PixelFormat::RGBA8888);
    ImageData dst(side, side, PixelFormat::Gray);
    for (auto _ : state) {
        PixelFormatConverter::RGBAtoGray(&dst, src, false);
        benchmark::DoNotOptimize(dst.getBuffer());
        benchmark::ClobberMemory();
    }
    countPixels(state, side, 1);
}
BENCHMARK(BM_ConvertRGBAtoGray)->Arg(256)->Arg(2048);

}  // namespace

// Decoding through ImageDecoder against the same library called directly on
// the same bytes into the same kind of buffer. The decoder's path is what a
// reader does: decodeHeader, then decode into a bitmap made beforehand. The
// reference skips the header step and keeps its library handle, the best a
// caller of the bare library can do. items_per_second reads as pixels/s.
#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "fixtures/Images.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/ImageEncoder.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::image::ImageData;
using varmo::image::ImageDecoder;
using varmo::image::ImageEncoder;
using varmo::image::ImageFormat;
using varmo::image::ImageHeader;
using varmo::image::PixelFormat;
namespace fx = varmo::fixtures;

// Chosen as a template argument, so that a kind fixes the fixture, the library branch and the
// channel count. The two Rgba kinds are the ones with four channels; that test is written out both
// in encoded() and in BM_Library, so a new kind with alpha has to be added to both, or the output
// buffer would not match the image.
enum class Kind { PngRgb, PngRgba, JpegRgb, WebpLossyRgb, WebpLosslessRgba };

// Builds a fixture on first request and keeps it for the rest of the run, with an empty slot
// meaning "not made yet". The benchmark library may call a benchmark function several times while
// it settles the iteration count, and only the first call pays for the encoding. References into a
// std::map stay valid when other entries are inserted, so callers may hold the result.
fx::Bytes const& encoded(Kind kind, unsigned int side) {
    static std::map<std::pair<Kind, unsigned int>, fx::Bytes> cache;
    auto& slot = cache[{kind, side}];
    if (slot.empty()) {
        bool const alpha = kind == Kind::PngRgba || kind == Kind::WebpLosslessRgba;
        fx::Image const image = fx::syntheticImage(side, side, alpha ? 4 : 3, side);
        switch (kind) {
            case Kind::PngRgb:
            // One call serves both PNG kinds: they differ only in the channel count of the image
            // made above.
            case Kind::PngRgba: slot = fx::encodePng(image); break;
            case Kind::JpegRgb: slot = fx::encodeJpeg(image, 85); break;
            case Kind::WebpLossyRgb: slot = fx::encodeWebpLossy(image, 80); break;
            case Kind::WebpLosslessRgba: slot = fx::encodeWebpLossless(image); break;
        }
    }
    return slot;
}

// The result must not outlive the bytes passed in, and their size has to fit an unsigned int.
std::unique_ptr<ByteArray> asByteArray(fx::Bytes const& bytes) {
    // Borrowed: the cache keeps the bytes alive for the whole run.
    return std::make_unique<ByteArray>(const_cast<std::uint8_t*>(bytes.data()), static_cast<unsigned int>(bytes.size()),
                                       true);
}

void countPixels(benchmark::State& state, unsigned int side, std::size_t encodedSize) {
    // Widened before multiplying, so the product is 64-bit: a side of 2048 gives 4,194,304 pixels
    // per iteration.
    state.SetItemsProcessed(state.iterations() * std::int64_t{side} * side);
    state.counters["encoded_bytes"] = static_cast<double>(encodedSize);
}

template <Kind K>
void BM_Decoder(benchmark::State& state) {
    auto const side = static_cast<unsigned int>(state.range(0));
    fx::Bytes const& bytes = encoded(K, side);
    auto const array = asByteArray(bytes);
    ImageDecoder const decoder;
    // This untimed header read only gives the bitmap its size and format. The one inside the loop
    // is part of the measured path and supplies the format for decode.
    ImageHeader const header = decoder.decodeHeader(*array, array->getLength());
    ImageData bitmap(header);
    // Touched once, like the reference's buffer, so neither pays first-use page faults.
    std::memset(bitmap.getBuffer(), 0, bitmap.getLength());
    for (auto _ : state) {
        ImageHeader const h = decoder.decodeHeader(*array, array->getLength());
        bool const ok = decoder.decode(&bitmap, *array, h.imageFormat, array->getLength());
        if (!ok) state.SkipWithError("decode failed");
        // Together these two calls make the compiler treat the pixels as read by someone else, so
        // the writes can't be dropped as unused.
        benchmark::DoNotOptimize(bitmap.getBuffer());
        benchmark::ClobberMemory();
    }
    countPixels(state, side, bytes.size());
}

template <Kind K>
void BM_Library(benchmark::State& state) {
    auto const side = static_cast<unsigned int>(state.range(0));
    fx::Bytes const& bytes = encoded(K, side);
    bool const alpha = K == Kind::PngRgba || K == Kind::WebpLosslessRgba;
    unsigned int const channels = alpha ? 4 : 3;
    // The vector zeroes its elements, which touches the pages before timing starts.
    std::vector<std::uint8_t> out(std::size_t{side} * side * channels);
    // Rows are packed without padding: 2048 RGB pixels take 6144 bytes.
    int const stride = static_cast<int>(side * channels);
    tjhandle const tj = tjInitDecompress();
    for (auto _ : state) {
        bool ok = false;
        // Resolved at compile time, so each instantiation holds one library's calls and the loop
        // has no dispatch to pay for.
        if constexpr (K == Kind::PngRgb || K == Kind::PngRgba) {
            png_image png{};
            // libpng's simplified API expects a zeroed struct with the version set before reading
            // begins.
            png.version = PNG_IMAGE_VERSION;
            if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
                // Has to follow the begin call, which fills in the file's own format; finish_read
                // then converts to the one set here.
                png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
                ok = png_image_finish_read(&png, nullptr, out.data(), stride, nullptr) != 0;
            }
            png_image_free(&png);
        } else if constexpr (K == Kind::JpegRgb) {
            int w = 0, h = 0, sub = 0, cs = 0;
            // The decompress call needs w and h, so the JPEG header is read in every iteration
            // here. If that fails, && skips the decompression.
            ok = tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sub, &cs) == 0 &&
                 tjDecompress2(tj, bytes.data(), bytes.size(), out.data(), w, stride, h, TJPF_RGB,
                               TJFLAG_FASTDCT) == 0;
        } else {
            // Both calls return null on failure, including when the given size is too small for
            // the stride and height.
            auto* const p = alpha ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.data(), out.size(), stride)
                                  : WebPDecodeRGBInto(bytes.data(), bytes.size(), out.data(), out.size(), stride);
            ok = p != nullptr;
        }
        if (!ok) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    tjDestroy(tj);
    countPixels(state, side, bytes.size());
}

// Registers decoder and library with the same sizes and unit, so their rows can be compared one to
// one. The last line has no semicolon because the use supplies it.
#define VARMO_DECODE_PAIR(kind)                                                        \
    BENCHMARK(BM_Decoder<kind>)->Arg(256)->Arg(2048)->Unit(benchmark::kMicrosecond);   \
    BENCHMARK(BM_Library<kind>)->Arg(256)->Arg(2048)->Unit(benchmark::kMicrosecond)

VARMO_DECODE_PAIR(Kind::PngRgb);
VARMO_DECODE_PAIR(Kind::PngRgba);
VARMO_DECODE_PAIR(Kind::JpegRgb);
VARMO_DECODE_PAIR(Kind::WebpLossyRgb);
VARMO_DECODE_PAIR(Kind::WebpLosslessRgba);

// Encoding a 256 x 256 tile, for scale; the encoder is a debugging aid.
void BM_EncodePng(benchmark::State& state) {
    fx::Image const image = fx::syntheticImage(256, 256, 4, 3);
    // The pixel format has to agree with the four channels requested above. The image is declared
    // first, so its pixels outlive the bitmap that points at them.
    ImageData bitmap(256, 256, PixelFormat::RGBA8888, const_cast<std::uint8_t*>(image.pixels.data()), true);
    ImageEncoder const encoder;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder.encode(bitmap, ImageFormat::PNG, true));
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMicrosecond);

void BM_EncodeJpeg(benchmark::State& state) {
    fx::Image const image = fx::syntheticImage(256, 256, 3, 3);
    ImageData bitmap(256, 256, PixelFormat::RGB888, const_cast<std::uint8_t*>(image.pixels.data()), true);
    ImageEncoder const encoder;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder.encode(bitmap, ImageFormat::JPEG, false));
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMicrosecond);

}  // namespace

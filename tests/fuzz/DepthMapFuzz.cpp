// A panorama depth map as it arrives: a PNG decoded by the engine, or, so that
// the fuzzer reaches the header without going through the PNG check sums,
// raw pixels (a pixel-format byte, 16-bit width and height, then the pixels).
// Every look-up of either, by texture coordinate over the whole square and by
// direction over the whole sphere, must stay inside the image (ASan), and an
// invalid map must answer none.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/scene/panorama/DepthMap.h"

namespace {

using varmo::image::ImageData;
using varmo::image::PixelFormat;
using varmo::scene::panorama::DepthInfo;
using varmo::scene::panorama::DepthMap;

// Large but legal images would spend the run allocating.
constexpr std::uint64_t kMaxFuzzPixels = 1u << 20;

std::shared_ptr<ImageData> decoded(const std::uint8_t* data, std::size_t size) {
    varmo::base::container::ByteArray bytes(const_cast<std::uint8_t*>(data), static_cast<unsigned>(size),
                                            true);
    varmo::image::ImageDecoder const decoder;
    auto const header = decoder.decodeHeader(bytes, static_cast<unsigned>(size));
    if (header.imageFormat == varmo::image::ImageFormat::Unknown ||
        header.pixelFormat == PixelFormat::Unknown || header.width == 0 || header.height == 0 ||
        std::uint64_t{header.width} * header.height > kMaxFuzzPixels) {
        return nullptr;
    }
    auto image = std::make_shared<ImageData>(header);
    if (!decoder.decode(image.get(), bytes, header.imageFormat, static_cast<unsigned>(size))) {
        return nullptr;
    }
    return image;
}

std::shared_ptr<ImageData> raw(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return nullptr;
    }
    // Gray to RGBA8888 and the two packed formats: every format a decoder or
    // a converter may hand over.
    auto const format = static_cast<PixelFormat>(1 + data[0] % 6);
    unsigned const width = 1u + (data[1] | (data[2] << 8)) % 1024u;
    unsigned const height = 1u + (data[3] | (data[4] << 8)) % 1024u;
    if (std::uint64_t{width} * height > kMaxFuzzPixels) {
        return nullptr;
    }
    auto image = std::make_shared<ImageData>(width, height, format);
    std::memset(image->getBuffer(), 0, image->getLength());
    std::memcpy(image->getBuffer(), data + 5, std::min<std::size_t>(size - 5, image->getLength()));
    return image;
}

void lookUpEverywhere(std::shared_ptr<ImageData> const& image) {
    DepthMap map;
    map.initialize(image, "fuzz");
    bool const valid = map.isValid();
    constexpr int kSteps = 16;
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            DepthInfo info;
            float const u = static_cast<float>(i) / kSteps;
            float const v = static_cast<float>(j) / kSteps;
            if (map.getDepthInfo(&info, u, v) != valid) {
                __builtin_trap();  // a valid map answers every coordinate, an invalid one none
            }
            bool const found =
                map.getDepthInfoAt(0.25f, &info, DepthMap::Vector2(u * 2.0 * M_PI, (v - 0.5) * M_PI));
            if (found && (!valid || !std::isfinite(info.depth) || info.depth < 0.0)) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    varmo::fuzz::quietLogs();
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    if (auto const image = decoded(data, size)) {
        lookUpEverywhere(image);
    } else if (auto const bytes = raw(data, size)) {
        lookUpEverywhere(bytes);
    }
    return 0;
}

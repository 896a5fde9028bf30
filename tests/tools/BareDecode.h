#pragma once

// Decoding with the bare codec libraries, never through the engine's codecs.

#include <gtest/gtest.h>

#include <png.h>
#include <turbojpeg.h>

#include <memory>
#include <span>

#include "fixtures/Images.h"

namespace varmo::fixtures {

inline Image decodePng(std::span<std::uint8_t const> data, std::uint8_t channels) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
        ADD_FAILURE() << png.message;
        return {};
    }
    png.format = channels == 1 ? PNG_FORMAT_GRAY : channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    Image out{png.width, png.height, channels, Bytes(PNG_IMAGE_SIZE(png))};
    if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr))
        ADD_FAILURE() << png.message;
    return out;
}

inline Image decodeJpeg(std::span<std::uint8_t const> data, std::uint8_t channels) {
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle.get(), data.data(), data.size(), &width, &height, &subsampling,
                            &colourspace) != 0) {
        ADD_FAILURE() << tjGetErrorStr2(handle.get());
        return {};
    }
    Image out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), channels,
              Bytes(static_cast<std::size_t>(width) * height * channels)};
    if (tjDecompress2(handle.get(), data.data(), data.size(), out.pixels.data(), width, 0, height,
                      channels == 1 ? TJPF_GRAY : TJPF_RGB, TJFLAG_ACCURATEDCT) != 0) {
        ADD_FAILURE() << tjGetErrorStr2(handle.get());
    }
    return out;
}

}  // namespace varmo::fixtures

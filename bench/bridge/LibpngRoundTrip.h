#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "varmo/image/ImageData.h"

namespace varmo::bench {

// RGBA pixels to PNG and back into an engine bitmap with libpng alone: the
// floor of the bridge's host-image road. One encode, into a buffer of the
// largest size it can take (asking for the size first encodes twice).
inline std::shared_ptr<image::ImageData> libpngRoundTrip(std::vector<std::uint8_t> const& pixels,
                                                         unsigned width, unsigned height) {
    png_image write;
    std::memset(&write, 0, sizeof write);
    write.version = PNG_IMAGE_VERSION;
    write.width = width;
    write.height = height;
    write.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(write);
    std::vector<std::uint8_t> encoded(size);
    png_image_write_to_memory(&write, encoded.data(), &size, 0, pixels.data(), 0, nullptr);

    png_image read;
    std::memset(&read, 0, sizeof read);
    read.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&read, encoded.data(), size);
    read.format = PNG_FORMAT_RGBA;
    auto bitmap = std::make_shared<image::ImageData>(width, height, image::PixelFormat::RGBA8888);
    png_image_finish_read(&read, nullptr, bitmap->getBuffer(), 0, nullptr);
    return bitmap;
}

}  // namespace varmo::bench

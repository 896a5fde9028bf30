#pragma once

// Helpers shared by the codec tests: fixture images (written by the codec
// libraries' own encoders, see tools/fixtures) turned into byte arrays and
// bitmaps, and pixel comparisons.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "fixtures/Images.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/image/ImageData.h"

namespace varmo::test::codec {

using fixtures::Bytes;
using fixtures::Image;

// A byte array holding exactly `bytes`, positioned at 0.
inline std::shared_ptr<base::container::ByteArray> toByteArray(std::span<std::uint8_t const> bytes) {
    auto array = std::make_shared<base::container::ByteArray>(static_cast<unsigned int>(bytes.size()));
    if (!bytes.empty()) {
        array->writeBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()));
    }
    array->setPosition(0);
    return array;
}

inline Bytes toBytes(base::container::ByteArray const& array) {
    return Bytes(array.getBegin(), array.getBegin() + array.getLength());
}

// A bitmap whose every byte, padding included, is `fill`.
inline image::ImageData filledBitmap(unsigned int width, unsigned int height, image::PixelFormat format,
                                     unsigned char fill = 0xAB) {
    image::ImageData bitmap(width, height, format);
    std::memset(bitmap.getBuffer(), fill, bitmap.getLength());
    return bitmap;
}

// The fixture image's pixels in a bitmap of the matching 8-bit format.
inline image::ImageData toBitmap(Image const& img) {
    image::PixelFormat const format = img.channels == 1   ? image::PixelFormat::Gray
                                      : img.channels == 2 ? image::PixelFormat::GrayAlpha
                                      : img.channels == 3 ? image::PixelFormat::RGB888
                                                          : image::PixelFormat::RGBA8888;
    image::ImageData bitmap = filledBitmap(img.width, img.height, format);
    std::size_t const row = std::size_t{img.width} * img.channels;
    for (std::uint32_t y = 0; y < img.height; ++y) {
        std::memcpy(bitmap.getBuffer() + y * bitmap.getLineByteLength(), &img.pixels[y * row], row);
    }
    return bitmap;
}

// The bitmap's pixels without the row padding.
inline Bytes pixelsOf(image::ImageData const& bitmap) {
    std::size_t const row = std::size_t{bitmap.getWidth()} * bitmap.getPixelSize();
    Bytes out;
    out.reserve(row * bitmap.getHeight());
    for (unsigned int y = 0; y < bitmap.getHeight(); ++y) {
        const unsigned char* p = bitmap.getConstBuffer() + std::size_t{y} * bitmap.getLineByteLength();
        out.insert(out.end(), p, p + row);
    }
    return out;
}

// Peak signal-to-noise ratio in dB over equally long byte runs.
inline double psnr(Bytes const& a, Bytes const& b) {
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        double const d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0) {
        return 99;
    }
    return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// Every other channel, for comparing the colour channels of RGBA runs.
inline Bytes dropAlpha(Bytes const& rgba) {
    Bytes out;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    return out;
}

}  // namespace varmo::test::codec

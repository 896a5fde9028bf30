#include "varmo/platform/Image.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <system_error>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::platform {

using common::kTagCore;
using common::log2Error;

namespace {

// The decoders hand out whatever the file stores; hosts want RGBA only.
std::unique_ptr<image::ImageData> toRgba(std::unique_ptr<image::ImageData> decoded) {
    using image::PixelFormat;
    using image::PixelFormatConverter;
    if (decoded->getPixelFormat() == PixelFormat::RGBA8888) {
        return decoded;
    }
    auto rgba =
        std::make_unique<image::ImageData>(decoded->getWidth(), decoded->getHeight(), PixelFormat::RGBA8888);
    switch (decoded->getPixelFormat()) {
        case PixelFormat::Gray:
            PixelFormatConverter::GrayToRGBA(rgba.get(), *decoded);
            break;
        case PixelFormat::GrayAlpha:
            PixelFormatConverter::GrayAlphaToRGBA(rgba.get(), *decoded);
            break;
        case PixelFormat::RGB888:
            PixelFormatConverter::RGBtoRGBA(rgba.get(), *decoded);
            break;
        default:
            log2Error(kTagCore, "host image: decoded pixel format %d has no RGBA form",
                      static_cast<int>(decoded->getPixelFormat()));
            return nullptr;
    }
    return rgba;
}

}  // namespace

Image::Image(int width, int height, std::vector<std::uint8_t> pixels, double scale)
    : width_(width), height_(height), scale_(scale), pixels_(std::move(pixels)) {}

ImagePtr Image::fromPixels(int width, int height, std::vector<std::uint8_t> pixels, double scale) {
    if (width <= 0 || height <= 0 || !std::isfinite(scale) || scale <= 0.0) {
        return nullptr;
    }
    // Both sides are below 2^31, so the product fits in 64 bits.
    std::uint64_t const expected = std::uint64_t(width) * std::uint64_t(height) * 4u;
    if (pixels.size() != expected) {
        return nullptr;
    }
    return ImagePtr(new Image(width, height, std::move(pixels), scale));
}

ImagePtr Image::fromEncoded(std::span<const std::uint8_t> bytes, double scale) {
    if (!std::isfinite(scale) || scale <= 0.0) {
        log2Error(kTagCore, "host image: scale %g is not positive", scale);
        return nullptr;
    }
    if (bytes.empty() || bytes.size() > kMaxEncodedBytes) {
        log2Error(kTagCore, "host image: %zu encoded bytes", bytes.size());
        return nullptr;
    }
    try {
        // The decoder only reads: the array borrows the caller's bytes.
        base::container::ByteArray const array(const_cast<std::uint8_t*>(bytes.data()),
                                               static_cast<unsigned int>(bytes.size()), true);
        unsigned int const length = array.getLength();
        image::ImageDecoder const decoder;
        image::ImageHeader const header = decoder.decodeHeader(array, length);
        if (header.imageFormat == image::ImageFormat::Unknown || header.width == 0 || header.height == 0) {
            return nullptr;
        }
        auto decoded = std::make_unique<image::ImageData>(header);
        if (!decoder.decode(decoded.get(), array, header.imageFormat, length)) {
            return nullptr;
        }
        auto const rgba = toRgba(std::move(decoded));
        if (!rgba) {
            return nullptr;
        }
        // RGBA rows are whole multiples of 4 bytes: the buffer has no padding.
        unsigned char const* begin = rgba->getConstBuffer();
        std::vector<std::uint8_t> pixels(begin, begin + std::size_t(header.width) * header.height * 4u);
        return fromPixels(static_cast<int>(header.width), static_cast<int>(header.height), std::move(pixels),
                          scale);
    } catch (std::exception const& e) {
        log2Error(kTagCore, "host image: %s", e.what());
        return nullptr;
    }
}

ImagePtr Image::fromFile(std::filesystem::path const& path, double scale) {
    std::error_code error;
    std::uintmax_t const size = std::filesystem::file_size(path, error);
    if (error) {
        log2Error(kTagCore, "host image: %s: %s", path.c_str(), error.message().c_str());
        return nullptr;
    }
    if (size == 0 || size > kMaxEncodedBytes) {
        log2Error(kTagCore, "host image: %s holds %ju bytes", path.c_str(), size);
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        log2Error(kTagCore, "host image: %s could not be read", path.c_str());
        return nullptr;
    }
    return fromEncoded(bytes, scale);
}

}  // namespace varmo::platform

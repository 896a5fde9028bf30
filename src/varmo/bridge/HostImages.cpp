#include "varmo/bridge/HostImages.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::bridge {

using common::kTagBridge;
using image::ImageData;
using image::PixelFormat;
using image::PixelFormatConverter;

namespace {

// The host's RGBA pixels as the bitmap the PNG is written from: RGB when
// nothing is transparent, so opaque images decode as RGB like packaged ones.
std::unique_ptr<ImageData> hostPixels(platform::Image const& image) {
    auto const width = static_cast<unsigned int>(image.width());
    auto const height = static_cast<unsigned int>(image.height());
    std::vector<std::uint8_t> const& rgba = image.pixels();
    bool opaque = true;
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255) {
            opaque = false;
            break;
        }
    }
    if (!opaque) {
        return std::make_unique<ImageData>(width, height, PixelFormat::RGBA8888,
                                           const_cast<unsigned char*>(rgba.data()), true);
    }
    // The bitmap's rows are padded to 4 bytes; the host's are packed, so
    // each row starts at its own line, not where the last one ended.
    auto rgb = std::make_unique<ImageData>(width, height, PixelFormat::RGB888);
    std::uint8_t const* in = rgba.data();
    for (unsigned int y = 0; y < height; ++y) {
        unsigned char* out = rgb->getBuffer() + std::size_t(y) * rgb->getLineByteLength();
        for (unsigned int x = 0; x < width; ++x, in += 4) {
            *out++ = in[0];
            *out++ = in[1];
            *out++ = in[2];
        }
    }
    return rgb;
}

}  // namespace

bool GetPackablePixelFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::RGB888:
        case PixelFormat::RGBA8888:
            return true;
        case PixelFormat::Gray:
        case PixelFormat::GrayAlpha:
        case PixelFormat::RGB565:
        case PixelFormat::RGBA4444:
        case PixelFormat::Depth16:
        case PixelFormat::Stencil8:
            return false;
        default:
            throw std::logic_error("unsupported pixel format");
    }
}

ImageDataPtr convertImageFormat(ImageDataPtr const& image) {
    return PixelFormatConverter::PackedForUpload(image);
}

ImageDataPtr convertNSDataToImageData(std::optional<std::span<const std::uint8_t>> data, bool packing) {
    if (!data) {
        common::log2Error(kTagBridge, "Data is nil");
        return nullptr;
    }
    if (data->size() > std::numeric_limits<unsigned int>::max()) {
        common::log2Error(kTagBridge, "Image data too large: %zu bytes", data->size());
        return nullptr;
    }
    auto const length = static_cast<unsigned int>(data->size());
    base::container::ByteArray bytes(length);
    if (length > 0) {
        std::memcpy(bytes.getBuffer(), data->data(), length);
    }
    bytes.setLength(length);

    image::ImageDecoder const decoder;
    image::ImageHeader const header = decoder.decodeHeader(bytes, length);
    if (header.pixelFormat == PixelFormat::Unknown || header.width == 0 || header.height == 0) {
        // Answered here rather than by the packing check below, which would
        // throw into the host's call or the engine's image request.
        common::log2Error(kTagBridge, "Image data does not decode (%u bytes)", length);
        return nullptr;
    }
    auto decoded = std::make_shared<ImageData>(header);
    if (!decoder.decode(decoded.get(), bytes, header.imageFormat, length)) {
        common::log2Error(kTagBridge, "Image data does not decode (%u bytes)", length);
        return nullptr;
    }
    switch (decoded->getPixelFormat()) {
        case PixelFormat::RGB565:
        case PixelFormat::RGBA4444:
        case PixelFormat::Depth16:
            return nullptr;
        case PixelFormat::GrayAlpha: {
            auto rgba =
                std::make_shared<ImageData>(decoded->getWidth(), decoded->getHeight(), PixelFormat::RGBA8888);
            PixelFormatConverter::GrayAlphaToRGBA(rgba.get(), *decoded);
            decoded = std::move(rgba);
            break;
        }
        default:
            break;
    }
    if (packing && GetPackablePixelFormat(decoded->getPixelFormat())) {
        return convertImageFormat(decoded);
    }
    return decoded;
}

ImageDataPtr convertBitmapObjectToImageData(platform::ImagePtr const& image, bool packing) {
    if (!image) {
        return nullptr;
    }
    std::shared_ptr<base::container::ByteArray> png;
    try {
        png = image::ImageEncoder().encode(*hostPixels(*image), image::ImageFormat::PNG, false);
    } catch (std::exception const&) {
        png = nullptr;
    }
    if (!png || png->getLength() == 0) {
        common::log2Error(kTagBridge, "Getting data from host image failed");
        return nullptr;
    }
    return convertNSDataToImageData(std::span<const std::uint8_t>(png->getBegin(), png->getLength()),
                                    packing);
}

}  // namespace varmo::bridge

#include <exception>

#include "varmo/common/Log.h"
#include "varmo/geometry/serialization/SearializationUtils.h"
#include "varmo/geometry/serialization/w8q/RasterMeshChunkT.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::geometry::serialization::w8q {

void RasterMeshTag::fromByteArray(base::container::ByteArray* bytes) {
    unsigned int const count = bytes->readUint8();
    SearializationUtils::StoredValue dropped;
    for (unsigned int i = 0; i < count; ++i) {
        bytes->readUint8();
        std::uint16_t const valueType = bytes->readUint8();
        dropped.read(valueType, bytes);
    }
}

std::shared_ptr<image::ImageData> DecodeTileTexture(base::container::ByteArray const& bytes,
                                                    unsigned int length) {
    using image::PixelFormat;
    image::ImageDecoder const decoder;
    // The decoder says why a header does not describe an image it can
    // place in a bitmap (not an image, a 16-bit PNG, a CMYK JPEG).
    image::ImageHeader const header = decoder.decodeHeader(bytes, length);
    if (header.imageFormat == image::ImageFormat::Unknown || header.pixelFormat == PixelFormat::Unknown ||
        header.width == 0 || header.height == 0) {
        return nullptr;
    }
    if (header.width > kMaxTileTextureSide || header.height > kMaxTileTextureSide) {
        common::log2Error(common::kTagCore, "w8q texture of %u x %u left out (at most %u a side)",
                          header.width, header.height, kMaxTileTextureSide);
        return nullptr;
    }
    std::shared_ptr<image::ImageData> decoded;
    try {
        decoded = std::make_shared<image::ImageData>(header);
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "w8q texture left out: %s", e.what());
        return nullptr;
    }
    if (!decoder.decode(decoded.get(), bytes, header.imageFormat, length)) {
        return nullptr;
    }
    // Sixteen bits a pixel halve what the tile keeps and uploads.
    PixelFormat packed = PixelFormat::Unknown;
    switch (decoded->getPixelFormat()) {
        case PixelFormat::RGB888:
            packed = PixelFormat::RGB565;
            break;
        case PixelFormat::RGBA8888:
            packed = PixelFormat::RGBA4444;
            break;
        default:
            return decoded;
    }
    auto converted = std::make_shared<image::ImageData>(decoded->getWidth(), decoded->getHeight(), packed);
    if (packed == PixelFormat::RGB565) {
        image::PixelFormatConverter::RGBtoRGB565(converted.get(), *decoded);
    } else {
        image::PixelFormatConverter::RGBAtoRGBA4444(converted.get(), *decoded);
    }
    return converted;
}

}  // namespace varmo::geometry::serialization::w8q

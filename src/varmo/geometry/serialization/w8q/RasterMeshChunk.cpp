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
    // Sixteen bits a pixel halve what the tile keeps and uploads. A colour
    // JPEG is packed row by row as it decodes.
    bool const jpegStrips =
        header.imageFormat == image::ImageFormat::JPEG && header.pixelFormat == PixelFormat::RGB888;
    std::shared_ptr<image::ImageData> decoded;
    try {
        decoded = jpegStrips
                      ? std::make_shared<image::ImageData>(header.width, header.height, PixelFormat::RGB565)
                      : std::make_shared<image::ImageData>(header);
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "w8q texture left out: %s", e.what());
        return nullptr;
    }
    if (jpegStrips) {
        return decoder.decodeJpegToRgb565(decoded.get(), bytes, length) ? decoded : nullptr;
    }
    if (!decoder.decode(decoded.get(), bytes, header.imageFormat, length)) {
        return nullptr;
    }
    return image::PixelFormatConverter::PackedForUpload(decoded);
}

}  // namespace varmo::geometry::serialization::w8q

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "fixtures/DepthMap.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"

namespace varmo::test::panorama {

// The image as a depth map reaches the engine: encoded as PNG by the
// fixture writer and decoded by the engine's decoder.
inline std::shared_ptr<image::ImageData> DecodeDepthImage(fixtures::Image const& image) {
    fixtures::Bytes png = fixtures::encodePng(image);
    base::container::ByteArray bytes(png.data(), static_cast<unsigned>(png.size()), true);
    image::ImageDecoder const decoder;
    auto const header = decoder.decodeHeader(bytes, static_cast<unsigned>(png.size()));
    auto decoded = std::make_shared<image::ImageData>(header);
    if (!decoder.decode(decoded.get(), bytes, header.imageFormat, static_cast<unsigned>(png.size()))) {
        ADD_FAILURE() << "the fixture's PNG does not decode";
    }
    return decoded;
}

}  // namespace varmo::test::panorama

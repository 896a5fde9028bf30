/*
 * Turns test inputs into the forms a style document carries: JSON text into a parsed value, and a
 * generated atlas image into Base64 text. The two helpers share no state, and each call builds its
 * result afresh.
 */
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "varmo/base/toolkit/Base64.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"

namespace varmo::test {

inline Json::Value ParseDocument(std::string const& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // A syntax error becomes an exception with the reader's message, so a broken document cannot
    // pass on as a null value.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        throw std::invalid_argument("bad test document: " + errors);
    }
    return value;
}

// An RGBA atlas whose pixel (x, y) is (x, y, 7, 255), encoded as PNG and then
// as Base64 text.
inline std::string MakeAtlasText(unsigned int width, unsigned int height) {
    image::ImageData atlas(width, height, image::PixelFormat::RGBA8888);
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            // The casts wrap beyond 255: column 256 gets red 0 again, like column 0.
            atlas.setColor(image::ImageData::Point(static_cast<int>(x), static_cast<int>(y)),
                           image::Color(static_cast<unsigned char>(x), static_cast<unsigned char>(y), 7, 255));
        }
    }
    auto const png = image::ImageEncoder().encode(atlas, image::ImageFormat::PNG, false);
    auto const text = base::toolkit::Base64::Encode(reinterpret_cast<const char*>(png->getBegin()),
                                                    static_cast<int>(png->getLength()));
    // The string is read up to the first zero byte, so the encoded buffer has to be terminated.
    return std::string(reinterpret_cast<const char*>(text->getBegin()));
}

}  // namespace varmo::test

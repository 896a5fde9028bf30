#pragma once

#include <cstdint>
#include <string>

#include "varmo/geometry/font/TextFormat.h"
#include "varmo/image/Color.h"

namespace varmo::app::api::label::style {

// The look of one text line of a POI, a badge or a wave text, as the host
// gives it.
struct TextLineStyleData {
    std::string font;
    std::int32_t charSpace = 0;
    float lineSpace = 1.0f;
    float aspectRatio = 1.0f;
    image::Color fontColor = image::Color(0xFFFFFFFFu);
    std::int32_t fontSize = 14;
    std::int32_t strokeThickness = 0;
    image::Color strokeColor = image::Color(0xFFFFFFFFu);
    bool useEmoji = false;

    // Lines never crowd closer than one line height, and a negative
    // character space (or size, or outline) draws as none.
    geometry::font::TextFormat toGeometryData() const;
};

}  // namespace varmo::app::api::label::style

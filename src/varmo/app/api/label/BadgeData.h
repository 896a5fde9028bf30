#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/label/style/TextLineStyleData.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::app::api::label {

// One badge of a POI: added by the host to one label, or given per style
// entry.
struct BadgeData {
    // Unique among the badges of one label; also the key under which the
    // icon holds the drawn badge.
    std::string id;
    std::shared_ptr<image::ImageData> image;
    // Where the badge's centre sits on the icon, in fractions of the icon's
    // width and height (the coordinates of the icon's anchor point).
    math::algebra::Vector2T<float, float> offset{0.0f, 0.0f};
    // Drawing order among the badges of one icon.
    std::int32_t zOrder = 0;
    // Selected by each dynamic text line's style index.
    std::vector<style::TextLineStyleData> textLineStyles;
};

}  // namespace varmo::app::api::label

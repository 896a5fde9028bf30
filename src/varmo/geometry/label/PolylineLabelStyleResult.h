#pragma once

#include <memory>
#include <vector>

#include "varmo/base/toolkit/SizeT.h"
#include "varmo/geometry/label/PolylineLabelChunkData.h"
#include "varmo/geometry/label/transition/Transition.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::geometry::label {

// The polyline-label builder's output: the text rendered twice, glyphs side
// by side for horizontal reading and stacked for vertical reading, with one
// placement record per icon or glyph in each.
struct PolylineLabelStyleResult {
    std::shared_ptr<image::ImageData> horizontalImage;
    std::vector<PolylineLabelChunkData> horizontalChunks;
    std::shared_ptr<image::ImageData> verticalImage;
    std::vector<PolylineLabelChunkData> verticalChunks;
    // 0.5 for the empty result, 0 otherwise.
    float emptyValue = 0.0f;
    float scale = 1.0f;
    base::toolkit::SizeT<unsigned int> horizontalSize{0u, 0u};
    base::toolkit::SizeT<unsigned int> verticalSize{0u, 0u};
    transition::Transition iconTransitions;
    transition::Transition textTransitions;
    // Pixels of the two images that are not text.
    float horizontalOffsetSum = 0.0f;
    float verticalOffsetSum = 0.0f;
};

}  // namespace varmo::geometry::label

#pragma once

namespace varmo::geometry::label {

// The placement record of one icon or glyph of a polyline label, in pixels
// of its text image. The offsets are the steps the glyph layout subtracts,
// cumulatively, from the image position when it places the glyph on the
// line.
struct PolylineLabelChunkData {
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;
    float radius = 0.0f;
    float horizontalOffset = 0.0f;
    float verticalOffset = 0.0f;
};

static_assert(sizeof(PolylineLabelChunkData) == 7 * sizeof(float));

}  // namespace varmo::geometry::label

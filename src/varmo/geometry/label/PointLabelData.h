#pragma once

#include <vector>

#include "varmo/geometry/label/TextLine.h"
#include "varmo/geometry/label/TransformData.h"
#include "varmo/geometry/label/badge/BadgeData.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/physics/label/LabelData.h"

namespace varmo::geometry::label {

// What a point label is built from.
struct PointLabelData {
    // World position x, y, z and a fourth value w.
    math::algebra::Vector4T<double, double> position;
    TransformData iconTransform;
    std::vector<badge::BadgeData> badges;
    std::vector<TextLine> textLines;
    TransformData textTransform;
    physics::label::LabelData data;
};

}  // namespace varmo::geometry::label

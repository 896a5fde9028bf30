#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::geometry::style {
class ILabelStylesSet;
}

namespace varmo::geometry::serialization::w8q {

// Placement and context of one tile, handed to its chunk group.
struct ChunkOption {
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;

    math::algebra::Vector3T<double, double> scale{1.0, 1.0, 1.0};
    math::algebra::Vector3T<double, double> position{0.0, 0.0, 0.0};
    math::algebra::QuaternionT<double, double> orientation = math::algebra::QuaternionT<double, double>::Identity();
    scene::terrain::TileKey tileKey{0, 0, 0};
    std::uint16_t coordinateType = 0;
    std::string name;
    // The view's label styles set of the name, resolved on the render thread.
    std::shared_ptr<style::ILabelStylesSet> labelStyles;
};

}  // namespace varmo::geometry::serialization::w8q

/*
 * Declares the map terrain factory with forward declarations of the view and terrain interfaces,
 * so including it does not pull in their headers; only the vector type is needed in full, for the
 * double-precision corners.
 */
#pragma once

#include <memory>

#include "varmo/math/algebra/Vector3T.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::terrain {
class ITerrain;
}

namespace varmo::scene::factory {

// Makes the map terrains over an axis-aligned area given by its corners.
class MapTerrainFactory {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;

    // Both corners have the same type, so the compiler accepts them swapped: the minimum goes
    // first.
    static std::shared_ptr<terrain::ITerrain> CreateFlatTerrain(view::IRenderView const& view, Vector3 const& min,
                                                                Vector3 const& max);
    static std::shared_ptr<terrain::ITerrain> CreateFlat3dTerrain(view::IRenderView const& view, Vector3 const& min,
                                                                  Vector3 const& max);
};

}  // namespace varmo::scene::factory

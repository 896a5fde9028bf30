/*
 * Reserves quads in the current vertex component and moves on to the next when they would not fit.
 */
#include "varmo/geometry/label/ShapeDataComponents.h"

namespace varmo::geometry::label {

std::shared_ptr<ILabelShapeDataComponent>* ShapeDataComponents::getComponent(int quadCount) {
    auto const count = static_cast<std::uint32_t>(quadCount);
    usedInComponent += count;
    if (usedInComponent > static_cast<std::uint32_t>(MAX_POI_COUNT)) {
        // With 8190 used, a request for 4 would make 8194, so the next component starts at 4.
        usedInComponent = count;
        ++componentIndex;
    }
    if (componentIndex == components.size() && make) {
        components.push_back(make());
        components.back()->reset();
    }
    // Points into the vector, so a later call that adds a component can invalidate it.
    return &components.at(componentIndex);
}

}  // namespace varmo::geometry::label

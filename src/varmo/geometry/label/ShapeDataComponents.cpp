#include "varmo/geometry/label/ShapeDataComponents.h"

namespace varmo::geometry::label {

std::shared_ptr<ILabelShapeDataComponent>* ShapeDataComponents::getComponent(int quadCount) {
    auto const count = static_cast<std::uint32_t>(quadCount);
    usedInComponent += count;
    if (usedInComponent > static_cast<std::uint32_t>(MAX_POI_COUNT)) {
        usedInComponent = count;
        ++componentIndex;
    }
    return &components.at(componentIndex);
}

}  // namespace varmo::geometry::label

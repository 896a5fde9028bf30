#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "varmo/geometry/label/ILabelShapeDataComponent.h"

namespace varmo::geometry::label {

// The label vertex components of one output. While a multi-component pass
// runs, parts reserve room with getComponent, so no label part straddles two
// components.
class ShapeDataComponents {
public:
    // Quads one component holds.
    static constexpr std::int32_t MAX_POI_COUNT = 8192;
    // 16-bit indices of the shared quad index buffer (6 per quad).
    static constexpr std::int32_t MAX_INDEX_COUNT = 6 * MAX_POI_COUNT;

    // The component that receives the next quadCount quads: when they do not
    // fit into the one being filled, the next component starts with them.
    // Past the last component, one is made (and reset) when there is a
    // maker; without one, throws std::out_of_range.
    std::shared_ptr<ILabelShapeDataComponent>* getComponent(int quadCount);

    // Makes a component when a pass fills more than there are: each one
    // holds a vertex buffer and a page texture, so none is made before it is
    // needed.
    std::function<std::shared_ptr<ILabelShapeDataComponent>()> make;

    std::vector<std::shared_ptr<ILabelShapeDataComponent>> components;
    // The component being filled; after a pass, the number in use.
    std::uint32_t componentIndex = 0;
    // Quads reserved so far in the component being filled.
    std::uint32_t usedInComponent = 0;
};

}  // namespace varmo::geometry::label

#pragma once

#include "varmo/physics/pick/PickerBase.h"

namespace varmo::physics::pick {

// The nearest hit over the listed layers; with layer comparison off, the
// first listed layer that has any hit ends the search.
class NearestPicker : public PickerBase {
public:
    explicit NearestPicker(view::IRenderView const& view) : PickerBase(view, 1) {}

protected:
    void _doPickRay(Ray const& ray, LayerNames const& layers) override;
};

}  // namespace varmo::physics::pick

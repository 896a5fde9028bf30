#pragma once

#include "varmo/scene/pick/PickerBase.h"

namespace varmo::scene::pick {

// The nearest hit over the listed layers; with layer comparison off, the
// first listed layer that has any hit ends the search.
class NearestPicker : public PickerBase {
public:
    explicit NearestPicker(view::IRenderView const& view) : PickerBase(view, 1) {}

protected:
    void _doPickRay(Ray const& ray, LayerNames const& layers) override;
};

}  // namespace varmo::scene::pick

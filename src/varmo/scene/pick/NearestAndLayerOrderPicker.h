#pragma once

#include "varmo/scene/pick/PickerBase.h"

namespace varmo::scene::pick {

// The picker of object selection: the first listed layer with any hit
// decides, and within it the nearest hit (the first found on ties).
class NearestAndLayerOrderPicker : public PickerBase {
public:
    explicit NearestAndLayerOrderPicker(view::IRenderView const& view) : PickerBase(view, 1) {}

protected:
    void _doPickRay(Ray const& ray, LayerNames const& layers) override;
};

}  // namespace varmo::scene::pick

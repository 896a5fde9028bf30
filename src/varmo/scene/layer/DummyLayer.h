#pragma once

#include "varmo/scene/layer/Layer.h"

namespace varmo::scene::layer {

// Takes part in a scene but never puts anything into a frame.
class DummyLayer : public Layer<ILayer> {
public:
    using Layer<ILayer>::extractVisibleShape;
    void extractVisibleShape(traverser::ShapeCollectorTable*) override {}
};

}  // namespace varmo::scene::layer

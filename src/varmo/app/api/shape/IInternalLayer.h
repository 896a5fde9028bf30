#pragma once

namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::api::shape {

// What a shape knows of the layer that holds it.
class IInternalLayer {
public:
    virtual ~IInternalLayer() = default;
    // The layer's ordered scene layer; null while the layer has none.
    virtual scene::layer::ILayer* getInternalLayer() const = 0;
};

}  // namespace varmo::app::api::shape

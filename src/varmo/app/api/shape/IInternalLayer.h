#pragma once

namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::api::shape {

class LineBatch;

// What a shape knows of the layer that holds it.
class IInternalLayer {
public:
    virtual ~IInternalLayer() = default;
    // The layer's ordered scene layer; null while the layer has none.
    virtual scene::layer::ILayer* getInternalLayer() const = 0;
    // Where the layer's polylines are drawn together; null for a layer that
    // draws every shape by itself.
    virtual LineBatch* getLineBatch() const { return nullptr; }
};

}  // namespace varmo::app::api::shape

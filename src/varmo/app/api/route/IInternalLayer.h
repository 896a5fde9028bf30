#pragma once

namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::api::route {

// What a route knows of its route layer: the two scene layers its shapes go
// into. Both are null once the layer is released (or before it is built).
class IInternalLayer {
public:
    virtual ~IInternalLayer() = default;
    virtual scene::layer::ILayer* getInternalLayer() const = 0;
    virtual scene::layer::ILayer* getInternalPatternLayer() const = 0;
};

}  // namespace varmo::app::api::route

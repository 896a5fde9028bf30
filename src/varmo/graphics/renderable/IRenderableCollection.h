#pragma once

#include <memory>
#include <vector>

namespace varmo::graphics::renderable {

class IRenderable;

// The renderables one layer found for the current frame, in the order found:
// what a pass draws of a layer.
class IRenderableCollection {
public:
    using RenderableList = std::vector<std::shared_ptr<IRenderable const>>;

    virtual ~IRenderableCollection() = default;
    virtual RenderableList const& getRenderables() const = 0;
    virtual int getRenderableCount() const = 0;
};

}  // namespace varmo::graphics::renderable

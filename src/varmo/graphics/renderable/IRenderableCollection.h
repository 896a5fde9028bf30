#pragma once

#include <memory>
#include <vector>

namespace varmo::graphics::renderable {

class IRenderable;

// A rectangle of the ground plane (z = 0), in world units.
struct GroundRect {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
};

// The renderables one layer found for the current frame, in the order found:
// what a pass draws of a layer.
class IRenderableCollection {
public:
    using RenderableList = std::vector<std::shared_ptr<IRenderable const>>;
    using GroundRects = std::vector<GroundRect>;

    virtual ~IRenderableCollection() = default;
    virtual RenderableList const& getRenderables() const = 0;
    virtual int getRenderableCount() const = 0;
    // How many of the first renderables stand in for ground that is not
    // theirs (a coarser tile drawn while finer ones load): a pass draws them
    // only inside getClipRects(), so they never show beside the ground they
    // stand in for. With no rectangles they are drawn as the others are.
    virtual int getClippedCount() const { return 0; }
    virtual GroundRects const& getClipRects() const {
        static GroundRects const none;
        return none;
    }
};

}  // namespace varmo::graphics::renderable

/*
 * Stands in for a shape collector with a plain list: renderables are kept in the order they are
 * added, and shapes and camera settings are ignored. Adding a renderable does not change the
 * clipped count, which stays 0 until setClip supplies one.
 */
#pragma once

#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::test::graphics {

// One layer's renderables, as the test adds them.
class LayerCollector : public base::object::ObjectBase<scene::traverser::IShapeCollector> {
public:
    void addRenderable(
        std::shared_ptr<varmo::graphics::renderable::IRenderable const> const& renderable) override {
        renderables.push_back(renderable);
    }
    void addShapes(std::shared_ptr<scene::node::shape::IShape> const&) override {}
    ShapeList const& getShapes() const override { return shapes; }
    int getShapeCount() const override { return 0; }
    RenderableList const& getRenderables() const override { return renderables; }
    int getRenderableCount() const override { return static_cast<int>(renderables.size()); }
    bool enterMesh(std::shared_ptr<scene::mesh::IMesh const> const&) const override { return true; }
    // The parameter named renderables is a count and hides the member list of that name inside
    // this body. The first argument, unnamed, is dropped.
    void setClip(int, int renderables, GroundRects const& rects) override {
        clippedCount = renderables;
        clipRects = rects;
    }
    int getClippedShapeCount() const override { return 0; }
    int getClippedCount() const override { return clippedCount; }
    GroundRects const& getClipRects() const override { return clipRects; }
    // Clears the clip result along with the list, so a reused collector does not report the count
    // and rectangles of its previous contents.
    void reset() override {
        renderables.clear();
        setClip(0, 0, {});
    }
    void setCamera(std::shared_ptr<scene::node::camera::ICamera const> const&) override {}
    void checkFrustum(bool) override {}

    ShapeList shapes;
    RenderableList renderables;
    int clippedCount = 0;
    GroundRects clipRects;
};

}  // namespace varmo::test::graphics

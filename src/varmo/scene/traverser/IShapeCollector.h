#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/graphics/renderable/IRenderableCollection.h"

namespace varmo::scene::mesh {
class IMesh;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::scene::traverser {

// One layer's visible shapes and renderables of the current frame, in the
// order they were found. The passes see only its renderables.
class IShapeCollector : public base::object::IObject, public graphics::renderable::IRenderableCollection {
public:
    using ShapeList = std::vector<std::shared_ptr<node::shape::IShape>>;
    using RenderableList = graphics::renderable::IRenderableCollection::RenderableList;
    using GroundRects = graphics::renderable::IRenderableCollection::GroundRects;

    virtual void addRenderable(
        std::shared_ptr<graphics::renderable::IRenderable const> const& renderable) = 0;
    virtual void addShapes(std::shared_ptr<node::shape::IShape> const& shape) = 0;
    virtual ShapeList const& getShapes() const = 0;
    virtual int getShapeCount() const = 0;
    // Whether the mesh takes part in the frame (the frustum test when on).
    virtual bool enterMesh(std::shared_ptr<mesh::IMesh const> const& mesh) const = 0;
    // The first `shapes` shapes and `renderables` renderables collected so
    // far stand in for the ground `rects` cover, where content is still on
    // its way, and are drawn only there (see getClippedCount).
    virtual void setClip(int shapes, int renderables, GroundRects const& rects) = 0;
    virtual int getClippedShapeCount() const = 0;
    // Empties both lists and the clip; the camera and the frustum flag stay.
    virtual void reset() = 0;
    virtual void setCamera(std::shared_ptr<node::camera::ICamera const> const& camera) = 0;
    virtual void checkFrustum(bool check) = 0;
};

// The collectors of one drawn frame by layer id.
using ShapeCollectorTable = std::map<std::string, std::shared_ptr<IShapeCollector>>;

}  // namespace varmo::scene::traverser

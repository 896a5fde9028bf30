#pragma once

#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/math/primitive/FrustumT.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::scene::traverser {

// The per-frame list of one layer. reset keeps the lists' storage, so a
// collector refilled every frame stops allocating once it has seen its
// largest frame.
class ShapeCollector : public base::object::ObjectBase<IShapeCollector> {
public:
    // The size hint is not used.
    explicit ShapeCollector(int sizeHint = 0);

    void addRenderable(std::shared_ptr<graphics::renderable::IRenderable const> const& renderable) override;
    void addShapes(std::shared_ptr<node::shape::IShape> const& shape) override;
    ShapeList const& getShapes() const override { return _shapes; }
    int getShapeCount() const override { return _shapeCount; }
    RenderableList const& getRenderables() const override { return _renderables; }
    int getRenderableCount() const override { return _renderableCount; }
    // With the check on, the mesh's frustum test against the camera's
    // frustum (a camera must be set); with it off, every mesh enters.
    bool enterMesh(std::shared_ptr<mesh::IMesh const> const& mesh) const override;
    void setClip(int shapes, int renderables, GroundRects const& rects) override;
    int getClippedShapeCount() const override { return _clippedShapes; }
    int getClippedCount() const override { return _clippedRenderables; }
    GroundRects const& getClipRects() const override { return _clipRects; }
    void reset() override;
    void setCamera(std::shared_ptr<node::camera::ICamera const> const& camera) override;
    void checkFrustum(bool check) override { _checkFrustum = check; }

    std::shared_ptr<node::camera::ICamera const> const& getCamera() const { return _camera; }
    bool getCheckFrustum() const { return _checkFrustum; }

protected:
    // A collector that reorders what it collected (the panorama tiles') works
    // on the lists themselves.
    ShapeList _shapes;
    int _shapeCount = 0;
    RenderableList _renderables;
    int _renderableCount = 0;

private:
    int _clippedShapes = 0;
    int _clippedRenderables = 0;
    GroundRects _clipRects;
    std::shared_ptr<node::camera::ICamera const> _camera;
    // The camera's frustum, taken once: a camera rebuilds its frustum in
    // place, and the test runs for every mesh in every frame.
    math::primitive::FrustumT<double, double> const* _frustum = nullptr;
    bool _checkFrustum = true;
};

}  // namespace varmo::scene::traverser

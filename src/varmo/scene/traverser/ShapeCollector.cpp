/*
 * Collects a layer's shapes and renderables in order, with counts kept beside the lists, and
 * answers the frustum test for meshes. setClip marks a prefix of what has been collected so far,
 * so it has to follow the additions it is meant to cover.
 */
#include "varmo/scene/traverser/ShapeCollector.h"

#include <algorithm>

#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::scene::traverser {

ShapeCollector::ShapeCollector(int) {}

void ShapeCollector::addRenderable(
    std::shared_ptr<graphics::renderable::IRenderable const> const& renderable) {
    ++_renderableCount;
    _renderables.push_back(renderable);
}

void ShapeCollector::addShapes(std::shared_ptr<node::shape::IShape> const& shape) {
    _shapes.push_back(shape);
    ++_shapeCount;
}

bool ShapeCollector::enterMesh(std::shared_ptr<mesh::IMesh const> const& mesh) const {
    if (!_checkFrustum) {
        return true;
    }
    return mesh->isInFrustum(*_frustum);
}

void ShapeCollector::setCamera(std::shared_ptr<node::camera::ICamera const> const& camera) {
    _camera = camera;
    // Points into the camera, which _camera keeps alive for as long as the pointer is held.
    _frustum = _camera ? &_camera->getFrustum() : nullptr;
}

void ShapeCollector::setClip(int shapes, int renderables, GroundRects const& rects) {
    // Limited to what is already in the list: asking for 5 with 3 shapes collected gives 3, and a
    // negative number gives 0.
    _clippedShapes = std::clamp(shapes, 0, _shapeCount);
    _clippedRenderables = std::clamp(renderables, 0, _renderableCount);
    _clipRects = rects;
}

void ShapeCollector::reset() {
    _shapes.clear();
    _shapeCount = 0;
    _renderables.clear();
    _renderableCount = 0;
    _clippedShapes = 0;
    _clippedRenderables = 0;
    _clipRects.clear();
}

}  // namespace varmo::scene::traverser

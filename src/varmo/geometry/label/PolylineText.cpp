/*
 * Builds the text part with its chunk and camera-bound transform, and returns it to a neutral
 * state on reset.
 */
#include "varmo/geometry/label/PolylineText.h"

#include "varmo/image/ImageData.h"
#include "varmo/physics/chunk/PolylineLabelChunk.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label {

// The view must already have a scene manager with a camera, as both are dereferenced here.
PolylineText::PolylineText(view::IRenderView const& view, Vector2 const& screenPosition)
    : _transform(*view.getSceneManager()->getCamera()),
      _screenPosition(screenPosition),
      _chunk(std::make_shared<physics::chunk::PolylineLabelChunk>()),
      _chunkHandle(_chunk) {}

PolylineText::~PolylineText() = default;

void PolylineText::reset() {
    _alpha = 1.0f;
    // Differs from a new part, which starts with Bottom. The layout list, transition and show flag
    // are kept.
    _layout = style::LayoutType::Center;
    _size = Size(0u, 0u);
    _images.clear();
    _transform.reset();
    _chunk->reset();
}

void PolylineText::setPadding(float padding) {
    _chunk->setPadding(padding);
}

}  // namespace varmo::geometry::label

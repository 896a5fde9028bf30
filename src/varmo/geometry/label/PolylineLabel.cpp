/*
 * Keeps a line label's map position, heights and screen point in step, and hands its style and
 * line on to the glyph icon. makeLine sets the anchor, the terrain calls adjust the height, and
 * updateScreenPosition projects the result into the screen point that the icon and the text hold
 * by reference. A second label of the same class serves as the transition copy: binding a style
 * refreshes its icon, asking for it refreshes its placement.
 */
#include "varmo/geometry/label/PolylineLabel.h"

#include <algorithm>

#include "varmo/geometry/label/PolylineLabelStyleResult.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/physics/chunk/PolylineLabelChunk.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label {

// The parts are built from the view parameter because _renderView is declared after them and is
// not yet set at that point.
PolylineLabel::PolylineLabel(view::IRenderView const& view)
    : _icon(view, _screenPosition, _scale), _text(view, _screenPosition), _renderView(&view) {
    _icon.getPolylineChunk().setLabel(this);
    _text.getPolylineChunk().setLabel(this);
}

// The screen tree holds the chunks of a placed label until the next
// placement, and a tap may come before it: a chunk must not lead back to a
// label that is gone.
PolylineLabel::~PolylineLabel() {
    _icon.getPolylineChunk().setLabel(nullptr);
    _text.getPolylineChunk().setLabel(nullptr);
}

void PolylineLabel::updateScreenPosition(physics::label::HeightParam const& param) {
    // The cap applies to the sum, not to the scaled height alone: height 10, scale 2 and terrain 5
    // give 25, which a maxHeight of 20 cuts to 20.
    double const z = std::min(static_cast<double>(_height) * param.heightScale + static_cast<double>(_terrainHeight),
                              param.maxHeight);
    _position3d = Vector3d(_position.x, _position.y, z);
    Vector3d const p = _renderView->project(_position3d);
    _screenPosition = Vector2(static_cast<float>(p.x), static_cast<float>(p.y));
}

void PolylineLabel::updateTerrainHeight() {
    auto const& terrain = _renderView->getSceneManager()->getTerrain();
    // Without a terrain the last known height stays in force.
    if (terrain) {
        _terrainHeight = static_cast<float>(terrain->getHeightAt(_position.x, _position.y));
    }
}

void PolylineLabel::updateTerrainHeight(scene::terrain::TileKey const& tileKey) {
    auto const& terrain = _renderView->getSceneManager()->getTerrain();
    if (terrain) {
        _terrainHeight = static_cast<float>(terrain->getHeightAt(tileKey, _position.x, _position.y));
    }
}

// The record, the scale, the screen point and the transition copy keep their values.
void PolylineLabel::reset() {
    _entrance = true;
    _height = 0.0f;
    _terrainHeight = 0.0f;
    _icon.reset();
    _text.reset();
    _position = Vector2d(0.0, 0.0);
}

bool PolylineLabel::isInViewBound(Vector2 const& viewMin, Vector2 const& viewMax) const {
    Vector2 const& c = _screenPosition;
    // The icon's centre serves as the half size of a box around the screen point: a label at x -10
    // with half width 12 reaches 2 and so passes a left edge of 0.
    Vector2 const& h = _icon.getCenter();
    return c.x + h.x > viewMin.x && viewMax.x > c.x - h.x && c.y + h.y > viewMin.y && viewMax.y > c.y - h.y;
}

void PolylineLabel::setData(physics::label::LabelData const& data) {
    _data = data;
    _icon.setDimmed(data.dimmed);
}

void PolylineLabel::makeLine(std::vector<Vector4d> const& points) {
    Vector3d const anchor = _icon.makeLine(points);
    _position3d = anchor;
    _position = Vector2d(anchor.x, anchor.y);
    _height = static_cast<float>(anchor.z);
    // The anchor's z already went into _height, so an old terrain height would be added on top of
    // it in updateScreenPosition.
    _terrainHeight = 0.0f;
}

void PolylineLabel::bindStyleResult(PolylineLabelStyleResult const& result) {
    auto const* device = _renderView->getGraphicsDevice();
    float const displayScale = device != nullptr ? device->getInfo().densityRatio : 1.0f;
    // With no device the ratio is 1; a style scale of 0.5 on a ratio of 2 gives 1.
    _scale = result.scale * displayScale;
    _icon.setImage(result.horizontalImage);
    _icon.setVImage(result.verticalImage);
    _icon.setLabelChunk(result.horizontalChunks, result.verticalChunks);
    _icon.setMargins(result.horizontalOffsetSum, result.verticalOffsetSum);
    _icon.setTransition(result.iconTransitions);
    _text.setTransition(result.textTransitions);
    // Comes last, so that the copy takes over the images, records and margins just set.
    _refreshTransitionIcon();
}

void PolylineLabel::_refreshTransitionIcon() {
    if (!_transitionLabel) {
        _transitionLabel = std::make_shared<PolylineLabel>(*_renderView);
    }
    _transitionLabel->_icon.copyFrom(_icon);
    // The copy's icon reads the scale of its own label, so the value has to be set there as well.
    _transitionLabel->_scale = _scale;
}

std::shared_ptr<physics::label::ILabel> PolylineLabel::getTransitionLabel() {
    // A copy that already exists keeps the icon from the last bind; only the placement and
    // entrance state below are renewed on each call.
    if (!_transitionLabel) {
        _refreshTransitionIcon();
    }
    PolylineLabel& copy = *_transitionLabel;
    copy._position = _position;
    copy._height = _height;
    copy._terrainHeight = _terrainHeight;
    copy._screenPosition = _screenPosition;
    copy._entrance = _entrance;
    return _transitionLabel;
}

}  // namespace varmo::geometry::label

/*
 * Runs animations on a collected list of shapes, chiefly a wave whose radius and alpha follow the
 * animation's progress. Shapes gathered while idle are shown at start, handed to the derived
 * class's start hook, and dropped at stop after an optional hide. The circle wave expands its
 * level entries into a table once, at construction; each update then looks up the view's current
 * level there, so zooming during a run switches entries. The null animator shares the same start
 * and stop path without touching scale or colour.
 */
#include "varmo/app/api/shape/animation/ShapeAnimators.h"

#include <algorithm>

#include "varmo/app/AppInfo.h"
#include "varmo/math/coords/GeoCoords2.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::shape::animation {

API_ShapeAnimatorBase::API_ShapeAnimatorBase(IAppEngine* engine, view::IRenderView* view, std::string const& id,
                                             api::animation::InterpolationData const& data)
    : AnimatorBase(engine, view, id, data) {}

void API_ShapeAnimatorBase::addShape(ShapePtr const& shape) {
    // Showing happens only in _doStart, so a shape let in during a run would be scaled without
    // this class having shown it.
    if (isStart() || !shape) {
        return;
    }
    _shapes.push_back(shape);
    _initializeShape(shape);
}

void API_ShapeAnimatorBase::clearPolygons() {
    // _doStop hides what is in the list; emptying it during a run would leave those shapes visible
    // even with _hideAtStop set.
    if (isStart()) {
        return;
    }
    _shapes.clear();
}

void API_ShapeAnimatorBase::_doStart() {
    for (auto const& shape : _shapes) {
        shape->show();
    }
    _start();
}

void API_ShapeAnimatorBase::_doStop() {
    _stop();
    if (_hideAtStop) {
        for (auto const& shape : _shapes) {
            shape->hide();
        }
    }
    // Cleared last, because the hide loop above still needs the list.
    _shapes.clear();
}

CircleWaveShapeAnimator::CircleWaveShapeAnimator(IAppEngine* engine, view::IRenderView* view,
                                                 PerLevelCircleWaveDatas const& datas)
    : API_ShapeAnimatorBase(engine, view, datas.id, datas.interpolation),
      _levelTable(BuildLevelTable(datas.datas, engine != nullptr ? engine->getAppInfo().maxLevel : 24)) {
    // Assigned in the body because the member belongs to the base class and cannot stand in this
    // initializer list.
    _hideAtStop = datas.hideAtStop;
}

std::vector<CircleWaveData> CircleWaveShapeAnimator::BuildLevelTable(std::vector<PerLevelCircleWaveData> const& datas,
                                                                     std::int32_t maxLevel) {
    if (maxLevel < 0) {
        return {};
    }
    std::vector<CircleWaveData> table(static_cast<std::size_t>(maxLevel) + 1);
    // The upper bound is maxLevel + 1, not maxLevel: an entry starting beyond the map then gets an
    // empty range instead of overwriting the last level. With maxLevel 4 and entries at levels 1
    // and 3, the first fills 1 and 2, the second 3 and 4, and level 0 keeps its zeros.
    auto const clamp = [maxLevel](std::int32_t level) { return std::clamp(level, 0, maxLevel + 1); };
    for (std::size_t i = 0; i < datas.size(); ++i) {
        auto const& entry = datas[i];
        std::int32_t const from = clamp(entry.level);
        std::int32_t const to = i + 1 < datas.size() ? clamp(datas[i + 1].level) : maxLevel + 1;
        for (std::int32_t level = from; level < to; ++level) {
            table[static_cast<std::size_t>(level)] = {entry.startAlpha, entry.endAlpha, entry.startRadius,
                                                      entry.endRadius};
        }
    }
    return table;
}

CircleWaveData CircleWaveShapeAnimator::entryAt(std::int32_t level) const {
    // Without this check `last` would be -1, and std::clamp with its bounds reversed is undefined.
    if (_levelTable.empty()) {
        return {};
    }
    auto const last = static_cast<std::int32_t>(_levelTable.size()) - 1;
    return _levelTable[static_cast<std::size_t>(std::clamp(level, 0, last))];
}

// A view without a terrain yet (its map not built) counts as level 0.
std::int32_t CircleWaveShapeAnimator::_currentLevel() const {
    if (_renderView == nullptr) {
        return 0;
    }
    auto const& scene = _renderView->getSceneManager();
    auto const& terrain = scene ? scene->getTerrain() : nullptr;
    auto const tileSystem = terrain ? terrain->getTileSystem() : nullptr;
    return tileSystem ? tileSystem->getCurrentLevel() : 0;
}

void CircleWaveShapeAnimator::_doUpdate(float progress) {
    if (_renderView == nullptr || _engine == nullptr) {
        return;
    }
    CircleWaveData const e = entryAt(_currentLevel());
    _color.w = e.startAlpha + (e.endAlpha - e.startAlpha) * progress;
    if (_shapes.empty()) {
        return;
    }
    // A metre of a shape's geometry is a metre of ground: at the camera's
    // latitude a pixel covers fewer of them than projected metres.
    auto const& scene = _renderView->getSceneManager();
    auto const camera = scene ? scene->getCamera() : nullptr;
    double const groundScale = camera ? math::coords::GroundScaleAt3857(camera->getAbsolutePosition().y) : 1.0;
    double const metresPerPixel = _renderView->getDistancePerPixel() * groundScale;
    double const ratio = _engine->getAppInfo().graphicsDeviceInfo.densityRatio;
    // For example, radii 10 to 50 at progress 0.25 give 20 pixels; at 2 metres per pixel and
    // density ratio 3 the scale is 120. Z stays at 1, so only the plane of the outline grows.
    float const pixels = e.startRadius + (e.endRadius - e.startRadius) * progress;
    double const radius = ratio * (metresPerPixel * double(pixels));
    IShape::Vector3 const scale(radius, radius, 1.0);
    for (auto const& shape : _shapes) {
        shape->setScale(scale);
        shape->setDiffuseColor(_color);
    }
}

NullShapeAnimator::NullShapeAnimator(IAppEngine* engine, view::IRenderView* view)
    : API_ShapeAnimatorBase(engine, view, std::string(), api::animation::InterpolationData{}) {}

}  // namespace varmo::app::api::shape::animation

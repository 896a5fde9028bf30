/*
 * Implements the view's conversions between window pixels, camera space and ground, plus the state
 * changes that a viewport or a frame brings. Positions go through the camera's normalised
 * coordinates, and ground points come from casting an unprojected ray at the terrain. Camera, lens
 * and terrain are fetched from the scene manager at each use, so a test may replace them between
 * calls. A terrain is optional throughout, and each method that wants one has a fallback.
 */
#include "support/TestRenderView.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "varmo/geometry/IGeometryManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/SceneManagerFactory.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::test {

namespace {

constexpr std::int32_t key(varmo::graphics::view::ViewEffectParameterType kind) {
    return static_cast<std::int32_t>(kind);
}

}  // namespace

TestRenderView::TestRenderView(std::string name)
    : _name(std::move(name)), _viewportChangedEvent(this, view::RenderViewViewportChanged) {
    // Both kinds need an entry from the start because getEffectParameter reads with at(), and
    // ViewLevel is not computed while there is no tile system.
    _effectParameters[key(varmo::graphics::view::ViewEffectParameterType::ViewScale)] = Vector4f(1, 1, 1, 1);
    _effectParameters[key(varmo::graphics::view::ViewEffectParameterType::ViewLevel)] = Vector4f(1, 1, 1, 1);
    _sceneManager = scene::factory::CreateDefaultSceneManager(this, nullptr);
    _sceneManager->initialize();
}

TestRenderView::~TestRenderView() = default;

// The camera yields x and y from -1 to 1 with y up, while pixels start at the top left with y
// down. On a 600 by 300 viewport (0, 0) becomes (300, 150) and (-1, 1) becomes (0, 0). The depth z
// passes through unscaled.
TestRenderView::Vector3 TestRenderView::project(Vector3 const& position) const {
    auto const& rect = _viewport.getRectangle();
    double const w = rect.width;
    double const h = rect.height;
    Vector3 const n = _sceneManager->getCamera()->project(position);
    return {w * (n.x + 1.0) * 0.5, h - (n.y + 1.0) * h * 0.5, n.z};
}

TestRenderView::Vector2 TestRenderView::project2d(Vector3 const& position) const {
    Vector3 const p = project(position);
    return {p.x, p.y};
}

void TestRenderView::unproject(Ray* ray, Vector2 const& point) const {
    auto const& rect = _viewport.getRectangle();
    double const w = rect.width;
    double const h = rect.height;
    auto const& camera = *_sceneManager->getCamera();
    auto const lense = camera.getLense();
    // The inverse of the mapping in project: on a 600 by 300 viewport the pixel (0, 0) becomes
    // (-1, 1).
    Vector3 const n((2.0 * point.x - w) / w, (2.0 * (h - point.y) - h) / h, 0.0);
    Vector3 const q = camera.unproject(n);
    // Type 1 is the orthographic lens: its rays are parallel, so the pixel shifts the origin and
    // the direction stays the camera's -Z. Otherwise every ray leaves from the camera position and
    // the pixel decides the direction.
    if (lense->getType() == 1) {
        ray->origin = q + camera.getAbsolutePosition();
        ray->direction = -camera.getAbsoluteOrientation().getAxisZ();
    } else {
        ray->origin = camera.getAbsolutePosition();
        ray->direction = q.normalizedCopy();
    }
    // Has to follow the origin and direction, because the ray keeps values derived from them, such
    // as its direction signs.
    ray->updateRayProperties();
    ray->screenPoint = point;
    ray->farDistance = lense->getFar();
    double const pickWidth = 6.0 * _displayScale;
    double const pickHeight = 12.0 * _displayScale;
    // Y grows downwards, so nine tenths of the rectangle lie above the point on the screen. At
    // scale 1 the point (200, 400) gives (197, 389.2) to (203, 401.2).
    ray->pickLower = Vector2(point.x - 0.5 * pickWidth, point.y - 0.9 * pickHeight);
    ray->pickUpper = Vector2(point.x + 0.5 * pickWidth, point.y + 0.1 * pickHeight);
}

TestRenderView::Vector3 TestRenderView::getViewCenterPosition() const {
    auto const& rect = _viewport.getRectangle();
    return getViewPosition(Vector2(rect.width * 0.5, rect.height * 0.5));
}

std::shared_ptr<scene::label::ILabelManager> TestRenderView::getLabelManager() const {
    return _geometryManager ? _geometryManager->getLabelManager() : nullptr;
}

TestRenderView::Vector3 TestRenderView::getViewPosition(Vector2 const& point) const {
    Ray ray;
    unproject(&ray, point);
    auto const& terrain = _sceneManager->getTerrain();
    return terrain ? terrain->getTerrainCoordinate(ray) : Vector3::Zero();
}

scene::traverser::IShapeCollector* TestRenderView::getShapeCollector(std::string const& name) const {
    auto const found = _collectors.find(name);
    // An unknown name yields the default collector, which is null until a test sets one.
    return found != _collectors.end() ? found->second.get() : _defaultCollector.get();
}

void TestRenderView::needDrawingAtNextFrame() {
    _needDrawing = true;
    // clearNeedDrawing resets the flag but not this count, so requests can be totalled over
    // several frames.
    ++_needDrawingCount;
}

double TestRenderView::getDistancePerPixel() const {
    auto const& camera = *_sceneManager->getCamera();
    double const h = camera.getAbsolutePosition().z;
    double const longer = _viewport.getRectangle().getMaxSideLength();
    // Tangent times height is half the ground length along the longer side, hence the division by
    // half its pixels: 0.57735 * 1000 / 300 is about 1.9245. Both steps round to float, so the
    // result is a float value held in a double.
    auto distance = static_cast<float>(camera.getLense()->getTanWeight() * h / (longer * 0.5));
    distance = static_cast<float>(distance * (camera.getTiltWeight() * 1.5 + 1.0));
    return distance;
}

TestRenderView::Vector4f const& TestRenderView::getEffectParameter(
    varmo::graphics::view::ViewEffectParameterType kind) const {
    if (kind == varmo::graphics::view::ViewEffectParameterType::ViewLevel) {
        auto const& terrain = _sceneManager->getTerrain();
        auto const tileSystem = terrain ? terrain->getTileSystem() : nullptr;
        if (tileSystem) {
            double const h = _sceneManager->getCamera()->getAbsolutePosition().z;
            int const level = tileSystem->getCurrentLevel();
            double const b = tileSystem->getTileInfoPerLevel(level).height;
            // At the table's last level, or with two equal heights, there is no
            // next level to blend towards: the level itself is the answer.
            double fractional = level;
            try {
                double const c = tileSystem->getTileInfoPerLevel(level + 1).height;
                if (c != b) {
                    // With heights 256 at level 12 and 128 at level 13, a camera at 256 gives 11.5
                    // and one at 192 gives 12.
                    fractional = level + (h - b) / (c - b) - 0.5;
                }
            } catch (std::out_of_range const&) {
            }
            // The cap comes before the floor, so the whole level and the scale derived from it
            // respect the maximum too.
            float const l = static_cast<float>(std::fmin(fractional, terrain->getOption().maxLevel));
            float const f = std::floor(l);
            _effectParameters[key(kind)] = Vector4f(f, l, std::exp2(10.0f - f), 1.0f);
        }
    }
    // The reference points into the map, so a caller that keeps it will see the next ViewLevel
    // computation change the value.
    return _effectParameters.at(key(kind));
}

void TestRenderView::setViewport(Rectangle const& rectangle) {
    if (rectangle == _viewport.getRectangle()) {
        return;
    }
    auto const& camera = _sceneManager->getCamera();
    auto const& terrain = _sceneManager->getTerrain();
    auto const tileSystem = terrain ? terrain->getTileSystem() : nullptr;
    // Taken before the lens and the per-level heights change, since afterwards the same camera
    // height could map to another level.
    _viewportChangedEvent.actionType = static_cast<std::uint32_t>(
        tileSystem ? tileSystem->getLevelAtHeight(camera->getAbsolutePosition().z) : 0);

    _viewport.setRectangle(rectangle);
    auto const lense = camera->getLense();
    // A square takes the else branch, giving a vertical field of view with aspect 1.
    if (rectangle.width > rectangle.height) {
        lense->setUseFovY(false);
        lense->setAspectRatio(static_cast<double>(rectangle.height) / rectangle.width);
    } else {
        lense->setUseFovY(true);
        lense->setAspectRatio(static_cast<double>(rectangle.width) / rectangle.height);
    }
    camera->updateTransform();
    if (tileSystem) {
        tileSystem->calculateHeightPerLevel();
    }
    _virtualViewport.setRectangle(rectangle);
    // Comes last so that listeners find the lens, the camera, the level heights and both viewports
    // already updated.
    dispatch(_viewportChangedEvent);
}

void TestRenderView::setVisible(bool visible) {
    if (visible == _visible) {
        return;
    }
    _visible = visible;
    dispatch(base::event::Event(this, 8));
}

void TestRenderView::setEffectParameter(varmo::graphics::view::ViewEffectParameterType kind,
                                        Vector4f const& value) {
    // A ViewLevel stored here lasts only while there is no tile system; with one, the next read
    // overwrites it.
    _effectParameters[key(kind)] = value;
}

void TestRenderView::extractScene() {
    _collectors.clear();
    _sceneManager->extractScene(_collectors);
    auto const& camera = *_sceneManager->getCamera();
    _referenceViewMatrix = camera.getViewTransform();
    // The position is kept apart in _referenceCenter, leaving only the orientation in the matrix.
    _referenceViewMatrix.setTranslation(Vector3::Zero());
    _referenceCenter = camera.getAbsolutePosition();
}

}  // namespace varmo::test

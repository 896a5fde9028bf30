#include "varmo/geometry/RenderViewScene.h"

#include <stdexcept>

#include "varmo/content/IContentManager.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/CameraLensOf.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/SceneManagerFactory.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace varmo::geometry {

namespace {

// The default collector takes what a frame's unnamed layers collect.
constexpr int kDefaultCollectorSizeHint = 3000;
constexpr std::uint32_t kCameraTransformUpdated = 0;
constexpr int kOrthogonalLense = 1;

// Where a height lies between the level's table height and the next
// level's, as a fractional level; the level itself where there is no next
// level to blend towards.
double fractionalLevel(scene::terrain::ITileSystem const& tiles, int level, double height) {
    double const b = tiles.getTileInfoPerLevel(level).height;
    double c = b;
    try {
        c = tiles.getTileInfoPerLevel(level + 1).height;
    } catch (std::out_of_range const&) {
        // The table's last level: nothing above to blend towards.
    }
    if (c == b) {
        return level;
    }
    return level + (height - b) / (c - b) - 0.5;
}

}  // namespace

RenderViewScene::RenderViewScene() = default;

RenderViewScene::~RenderViewScene() = default;

std::shared_ptr<scene::traverser::IShapeCollector> RenderViewScene::makeDefaultCollector() const {
    return std::make_shared<scene::traverser::ShapeCollector>(kDefaultCollectorSizeHint);
}

void RenderViewScene::build(view::IRenderView* view, std::shared_ptr<font::IFontManager> const& fonts) {
    _sceneManager = scene::factory::CreateDefaultSceneManager(view, nullptr);
    _sceneManager->initialize();
    _geometryManager = factory::CreateGeometryManager(view, fonts);
    _geometryManager->initialize();
}

void RenderViewScene::attach(std::shared_ptr<content::IContentManager> const& content,
                             base::event::EventListenerPtr const& redraw) {
    _sceneManager->setContentManager(content);
    _listenedCamera = _sceneManager->getCamera();
    if (_listenedCamera) {
        _listenedCamera->addEventListener(kCameraTransformUpdated, redraw);
    }
    _sceneManager->update();
}

void RenderViewScene::disableLayers() {
    if (_sceneManager) {
        _sceneManager->disableAllLayer();
    }
}

void RenderViewScene::detach(base::event::EventListenerPtr const& redraw) {
    if (_listenedCamera) {
        _listenedCamera->removeEventListener(kCameraTransformUpdated, redraw);
        _listenedCamera.reset();
    }
}

void RenderViewScene::release() {
    if (_geometryManager) {
        _geometryManager->release();
        _geometryManager.reset();
    }
    if (_sceneManager) {
        _sceneManager->release();
        _sceneManager.reset();
    }
}

void RenderViewScene::setSceneManager(std::shared_ptr<scene::ISceneManager> const& manager, view::IRenderView* view) {
    _sceneManager = manager;
    if (_sceneManager) {
        _sceneManager->setRenderView(view);
    }
}

std::shared_ptr<scene::label::ILabelManager> RenderViewScene::getLabelManager() const {
    return _geometryManager ? _geometryManager->getLabelManager() : nullptr;
}

void RenderViewScene::noteLabelsChanged() {
    if (_geometryManager && _geometryManager->getLabelManager()) {
        _geometryManager->getLabelManager()->noteLabelsChanged();
    }
}

void RenderViewScene::update() {
    _sceneManager->update();
}

void RenderViewScene::extractShapes(ShapeCollectorTable& collectors) {
    _sceneManager->extractScene(collectors);
}

void RenderViewScene::extractLabels(ShapeCollectorTable& collectors) {
    if (_geometryManager) {
        _geometryManager->extractScene(&collectors);
    }
}

graphics::renderable::IRenderableCollection const* RenderViewScene::renderablesOf(
    scene::traverser::IShapeCollector const* collector) const {
    return collector;
}

RenderViewScene::Matrix4 const& RenderViewScene::getViewTransform() const {
    return _sceneManager->getCamera()->getViewTransform();
}

RenderViewScene::Vector3 const& RenderViewScene::getCameraPosition() const {
    return _sceneManager->getCamera()->getAbsolutePosition();
}

RenderViewScene::Vector3 RenderViewScene::projectNormalized(Vector3 const& position) const {
    return _sceneManager->getCamera()->project(position);
}

void RenderViewScene::castRay(Ray* ray, Vector2 const& normalized) const {
    auto const& camera = *_sceneManager->getCamera();
    auto const lense = camera.getLense();
    Vector3 const q = camera.unproject(Vector3(normalized.x, normalized.y, 0.0));
    if (lense->getType() == kOrthogonalLense) {
        ray->origin = q + camera.getAbsolutePosition();
        ray->direction = -camera.getAbsoluteOrientation().getAxisZ();
    } else {
        ray->origin = camera.getAbsolutePosition();
        ray->direction = q.normalizedCopy();
    }
    ray->updateRayProperties();
    ray->farDistance = lense->getFar();
}

RenderViewScene::Vector3 RenderViewScene::terrainCoordinate(Ray const& ray) const {
    auto const& terrain = _sceneManager->getTerrain();
    return terrain ? terrain->getTerrainCoordinate(ray) : Vector3::Zero();
}

std::optional<RenderViewScene::ViewState> RenderViewScene::viewState() const {
    auto const& camera = _sceneManager->getCamera();
    if (!camera) {
        return std::nullopt;
    }
    ViewState state;
    state.cameraHeight = camera->getAbsolutePosition().z;
    state.tiltWeight = camera->getTiltWeight();
    state.tanWeight = camera->getLense()->getTanWeight();
    auto const& terrain = _sceneManager->getTerrain();
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    if (tiles) {
        state.hasTiles = true;
        state.level = tiles->getCurrentLevel();
        state.resolution = tiles->getTileInfoPerLevel(state.level).resolution;
        state.fractionalLevel = fractionalLevel(*tiles, state.level, state.cameraHeight);
        state.maxLevel = terrain->getOption().maxLevel;
    }
    return state;
}

std::optional<graphics::effect::CameraLens> RenderViewScene::getCameraLens() const {
    return scene::cameraLensOf(_sceneManager.get());
}

int RenderViewScene::levelAtCamera() const {
    auto const camera = _sceneManager ? _sceneManager->getCamera() : nullptr;
    auto const terrain = _sceneManager ? _sceneManager->getTerrain() : nullptr;
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    return tiles && camera ? tiles->getLevelAtHeight(camera->getAbsolutePosition().z) : 0;
}

void RenderViewScene::fitViewport(Rectangle const& rectangle) {
    auto const camera = _sceneManager ? _sceneManager->getCamera() : nullptr;
    auto const terrain = _sceneManager ? _sceneManager->getTerrain() : nullptr;
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    if (camera) {
        auto const lense = camera->getLense();
        if (rectangle.width > rectangle.height) {
            lense->setUseFovY(false);
            lense->setAspectRatio(static_cast<double>(rectangle.height) / rectangle.width);
        } else {
            lense->setUseFovY(true);
            lense->setAspectRatio(static_cast<double>(rectangle.width) / rectangle.height);
        }
        camera->updateTransform();
    }
    if (tiles) {
        tiles->calculateHeightPerLevel();
    }
}

}  // namespace varmo::geometry

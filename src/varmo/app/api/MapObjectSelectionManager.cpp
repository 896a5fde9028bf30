#include "varmo/app/api/MapObjectSelectionManager.h"

#include <algorithm>

#include "varmo/geometry/IGeometryManager.h"
#include "varmo/physics/pick/ICollisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/pick/IPicker.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

namespace {

constexpr std::uint32_t kLabelPriority = 9000;
constexpr std::uint32_t kTerrainPriority = 8000;

}  // namespace

MapObjectSelectionManager::MapObjectSelectionManager(IAppEngine* engine, view::IRenderView* view)
    : SelectionManagerBase(engine, view, GetName(), IAppEngine::kEventPostUpdate) {}

std::string const& MapObjectSelectionManager::GetName() {
    static std::string const& name = *new std::string("map_selection_manager");
    return name;
}

std::shared_ptr<MapObjectSelectionManager> MapObjectSelectionManager::Get(IAppEngine* engine,
                                                                          view::IRenderView* view) {
    return GetApiManager<MapObjectSelectionManager>(engine, view);
}

void MapObjectSelectionManager::_doInitialize() {
    SelectionManagerBase::_doInitialize();
    // Every layer labels are drawn into, front first (one priority keeps
    // their order): a document whose labels are all of the second group
    // draws them in the background alone.
    std::vector<std::string> labelLayers{std::string()};
    auto const& geometry = _renderView->getGeometryManager();
    if (auto const& labels = geometry ? geometry->getLabelManager() : nullptr) {
        labelLayers = labels->getLayerIds();
    }
    // A double tap picks as a tap does, the label before the ground (the host
    // hears it as a double tap), as the map view's POI and terrain events
    // promise.
    for (auto const gesture : {GestureType::OneFingerSingleTap, GestureType::OneFingerDoubleTap}) {
        for (auto const& name : labelLayers) {
            addSelectionTarget(gesture, {kLabelTarget, name, kLabelPriority});
        }
        addSelectionTarget(gesture, {kTerrainTarget, "terrain", kTerrainPriority});
    }
    addSelectionTarget(GestureType::LongTap, {kTerrainTarget, "terrain", kTerrainPriority});
    setGestureOrders({GestureType::OneFingerSingleTap, GestureType::OneFingerDoubleTap, GestureType::LongTap});
}

void MapObjectSelectionManager::addSelectionTarget(GestureType gesture, SelectionTarget const& target) {
    auto& targets = _targets[gesture];
    targets.push_back(target);
    std::stable_sort(targets.begin(), targets.end(),
                     [](SelectionTarget const& a, SelectionTarget const& b) { return a.priority > b.priority; });
}

void MapObjectSelectionManager::setGestureOrders(std::vector<GestureType> const& gestures) { _order = gestures; }

void MapObjectSelectionManager::clear() {
    _targets.clear();
    _order.clear();
}

MapObjectSelectionManager::Targets const& MapObjectSelectionManager::getSelectionTargets(GestureType gesture) const {
    static Targets const none;
    auto const found = _targets.find(gesture);
    return found != _targets.end() ? found->second : none;
}

void MapObjectSelectionManager::onUpdate(base::event::Event const&) { _onUpdate(); }

void MapObjectSelectionManager::_onUpdate() {
    if (_renderView == nullptr || !_renderView->isValid()) {
        return;
    }
    auto const order = _order;
    for (auto const gesture : order) {
        auto const found = _targets.find(gesture);
        Vector2 point;
        if (found == _targets.end() || found->second.empty() || !_processingAt(gesture, &point)) {
            continue;
        }
        // Copies: a layer that hears the pick may change the targets or
        // release this manager.
        Targets const targets = found->second;
        auto const picker = _picker;
        for (auto const& target : targets) {
            std::string name = target.name;
            if (target.kind == kTerrainTarget) {
                auto const& scene = _renderView->getSceneManager();
                auto const& terrain = scene ? scene->getTerrain() : nullptr;
                auto const& layer = terrain ? terrain->getTerrainLayer() : nullptr;
                if (!layer) {
                    continue;
                }
                name = layer->getId();
            }
            if (picker->pickScreenPoint(point, name, static_cast<int>(gesture))->getCollisionCount() > 0) {
                return;
            }
        }
    }
}

}  // namespace varmo::app::api

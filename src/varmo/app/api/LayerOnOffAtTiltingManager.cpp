/*
 * Switches named scene layers and label policies between two groups, one shown while the camera is
 * tilted and one shown in top view. Enabling the manager attaches a delegate to the scene camera,
 * and a tilt event then runs the same routine as update(), which reads the camera's current state
 * and pushes visibility to both groups. Edits to the sets change stored names only, so they take
 * effect at the next event, enable or update() call. The delegate is made at initialisation, and
 * enabling without it does nothing.
 */
#include "varmo/app/api/LayerOnOffAtTiltingManager.h"

#include "varmo/geometry/IGeometryManager.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

LayerOnOffAtTiltingManager::LayerOnOffAtTiltingManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

LayerOnOffAtTiltingManager::~LayerOnOffAtTiltingManager() { _stopListening(); }

std::string const& LayerOnOffAtTiltingManager::GetName() {
    // The string is allocated once and never freed, so the reference stays valid even while other
    // statics are destroyed at exit.
    static std::string const& name = *new std::string("layer_onoff_at_tilting");
    return name;
}

std::shared_ptr<LayerOnOffAtTiltingManager> LayerOnOffAtTiltingManager::Get(IAppEngine* engine,
                                                                            view::IRenderView* view) {
    return GetApiManager<LayerOnOffAtTiltingManager>(engine, view);
}

void LayerOnOffAtTiltingManager::addSet(OnOffSetAtTilting const& set) {
    // Names merge, so one added by two callers is stored once and a single removeSet() takes it
    // out for both.
    _sets.tiltedLayers.insert(set.tiltedLayers.begin(), set.tiltedLayers.end());
    _sets.untiltedLayers.insert(set.untiltedLayers.begin(), set.untiltedLayers.end());
    _sets.tiltedLabels.insert(set.tiltedLabels.begin(), set.tiltedLabels.end());
    _sets.untiltedLabels.insert(set.untiltedLabels.begin(), set.untiltedLabels.end());
}

// Names taken out keep the visibility they were last given; nothing here shows or hides them
// again.
void LayerOnOffAtTiltingManager::removeSet(OnOffSetAtTilting const& set) {
    auto const erase = [](std::set<std::string>& from, std::set<std::string> const& names) {
        for (auto const& name : names) {
            from.erase(name);
        }
    };
    erase(_sets.tiltedLayers, set.tiltedLayers);
    erase(_sets.untiltedLayers, set.untiltedLayers);
    erase(_sets.tiltedLabels, set.tiltedLabels);
    erase(_sets.untiltedLabels, set.untiltedLabels);
}

void LayerOnOffAtTiltingManager::clearAll() { _sets = OnOffSetAtTilting{}; }

void LayerOnOffAtTiltingManager::update() { _onOffLayersAndLabels(); }

void LayerOnOffAtTiltingManager::onChangedCameraTilting(base::event::Event const&) { _onOffLayersAndLabels(); }

void LayerOnOffAtTiltingManager::_doInitialize() {
    _tiltListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onChangedCameraTilting(event); });
}

void LayerOnOffAtTiltingManager::_doRelease() {
    // Detaching comes before the reset, because _stopListening() needs the delegate to remove it
    // from the camera.
    _stopListening();
    _tiltListener.reset();
    clearAll();
}

void LayerOnOffAtTiltingManager::_doEnable() {
    auto const& scene = _renderView != nullptr ? _renderView->getSceneManager() : nullptr;
    if (!scene || !_tiltListener) {
        return;
    }
    if (auto const& camera = scene->getCamera()) {
        // Dropping the earlier registration first keeps the listener on one camera at a time.
        _stopListening();
        camera->addEventListener(scene::node::camera::CameraTiltChanged, _tiltListener);
        _listenedCamera = camera;
    }
    _onOffLayersAndLabels();
}

void LayerOnOffAtTiltingManager::_doDisable() { _stopListening(); }

void LayerOnOffAtTiltingManager::_stopListening() {
    // A camera that is already destroyed locks to null, and then there is nothing to detach from.
    if (auto const camera = _listenedCamera.lock(); camera && _tiltListener) {
        camera->removeEventListener(scene::node::camera::CameraTiltChanged, _tiltListener);
    }
    _listenedCamera.reset();
}

void LayerOnOffAtTiltingManager::_onOffLayersAndLabels() {
    if (_renderView == nullptr) {
        return;
    }
    auto const& scene = _renderView->getSceneManager();
    if (!scene || !scene->getCamera()) {
        return;
    }
    bool const tilted = scene->getCamera()->isTilt();

    auto const& geometry = _renderView->getGeometryManager();
    if (auto const labels = geometry ? geometry->getLabelManager() : nullptr) {
        auto const show = [&labels](std::set<std::string> const& names, bool visible) {
            for (auto const& name : names) {
                if (auto const& policy = labels->getPolicy(name)) {
                    policy->setVisible(visible);
                }
            }
        };
        show(_sets.tiltedLabels, tilted);
        show(_sets.untiltedLabels, !tilted);
    }

    auto const show = [&scene](std::set<std::string> const& names, bool visible) {
        for (auto const& name : names) {
            if (auto const& layer = scene->getLayer(name)) {
                layer->setEnable(visible);
                layer->setVisible(visible);
            }
        }
    };
    // The untilted set goes last: with the camera tilted, a layer in both sets is switched on here
    // and off by the next call.
    show(_sets.tiltedLayers, tilted);
    show(_sets.untiltedLayers, !tilted);
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

}  // namespace varmo::app::api

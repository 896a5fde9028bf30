/*
 * Keeps each added layer in an id table and an insertion list, and hands it the current terrain,
 * content manager and camera on the way in. setCamera walks the list, while the reset, enable,
 * disable and release calls walk the table, so a layer whose id was taken by a later one is
 * reached only by the former. One camera listener, moved from camera to camera, turns transform
 * updates into a needs-update flag on the terrain.
 */
#include "varmo/scene/SceneManagerBase.h"

#include <vector>

#include "varmo/base/functional/Delegate.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/camera/Camera.h"
#include "varmo/scene/terrain/DefaultTerrain.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene {

SceneManagerBase::SceneManagerBase(view::IRenderView const* view) : _renderView(view) {
    _terrain = std::make_shared<terrain::DefaultTerrain>();
    _terrain->initialize();
    // Must exist before setCamera below, which registers it on the first camera.
    _cameraListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onCameraUpdated(event); });
    setCamera(std::make_shared<node::camera::Camera>());
}

SceneManagerBase::~SceneManagerBase() {
    // The camera may outlive this manager (layers and traversers share it):
    // its listener must not call back into a destroyed object.
    if (_camera && _cameraListener) {
        _camera->removeEventListener(node::NodeTransformUpdated, _cameraListener);
    }
}

void SceneManagerBase::addLayer(LayerPtr const& layer, bool terrainLayer) {
    _layers[layer->getId()] = layer;
    // The terrain learns of its layer before that layer is given the terrain.
    if (terrainLayer && _terrain) {
        _terrain->setTerrainLayer(layer);
    }
    layer->registTerrain(_terrain);
    // A content manager the layer already carries is kept; the scene's is only a fallback.
    if (!layer->getContentManager()) {
        layer->setContentManager(_contentManager);
    }
    _orderedLayers.push_back(layer);
    layer->setCamera(_camera);
}

void SceneManagerBase::removeLayer(LayerPtr const& entry) {
    // The argument may be an entry of one of the lists erased below.
    LayerPtr const layer = entry;
    // Compares pointers, not ids, so another layer with the same id stays in the list.
    for (auto it = _orderedLayers.begin(); it != _orderedLayers.end(); ++it) {
        if (*it == layer) {
            _orderedLayers.erase(it);
            break;
        }
    }
    _layers.erase(layer->getId());
    if (_terrain && _terrain->getTerrainLayer() == layer) {
        _terrain->setTerrainLayer(nullptr);
    }
}

void SceneManagerBase::removeLayer(std::string const& id) {
    auto const found = _layers.find(id);
    if (found != _layers.end()) {
        removeLayer(found->second);
    }
}

void SceneManagerBase::removeAllLayer() {
    // removeLayer erases from the table, which would invalidate an iterator walking it, so the
    // loop runs over a copy.
    std::vector<LayerPtr> layers;
    layers.reserve(_layers.size());
    for (auto const& [id, layer] : _layers) {
        layers.push_back(layer);
    }
    for (auto const& layer : layers) {
        removeLayer(layer);
    }
    if (_terrain) {
        _terrain->release();
        _terrain.reset();
    }
    // Drops what the loop missed: if two layers were added as "a", the table held only the second,
    // and the first is still listed here.
    _orderedLayers.clear();
}

SceneManagerBase::LayerPtr const& SceneManagerBase::getLayer(std::string const& id) const {
    auto const found = _layers.find(id);
    // The result is a reference, so a miss needs a member to refer to rather than a temporary.
    return found != _layers.end() ? found->second : _emptyLayer;
}

void SceneManagerBase::release() {
    if (_camera && _cameraListener) {
        _camera->removeEventListener(node::NodeTransformUpdated, _cameraListener);
    }
    // Once this is empty, the destructor skips its own unregistering.
    _cameraListener.reset();
    for (auto const& [id, layer] : _layers) {
        layer->release();
    }
    _layers.clear();
    if (_terrain) {
        _terrain->release();
        _terrain.reset();
    }
}

void SceneManagerBase::setCamera(std::shared_ptr<node::camera::ICamera> const& camera) {
    for (auto const& layer : _orderedLayers) {
        layer->setCamera(camera);
    }
    if (_terrain && _terrain->getTraverser()) {
        _terrain->getTraverser()->setCamera(camera);
    }
    // The old camera must let go of the listener before _camera is overwritten, or its movements
    // would go on flagging this scene's terrain. The first call, from the constructor, finds no
    // old camera.
    if (_camera) {
        _camera->removeEventListener(node::NodeTransformUpdated, _cameraListener);
    }
    camera->addEventListener(node::NodeTransformUpdated, _cameraListener);
    _camera = camera;
}

void SceneManagerBase::resetAllLayer() {
    for (auto const& [id, layer] : _layers) {
        if (layer->getEnable()) {
            layer->reset();
        }
    }
}

void SceneManagerBase::enableAllLayer() {
    for (auto const& [id, layer] : _layers) {
        layer->setEnable(true);
    }
}

void SceneManagerBase::disableAllLayer() {
    for (auto const& [id, entry] : _layers) {
        // Held while its call runs, in case a listener removes it.
        LayerPtr const layer = entry;
        layer->setEnable(false);
    }
}

void SceneManagerBase::onCameraUpdated(base::event::Event const&) {
    // After removeAllLayer or release there is no terrain until setTerrain.
    if (_terrain) {
        _terrain->needUpdate();
    }
}

}  // namespace varmo::scene

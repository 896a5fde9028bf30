/*
 * Loads and draws the images of a panorama sphere through three policies on a common base. Each
 * subscribes to one tile system event; its handler passes nodes to a _load that filters out what
 * is pending, shown or not wanted, and _request then starts the load. The completion gives the
 * shape to the layer under the node's key, provided the panorama has not changed since.
 * _pendingLoads, keyed by node, prevents double requests and lets disable() and the destructor
 * cancel what is under way.
 */
#include "varmo/scene/layer/policy/PanoramaLayerPolicy.h"

#include "varmo/base/functional/Delegate.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/PanoramaLayer.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/panorama/PanoramaDefines.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/scene/terrain/PanoramaSphereTileSystem.h"
#include "varmo/scene/terrain/TileTypes.h"
#include "varmo/scene/traverser/ITileTraverser.h"
#include "varmo/scene/traverser/PanoramaTileShapeCollector.h"

namespace varmo::scene::layer::policy {

namespace {

constexpr unsigned int kCreated = static_cast<unsigned int>(terrain::TileSystemEventType::Created);
// The deepest level the sphere has images for.
constexpr int kDeepestImageLevel = PanoramaSphereTileLayer::kLevelCount - 1;

// Offers each shape to the collector; its own extraction decides.
void offer(ILayer::ContentTiles const& tiles, traverser::IShapeCollector* collector) {
    for (auto const& [key, shape] : tiles) {
        if (shape && shape->extractScene(collector)) {
            collector->addShapes(shape);
        }
    }
}

}  // namespace

// ------------------------------------------------------------------ base

PanoramaLayerPolicyBase::PanoramaLayerPolicyBase(LayerPolicyOption const& option, unsigned int eventType)
    : LayerPolicyBase(option), _eventType(eventType) {}

PanoramaLayerPolicyBase::~PanoramaLayerPolicyBase() {
    // A completion holds this policy; a cancelled load never calls it.
    for (auto const& [node, command] : _pendingLoads) {
        if (command) {
            command->cancel();
        }
    }
}

// Registers whichever listener the derived constructor made: the tile and masking policies set
// _listener, the preview policy _objectListener. Nodes that already exist are not loaded here;
// loading waits for the next event.
void PanoramaLayerPolicyBase::enable() {
    if (auto const tiles = _tileSystem()) {
        if (_listener) {
            tiles->addEventListener(_eventType, _listener);
        }
        if (_objectListener) {
            tiles->addEventListener(_eventType, _objectListener);
        }
    }
}

void PanoramaLayerPolicyBase::disable() {
    if (auto const tiles = _tileSystem()) {
        if (_listener) {
            tiles->removeEventListener(_eventType, _listener);
        }
        if (_objectListener) {
            tiles->removeEventListener(_eventType, _objectListener);
        }
    }
    for (auto const& [node, command] : _pendingLoads) {
        if (command) {
            command->cancel();
        }
    }
    // Clearing the table lets the same nodes be requested again after a later enable(). Shapes
    // already in the layer stay there.
    _pendingLoads.clear();
}

// Null without a layer or terrain, and also when the terrain is not a panorama sphere, so callers
// have to test the result.
terrain::PanoramaSphereTerrain* PanoramaLayerPolicyBase::_terrain() const {
    return _layer != nullptr ? dynamic_cast<terrain::PanoramaSphereTerrain*>(_layer->getTerrain().get()) : nullptr;
}

std::string PanoramaLayerPolicyBase::_currentPanoramaId() const {
    auto const* const sphereTerrain = _terrain();
    return sphereTerrain != nullptr ? sphereTerrain->getPanoramaId() : std::string(panorama::INVALID_PANOID);
}

// Remembers the panorama that was current at the request. If the user moves from panorama A to B
// before A's image arrives, the ids differ and the image is dropped. An empty id switches this
// check off.
std::shared_ptr<content::IContentManager::Completion> PanoramaLayerPolicyBase::_completion(
    NodePtr const& node, std::string const& panoramaId) {
    return std::make_shared<content::IContentManager::Completion>(
        [this, node, panoramaId](std::shared_ptr<base::object::IObject> object) {
            auto const shape = std::dynamic_pointer_cast<node::shape::IShape>(object);
            bool const current = panoramaId.empty() || _currentPanoramaId() == panoramaId;
            // Erased first: the layer may announce the node again while it
            // takes the shape.
            _pendingLoads.erase(node);
            // A null or outdated result adds nothing, yet its pending entry is already gone, so a
            // later event can request the node again.
            if (shape && current && _layer != nullptr) {
                _layer->addShape(node->getKey(), shape);
            }
        });
}

// The key names the image to fetch, while the node decides where the shape is stored; the two
// differ for the preview and the masking images. The given priority replaces the one in the
// layer's option.
void PanoramaLayerPolicyBase::_request(NodePtr const& node, terrain::TileKey const& key, int priority,
                                       std::string const& panoramaId) {
    if (_layer == nullptr || !_layer->getContentManager()) {
        return;
    }
    auto option = _layer->makeLoadingOption(key);
    option.priority = priority;
    // Completions run in a later frame, never inside load.
    _pendingLoads[node] = _layer->getContentManager()->load(option, _cacheUpdator, _completion(node, panoramaId));
}

// ------------------------------------------------------------------ tile

PanoramaTileLayerPolicy::PanoramaTileLayerPolicy(LayerPolicyOption const& option)
    : PanoramaLayerPolicyBase(option, kCreated) {
    // Made once here, so that enable() and disable() pass the same object to the tile system.
    _listener = _makeListener(&PanoramaTileLayerPolicy::onNodeEvent);
}

void PanoramaTileLayerPolicy::onNodeEvent(base::event::Event const&) {
    auto const* const sphereTerrain = _terrain();
    auto const tiles = _tileSystem();
    // A sphere terrain can only be reached through a layer, so this test also covers the use of
    // _layer in _load.
    if (sphereTerrain == nullptr || !tiles) {
        return;
    }
    auto const& traverser = sphereTerrain->getTraverser();
    int const currentLevel = tiles->getCurrentLevel();
    auto const& created = tiles->getCreatedNode();
    for (auto const& node : created) {
        if (!node) {
            continue;
        }
        bool const visible = traverser && traverser->getVisibleNodes().count(node) != 0;
        // Only a node that is both visible and on the current level gets priority 0. At current
        // level 2, a visible node of level 1 and a hidden one of level 2 both get 1.
        _load(node, node->getLevel() == currentLevel && visible ? 0 : 1);
    }
}

void PanoramaTileLayerPolicy::_load(NodePtr const& node, int priority) {
    // Deeper levels have no images; the layer would drop their shapes.
    if (node->getLevel() > kDeepestImageLevel || _pendingLoads.count(node) != 0 ||
        _layer->getContentTiles().count(node->getKey()) != 0) {
        return;
    }
    _request(node, node->getKey(), priority, _currentPanoramaId());
}

void PanoramaTileLayerPolicy::extractVisibleShape(traverser::IShapeCollector* collector) {
    if (_layer == nullptr || !_layer->getVisible() || collector == nullptr) {
        return;
    }
    // The previous tiles are offered before the current ones, and sorting follows both so that it
    // covers the whole collection.
    offer(_layer->getPrevContentTiles(), collector);
    offer(_layer->getContentTiles(), collector);
    if (auto* const tileCollector = dynamic_cast<traverser::PanoramaTileShapeCollector*>(collector)) {
        tileCollector->sort();
    }
}

// --------------------------------------------------------------- preview

PanoramaPreviewLayerPolicy::PanoramaPreviewLayerPolicy(LayerPolicyOption const& option)
    : PanoramaLayerPolicyBase(option, terrain::PanoramaSphereTileSystem::kPreviewEvent) {
    // Built by hand, because _makeListener only wraps handlers that take the event alone, and this
    // event also carries the new node.
    _objectListener = base::functional::MakeDelegate<void(base::event::Event const&,
                                                          std::shared_ptr<base::object::IObject> const&)>(
        [this](base::event::Event const& event, std::shared_ptr<base::object::IObject> const& node) {
            onPreviewNodeCreated(event, node);
        });
}

void PanoramaPreviewLayerPolicy::onPreviewNodeCreated(base::event::Event const&,
                                                      std::shared_ptr<base::object::IObject> const& object) {
    if (auto node = std::dynamic_pointer_cast<terrain::ITileNode>(object)) {
        _load(node);
    }
}

void PanoramaPreviewLayerPolicy::_load(NodePtr const& node) {
    if (_layer == nullptr) {
        return;
    }
    std::string const panoramaId = _currentPanoramaId();
    if (_pendingLoads.count(node) != 0) {
        return;
    }
    auto const& tiles = _layer->getContentTiles();
    auto const shown = tiles.find(node->getKey());
    // The key alone is not enough, since the shape stored there may belong to the former panorama.
    // A shape counts as loaded only if its name equals the current panorama's id.
    if (shown != tiles.end() && shown->second && shown->second->getName() == panoramaId) {
        return;
    }
    // One image for the whole sphere.
    _request(node, terrain::TileKey{0, 0, 0}, 0, panoramaId);
}

// --------------------------------------------------------------- masking

PanoramaMaskingLayerPolicy::PanoramaMaskingLayerPolicy(LayerPolicyOption const& option)
    : PanoramaLayerPolicyBase(option, kCreated) {
    _listener = _makeListener(&PanoramaMaskingLayerPolicy::onNodeEvent);
}

void PanoramaMaskingLayerPolicy::onNodeEvent(base::event::Event const&) {
    auto const* const sphereTerrain = _terrain();
    auto const tiles = _tileSystem();
    if (sphereTerrain == nullptr || !tiles) {
        return;
    }
    auto const& record = sphereTerrain->getCurrentPanoramaInfo();
    // Without a shot tool in the panorama's record there is nothing to mask, and no node is
    // requested.
    if (!record || !record->getShotTool()) {
        return;
    }
    for (auto const& node : tiles->getCreatedNode()) {
        if (node && _layer->getContentTiles().count(node->getKey()) == 0) {
            _load(node, kPriority);
        }
    }
}

// Accepts only nodes of level 1 with a row of at most 1. The node (1, 1, 3) asks for the image
// (-1, 1, 3), and the shape is stored under (1, 1, 3). The request passes no panorama id, so the
// result is kept even if the panorama changes meanwhile.
void PanoramaMaskingLayerPolicy::_load(NodePtr const& node, int priority) {
    terrain::TileKey const& key = node->getKey();
    if (node->getLevel() != 1 || _pendingLoads.count(node) != 0 || _layer->getContentTiles().count(key) != 0 ||
        terrain::GetRow(key) > 1) {
        return;
    }
    // Level -1 makes the sphere's address function name the bottom cap.
    _request(node, terrain::TileKey{-1, terrain::GetRow(key), terrain::GetColumn(key)}, priority, std::string());
}

}  // namespace varmo::scene::layer::policy

/*
 * Shows one arrow per usable spot of the current panorama result and turns a finished touch on an
 * arrow into a request for that spot's panorama. A panorama state event clears the old arrows and,
 * after a switch to a result, builds new ones from the data held by the scene manager. A pick
 * event on the shape layer is traced back through the chunk's tag to an entry in _arrows. The
 * request made there can lead to the next state event, which closes the loop. The arrow index ties
 * it together: it is the spot's position in the result, the map key and part of the node key.
 */
#include "varmo/app/api/WayscopeTransitionGuiManager.h"

#include <algorithm>

#include "varmo/app/api/TouchInteractionManager.h"
#include "varmo/app/api/WayscopePanoramaEvents.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/app/api/gui/WayscopeArrowShape.h"
#include "varmo/panorama/data/WayscopeResult.h"
#include "varmo/panorama/event/PanoramaEventType.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/physics/pick/ICollisions.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/terrain/ITileNode.h"

namespace varmo::app::api {

namespace {

constexpr std::uint32_t kPicked = 0;
constexpr physics::bound::BoundType kUnbounded{0};

// The arrow index a chunk's tag names: decimal digits only, so an untagged
// or foreign chunk never reads as arrow 0.
bool arrowIndexOf(std::string const& tag, int* index) {
    // Nine digits at most keep std::stoi in range: 999999999 still fits a 32-bit int, while ten
    // digits might not and would throw. "12" gives 12; "", "-1" and "1a" return false and leave
    // *index untouched.
    if (tag.empty() || tag.size() > 9 || !std::all_of(tag.begin(), tag.end(), [](char c) {
            return c >= '0' && c <= '9';
        })) {
        return false;
    }
    *index = std::stoi(tag);
    return true;
}

}  // namespace

WayscopeTransitionGuiManager::WayscopeTransitionGuiManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase(engine, view, GetName()) {}

std::string const& WayscopeTransitionGuiManager::GetName() {
    static std::string const& name = *new std::string("wayscope_transition_gui_manager");
    return name;
}

std::shared_ptr<WayscopeTransitionGuiManager> WayscopeTransitionGuiManager::Get(IAppEngine* engine,
                                                                                view::IRenderView* view) {
    return GetApiManager<WayscopeTransitionGuiManager>(engine, view);
}

void WayscopeTransitionGuiManager::_doInitialize() {
    _shapeLayer = MakeSpriteLayer(_engine, _renderView, _name + "_shapeLayer",
                                  InteractionOptions{true, true, true, true, false});
    _guiLayer = MakeSpriteLayer(_engine, _renderView, _name + "_guiLayer",
                                InteractionOptions{true, true, true, true, true});
    _shapeLayer->setZOrder(kShapeLayerZOrder);
    _guiLayer->setZOrder(kGuiLayerZOrder);
    // Both delegates are created once and kept, since removing a listener needs the same object
    // that was added. The pick delegate also takes an object, which carries the collisions.
    _pickedListener = base::functional::MakeDelegate<void(base::event::Event const&,
                                                          std::shared_ptr<base::object::IObject> const&)>(
        [this](base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
            _onPicked(event, object);
        });
    _updatedListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { _onWayscopeUpdated(event); });
}

void WayscopeTransitionGuiManager::_doEnable() {
    // Enabling does not initialise: without layers there is nothing to show.
    if (!_shapeLayer) {
        return;
    }
    EnableLayer(_renderView, _shapeLayer.get(), "shape");
    EnableLayer(_renderView, _guiLayer.get(), "sprite");
    _shapeLayer->addEventListener(kPicked, _pickedListener);
    _panoramaState.on(_engine, _renderView, _updatedListener);
}

// Detaches the layers and listeners but leaves _arrows and the shapes in place; they go with the
// next state event that calls _removeArrows.
void WayscopeTransitionGuiManager::_doDisable() {
    if (!_shapeLayer) {
        return;
    }
    DisableLayer(_renderView, _shapeLayer.get(), "shape");
    DisableLayer(_renderView, _guiLayer.get(), "sprite");
    _shapeLayer->removeEventListener(kPicked, _pickedListener);
    _panoramaState.off();
}

void WayscopeTransitionGuiManager::_removeArrows() {
    // Shapes are removed by the key of the node stored beside each arrow, the same key addShape
    // was given, so the map must be cleared only after this loop. With no entries _shapeLayer is
    // not touched.
    for (auto const& [index, entry] : _arrows) {
        _shapeLayer->removeShape(entry.first->getKey());
    }
    _arrows.clear();
    if (_renderView != nullptr) {
        _renderView->needDrawingAtNextFrame();
    }
}

void WayscopeTransitionGuiManager::_onWayscopeUpdated(base::event::Event const& event) {
    using namespace panorama::event;
    auto const id = event.actionType;
    // These three outcomes leave the arrows standing. Any other id clears them, and only a switch
    // to a result goes on to build new ones, so a failed request leaves a view without arrows.
    if (id == PanoramaStateNoSuchShot || id == PanoramaStateUnchanged || id == PanoramaStatePositioned) {
        return;
    }
    _removeArrows();
    if (id != PanoramaStateSwitchedToResult) {
        return;
    }
    // The event serves only as a signal; the spots come from the scene manager's last result,
    // which therefore has to be stored before the event is handled.
    auto const scenes = WayscopeSceneManager::Get(_engine, _renderView);
    auto const result = scenes ? scenes->getResultData() : nullptr;
    if (!result) {
        return;
    }
    auto const spots = result->getSpots();
    for (std::size_t i = 0; i < spots.size(); ++i) {
        auto const& spot = spots[i];
        // A null spot is skipped without renumbering: if spot 1 of three is null, the arrows are 0
        // and 2.
        if (!spot) {
            continue;
        }
        auto const index = static_cast<unsigned>(i);
        auto arrow = std::make_shared<gui::WayscopeArrowShape>(
            _renderView, static_cast<float>(spot->getAngle()), index);
        // A bearing without a sector has no image to show; the arrows of
        // the other spots keep their indices.
        if (!arrow->hasImages()) {
            continue;
        }
        // The id and position are stored on the arrow because _onPicked later passes them on
        // without going back to the result.
        arrow->setSpotData(spot->getPanoId(), spot->getPosition());
        auto node = scene::factory::ShapeFactory::CreatePartitionNode(kUnbounded);
        // The index makes the key unique within the layer: spot 2 gets {0, 0, 2}. Two arrows
        // sharing a key could not be removed separately.
        node->setKey(scene::terrain::TileKey{0, 0, static_cast<std::int32_t>(index)});
        _shapeLayer->addShape(node->getKey(), arrow);
        _arrows[static_cast<int>(index)] = {node, arrow};
    }
    if (_renderView != nullptr) {
        _renderView->needDrawingAtNextFrame();
    }
}

void WayscopeTransitionGuiManager::_onPicked(base::event::Event const& event,
                                             std::shared_ptr<base::object::IObject> const& object) {
    auto const collisions = std::dynamic_pointer_cast<physics::pick::ICollisions>(object);
    // The layer id is compared before any tag is read, because a numeric tag from another layer
    // could otherwise pass for an arrow index.
    if (!collisions || collisions->getLayer() != _shapeLayer->getId() || collisions->getCollisionCount() == 0) {
        return;
    }
    // Only the first collision counts; if it is not an arrow, the pick is dropped and later
    // collisions are not tried.
    auto const& collision = collisions->getCollision(0);
    int index = 0;
    if (!collision || !collision->chunk || !arrowIndexOf(collision->chunk->getTagInfo(0), &index)) {
        return;
    }
    // A well-formed index may still have no entry, for instance when its spot was skipped.
    auto const found = _arrows.find(index);
    if (found == _arrows.end()) {
        return;
    }
    // The entry may go while the scene manager answers: keep the arrow.
    ArrowPtr const arrow = found->second.second;
    switch (static_cast<int>(event.actionType)) {
        case TouchInteractionManager::kInteractionPress:
            arrow->setPressed(true);
            break;
        // The pressed look is reset before the request, since the request may replace the arrows.
        // A cancel resets it too but asks for nothing.
        case TouchInteractionManager::kInteractionEnd:
            arrow->setPressed(false);
            if (auto const scenes = WayscopeSceneManager::Get(_engine, _renderView)) {
                scenes->requestNextWayscope(arrow->getSpotPanoId(), arrow->getSpotCoord());
            }
            break;
        case TouchInteractionManager::kInteractionCancel:
            arrow->setPressed(false);
            break;
        default:
            break;
    }
}

}  // namespace varmo::app::api

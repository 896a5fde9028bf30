/*
 * Builds the three screen GUI layers of a view, registers them for touches and forwards their
 * clicks. A click runs from a layer to the listener it was constructed with, then to one of the
 * two click handlers, and from there through DispatchGuiClick. The system layer shares the sprite
 * listener, so its clicks take the sprite path. Info-window animators are kept apart from the
 * layers in a table by id, with a null animator as the answer for unknown ids. Layers, listeners
 * and null animator exist only between _doInitialize and _doRelease.
 */
#include "varmo/app/api/MapGuiManager.h"

#include "varmo/app/api/CustomSpriteManager.h"
#include "varmo/app/api/ShapeManagerTables.h"
#include "varmo/app/api/TouchInteractionManager.h"
#include "varmo/app/api/gui/GuiLayers.h"
#include "varmo/app/api/gui/animation/InfoWindowAnimators.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/common/Log.h"

namespace varmo::app::api {

namespace {

// Picked as the topmost GUI; touches are not consumed, a move off the GUI
// cancels its press, one finger only, and a press blocks the selection.
constexpr InteractionOptions kGuiInteraction{false, true, true, true, false};

// Makes and initialises a layer before registering it for touches. The id is read back from the
// layer because data has been moved from by then. Without a touch manager the layer is made all
// the same.
template <class Layer>
std::shared_ptr<Layer> makeGuiLayer(IAppEngine* engine, view::IRenderView* view, gui::GuiLayerData data,
                                    base::event::EventListenerPtr const& click,
                                    TouchInteractionManager* touches) {
    auto layer = std::make_shared<Layer>(engine, view, std::move(data), click);
    layer->initialize();
    if (touches != nullptr) {
        touches->addInteractionLayer(layer->getId(), kGuiInteraction);
    }
    return layer;
}

}  // namespace

MapGuiManager::MapGuiManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

MapGuiManager::~MapGuiManager() = default;

std::string const& MapGuiManager::GetName() {
    static std::string const& name = *new std::string("map_gui_manager");
    return name;
}

std::shared_ptr<MapGuiManager> MapGuiManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapGuiManager>(engine, view);
}

// The three getters are defined here because turning a concrete layer pointer into its interface
// pointer needs the full class, which the header only declares.
std::shared_ptr<gui::ISpriteLayer> MapGuiManager::getSpriteLayer() const { return _spriteLayer; }

std::shared_ptr<gui::IInfoWindowLayer> MapGuiManager::getInfoWindowLayer() const { return _infoWindowLayer; }

std::shared_ptr<gui::ISystemGuiLayer> MapGuiManager::getSystemGuiLayer() const { return _systemGuiLayer; }

void MapGuiManager::_doInitialize() {
    using Listener = void(base::event::Event const&);
    // The listeners must exist before the layers, whose constructors take them. They capture this
    // without owning the manager, so they must not be called once it is gone.
    _spriteClickListener =
        base::functional::MakeDelegate<Listener>([this](base::event::Event const& e) { onSpriteClick(e); });
    _infoWindowClickListener =
        base::functional::MakeDelegate<Listener>([this](base::event::Event const& e) { onInfoWindowClick(e); });

    // A view may go without touch interaction (the view manager tolerates a
    // missing manager): its GUIs are then drawn but never picked.
    auto const touches = TouchInteractionManager::Get(_engine, _renderView);
    if (!touches) {
        common::log2Warn(common::kTagCore, "%s: no touch interaction on this view; its GUIs take no touches",
                         _name.c_str());
    }
    _spriteLayer = makeGuiLayer<gui::SpriteLayer>(_engine, _renderView, {"user_spirte", 2000}, _spriteClickListener,
                                                  touches.get());
    _infoWindowLayer = makeGuiLayer<gui::InfoWindowLayer>(_engine, _renderView, {"user_info_window", 1000},
                                                          _infoWindowClickListener, touches.get());
    _systemGuiLayer = makeGuiLayer<gui::SystemGuiLayer>(_engine, _renderView, {"system_gui_layer", 10000},
                                                        _spriteClickListener, touches.get());

    _nullAnimator = std::make_shared<gui::animation::NullInfoWindowAnimator>(_engine, _renderView);
    _nullAnimator->initialize();
}

// The manager base enables and disables without asking whether the
// manager was initialised: before that there are no layers.
void MapGuiManager::_doEnable() {
    // One test covers all three layers, as they are made together and reset together.
    if (!_spriteLayer) {
        return;
    }
    _spriteLayer->enable();
    _infoWindowLayer->enable();
    _systemGuiLayer->enable();
}

void MapGuiManager::_doDisable() {
    if (!_spriteLayer) {
        return;
    }
    // Layers are disabled in the reverse of the order in which they were enabled.
    _systemGuiLayer->disable();
    _infoWindowLayer->disable();
    _spriteLayer->disable();
}

void MapGuiManager::_doRelease() {
    // Relies on _doInitialize having run: the null animator and the layers are used without a
    // test. The listeners are dropped last, after the layers that were given them.
    clearAllInfoWindowAnimators();
    _nullAnimator->release();
    _nullAnimator.reset();
    _spriteLayer->release();
    _spriteLayer.reset();
    _infoWindowLayer->release();
    _infoWindowLayer.reset();
    _systemGuiLayer->release();
    _systemGuiLayer.reset();
    _infoWindowClickListener.reset();
    _spriteClickListener.reset();
}

MapGuiManager::AnimatorPtr MapGuiManager::addInfoWindowDropAnimator(
    gui::animation::InfoWindowDropAnimationData const& data) {
    // The factory captures data by reference, so it may only be called during this call and must
    // not be stored.
    return FileNewObject<gui::animation::InfoWindowAnimatorBase>(_animators, data.id, true, [&] {
        return std::make_shared<gui::animation::InfoWindowDropAnimator>(_engine, _renderView, data);
    });
}

MapGuiManager::AnimatorPtr MapGuiManager::getInfoWindowAnimator(std::string const& id) const {
    return FindObject(_animators, id, _nullAnimator);
}

void MapGuiManager::removeInfoWindowAnimator(std::string const& id) { ReleaseObject(_animators, id); }

void MapGuiManager::clearAllInfoWindowAnimators() { ReleaseObjects(_animators); }

void MapGuiManager::onSpriteClick(base::event::Event const& event) { DispatchGuiClick(_engine, _renderView, event); }

void MapGuiManager::onInfoWindowClick(base::event::Event const& event) {
    DispatchGuiClick(_engine, _renderView, event);
}

}  // namespace varmo::app::api

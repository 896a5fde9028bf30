/*
 * Drives a view's on-screen GUIs: the compass, scale bar and logo on the system layer, and
 * host-made sprites on the sprite layer. Methods wrap a small step with onSystemLayer,
 * onSpriteLayer or onSprite, which find the target when the posted command runs and skip the step
 * if it is absent. Sprites are addressed by an ID that spriteId derives from the GUI's name, so
 * creation and later calls must both go through it. Positions are scaled by one shared helper,
 * whether they arrive with a new sprite or on their own.
 */
#include "varmo/bridge/managers/MapGuiManager.h"

#include <utility>

#include "varmo/api/gui/SpriteGui.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/gui/ICompass.h"
#include "varmo/app/api/gui/IGuiLayers.h"
#include "varmo/app/api/gui/ILogo.h"
#include "varmo/app/api/gui/IScaleBar.h"
#include "varmo/app/api/gui/ISprite.h"
#include "varmo/app/api/gui/Sprite.h"
#include "varmo/bridge/managers/GuiComponentConverter.h"
#include "varmo/math/algebra/EulerAngleT.h"

namespace varmo::bridge {

using EngineGui = app::api::MapGuiManager;
using app::api::gui::ISpriteLayer;
using app::api::gui::ISystemGuiLayer;
using Vector2 = app::api::gui::IGui::Vector2;
using Converter = GuiComponentConverter;

namespace {

// Host points as the engine's view position: times the application's
// reference density, multiplied in doubles.
Vector2 scaledPosition(EngineGui const& manager, platform::Point point) {
    // A manager without an engine falls back to a scale of 1. The cast to float comes last: at a
    // density of 2.5 the point (10.5, 20) becomes (26.25, 50).
    double const scale = manager.getEngine() != nullptr
                             ? manager.getEngine()->getAppInfo().graphicsDeviceInfo.referenceDensity
                             : 1.0;
    return {static_cast<float>(point.x * scale), static_cast<float>(point.y * scale)};
}

// A command on the view's system GUI layer.
template <class Step>
auto onSystemLayer(Step step) {
    // The step gets the manager as well as the layer because placing a GUI needs the manager for
    // its density. Without a layer the step is skipped.
    return [step = std::move(step)](EngineGui& manager) mutable {
        if (auto const layer = manager.getSystemGuiLayer()) {
            step(manager, *layer);
        }
    };
}

// A command on the view's sprite layer.
template <class Step>
auto onSpriteLayer(Step step) {
    // Works like onSystemLayer but on the sprite layer; onSprite builds on it to reach a single
    // sprite.
    return [step = std::move(step)](EngineGui& manager) mutable {
        if (auto const layer = manager.getSpriteLayer()) {
            step(manager, *layer);
        }
    };
}

// A command on the sprite an engine ID names: the layer's placeholder for
// an unknown one.
template <class Step>
auto onSprite(std::string const& guiName, Step step) {
    // The ID is derived at the call, so the command carries the ID and not the name. The sprite
    // itself is looked up only when the command runs, and so may be one that was added after the
    // call was made.
    return onSpriteLayer([id = MapGuiManager::spriteId(guiName), step = std::move(step)](
                             EngineGui& manager, ISpriteLayer& layer) mutable {
        if (auto const sprite = layer.getSprite(id)) {
            step(manager, *sprite);
        }
    });
}

// Places the system GUI `get` answers: origin, then position, in one
// command so no frame sees one alone.
template <class Get>
auto placement(Get get, sdk::GuiAlignment origin, platform::Point offset) {
    // The getter is a pointer to a member function of the layer, called through layer.*get, which
    // lets one body place the compass, the scale bar and the logo. The offset is scaled inside the
    // command because the density comes from the engine manager.
    return onSystemLayer([get, origin, offset](EngineGui& manager, ISystemGuiLayer& layer) {
        auto const gui = (layer.*get)();
        gui->setViewOrigin(Converter::layoutOf(origin));
        gui->setViewPosition(scaledPosition(manager, offset));
    });
}

// The record a sprite GUI's engine sprite is made from, read from the GUI
// now: placement first, then the whole tree, then z-order and name.
app::api::gui::SpriteData spriteDataOf(EngineGui const& manager, sdk::SpriteGui const& gui,
                                       std::string const& viewName, MapAppModule const* appModule) {
    // The placement is read into locals before the component tree is converted, so the values set
    // further down are those the GUI had at the start.
    auto const origin = gui.origin();
    auto const position = gui.position();
    auto const orientation = static_cast<float>(gui.orientation());
    app::api::gui::SpriteData data;
    data.rootComponent = GuiComponentConverter::convertGuiComponent(gui.main().get(), viewName, appModule);
    data.viewTransform.origin = Converter::layoutOf(origin);
    // Scaled as a position set on its own is, so the GUI stays where it was
    // made when the host sets the same position again.
    data.viewTransform.position = scaledPosition(manager, position);
    // The angle goes in as the third Euler angle with the other two at zero, and the record stores
    // the resulting quaternion instead of the angle.
    data.viewTransform.orientation =
        math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, orientation).toQuaternion();
    // Narrowed to 32 bits in the same way as in setSpriteGuiZOrder, so a given z-order means the
    // same at creation and when set later.
    data.zOrder = static_cast<std::int32_t>(gui.zOrder());
    // Must be the ID that spriteId gives for the name, since the show, hide, move and remove calls
    // find the sprite by it.
    data.id = MapGuiManager::spriteId(gui.name());
    return data;
}

}  // namespace

// --- System GUIs ----------------------------------------------------------

void MapGuiManager::showCompass(std::string const& viewName) {
    post<EngineGui>("showCompass", viewName,
                    onSystemLayer([](EngineGui&, ISystemGuiLayer& layer) { layer.getCompass()->show(); }));
}

// Hides the compass without touching its placement, so a position set earlier still applies when
// it is shown again.
void MapGuiManager::hideCompass(std::string const& viewName) {
    post<EngineGui>("hideCompass", viewName,
                    onSystemLayer([](EngineGui&, ISystemGuiLayer& layer) { layer.getCompass()->hide(); }));
}

void MapGuiManager::setCompassPosition(sdk::GuiAlignment origin, platform::Point offset,
                                       std::string const& viewName) {
    post<EngineGui>("setCompassPosition", viewName, placement(&ISystemGuiLayer::getCompass, origin, offset));
}

void MapGuiManager::showScaleBar(std::string const& viewName) {
    post<EngineGui>("showScaleBar", viewName, onSystemLayer([](EngineGui&, ISystemGuiLayer& layer) {
                        // Hidden first: a bar already shown fades in again
                        // and waits its whole visible time.
                        auto const bar = layer.getScaleBar();
                        bar->hide();
                        bar->show();
                    }));
}

void MapGuiManager::hideScaleBar(std::string const& viewName) {
    post<EngineGui>("hideScaleBar", viewName,
                    onSystemLayer([](EngineGui&, ISystemGuiLayer& layer) { layer.getScaleBar()->hide(); }));
}

void MapGuiManager::setScaleBarPosition(sdk::GuiAlignment origin, platform::Point offset,
                                        std::string const& viewName) {
    post<EngineGui>("setScaleBarPosition", viewName,
                    placement(&ISystemGuiLayer::getScaleBar, origin, offset));
}

void MapGuiManager::setScaleBarAutoDisappear(bool autoDisappear, std::string const& viewName) {
    post<EngineGui>("setScaleBarAutoDisappear", viewName,
                    onSystemLayer([autoDisappear](EngineGui&, ISystemGuiLayer& layer) {
                        layer.getScaleBar()->setAutoDisappear(autoDisappear);
                    }));
}

void MapGuiManager::setScaleBarFadeInOutOptions(sdk::FadeInOutOptions options, std::string const& viewName) {
    // Filled by position: fade-in time, fade-out time, then retention time. The order has to match
    // the fields of the engine's struct. The conversion happens at the call, so the command holds
    // only the engine's form.
    app::api::gui::FadeInOutOption const option{options.fadeInTime, options.fadeOutTime,
                                                options.retentionTime};
    post<EngineGui>("setScaleBarFadeInOutOptions", viewName,
                    onSystemLayer([option](EngineGui&, ISystemGuiLayer& layer) {
                        layer.getScaleBar()->setFadeInOutOption(option);
                    }));
}

void MapGuiManager::setLogoPosition(sdk::GuiAlignment origin, platform::Point offset,
                                    std::string const& viewName) {
    post<EngineGui>("setLogoPosition", viewName, placement(&ISystemGuiLayer::getLogo, origin, offset));
}

// --- Sprite GUIs ----------------------------------------------------------

void MapGuiManager::setSpriteGuiLayerVisible(bool visible, std::string const& viewName) {
    post<EngineGui>("setSpriteGuiLayerVisible", viewName,
                    onSpriteLayer([visible](EngineGui&, ISpriteLayer& layer) { layer.setVisible(visible); }));
}

bool MapGuiManager::getSpriteGuiLayerVisible(std::string const& viewName) {
    // A view without a sprite layer answers false, the same as a hidden layer.
    return read<EngineGui>("getSpriteGuiLayerVisible", viewName, [](EngineGui& manager) {
        auto const layer = manager.getSpriteLayer();
        return layer && layer->isVisible();
    });
}

void MapGuiManager::clearAllSprites(std::string const& viewName) {
    post<EngineGui>("clearAllSprites", viewName,
                    onSpriteLayer([](EngineGui&, ISpriteLayer& layer) { layer.clearAllSprites(); }));
}

// The common body of create and update; the replace flag decides whether the sprite of that name
// is taken off first. The GUI is held by shared pointer and read when the command runs, so changes
// the host makes to it before then are included.
void MapGuiManager::postSprite(char const* operation, std::shared_ptr<sdk::SpriteGui> gui, bool replace,
                               std::string const& viewName) {
    if (!gui) {
        // Asked first so that a refused call ends without the warning about the missing GUI as
        // well.
        if (!admits(operation)) {
            return;
        }
        common::log2Warn(common::kTagBridge, "%s(%s): no GUI", operation, viewName.c_str());
        return;
    }
    // The module weakly: a command still queued when the controller goes
    // must not keep the engine that holds it.
    post<EngineGui>(operation, viewName,
                    onSpriteLayer([gui = std::move(gui), module = std::weak_ptr<MapAppModule>(getAppModule()),
                                   replace, viewName](EngineGui& manager, ISpriteLayer& layer) {
                        // Locked once and kept in a local, so the raw pointer passed on stays
                        // valid through the conversion. If the module is gone the pointer is null,
                        // and the sprite is still built.
                        auto const appModule = module.lock();
                        // Removal has to come before the add, since both use the same ID; in the
                        // other order the new sprite would be the one taken away. The name is read
                        // now, not at the call.
                        if (replace) {
                            layer.removeSprite(spriteId(gui->name()));
                        }
                        auto const sprite = layer.addSprite(spriteDataOf(manager, *gui, viewName, appModule.get()));
                        // The layer may answer no sprite, in which case there is nothing to show.
                        // An update ends here too, so a GUI that was hidden becomes visible again
                        // when it is updated.
                        if (sprite) {
                            sprite->show();
                        }
                    }));
}

// Does not replace: a sprite already on the layer under this name is not removed first, and what
// becomes of it is up to addSprite.
void MapGuiManager::createSpriteGui(std::shared_ptr<sdk::SpriteGui> gui, std::string const& viewName) {
    postSprite("createSpriteGui", std::move(gui), false, viewName);
}

// Rebuilds the sprite from the GUI's present state instead of patching it, so placement, z-order
// and the component tree are all taken anew.
void MapGuiManager::updateSpriteGui(std::shared_ptr<sdk::SpriteGui> gui, std::string const& viewName) {
    postSprite("updateSpriteGui", std::move(gui), true, viewName);
}

// Hands the ID straight to the layer instead of going through onSprite, because removal works on
// the ID and needs no sprite object.
void MapGuiManager::removeSpriteGui(std::string const& guiName, std::string const& viewName) {
    post<EngineGui>(
        "removeSpriteGui", viewName,
        onSpriteLayer([id = spriteId(guiName)](EngineGui&, ISpriteLayer& layer) { layer.removeSprite(id); }));
}

void MapGuiManager::showSpriteGui(std::string const& guiName, std::string const& viewName) {
    post<EngineGui>("showSpriteGui", viewName,
                    onSprite(guiName, [](EngineGui&, app::api::gui::ISprite& sprite) { sprite.show(); }));
}

// An unknown name reaches the placeholder, so the sprites that do exist keep their state.
void MapGuiManager::hideSpriteGui(std::string const& guiName, std::string const& viewName) {
    post<EngineGui>("hideSpriteGui", viewName,
                    onSprite(guiName, [](EngineGui&, app::api::gui::ISprite& sprite) { sprite.hide(); }));
}

void MapGuiManager::setSpriteGuiZOrder(std::string const& guiName, std::int64_t zOrder,
                                       std::string const& viewName) {
    // Keeps the low 32 bits: a z-order of 4294967301 arrives as 5, while values within the 32-bit
    // range pass unchanged.
    auto const narrowed = static_cast<std::int32_t>(zOrder);
    post<EngineGui>("setSpriteGuiZOrder", viewName,
                    onSprite(guiName, [narrowed](EngineGui&, app::api::gui::ISprite& sprite) {
                        sprite.setZOrder(narrowed);
                    }));
}

void MapGuiManager::setSpriteGuiOrigin(std::string const& guiName, sdk::GuiAlignment origin,
                                       std::string const& viewName) {
    // The origin is converted at the call because it depends on nothing but the argument, unlike a
    // position, which needs the engine manager.
    post<EngineGui>(
        "setSpriteGuiOrigin", viewName,
        onSprite(guiName, [origin = Converter::layoutOf(origin)](EngineGui&, app::api::gui::ISprite& sprite) {
            sprite.setViewOrigin(origin);
        }));
}

void MapGuiManager::setSpriteGuiPosition(std::string const& guiName, platform::Point position,
                                         std::string const& viewName) {
    post<EngineGui>("setSpriteGuiPosition", viewName,
                    onSprite(guiName, [position](EngineGui& manager, app::api::gui::ISprite& sprite) {
                        // Scaled when the command runs, with the same helper that creation uses;
                        // the origin is left as it is.
                        sprite.setViewPosition(scaledPosition(manager, position));
                    }));
}

void MapGuiManager::setSpriteGuiOrientation(std::string const& guiName, double orientation,
                                            std::string const& viewName) {
    // Narrowed to float as at creation, but passed on as an angle, where creation stores a
    // quaternion.
    auto const angle = static_cast<float>(orientation);
    post<EngineGui>("setSpriteGuiOrientation", viewName,
                    onSprite(guiName, [angle](EngineGui&, app::api::gui::ISprite& sprite) {
                        sprite.setViewOrientation(angle);
                    }));
}

bool MapGuiManager::getSpriteGuiIsShow(std::string const& guiName, std::string const& viewName) {
    // Looks the sprite up by itself because the onSprite wrapper returns no value. A missing layer
    // or sprite gives false; an unknown name answers with the state of the placeholder.
    return read<EngineGui>("getSpriteGuiIsShow", viewName, [id = spriteId(guiName)](EngineGui& manager) {
        auto const layer = manager.getSpriteLayer();
        auto const sprite = layer ? layer->getSprite(id) : nullptr;
        return sprite && sprite->isShow();
    });
}

}  // namespace varmo::bridge

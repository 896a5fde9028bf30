// The information windows, their animators and the animated-image controls
// of the GUI bridge.

#include <chrono>
#include <utility>

#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/gui/IGuiLayers.h"
#include "varmo/app/api/gui/IInfoWindow.h"
#include "varmo/app/api/gui/ISprite.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/app/api/gui/animation/InfoWindowAnimators.h"
#include "varmo/app/api/gui/animation/InfoWindowMoveAt.h"
#include "varmo/app/api/gui/component/AnimationBitmap.h"
#include "varmo/base/toolkit/TimerT.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/GuiComponentConverter.h"
#include "varmo/bridge/managers/MapGuiManager.h"
#include "varmo/common/Log.h"

namespace varmo::bridge {

using EngineGui = app::api::MapGuiManager;
using app::api::gui::IInfoWindow;
using app::api::gui::IInfoWindowLayer;
using Position = IInfoWindow::Vector3;

namespace {

// How long the camera takes to bring a window into view.
constexpr std::uint32_t kShowMoveMilliseconds = 300;

// A command on the view's info-window layer.
template <class Step>
auto onInfoWindowLayer(Step step) {
    return [step = std::move(step)](EngineGui& manager, view::IRenderView& view) mutable {
        if (auto const layer = manager.getInfoWindowLayer()) {
            step(manager, view, *layer);
        }
    };
}

// A command on the window an engine ID names: the layer's placeholder for
// an unknown one.
template <class Step>
auto onInfoWindow(std::string const& guiName, Step step) {
    return onInfoWindowLayer(
        [id = MapGuiManager::infoWindowId(guiName), step = std::move(step)](
            EngineGui& manager, view::IRenderView& view, IInfoWindowLayer& layer) mutable {
            if (auto const window = layer.getInfoWindow(id)) {
                step(manager, view, window);
            }
        });
}

// A command on the animator of an ID: the manager's null animator, which
// never runs, for an unknown one.
template <class Step>
auto onAnimator(std::string const& animatorID, Step step) {
    return [animatorID, step = std::move(step)](EngineGui& manager) mutable {
        if (auto const animator = manager.getInfoWindowAnimator(animatorID)) {
            step(manager, *animator);
        }
    };
}

// A host point read now, as an engine position on the ground; none is
// (0, 0).
Position positionOf(sdk::MapPoint const* point) {
    auto const xy = point != nullptr ? QMCoordConverter::to3857(*point) : QMCoordConverter::to3857(0.0, 0.0);
    return {xy.x, xy.y, 0.0};
}

// The record a window is made from, read from the host window now: the tail,
// the offsets, the body, then z-order and name. The position is the caller's.
// An empty body means the window cannot be built.
app::api::gui::InfoWindowData infoWindowDataOf(sdk::InfoWindow const& window, std::string const& viewName,
                                               MapAppModule const* appModule) {
    app::api::gui::InfoWindowData data;
    if (auto const& tail = window.tail()) {
        // A tail that is not an image leaves the engine's invisible one.
        data.tail = std::dynamic_pointer_cast<app::api::gui::builder::BitmapData>(
            GuiComponentConverter::convertGuiComponent(tail.get(), viewName, appModule));
    }
    auto const bodyOffset = window.bodyOffset();
    auto const positionOffset = window.positionOffset();
    data.bodyOffset = {static_cast<float>(bodyOffset.x), static_cast<float>(bodyOffset.y)};
    data.positionOffset = {static_cast<float>(positionOffset.x), static_cast<float>(positionOffset.y)};
    data.body = GuiComponentConverter::convertGuiComponent(window.body().get(), viewName, appModule);
    data.zOrder = static_cast<std::int32_t>(window.zOrder());
    data.id = MapGuiManager::infoWindowId(window.name());
    return data;
}

// The engine window cannot be built without a body: nothing is made, and
// the line says which window was refused.
bool refuseWithoutBody(app::api::gui::InfoWindowData const& data, char const* operation,
                       std::string const& viewName) {
    if (data.body) {
        return false;
    }
    common::log2Warn(common::kTagBridge, "%s(%s): the window %s has no body; nothing is shown", operation,
                     viewName.c_str(), data.id.c_str());
    return true;
}

// A command on the animated image `componentID` of a GUI: a sprite GUI
// for kind 0, an information window for any other. A component that is
// missing or not an animated image is left alone.
template <class Control>
auto onAnimatedImage(std::string const& componentID, std::string const& guiName, std::int64_t guiType,
                     Control control) {
    bool const sprite = guiType == 0;
    std::string id = sprite ? MapGuiManager::spriteId(guiName) : MapGuiManager::infoWindowId(guiName);
    return [componentID, id = std::move(id), sprite, control](EngineGui& manager) {
        std::shared_ptr<app::api::gui::component::IGuiComponent> component;
        if (sprite) {
            auto const layer = manager.getSpriteLayer();
            auto const gui = layer ? layer->getSprite(id) : nullptr;
            component = gui ? gui->findComponent(componentID) : nullptr;
        } else {
            auto const layer = manager.getInfoWindowLayer();
            auto const gui = layer ? layer->getInfoWindow(id) : nullptr;
            component = gui ? gui->findComponent(componentID) : nullptr;
        }
        if (auto const animated =
                std::dynamic_pointer_cast<app::api::gui::component::AnimationBitmap>(component)) {
            ((*animated).*control)();
        }
    };
}

}  // namespace

// --- Information windows ----------------------------------------------------

void MapGuiManager::setInfoWindowLayerVisible(bool visible, std::string const& viewName) {
    post<EngineGui>("setInfoWindowLayerVisible", viewName,
                    onInfoWindowLayer([visible](EngineGui&, view::IRenderView&, IInfoWindowLayer& layer) {
                        layer.setVisible(visible);
                    }));
}

bool MapGuiManager::getInfoWindowLayerVisible(std::string const& viewName) {
    return read<EngineGui>("getInfoWindowLayerVisible", viewName, [](EngineGui& manager) {
        auto const layer = manager.getInfoWindowLayer();
        return layer && layer->isVisible();
    });
}

void MapGuiManager::clearAllInfoWindows(std::string const& viewName) {
    post<EngineGui>("clearAllInfoWindows", viewName,
                    onInfoWindowLayer([](EngineGui&, view::IRenderView&, IInfoWindowLayer& layer) {
                        layer.clearAllInfoWindows();
                    }));
}

void MapGuiManager::postInfoWindow(char const* operation, std::shared_ptr<sdk::InfoWindow> window,
                                   bool replace, std::string const& viewName) {
    if (!window) {
        if (!admits(operation)) {
            return;
        }
        common::log2Warn(common::kTagBridge, "%s(%s): no window", operation, viewName.c_str());
        return;
    }
    // The module weakly, as for sprites: a queued command must not keep the
    // engine that holds it.
    post<EngineGui>(
        operation, viewName,
        onInfoWindowLayer([operation, window = std::move(window),
                           module = std::weak_ptr<MapAppModule>(getAppModule()), replace,
                           viewName](EngineGui& manager, view::IRenderView& view, IInfoWindowLayer& layer) {
            auto const appModule = module.lock();
            if (!replace) {
                auto data = infoWindowDataOf(*window, viewName, appModule.get());
                if (refuseWithoutBody(data, operation, viewName)) {
                    return;
                }
                data.position = positionOf(window->rawPosition().get());
                if (auto const created = layer.addInfoWindow(data)) {
                    created->show();
                }
                return;
            }
            // A replacement keeps the window's place and the move it is in,
            // carried over by the time the rebuild took.
            auto const id = infoWindowId(window->name());
            auto const current = layer.getInfoWindow(id);
            Position const position = current ? current->getPosition() : Position{0.0, 0.0, 0.0};
            auto* const currentObject = dynamic_cast<app::api::gui::InfoWindow*>(current.get());
            app::api::gui::animation::InfoWindowMoveAt move(manager.getEngine(), &view, nullptr);
            if (currentObject != nullptr) {
                currentObject->getMoveAt()->clone(move);
            }
            base::toolkit::TimerT<std::chrono::milliseconds> stopwatch;
            stopwatch.start();
            auto data = infoWindowDataOf(*window, viewName, appModule.get());
            if (refuseWithoutBody(data, operation, viewName)) {
                // The window the engine holds stays as it is.
                move.release();
                return;
            }
            data.position = position;
            layer.removeInfoWindow(id);
            auto const replacement = layer.addInfoWindow(data);
            if (replacement) {
                replacement->show();
            }
            auto* const replacementObject = dynamic_cast<app::api::gui::InfoWindow*>(replacement.get());
            if (currentObject != nullptr && replacementObject != nullptr) {
                replacementObject->getMoveAt()->copyFrom(
                    move, static_cast<std::uint32_t>(stopwatch.getElapsedTime()));
            }
            move.release();
        }));
}

void MapGuiManager::createInfoWindow(std::shared_ptr<sdk::InfoWindow> window, std::string const& viewName) {
    postInfoWindow("createInfoWindow", std::move(window), false, viewName);
}

void MapGuiManager::updateInfoWindow(std::shared_ptr<sdk::InfoWindow> window, std::string const& viewName) {
    postInfoWindow("updateInfoWindow", std::move(window), true, viewName);
}

void MapGuiManager::removeInfoWindow(std::string const& guiName, std::string const& viewName) {
    post<EngineGui>("removeInfoWindow", viewName,
                    onInfoWindowLayer([id = infoWindowId(guiName)](EngineGui&, view::IRenderView&,
                                                                   IInfoWindowLayer& layer) {
                        layer.removeInfoWindow(id);
                    }));
}

std::shared_ptr<sdk::MapPoint> MapGuiManager::getInfoWindowPosition(std::string const& guiName,
                                                                    std::string const& viewName) {
    return read<EngineGui>(
        "getInfoWindowPosition", viewName,
        [id = infoWindowId(guiName)](EngineGui& manager) -> std::shared_ptr<sdk::MapPoint> {
            auto const layer = manager.getInfoWindowLayer();
            auto const window = layer ? layer->getInfoWindow(id) : nullptr;
            // The placeholder has no ID: no window of that name.
            if (!window || window->getId().empty()) {
                return nullptr;
            }
            auto const position = window->getPosition();
            auto const wgs = QMCoordConverter::to4326(position.x, position.y);
            return sdk::MapPoint::create(wgs.x, wgs.y);
        });
}

void MapGuiManager::showInfoWindow(std::string const& guiName, bool autoMove, bool callback,
                                   std::string const& viewName) {
    post<EngineGui>(
        "showInfoWindow", viewName,
        onInfoWindow(guiName, [autoMove, callback](EngineGui& manager, view::IRenderView& view,
                                                   std::shared_ptr<IInfoWindow> const& window) {
            // The camera starts before the window shows.
            if (autoMove) {
                if (auto const camera = app::api::MapCameraManager::Get(manager.getEngine(), &view)) {
                    camera->moveToEnteringViewport(window, kShowMoveMilliseconds, callback);
                }
            }
            window->show();
        }));
}

void MapGuiManager::hideInfoWindow(std::string const& guiName, std::string const& viewName) {
    post<EngineGui>(
        "hideInfoWindow", viewName,
        onInfoWindow(guiName, [](EngineGui&, view::IRenderView&, std::shared_ptr<IInfoWindow> const& window) {
            window->hide();
        }));
}

void MapGuiManager::moveInfoWindow(std::string const& guiName, std::shared_ptr<sdk::MapPoint> position,
                                   std::uint64_t duration, std::string const& viewName) {
    auto const milliseconds = static_cast<std::uint32_t>(duration);
    post<EngineGui>("moveInfoWindow", viewName,
                    onInfoWindow(guiName, [position = std::move(position), milliseconds](
                                              EngineGui&, view::IRenderView&,
                                              std::shared_ptr<IInfoWindow> const& window) {
                        window->moveAt(positionOf(position.get()), milliseconds);
                    }));
}

void MapGuiManager::setInfoWindowZOrder(std::string const& guiName, std::int64_t zOrder,
                                        std::string const& viewName) {
    auto const narrowed = static_cast<std::int32_t>(zOrder);
    post<EngineGui>("setInfoWindowZOrder", viewName,
                    onInfoWindow(guiName, [narrowed](EngineGui&, view::IRenderView&,
                                                     std::shared_ptr<IInfoWindow> const& window) {
                        window->setZOrder(narrowed);
                    }));
}

void MapGuiManager::setInfoWindowPosition(std::string const& guiName, std::shared_ptr<sdk::MapPoint> position,
                                          std::string const& viewName) {
    post<EngineGui>(
        "setInfoWindowPosition", viewName,
        onInfoWindow(guiName, [position = std::move(position)](EngineGui&, view::IRenderView&,
                                                               std::shared_ptr<IInfoWindow> const& window) {
            window->setPosition(positionOf(position.get()));
        }));
}

bool MapGuiManager::getInfoWindowIsShow(std::string const& guiName, std::string const& viewName) {
    return read<EngineGui>("getInfoWindowIsShow", viewName, [id = infoWindowId(guiName)](EngineGui& manager) {
        auto const layer = manager.getInfoWindowLayer();
        auto const window = layer ? layer->getInfoWindow(id) : nullptr;
        return window && window->isShow();
    });
}

// --- Information-window animators --------------------------------------------

void MapGuiManager::createInfoWindowAnimator(std::string const& animatorID,
                                             sdk::AnimationInterpolation interpolation,
                                             std::uint64_t playCount, float pixelHeight, bool hideAtStop,
                                             std::string const& viewName) {
    app::api::gui::animation::InfoWindowDropAnimationData data;
    data.id = animatorID;
    data.interpolation.duration = interpolation.duration;
    data.interpolation.playCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(playCount));
    data.interpolation.method = static_cast<std::int32_t>(static_cast<std::int64_t>(interpolation.method));
    data.hideAtStop = hideAtStop;
    post<EngineGui>("createInfoWindowAnimator", viewName, [data, pixelHeight](EngineGui& manager) mutable {
        // Points times the reference scale, in floats.
        float const scale =
            manager.getEngine() != nullptr
                ? static_cast<float>(manager.getEngine()->getAppInfo().graphicsDeviceInfo.referenceDensity)
                : 1.0f;
        data.pixelHeight = pixelHeight * scale;
        manager.addInfoWindowDropAnimator(data);
    });
}

void MapGuiManager::removeInfoWindowAnimator(std::string const& animatorID, std::string const& viewName) {
    post<EngineGui>("removeInfoWindowAnimator", viewName,
                    [animatorID](EngineGui& manager) { manager.removeInfoWindowAnimator(animatorID); });
}

void MapGuiManager::clearAllInfoWindowAnimators(std::string const& viewName) {
    post<EngineGui>("clearAllInfoWindowAnimators", viewName,
                    [](EngineGui& manager) { manager.clearAllInfoWindowAnimators(); });
}

void MapGuiManager::addInfoWindows(std::vector<std::string> const& guiNames, std::string const& animatorID,
                                   std::string const& viewName) {
    post<EngineGui>(
        "addInfoWindows", viewName,
        onAnimator(animatorID,
                   [guiNames](EngineGui& manager, app::api::gui::animation::IInfoWindowAnimator& animator) {
                       auto const layer = manager.getInfoWindowLayer();
                       if (!layer) {
                           return;
                       }
                       for (auto const& name : guiNames) {
                           animator.addInfoWindow(layer->getInfoWindow(infoWindowId(name)));
                       }
                   }));
}

void MapGuiManager::clearAllInfoWindowsInAnimator(std::string const& animatorID,
                                                  std::string const& viewName) {
    post<EngineGui>(
        "clearAllInfoWindowsInAnimator", viewName,
        onAnimator(animatorID, [](EngineGui&, app::api::gui::animation::IInfoWindowAnimator& animator) {
            animator.clearInfoWindows();
        }));
}

void MapGuiManager::startAnimator(std::string const& animatorID, std::string const& viewName,
                                  sdk::MapGuiManagerProtocol::Completion callback) {
    auto completion = wrapCompletion(std::move(callback));
    post<EngineGui>(
        "startAnimator", viewName,
        onAnimator(animatorID, [completion = std::move(completion)](
                                   EngineGui&, app::api::gui::animation::IInfoWindowAnimator& animator) {
            animator.start(completion);
        }));
}

void MapGuiManager::stopAnimator(std::string const& animatorID, std::string const& viewName) {
    post<EngineGui>(
        "stopAnimator", viewName,
        onAnimator(animatorID, [](EngineGui&, app::api::gui::animation::IInfoWindowAnimator& animator) {
            animator.stop();
        }));
}

bool MapGuiManager::getIsStartAnimator(std::string const& animatorID, std::string const& viewName) {
    return read<EngineGui>("getIsStartAnimator", viewName, [&animatorID](EngineGui& manager) {
        auto const animator = manager.getInfoWindowAnimator(animatorID);
        return animator && animator->isStart();
    });
}

// --- Animated images ------------------------------------------------------------

using app::api::gui::component::AnimationBitmap;

void MapGuiManager::startAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                         std::int64_t guiType, std::string const& viewName) {
    post<EngineGui>("startAnimationBitmap", viewName,
                    onAnimatedImage(componentID, guiName, guiType, &AnimationBitmap::start));
}

void MapGuiManager::resumeAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                          std::int64_t guiType, std::string const& viewName) {
    post<EngineGui>("resumeAnimationBitmap", viewName,
                    onAnimatedImage(componentID, guiName, guiType, &AnimationBitmap::resume));
}

void MapGuiManager::pauseAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                         std::int64_t guiType, std::string const& viewName) {
    post<EngineGui>("pauseAnimationBitmap", viewName,
                    onAnimatedImage(componentID, guiName, guiType, &AnimationBitmap::pause));
}

void MapGuiManager::stopAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                        std::int64_t guiType, std::string const& viewName) {
    post<EngineGui>("stopAnimationBitmap", viewName,
                    onAnimatedImage(componentID, guiName, guiType, &AnimationBitmap::stop));
}

}  // namespace varmo::bridge

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/bridge/HostImages.h"
#include "varmo/platform/Geometry.h"

namespace varmo::app {
class AppShareBoard;
class EventMediator;
class IAppEngine;
}  // namespace varmo::app
namespace varmo::view {
class IRenderView;
}

namespace varmo::bridge {

// The engine module of one controller: the engine, the state the bridge's
// initialisation checks test, and one event mediator and one shared camera
// board per view name. Main (render) thread only. Without an engine every
// lookup answers empty and every change does nothing.
class MapAppModule {
public:
    enum State : std::uint64_t { NotInitialized = 0, Initialized = 1, Stopping = 2 };

    explicit MapAppModule(std::shared_ptr<app::IAppEngine> engine);
    // Drops the boards and mediators while the engine is still held: their
    // destructors reach the view through it.
    ~MapAppModule();
    MapAppModule(MapAppModule const&) = delete;
    MapAppModule& operator=(MapAppModule const&) = delete;

    // Throws sdk::QMInitializeException "Not initialized", after an error
    // line, unless initialised.
    void checkInitialized() const;
    bool isInitialized() const { return _state == Initialized; }
    State state() const { return _state; }
    void onControllerInitialized() { _state = Initialized; }
    // Every mediator skips events from now on.
    void onControllerStopping();
    void onControllerDestroyed() { _state = NotInitialized; }
    void dispose();

    // Both do nothing, with a warning, for a name without a view, and
    // nothing when the name already has one.
    void addAppShareBoard(std::string const& viewName);
    void removeAppShareBoard(std::string const& viewName);
    std::shared_ptr<app::AppShareBoard> getAppShareBoard(std::string const& viewName) const;
    void addEventMediator(std::string const& viewName);
    void removeEventMediator(std::string const& viewName);
    std::shared_ptr<app::EventMediator> getEventMediator(std::string const& viewName) const;

    std::shared_ptr<view::IRenderView> getRenderView(std::string const& viewName) const;

    // The host image as an engine bitmap (never packed); for a null image,
    // one error line and the view's placeholder. Empty when the view or its
    // external resource manager is missing.
    ImageDataPtr getImageData(platform::ImagePtr const& image, std::string const& viewName) const;
    // Posts the viewport change, in pixels, to the next frame: each value
    // times the screen scale truncated toward zero, a width or height of 0
    // made 1. A view gone by then is skipped with a warning.
    void resizeSubView(std::string const& viewName, platform::Rect const& rect);

    std::shared_ptr<app::IAppEngine> const& engine() const { return _engine; }

private:
    std::shared_ptr<app::IAppEngine> _engine;
    State _state = NotInitialized;
    std::unordered_map<std::string, std::shared_ptr<app::EventMediator>> _eventMediators;
    std::unordered_map<std::string, std::shared_ptr<app::AppShareBoard>> _shareBoards;
};

}  // namespace varmo::bridge

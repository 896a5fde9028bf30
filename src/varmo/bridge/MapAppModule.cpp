#include "varmo/bridge/MapAppModule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "varmo/api/QMException.h"
#include "varmo/app/AppShareBoard.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/ExternalResourceManager.h"
#include "varmo/base/command/Command.h"
#include "varmo/bridge/EventMediator.h"
#include "varmo/common/Log.h"
#include "varmo/view/IRenderView.h"

namespace varmo::bridge {

using common::kTagBridge;

namespace {

// Points to whole pixels, toward zero, within the engine's 32-bit range.
int toPixels(double points, double scale) {
    double const pixels = std::trunc(points * scale);
    if (!(pixels > std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return pixels < std::numeric_limits<int>::max() ? static_cast<int>(pixels)
                                                    : std::numeric_limits<int>::max();
}

}  // namespace

MapAppModule::MapAppModule(std::shared_ptr<app::IAppEngine> engine) : _engine(std::move(engine)) {
    if (!_engine) {
        common::log2Warn(kTagBridge, "MapAppModule made without an engine");
    }
}

MapAppModule::~MapAppModule() {
    common::log2Debug(kTagBridge, "MapAppModule dealloc");
    _shareBoards.clear();
    _eventMediators.clear();
}

void MapAppModule::checkInitialized() const {
    if (_state != Initialized) {
        common::log2Error(kTagBridge, "Throw Excpetion!!! Reason : API Not Initialized.");
        throw sdk::QMInitializeException("Not initialized");
    }
}

void MapAppModule::onControllerStopping() {
    _state = Stopping;
    for (auto const& entry : _eventMediators) {
        entry.second->skipEvent(true);
    }
}

void MapAppModule::dispose() {
    common::log2Debug(kTagBridge, "MapAppModule dispose");
    _shareBoards.clear();
    _eventMediators.clear();
}

std::shared_ptr<view::IRenderView> MapAppModule::getRenderView(std::string const& viewName) const {
    return _engine ? _engine->getRenderView(viewName) : nullptr;
}

void MapAppModule::addAppShareBoard(std::string const& viewName) {
    if (_shareBoards.count(viewName) != 0) {
        return;
    }
    auto const view = getRenderView(viewName);
    if (!view) {
        common::log2Warn(kTagBridge, "No view named %s: no share board made", viewName.c_str());
        return;
    }
    _shareBoards.emplace(viewName, std::make_shared<app::AppShareBoard>(_engine, view));
}

void MapAppModule::removeAppShareBoard(std::string const& viewName) {
    _shareBoards.erase(viewName);
}

std::shared_ptr<app::AppShareBoard> MapAppModule::getAppShareBoard(std::string const& viewName) const {
    auto const found = _shareBoards.find(viewName);
    return found != _shareBoards.end() ? found->second : nullptr;
}

void MapAppModule::addEventMediator(std::string const& viewName) {
    if (_eventMediators.count(viewName) != 0) {
        return;
    }
    if (!getRenderView(viewName)) {
        common::log2Warn(kTagBridge, "No view named %s: no event mediator made", viewName.c_str());
        return;
    }
    _eventMediators.emplace(viewName, std::make_shared<app::EventMediator>(_engine.get(), viewName));
}

void MapAppModule::removeEventMediator(std::string const& viewName) {
    _eventMediators.erase(viewName);
}

std::shared_ptr<app::EventMediator> MapAppModule::getEventMediator(std::string const& viewName) const {
    auto const found = _eventMediators.find(viewName);
    return found != _eventMediators.end() ? found->second : nullptr;
}

ImageDataPtr MapAppModule::getImageData(platform::ImagePtr const& image, std::string const& viewName) const {
    if (image) {
        return convertBitmapObjectToImageData(image, false);
    }
    common::log2Error(kTagBridge, "Image is nil");
    auto const view = getRenderView(viewName);
    if (!view) {
        return nullptr;
    }
    auto const resources = app::api::ExternalResourceManager::Get(_engine.get(), view.get());
    return resources ? resources->getEmptyImage() : nullptr;
}

void MapAppModule::resizeSubView(std::string const& viewName, platform::Rect const& rect) {
    if (!_engine) {
        common::log2Warn(kTagBridge, "resizeSubView without an engine: %s", viewName.c_str());
        return;
    }
    // The engine runs its own commands, so the raw pointer outlives the task.
    app::IAppEngine* const engine = _engine.get();
    engine->invoke(base::command::MakeCommand([engine, viewName, rect] {
        auto const view = engine->getRenderView(viewName);
        if (!view) {
            common::log2Warn(kTagBridge, "resizeSubView: view %s is gone", viewName.c_str());
            return;
        }
        double const scale = engine->getAppInfo().graphicsDeviceInfo.density;
        int const width = toPixels(rect.size.width, scale);
        int const height = toPixels(rect.size.height, scale);
        view->setViewport({toPixels(rect.origin.x, scale), toPixels(rect.origin.y, scale),
                           width == 0 ? 1 : width, height == 0 ? 1 : height});
    }));
}

}  // namespace varmo::bridge

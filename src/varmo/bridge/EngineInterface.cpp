#include "varmo/bridge/EngineInterface.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "varmo/api/QMException.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/base/command/Command.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/NativeConnector.h"
#include "varmo/common/Log.h"
#include "varmo/content/IContentManager.h"
#include "varmo/math/MathConstants.h"
#include "varmo/view/IRenderView.h"

namespace varmo::bridge {

using common::kTagBridge;

namespace {

float unitComponent(double value) {
    // NaN fails both comparisons and becomes 0.
    return value > 0.0 ? static_cast<float>(std::min(value, 1.0)) : 0.0f;
}

}  // namespace

EngineInterface::EngineInterface(Makers makers) : _makers(std::move(makers)) {}

EngineInterface::~EngineInterface() {
    common::log2Debug(kTagBridge, "EngineInterface dealloc");
    _managers.clear();
}

std::shared_ptr<sdk::ManagerProtocol> EngineInterface::made(std::string const& name,
                                                            std::unordered_map<std::string, Maker> const& table) {
    if (auto const found = _managers.find(name); found != _managers.end()) {
        return found->second;
    }
    auto const maker = table.find(name);
    if (maker == table.end() || !maker->second) {
        return nullptr;
    }
    auto manager = maker->second(_appModule);
    if (manager) {
        _managers.emplace(name, manager);
    }
    return manager;
}

std::shared_ptr<sdk::ManagerProtocol> EngineInterface::getManagerProtocol(std::string const& name) {
    auto manager = made(name, _makers.byProtocol);
    if (!manager) {
        throw sdk::QMUnavailableException("-No matching manager found");
    }
    return manager;
}

std::shared_ptr<sdk::ManagerProtocol> EngineInterface::getManager(std::string const& className) {
    return made(className, _makers.byClass);
}

void EngineInterface::clearDiskCache() {
    checkModuleInitialized(_appModule.get());
    auto const& views = _appModule->engine()->getRenderViews();
    if (views.empty() || !views.front()) {
        return;
    }
    if (auto const& contents = views.front()->getContentManager()) {
        contents->clearDiskCache();
    }
}

void EngineInterface::clearMemoryCache(std::string const& viewName) {
    checkModuleInitialized(_appModule.get());
    auto const view = _appModule->engine()->getRenderView(viewName);
    if (!view) {
        common::log2Warn(kTagBridge, "clearMemoryCache: no view named %s", viewName.c_str());
        return;
    }
    if (auto const& contents = view->getContentManager()) {
        contents->clearMemoryCache();
    }
}

void EngineInterface::clearViewInfoCaches() {
    checkModuleInitialized(_appModule.get());
}

void EngineInterface::removeRenderView(std::string const& viewName, std::shared_ptr<NativeConnector> connector) {
    checkModuleInitialized(_appModule.get());
    // The task keeps the module (and through it the engine) and the
    // connector alive until it has run.
    _appModule->engine()->invoke(base::command::MakeCommand(
        [viewName, appModule = _appModule, connector = std::move(connector)] {
            try {
                if (auto const& engine = appModule->engine()) {
                    engine->removeRenderView(viewName);
                }
                appModule->removeEventMediator(viewName);
                appModule->removeAppShareBoard(viewName);
                if (connector) {
                    connector->removeDelegateForView(viewName);
                }
            } catch (std::exception const& e) {
                common::log2Error(kTagBridge, "removeRenderView(%s) failed: %s", viewName.c_str(), e.what());
            } catch (...) {
                common::log2Error(kTagBridge, "removeRenderView(%s) failed", viewName.c_str());
            }
        }));
}

image::Color EngineInterface::uiColorToNative(platform::Color const& color) {
    return image::Color(unitComponent(color.red), unitComponent(color.green), unitComponent(color.blue),
                        unitComponent(color.alpha));
}

double EngineInterface::normalizeAngle(double radians) {
    double const turn = 2.0 * math::PI;
    // Exact for any size, where a quotient in an integer would overflow;
    // NaN stays NaN.
    double angle = std::fmod(radians, turn);
    if (angle < 0.0) {
        angle += turn;
    }
    // A tiny negative angle rounds up to a whole turn; and -0 (a compass
    // turned back to north) would print as "-0".
    if (angle >= turn) {
        angle = 0.0;
    }
    return angle + 0.0;
}

bool EngineInterface::catchException(std::function<void()> const& body, std::optional<BridgeError>* error) {
    try {
        if (body) {
            body();
        }
    } catch (sdk::QMException const& e) {
        if (error != nullptr) {
            *error = BridgeError{e.name(), 0, e.reason()};
        }
    } catch (std::exception const& e) {
        if (error != nullptr) {
            *error = BridgeError{"std::exception", 0, e.what()};
        }
    } catch (...) {
        if (error != nullptr) {
            *error = BridgeError{"unknown", 0, {}};
        }
    }
    return true;
}

}  // namespace varmo::bridge

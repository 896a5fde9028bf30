#include "varmo/bridge/managers/MapViewInfoManager.h"

#include "varmo/api/view/ViewBase.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapViewInfoManager.h"
#include "varmo/app/api/dev/MapTileGridManager.h"
#include "varmo/base/toolkit/MarginT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::bridge {

using EngineViewInfoManager = app::api::MapViewInfoManager;
using common::kTagBridge;

namespace {

struct LevelSpan {
    int level;
    double upper;
    double lower;
};

LevelSpan levelSpan(scene::terrain::ITileSystem const& tiles, double height) {
    int const level = tiles.getLevelAtHeight(height);
    return {level, tiles.getTileInfoPerLevel(level).height, tiles.getTileInfoPerLevel(level + 1).height};
}

}  // namespace

MapViewInfoManager::MapViewInfoManager(std::shared_ptr<MapAppModule> appModule)
    : APIManager(std::move(appModule)), _viewInfoNames(std::make_shared<std::map<std::string, std::string>>()) {}

MapViewInfoManager::~MapViewInfoManager() {
    _viewInfoNames->clear();
}

std::optional<std::string> MapViewInfoManager::getViewInfoName(std::string const& viewName) const {
    auto const found = _viewInfoNames->find(viewName);
    return found == _viewInfoNames->end() ? std::nullopt : std::optional<std::string>(found->second);
}

void MapViewInfoManager::changeViewInfo(std::string const& appName, std::string const& viewInfoName,
                                        std::string const& viewName, bool dev) {
    post<EngineViewInfoManager>(
        "changeViewInfo", viewName,
        [appName, viewInfoName, viewName, dev, names = _viewInfoNames](EngineViewInfoManager& manager) {
            app::api::MapViewData data;
            data.viewInfoName = viewInfoName;
            data.appName = appName;
            data.serviceStage = dev ? 0 : 1;
            manager.changeViewInfo(data);
            (*names)[viewName] = viewInfoName;
        });
}

void MapViewInfoManager::setVisible(bool visible, std::string const& viewName) {
    post<EngineViewInfoManager>("setVisible", viewName,
                                [visible](EngineViewInfoManager& manager) { manager.setVisible(visible); });
}

bool MapViewInfoManager::isVisible(std::string const& viewName) const {
    return read<EngineViewInfoManager>("isVisible", viewName,
                                       [](EngineViewInfoManager& manager) { return manager.isVisible(); });
}

void MapViewInfoManager::forceRefresh(std::string const& viewName) {
    post<EngineViewInfoManager>("forceRefresh", viewName,
                                [](EngineViewInfoManager& manager) { manager.resetAllLayers(); });
}

bool MapViewInfoManager::isFocused(std::string const& viewName) const {
    return read<EngineViewInfoManager>("isFocused", viewName,
                                       [](EngineViewInfoManager& manager) { return manager.isFocused(); });
}

double MapViewInfoManager::heightInLevel(double oldHeight, double h0, double h1, double newH0, double newH1) {
    double const span = h0 - h1;
    double t = span > 0.0 ? (oldHeight - h1) / span : 1.0;
    // A camera outside the levels' range, or a level without height, is put
    // at the level's upper bound rather than beyond it.
    if (!(t > 0.0) || t > 1.0) {
        t = 1.0;
    }
    return newH1 + t * (newH0 - newH1);
}

void MapViewInfoManager::setViewport(std::string const& viewName, platform::Rect rect, bool keepLevel,
                                     std::weak_ptr<sdk::ViewBase> view) {
    app::IAppEngine* const engine = getAppModule() ? getAppModule()->engine().get() : nullptr;
    post<EngineViewInfoManager>(
        "setViewport", viewName,
        [engine, viewName, rect, keepLevel, view = std::move(view)](EngineViewInfoManager& manager,
                                                                     view::IRenderView& renderView) {
            double const scale = app::AppInfo(engine->getAppInfo()).graphicsDeviceInfo.density;
            Rectangle const pixels = viewportPixels(rect, scale);
            common::log2Info(kTagBridge, "Resize[%s] : (%d, %d)", viewName.c_str(), pixels.width, pixels.height);

            auto const& scene = renderView.getSceneManager();
            auto const camera = scene ? scene->getCamera() : nullptr;
            if (auto const cameraManager = app::api::MapCameraManager::Get(engine, &renderView)) {
                cameraManager->stop();
            }
            auto const terrain = scene ? scene->getTerrain() : nullptr;
            auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
            if (!camera || !tiles) {
                common::log2Warn(kTagBridge, "setViewport(%s): no camera or tile system, the level is not kept",
                                 viewName.c_str());
                manager.setViewport(pixels);
            } else {
                auto const position = camera->getAbsolutePosition();
                LevelSpan const before = levelSpan(*tiles, position.z);
                manager.setViewport(pixels);
                if (keepLevel) {
                    double const newUpper = tiles->getTileInfoPerLevel(before.level).height;
                    double const newLower = tiles->getTileInfoPerLevel(before.level + 1).height;
                    double const newHeight =
                        heightInLevel(position.z, before.upper, before.lower, newUpper, newLower);
                    camera->setPosition({position.x, position.y, newHeight});
                    camera->updateTransform();
                }
            }
            if (auto const object = view.lock()) {
                object->resizeCallback();
            }
        });
}

void MapViewInfoManager::setVirtualViewport(platform::EdgeInsets insets, std::weak_ptr<sdk::ViewBase> view,
                                            std::string const& viewName) {
    app::IAppEngine* const engine = getAppModule() ? getAppModule()->engine().get() : nullptr;
    post<EngineViewInfoManager>(
        "setVirtualViewport", viewName, [engine, insets, view = std::move(view)](EngineViewInfoManager& manager) {
            double const scale = app::AppInfo(engine->getAppInfo()).graphicsDeviceInfo.density;
            base::toolkit::MarginT<float> const margins{
                static_cast<float>(insets.left * scale), static_cast<float>(insets.right * scale),
                static_cast<float>(insets.top * scale), static_cast<float>(insets.bottom * scale)};
            manager.setVirtualViewport(margins);
            if (auto const object = view.lock()) {
                object->onMarginUpdated();
            }
        });
}

void MapViewInfoManager::showOverlay(std::string const& overlay, std::string const& viewName) {
    post<EngineViewInfoManager>("showOverlay", viewName,
                                [overlay](EngineViewInfoManager& manager) { manager.showOverlayMap(overlay); });
}

void MapViewInfoManager::hideOverlay(std::string const& overlay, std::string const& viewName) {
    post<EngineViewInfoManager>("hideOverlay", viewName,
                                [overlay](EngineViewInfoManager& manager) { manager.hideOverlayMap(overlay); });
}

std::int64_t MapViewInfoManager::getMinLevel(std::string const& viewName) const {
    return read<EngineViewInfoManager>(
        "getMinLevel", viewName, [](EngineViewInfoManager& manager) { return std::int64_t{manager.getMinLevel()}; });
}

std::int64_t MapViewInfoManager::getMaxLevel(std::string const& viewName) const {
    return read<EngineViewInfoManager>(
        "getMaxLevel", viewName, [](EngineViewInfoManager& manager) { return std::int64_t{manager.getMaxLevel()}; });
}

std::int64_t MapViewInfoManager::getCameraMinLevel(std::string const& viewName) const {
    return read<EngineViewInfoManager>("getCameraMinLevel", viewName, [](EngineViewInfoManager& manager) {
        return std::int64_t{manager.getCameraMinLevel()};
    });
}

MapViewInfoManager::Rectangle MapViewInfoManager::getViewport(std::string const& viewName) const {
    return read<EngineViewInfoManager>("getViewport", viewName,
                                       [](EngineViewInfoManager& manager) { return manager.getViewport(); });
}

MapViewInfoManager::Rectangle MapViewInfoManager::getVirtualViewport(std::string const& viewName) const {
    return read<EngineViewInfoManager>("getVirtualViewport", viewName,
                                       [](EngineViewInfoManager& manager) { return manager.getVirtualViewport(); });
}

MapViewInfoManager::Center MapViewInfoManager::getVirtualViewportCenter(std::string const& viewName) const {
    return read<EngineViewInfoManager>("getVirtualViewportCenter", viewName, [](EngineViewInfoManager& manager) {
        return manager.getVirtualViewportCenter();
    });
}

void MapViewInfoManager::setShowTileGrid(bool show, std::string const& viewName) {
    post<app::api::dev::MapTileGridManager>("setShowTileGrid", viewName,
                                            [show](app::api::dev::MapTileGridManager& grid) {
                                                if (show) {
                                                    grid.enable();
                                                    grid.showGrid();
                                                } else {
                                                    grid.hideGrid();
                                                    grid.disable();
                                                }
                                            });
}

}  // namespace varmo::bridge

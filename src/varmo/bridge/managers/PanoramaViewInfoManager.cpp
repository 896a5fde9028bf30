/*
 * Carries visibility, refresh and viewport calls to the engine's view-information manager of the
 * named panorama view. The changing calls become commands, while isVisible returns its answer
 * through read. setViewport needs the engine as well as the manager, for the screen density, so it
 * posts a task on the engine and finds the manager inside it.
 */
#include "varmo/bridge/managers/PanoramaViewInfoManager.h"

#include <utility>

#include "varmo/api/view/ViewBase.h"
#include "varmo/app/api/PanoramaViewInfoManager.h"

namespace varmo::bridge {

using EngineViewInfoManager = app::api::PanoramaViewInfoManager;

void PanoramaViewInfoManager::setVisible(bool visible, std::string const& viewName) {
    post<EngineViewInfoManager>("setVisible", viewName,
                                [visible](EngineViewInfoManager& manager) { manager.setVisible(visible); });
}

bool PanoramaViewInfoManager::isVisible(std::string const& viewName) const {
    return read<EngineViewInfoManager>("isVisible", viewName,
                                       [](EngineViewInfoManager& manager) { return manager.isVisible(); });
}

void PanoramaViewInfoManager::forceRefresh(std::string const& viewName) {
    post<EngineViewInfoManager>("forceRefresh", viewName,
                                [](EngineViewInfoManager& manager) { manager.resetAllLayers(); });
}

void PanoramaViewInfoManager::setViewport(std::string const& viewName, platform::Rect rect,
                                          std::shared_ptr<sdk::ViewBase> view) {
    // The command holds the view object until it has run, so a view the
    // host let go of in the meantime still hears of its resize.
    postTask("setViewport", viewName, [viewName, rect, view = std::move(view)](app::IAppEngine& engine) {
        double const scale = engine.getAppInfo().graphicsDeviceInfo.density;
        // At density 1.5 a width of 101 points gives 151.5 and is kept as 151, while a width of
        // 0.5 gives 0.75, truncates to 0 and is raised to 1.
        EngineViewInfoManager::Rectangle const pixels = viewportPixels(rect, scale);
        common::log2Info(common::kTagBridge, "Resize[%s] : (%d, %d)", viewName.c_str(), pixels.width,
                         pixels.height);
        // The lambda's true only reports that a manager was found and took the viewport. Capturing
        // pixels by reference is enough because the lambda's result is needed before this
        // statement ends.
        bool const applied = find<EngineViewInfoManager>(engine, "setViewport", viewName,
                                                         [&pixels](EngineViewInfoManager& manager) {
                                                             manager.setViewport(pixels);
                                                             return true;
                                                         });
        // The callback comes after the new viewport is set, never ahead of it. A null view is
        // accepted: the viewport is still applied and only the notice is skipped.
        if (applied && view) {
            view->resizeCallback();
        }
    });
}

}  // namespace varmo::bridge

#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "varmo/app/factory/ApiManagerFactory.h"

namespace varmo::app::factory {

inline constexpr std::size_t kPanoramaApiManagerCount = 14;

// The managers of a panorama view in the order the view manager creates,
// registers and enables them; a manager that looks another one up while it
// initialises finds only those before it. An entry without a factory is a
// manager whose class is not part of the engine yet: the view goes without
// it.
std::array<ApiManagerFactoryEntry, kPanoramaApiManagerCount> const& PanoramaApiManagerFactories();

std::shared_ptr<api::IApiManager> CreatePanoramaGlobalAttributeManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateWayscopeSceneManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateDepthMapManager(IAppEngine* engine, view::IRenderView* view);
// Double taps step to the next panorama.
std::shared_ptr<api::IApiManager> CreatePanoramaMultitouchNavigationManager(IAppEngine* engine,
                                                                           view::IRenderView* view);
// A one-finger tap selects in the sphere's "preview" and "tile" layers.
std::shared_ptr<api::IApiManager> CreatePanoramaObjectSelectionManager(IAppEngine* engine, view::IRenderView* view);
// Stops its animation on every gesture.
std::shared_ptr<api::IApiManager> CreatePanoramaCameraManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateWayscopeMinimapCameraSyncManager(IAppEngine* engine,
                                                                         view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateWayscopeTransitionGuiManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateWayscopeRoadNameGuiManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateWayscopeMarkerManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreatePanoramaViewInfoManager(IAppEngine* engine, view::IRenderView* view);
std::shared_ptr<api::IApiManager> CreateWayscopeSystemGuiManager(IAppEngine* engine, view::IRenderView* view);

}  // namespace varmo::app::factory

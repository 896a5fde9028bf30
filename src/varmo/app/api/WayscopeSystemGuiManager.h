#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::app::api::gui {
class LogoGui;
}

namespace varmo::app::api {

// The system GUI of a panorama view: the logo in the bottom-right corner, in
// a sprite layer of its own above every other GUI. The logo stays hidden
// until someone shows it; while the manager is enabled it follows viewport
// changes. Render thread only.
class WayscopeSystemGuiManager : public ApiManagerBase<IApiManager> {
public:
    static constexpr char kLayerName[] = "wayscope_system_gui_manager_layer";
    static constexpr char kLogoName[] = "wayscope_logoGui";
    static constexpr int kLayerZOrder = 10000;
    // Points in from the viewport's bottom-right corner.
    static constexpr float kLogoInset = 25.0f;

    WayscopeSystemGuiManager(IAppEngine* engine, view::IRenderView* view);
    ~WayscopeSystemGuiManager() override;

    static std::string const& GetName();
    static std::shared_ptr<WayscopeSystemGuiManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Empty before initialisation and after release.
    std::shared_ptr<gui::LogoGui> const& getLogoGui() const { return _logo; }
    std::shared_ptr<scene::layer::ILayer> const& getLayer() const { return _layer; }

    void onResizeViewport(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    std::shared_ptr<scene::layer::ILayer> _layer;
    std::shared_ptr<gui::LogoGui> _logo;
    base::event::EventListenerPtr _resizeListener;
};

}  // namespace varmo::app::api

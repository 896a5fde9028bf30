#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/api/WayscopePanoramaEvents.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::panorama::data {
class WayscopeResult;
}
namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::app::api::gui {
class WayscopeRoadNameGui;
}

namespace varmo::app::api {

// "wayscope_roadname_gui_manager": the street names of the spots around the
// panorama shown, one billboard label per spot floating in its direction.
// Labels are made when the sphere switches to the requested panorama and
// shown once the scene manager has put it in place. Render thread.
class WayscopeRoadNameGuiManager : public ApiManagerBase<IApiManager> {
public:
    using GuiPtr = std::shared_ptr<gui::WayscopeRoadNameGui>;

    static constexpr int kLayerZOrder = 8000;
    // The first label's z-order; each later spot's label is one lower.
    static constexpr int kFirstGuiZOrder = 20000;
    // How far from the panorama, and how far below its level per unit of
    // that distance, a label floats.
    static constexpr double kLabelDistance = 40.0;
    static constexpr double kLabelDrop = 0.3;

    WayscopeRoadNameGuiManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<WayscopeRoadNameGuiManager> Get(IAppEngine* engine, view::IRenderView* view);

    // In spot order.
    std::vector<GuiPtr> const& getGuis() const { return _guis; }
    // "<name>_layer", a billboard sprite layer.
    std::shared_ptr<scene::layer::ILayer> const& getLayer() const { return _layer; }

    // Each drawn frame: the shown labels follow the camera.
    void preDraw(base::event::Event const& event);
    void onPanoramaUpdate(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    void _makeRoadNameGuis(std::shared_ptr<panorama::data::WayscopeResult> const& result);
    void _removeRoadNameGuis();

    std::shared_ptr<scene::layer::ILayer> _layer;
    std::vector<GuiPtr> _guis;
    base::event::EventListenerPtr _preDrawListener;
    base::event::EventListenerPtr _panoramaListener;
    WayscopeStateListening _panoramaState;
};

}  // namespace varmo::app::api

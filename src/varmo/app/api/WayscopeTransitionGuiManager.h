#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/api/WayscopePanoramaEvents.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::base::object {
class IObject;
}
namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::scene::terrain {
class ITileNode;
}

namespace varmo::app::api::gui {
class WayscopeArrowShape;
}

namespace varmo::app::api {

// "wayscope_transition_gui_manager": the direction arrows of a panorama
// view. Each switch to a requested panorama puts one arrow per spot of the
// result into the shape layer; a tap on an arrow (press, then release on it)
// asks the scene manager for that spot's panorama. Render thread.
class WayscopeTransitionGuiManager : public ApiManagerBase<IApiManager> {
public:
    using ArrowPtr = std::shared_ptr<gui::WayscopeArrowShape>;
    using ArrowEntry = std::pair<std::shared_ptr<scene::terrain::ITileNode>, ArrowPtr>;
    using ArrowMap = std::unordered_map<int, ArrowEntry>;

    static constexpr int kShapeLayerZOrder = 9000;
    static constexpr int kGuiLayerZOrder = 10000;

    WayscopeTransitionGuiManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<WayscopeTransitionGuiManager> Get(IAppEngine* engine, view::IRenderView* view);

    // By arrow index (the spot's position in the result).
    ArrowMap const& getArrows() const { return _arrows; }
    // "<name>_shapeLayer", drawn by the passes "shape".
    std::shared_ptr<scene::layer::ILayer> const& getShapeLayer() const { return _shapeLayer; }
    // "<name>_guiLayer", drawn by the passes "sprite"; nothing is put into it.
    std::shared_ptr<scene::layer::ILayer> const& getGuiLayer() const { return _guiLayer; }

protected:
    void _doInitialize() override;
    void _doRelease() override {}
    void _doEnable() override;
    void _doDisable() override;

private:
    void _onPicked(base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object);
    void _onWayscopeUpdated(base::event::Event const& event);
    void _removeArrows();

    ArrowMap _arrows;
    std::shared_ptr<scene::layer::ILayer> _shapeLayer;
    std::shared_ptr<scene::layer::ILayer> _guiLayer;
    base::event::EventListenerPtr _updatedListener;
    base::event::EventObjectListenerPtr _pickedListener;
    WayscopeStateListening _panoramaState;
};

}  // namespace varmo::app::api

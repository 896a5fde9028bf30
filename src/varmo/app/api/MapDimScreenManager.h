#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/ShapeManagerBase.h"
#include "varmo/app/api/shape/DimScreenLayer.h"
#include "varmo/app/api/shape/IDimScreenLayer.h"

namespace varmo::app::api {

// The dimming screen of a map view: its one dim-screen layer, with the
// polygon style sets its highlights use and the circle-wave animators that
// play on them (the shared shape-manager parts). The layer is made with the manager, on the render thread,
// so a host-thread getter never races to make it; it is enabled and
// disabled with the manager.
class MapDimScreenManager : public ShapeManagerBase {
public:
    static constexpr char const* kLayerId = "highlight_on_dim_screen";

    MapDimScreenManager(IAppEngine* engine, view::IRenderView* view);
    ~MapDimScreenManager() override;

    static std::string const& GetName();
    static std::shared_ptr<MapDimScreenManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Made, initialised and hidden when the manager is initialised; empty
    // before that.
    std::shared_ptr<shape::IDimScreenLayer> getDimScreenLayer() const { return _layer; }
    // Removes every highlight and switches the dimming off.
    void clearAllShapes();

    std::shared_ptr<shape::DimScreenLayer> const& getLayer() const { return _layer; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    std::shared_ptr<shape::DimScreenLayer> _layer;
};

}  // namespace varmo::app::api

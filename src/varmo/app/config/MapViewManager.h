#pragma once

#include <memory>

#include "varmo/app/config/ViewManagerBase.h"
#include "varmo/app/config/builder/ViewResult.h"

namespace varmo::app::event {
class MapAppEventManager;
}

namespace varmo::app::config {

// The view manager of a map view. initialize registers the view-information
// reader, makes the view's event manager and the map's API managers; each
// usable document tears the previous build down and builds terrain, camera,
// technique, the base map and the overlays from it; release takes it all
// apart. Render thread only.
class MapViewManager : public ViewManagerBase {
public:
    MapViewManager(IAppEngine* engine, view::IRenderView* view);
    ~MapViewManager() override;

    void initialize() override;
    void release() override;
    int getType() const override { return 1; }

    std::shared_ptr<event::MapAppEventManager> const& getMapAppEventManager() const {
        return _mapEventManager;
    }

protected:
    // Walks the map's manager table in order; a manager whose class is not
    // built yet is skipped with one log line.
    void _buildInteration() override;
    bool _updateView(std::shared_ptr<IViewInfo> const& viewInfo, ObjectPtr const& result) override;
    // Builds the view from a usable result.
    virtual void _makeViewInfo(std::shared_ptr<builder::ViewResult> const& result, ViewInfoData const& data);

private:
    // The system GUI layer's logo, for documents that ask for it.
    void _showLogo();
    // The camera of a view built for the first time, halfway between the
    // heights of `level` (held to the document's levels) and the next one.
    void _placeStartCamera(int level);

    std::shared_ptr<event::MapAppEventManager> _mapEventManager;
};

}  // namespace varmo::app::config

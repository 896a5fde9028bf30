#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"

namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::api {

// Hands the host a layer of the view's scene by name. Render thread.
class MapSystemLayerManager : public ApiManagerBase<IApiManager> {
public:
    MapSystemLayerManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<MapSystemLayerManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Empty when the scene has no layer of that name (or the manager was
    // released).
    std::shared_ptr<scene::layer::ILayer> getLayer(std::string const& name) const;

protected:
    void _doInitialize() override {}
    void _doRelease() override {}
    void _doEnable() override {}
    void _doDisable() override {}
};

}  // namespace varmo::app::api

#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/api/route/IRouteLayer.h"
#include "varmo/app/api/route/RouteData.h"
#include "varmo/app/api/route/style/IRouteStyle.h"

namespace varmo::geometry::style {
class IStylesSet;
}
namespace varmo::app::api::route {
class RouteLayer;
}
namespace varmo::app::api::route::style {
class RouteStyle;
}

namespace varmo::app::api {

// The route layers and route style sets of a map view, by id, with a default
// layer and a default style set that answer every id not in the tables (the
// default layer is never in the scene, so what is added to it is never
// drawn). All style sets of the view file their styles in one styles set.
// Render thread.
class MapRouteManager : public ApiManagerBase<IApiManager> {
public:
    using LayerTable = std::map<std::string, std::shared_ptr<route::RouteLayer>>;
    using StyleTable = std::map<std::string, std::shared_ptr<route::style::RouteStyle>>;

    MapRouteManager(IAppEngine* engine, view::IRenderView* view);
    ~MapRouteManager() override;

    static std::string const& GetName();
    static std::shared_ptr<MapRouteManager> Get(IAppEngine* engine, view::IRenderView* view);

    // An id that is taken answers its layer as it is (the z-order given is
    // not applied). A new layer is enabled at once, visible view or not.
    std::shared_ptr<route::IRouteLayer> addLayer(route::RouteLayerData const& data);
    std::shared_ptr<route::IRouteLayer> getLayer(std::string const& id) const;
    // Releases the layer (its routes and scene layers) and forgets it.
    void removeLayer(std::string const& id);
    // The routes of every layer of the table; the default layer is left.
    void clearAllRoutes();

    // An id that is taken answers its set unchanged.
    std::shared_ptr<route::style::IRouteStyle> addRouteStyle(route::style::RouteMultiStyleDatas const& datas);
    std::shared_ptr<route::style::IRouteStyle> addRouteStyle(route::style::RouteStyleDatas const& datas);
    // An id it does not hold answers the default set, with a warning naming it.
    std::shared_ptr<route::style::IRouteStyle> getRouteStyle(std::string const& id) const;
    void removeRouteStyle(std::string const& id);

    LayerTable const& getLayers() const { return _layers; }
    StyleTable const& getRouteStyles() const { return _styles; }
    std::shared_ptr<geometry::style::IStylesSet> const& getStylesSet() const { return _stylesSet; }

protected:
    void _doInitialize() override;
    // The layers of the table are only disabled here; they stay until the
    // manager goes.
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    template <class Datas>
    std::shared_ptr<route::style::IRouteStyle> _addRouteStyle(Datas const& datas);

    StyleTable _styles;
    LayerTable _layers;
    std::shared_ptr<route::RouteLayer> _defaultLayer;
    std::shared_ptr<route::style::RouteStyle> _defaultStyle;
    std::shared_ptr<geometry::style::IStylesSet> _stylesSet;
};

}  // namespace varmo::app::api

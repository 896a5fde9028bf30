#pragma once

#include <memory>
#include <vector>

#include "varmo/app/api/shape/ComponentShape.h"
#include "varmo/app/api/shape/IPolygon.h"
#include "varmo/app/api/shape/PolygonData.h"
#include "varmo/app/api/shape/component/IPolygonComponents.h"

namespace varmo::app::api::shape {

// A host polygon shape: local (offsets from a base position) or map
// (absolute points, placed at the centre of their box).
class Polygon : public ComponentShape<IPolygon, component::IPolygonComponents> {
public:
    Polygon(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, MapPolygonData const& data);
    Polygon(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, PolygonData const& data);

    void changeDataAndStyle(std::vector<PolygonPointsData> const& polygons,
                            std::shared_ptr<style::IPolygonStyle> const& style) override;
    void changeDataAndStyle(std::vector<MapPolygonPointsData> const& polygons,
                            std::shared_ptr<style::IPolygonStyle> const& style) override;
};

}  // namespace varmo::app::api::shape

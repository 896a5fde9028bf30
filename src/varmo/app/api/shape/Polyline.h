#pragma once

#include <memory>
#include <vector>

#include "varmo/app/api/shape/ComponentShape.h"
#include "varmo/app/api/shape/IPolyline.h"
#include "varmo/app/api/shape/PolylineData.h"
#include "varmo/app/api/shape/component/IPolylineComponents.h"

namespace varmo::app::api::shape {

// A host polyline shape: local (offsets from a base position) or map
// (absolute points, placed at the centre of their box).
class Polyline : public ComponentShape<IPolyline, component::IPolylineComponents> {
public:
    Polyline(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, MapPolylineData const& data);
    Polyline(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, PolylineData const& data);

    void changeDataAndStyle(std::vector<PolylinePointsData> const& polylines,
                            std::shared_ptr<style::IPolylineStyle> const& style) override;
    void changeDataAndStyle(std::vector<MapPolylinePointsData> const& polylines,
                            std::shared_ptr<style::IPolylineStyle> const& style) override;
};

}  // namespace varmo::app::api::shape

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

protected:
    // A shown polyline is in its layer's line batch as long as it is in the
    // scene layer, with the scene shape it is shown with.
    void _doShow() override;
    void _doHide() override;

private:
    void _leaveBatch();

    // The batch the scene shape is in and the shape; the batch is the
    // layer's, and gone once the layer is.
    LineBatch* _batch = nullptr;
    scene::node::shape::IShape const* _batched = nullptr;
};

}  // namespace varmo::app::api::shape

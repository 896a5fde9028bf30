#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/shape/IPolygon.h"
#include "varmo/app/api/shape/IPolyline.h"
#include "varmo/app/api/shape/PolygonData.h"
#include "varmo/image/Color.h"

namespace varmo::app::api::shape {

// The host's dimming screen: a full-screen rectangle in one translucent
// colour over the map, and highlight polygons that the dimming leaves
// clear. Polygons only; adds build in the background and complete in a
// later frame, removes and clearing act at once.
class IDimScreenLayer {
public:
    using Completion = std::shared_ptr<std::function<void()>>;
    using PolygonPtr = std::shared_ptr<IPolygon>;
    using PolylinePtr = std::shared_ptr<IPolyline>;

    virtual ~IDimScreenLayer() = default;

    // The whole dimming at once: rectangle and highlights.
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual std::string const& getId() const = 0;
    virtual PolygonPtr addPolygon(MapPolygonData const& data, Completion const& completion) = 0;
    virtual std::vector<PolygonPtr> addPolygons(std::vector<MapPolygonData> const& datas,
                                                Completion const& completion) = 0;
    virtual PolygonPtr addPolygon(PolygonData const& data, Completion const& completion) = 0;
    virtual std::vector<PolygonPtr> addPolygons(std::vector<PolygonData> const& datas,
                                                Completion const& completion) = 0;
    virtual PolygonPtr getPolygon(std::string const& id) const = 0;
    virtual void removePolygon(std::string const& id, Completion const& completion) = 0;
    virtual void clearAllShapes() = 0;
    // Packed 0xRRGGBBAA; its alpha is how strongly the map is darkened.
    virtual void setDimColor(image::Color const& color) = 0;
};

}  // namespace varmo::app::api::shape

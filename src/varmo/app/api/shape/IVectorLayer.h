#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/shape/IPolygon.h"
#include "varmo/app/api/shape/IPolyline.h"
#include "varmo/app/api/shape/PolygonData.h"
#include "varmo/app/api/shape/PolylineData.h"

namespace varmo::app::api::shape {

// A host shape layer: polygons and polylines by id in one id space. Adds
// build in the background and call their completion in a later frame;
// removes, show, hide and clearing act at once. Look-ups never answer an
// empty pointer.
class IVectorLayer {
public:
    using Completion = std::shared_ptr<std::function<void()>>;
    using PolygonPtr = std::shared_ptr<IPolygon>;
    using PolylinePtr = std::shared_ptr<IPolyline>;

    virtual ~IVectorLayer() = default;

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
    virtual void showAllPolygons() = 0;
    virtual void hideAllPolygons() = 0;
    virtual PolylinePtr addPolyline(MapPolylineData const& data, Completion const& completion) = 0;
    virtual PolylinePtr addPolyline(PolylineData const& data, Completion const& completion) = 0;
    virtual PolylinePtr getPolyline(std::string const& id) const = 0;
    virtual void removePolyline(std::string const& id, Completion const& completion) = 0;
    virtual void showAllPolylines() = 0;
    virtual void hideAllPolylines() = 0;
    virtual void clearAllShapes() = 0;
    virtual void showAllShapes() = 0;
    virtual void hideAllShapes() = 0;
};

}  // namespace varmo::app::api::shape

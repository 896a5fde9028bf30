#pragma once

#include <memory>
#include <vector>

#include "varmo/app/api/shape/IShape.h"
#include "varmo/app/api/shape/PolygonData.h"

namespace varmo::app::api::shape {

// A polygon shape; a change is built in the background and swapped in by a
// later frame, keeping the shape's own translation.
class IPolygon : public IShape {
public:
    virtual void changeDataAndStyle(std::vector<PolygonPointsData> const& polygons,
                                    std::shared_ptr<style::IPolygonStyle> const& style) = 0;
    virtual void changeDataAndStyle(std::vector<MapPolygonPointsData> const& polygons,
                                    std::shared_ptr<style::IPolygonStyle> const& style) = 0;
};

}  // namespace varmo::app::api::shape

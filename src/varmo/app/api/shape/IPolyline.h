#pragma once

#include <memory>
#include <vector>

#include "varmo/app/api/shape/IShape.h"
#include "varmo/app/api/shape/PolylineData.h"

namespace varmo::app::api::shape {

// A polyline shape; a change is built in the background and swapped in by a
// later frame, keeping the shape's own translation.
class IPolyline : public IShape {
public:
    virtual void changeDataAndStyle(std::vector<PolylinePointsData> const& polylines,
                                    std::shared_ptr<style::IPolylineStyle> const& style) = 0;
    virtual void changeDataAndStyle(std::vector<MapPolylinePointsData> const& polylines,
                                    std::shared_ptr<style::IPolylineStyle> const& style) = 0;
};

}  // namespace varmo::app::api::shape

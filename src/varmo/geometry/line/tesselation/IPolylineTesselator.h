#pragma once

#include <cstdint>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/geometry/line/PolylineData.h"
#include "varmo/geometry/line/TesselatedLineT.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::line::tesselation {

// Turns a route's visible runs into tessellated lines relative to the camera.
class IPolylineTesselator : public base::object::IObject {
public:
    // Uses the first `count` runs; true when they held any point.
    virtual bool tesselate(view::IRenderView const& view, std::vector<PolylineData> const& lines, int count) = 0;
    // Slots are reused: only the first getInfoCount() are valid.
    virtual std::vector<TesselatedLineT<float>> const& getTesselatedPoints() const = 0;
    virtual std::uint32_t getInfoCount() const = 0;
    virtual std::uint32_t getPointCount() const = 0;
};

}  // namespace varmo::geometry::line::tesselation

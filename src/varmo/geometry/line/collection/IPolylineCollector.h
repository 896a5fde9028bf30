#pragma once

#include <cstdint>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/geometry/line/PolylineData.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::geometry::line {
class LineInfo;
}
namespace varmo::geometry::line::lod {
struct LodPolylineData;
}

namespace varmo::geometry::line::collection {

// Gathers the drawable runs of one level of a route for the current camera.
class IPolylineCollector : public base::object::IObject {
public:
    // True when some part of the level is in view.
    virtual bool collect(lod::LodPolylineData const& data, LineInfo const& info, view::IRenderView const& view) = 0;
    // Entries are reused between calls: only the first
    // getCollectedDataCount() belong to the last collect.
    virtual std::vector<PolylineData> const& getCollectedData() const = 0;
    virtual std::uint32_t getCollectedDataCount() const = 0;
};

}  // namespace varmo::geometry::line::collection

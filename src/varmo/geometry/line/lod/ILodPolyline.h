#pragma once

#include "varmo/base/object/IObject.h"
#include "varmo/geometry/line/lod/LodPolylineData.h"

namespace varmo::geometry::line {
class LineInfo;
}

namespace varmo::geometry::line::lod {

// A route line simplified once per zoom level, each level with its own bound
// partition.
class ILodPolyline : public base::object::IObject {
public:
    // Builds levels 0 to maxLevel.
    virtual void build(LineInfo const& info, int maxLevel) = 0;
    // Destroys every level.
    virtual void clear() = 0;
    // The nearest level held.
    virtual LodPolylineData const& getLodData(int level) const = 0;
};

}  // namespace varmo::geometry::line::lod

#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/line/bound/IPolylineBoundNode.h"
#include "varmo/geometry/line/collection/IPolylineCollector.h"

namespace varmo::geometry::style {
class IStyle;
}

namespace varmo::geometry::line::collection {

// Stitches the runs a level's bound partition finds in the frustum into
// continuous lines. A run shorter than the next segment's half width is not
// drawn on its own: it joins that segment's run and the joined line takes the
// style of its longest part.
class VisiblePolylineCollector : public base::object::ObjectBase<IPolylineCollector> {
public:
    // Out-of-range style indices or segment keys throw std::out_of_range; a
    // level without a bound partition is never in view.
    bool collect(lod::LodPolylineData const& data, LineInfo const& info, view::IRenderView const& view) override;
    std::vector<PolylineData> const& getCollectedData() const override { return collected; }
    std::uint32_t getCollectedDataCount() const override { return collectedCount; }

private:
    using Runs = std::vector<std::pair<int, int>>;

    double _stichingSegment(lod::LodPolylineData const& data, Runs& runs, double width, style::IStyle* style);
    void _makeVisibleLine(lod::LodPolylineData const& data, double width, style::IStyle* style);
    static double _pieceSum(lod::LodPolylineData const& data, int from, int to);

    std::vector<PolylineData> collected;
    std::uint32_t collectedCount = 0;
    double runLength = 0.0;
    double longestPart = 0.0;
    std::int32_t segmentFirst = 0;
    std::int32_t segmentLast = 0;
    std::int32_t runStart = 0;
    std::int32_t runEnd = 0;
    // Kept between calls so the map's nodes are the only thing a call builds.
    bound::IPolylineBoundNode::VisibleLines visible;
};

}  // namespace varmo::geometry::line::collection

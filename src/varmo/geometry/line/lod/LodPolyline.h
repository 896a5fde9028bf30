#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/line/lod/ILodPolyline.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::line::lod {

// The top level keeps every point of every polyline; each lower level is
// simplified from the one above with a tolerance of half the route's widest
// line in map units at that level, so a level drops what its pixels cannot
// show.
class LodPolyline : public base::object::ObjectBase<ILodPolyline> {
public:
    using Vector2 = LodPolylineData::Vector2;

    // The view (terrain, tile system, device) is not owned and must outlive
    // this object.
    explicit LodPolyline(view::IRenderView const& view) : _view(view) {}

    // Appends to the levels already held (their bound nodes are replaced):
    // clear first to rebuild. A maximum level below 0 leaves no levels and
    // throws std::out_of_range. A line without polylines or without a style
    // group gives empty levels and one log line.
    void build(LineInfo const& info, int maxLevel) override;
    void clear() override { _levels.clear(); }
    // level - minLevel clamped to the levels held; std::out_of_range when
    // none is.
    LodPolylineData const& getLodData(int level) const override;

    int getMinLevel() const { return _minLevel; }
    int getMaxLevel() const { return _maxLevel; }
    float getMaxLineWidth() const { return _maxLineWidth; }
    std::size_t getLevelCount() const { return _levels.size(); }

private:
    using Points = std::vector<Vector2>;

    // A level where every segment collapsed keeps the first point and the
    // farther of the second and the last point of the level above.
    static void _checkEmptyPoint(Points const& source, Points* target);
    // Makes the level end at the route's final point: replaces the last
    // point when it lies closer than the tolerance, else appends it to the
    // last segment.
    static void _checkLastPositionInLodData(Points const& source, Points* target,
                                            std::pair<int, int>* segment, double tolerance);

    view::IRenderView const& _view;
    int _minLevel = 0;
    int _maxLevel = 0;
    float _maxLineWidth = 40.0f;
    std::vector<LodPolylineData> _levels;
};

}  // namespace varmo::geometry::line::lod

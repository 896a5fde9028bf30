#include "varmo/geometry/line/LineInfo.h"

namespace varmo::geometry::line {

void LineInfo::addLine(std::vector<Vector2> const& points, unsigned char styleIndex) {
    if (points.size() < 2) {
        return;
    }
    _lines.push_back(points);
    _styleIndices.push_back(styleIndex);
    ++_lineCount;
}

}  // namespace varmo::geometry::line

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/geometry/line/PolylineData.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::line::clip {

// Cuts lines to the part that projects inside a viewport and gives each kept
// point its terrain height.
class IPolylineClipper : public base::object::IObject {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Rectangle = base::toolkit::RectangleT<int>;
    // The viewport's screen corners in order around it.
    using Corners = std::array<Vector2, 4>;

    // Clips the first `count` lines; true when a clipped line was made. A
    // count beyond the vector throws std::out_of_range.
    virtual bool clip(view::IRenderView const& view, std::vector<PolylineData> const& lines, int count,
                      Rectangle const& viewport, Corners const& corners) = 0;
    // Entries are reused: only the first getClippedDataCount() are valid.
    virtual std::vector<PolylineData> const& getClippedData() const = 0;
    virtual std::uint32_t getClippedDataCount() const = 0;
    // The segment ending at point j of `line` is not wholly inside: adds its
    // crossings with the viewport's border.
    virtual bool _makeEdgePoints(view::IRenderView const& view, PolylineData const& line, Vector2 const& prev,
                                 Vector2 const& cur, int j, Corners const& corners) = 0;
};

}  // namespace varmo::geometry::line::clip

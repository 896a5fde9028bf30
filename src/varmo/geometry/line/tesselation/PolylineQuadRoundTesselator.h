#pragma once

#include <cstdint>

#include "varmo/geometry/line/tesselation/PolylineTesselatorBase.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::geometry::line::tesselation {

// Rounds corners with a quadratic Bezier arc, breaks the line at corners too
// sharp or too tight to round, and carries a line on across touching runs of
// equal width without caps.
class PolylineQuadRoundTesselator : public PolylineTesselatorBase {
public:
    // A run with fewer heights than points throws std::out_of_range; a count
    // beyond the runs throws it when the missing run is reached.
    bool tesselate(view::IRenderView const& view, std::vector<PolylineData> const& lines, int count) override;
    std::uint32_t getPointCount() const override { return pointCount; }

private:
    using Vector2f = math::algebra::Vector2T<float, float>;
    using Vector2d = math::algebra::Vector2T<double, double>;

    void _makeLine(PolylineData const& prev, PolylineData const& cur, PolylineData const& next);
    bool _interpolationLine();
    void _append(Vector2f const& position, Vector2f const& direction, float distance);
    // Appends a point whose direction and distance come from the line's last point.
    void _appendFollowing(Vector2f const& position);
    Vector2f _relative(Vector2d const& point) const;
    static bool _touches(PolylineData const& earlier, PolylineData const& later);

    std::uint32_t pointCount = 0;
    TesselatedLineT<float>* currentLine = nullptr;
    float breakCosine = -0.75f;
    PolylineData emptyData;
    math::algebra::Vector3T<double, double> origin;
    float joinRadius = 0.0f;
    Vector2f prevPoint;
    Vector2f current;
    Vector2f next;
    Vector2f prevDir;
    Vector2f nextDir;
    float value = 0.0f;
    float prevLen = 0.0f;
    float nextLen = 0.0f;
};

}  // namespace varmo::geometry::line::tesselation

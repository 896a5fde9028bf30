#pragma once

#include <cstdint>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/line/clip/IPolylineClipper.h"

namespace varmo::geometry::line::clip {

// Crossings become ground positions under the screen point.
class PolylineViewportClipper : public base::object::ObjectBase<IPolylineClipper> {
public:
    bool clip(view::IRenderView const& view, std::vector<PolylineData> const& lines, int count,
              Rectangle const& viewport, Corners const& corners) override;
    std::vector<PolylineData> const& getClippedData() const override { return clipped; }
    std::uint32_t getClippedDataCount() const override { return clippedCount; }
    bool _makeEdgePoints(view::IRenderView const& view, PolylineData const& line, Vector2 const& prev,
                         Vector2 const& cur, int j, Corners const& corners) override;

protected:
    void _addClipLine();
    // Closes the entry being filled and opens the next.
    void _finishClipLine(PolylineData const& line);
    void _append(Vector2 const& point, float pointHeight);
    static void _intersectViewportEdge(std::vector<Vector2>& out, Vector2 const& a, Vector2 const& b,
                                       Corners const& corners);

    std::vector<PolylineData> clipped;
    PolylineData* current = nullptr;
    std::uint32_t clippedCount = 0;
    float height = 0.0f;
    float prevHeight = 0.0f;
    bool prevInside = false;
    bool curInside = false;
    // Scratch for the crossings of one segment, kept to avoid allocating.
    std::vector<Vector2> edges;
};

// For terrains with heights: a crossing is placed where its screen ray meets
// the upward-facing plane through the crossing segment, whose ends carry
// their terrain heights.
class PolylineOnTerrainHeightViewportClipper : public PolylineViewportClipper {
public:
    bool _makeEdgePoints(view::IRenderView const& view, PolylineData const& line, Vector2 const& prev,
                         Vector2 const& cur, int j, Corners const& corners) override;
};

}  // namespace varmo::geometry::line::clip

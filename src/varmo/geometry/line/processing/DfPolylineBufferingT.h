#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/line/TesselatedLineT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::line::processing {

// Turns tessellated lines into distance-field triangles: a vertex pair per
// point, plus quads for rounded joints, dash restarts and caps.
template <class T>
class DfPolylineBufferingT {
public:
    using Vector2 = math::algebra::Vector2T<T, T>;
    using Vertex = buffer::DFVertexT<T>;
    using Line = TesselatedLineT<T>;
    using Point = TesselatedPointT<T>;

    // 16-bit indices address this many vertices per buffer.
    static constexpr std::size_t kMaxVertices = 65536;

    // One buffer's working state, reused across its lines.
    struct Param {
        // First vertex of the latest pair; after a line, the vertex count.
        std::int32_t indexBase = 0;
        T bodyExtrusion = T(1);
        T cornerExtrusion = T(1.41421354);
        // A point whose segments' directions have a dot product below this
        // gets a round joint; at a smaller turn both segments share one pair
        // of vertices across the bisector (a mitre). JointDot gives the value
        // for a line's width; the default joins at any turn past about 2.6
        // degrees.
        T jointDot = T(0.999);
        // A solid line's joint past jointDot is a bevel (one triangle across
        // the outer side of the turn) instead of a rounded cap. Only for
        // lines so thin the round part cannot show: an area's edge band.
        bool bevelJoints = false;
        // The side of the line a fill of the line's own colour covers (1
        // left, -1 right, 0 none): an area's edge band, drawn on the other
        // side only. A turn whose outer side is that side needs no joint,
        // the fill closes the gap between the two segments' quads.
        std::int8_t fillSide = 0;
        buffer::LineType lineType = buffer::LineType::Stroke;
        buffer::DashType dashType = buffer::DashType::Solid;
        // Palette coordinate times 16384.
        Vector2 uv = Vector2::Zero();
        std::vector<Vertex>* vertices = nullptr;
        std::vector<std::uint16_t>* indices = nullptr;
    };

    // Appends one line. An invisible style or a line of fewer than two
    // points adds nothing. A line that would take the buffer past index
    // 65,535 is refused: the buffer and `param` stay as they were, a line is
    // logged and the result is false.
    static bool MakeVertices(Param* param, Line const& line);

    // An area's anti-aliased edge (param->fillSide not 0) as one strip on
    // the side away from the fill: a quad a segment whose fill-side corners
    // are vertices already in the buffer, point k's at
    // innerFirst + k % innerCount (the fill's own, which the shaders draw
    // alike there), and one vertex a point on the other side, shared by the
    // point's two segments where jointDot mitres it, two and a bevel past
    // that unless the fill covers the turn. No caps: a run ends where the
    // outline meets an edge that is not drawn, and the band beyond goes on
    // from the same end. Solid only. Refused as MakeVertices refuses.
    static bool MakeEdgeBand(Param* param, Line const& line, std::uint32_t innerFirst, std::uint32_t innerCount);

    // The jointDot for a line drawn at most `extrudedHalfWidth` pixels to
    // each side of its centre: the mitre at a turn of angle a reaches
    // extrudedHalfWidth * (1 / cos(a / 2) - 1) past the round joint, so a
    // turn is joined only where that passes kJointGap pixels. Never above
    // the default.
    static T JointDot(T extrudedHalfWidth);
    static constexpr T kJointGap = T(0.125);
    // The jointDot that mitres every turn whose shared pair reaches at most
    // `limit` (at least 1) times the half width out: 1 / cos(a / 2) <= limit.
    static T MitreLimitDot(T limit);

private:
    static void _MakeStartVertex(Param* param, Line const& line);
    // `reach` scales the pair's extrusion.
    static void _FillVertices(Param* param, Point const& point, Vector2 const& direction, buffer::CapType cap,
                              T reach = T(1));
    static void _FillVerticesAndIndices(Param* param, Point const& point, Vector2 const& direction,
                                        buffer::CapType cap, T reach = T(1));
    // The pair ending the segment into point k and its quad; `shared` when
    // the next segment starts from the same pair (no joint at k).
    static void _FillSegmentEnd(Param* param, Line const& line, std::size_t k, bool shared);
    static void _MakeJointCap(Param* param, Point const& point, Vector2 const& direction);
    // The joint at a turn from `into` to `out`, the pair ending the segment
    // into it at indexBase: a rounded cap on that pair and the pair the next
    // segment starts from, or with bevelJoints that pair and the bevel.
    static void _MakeJoint(Param* param, Point const& point, Vector2 const& into, Vector2 const& out);
    // Whether the fill covers the outer side of the turn from `into` to
    // `out`.
    static bool _FillCoversJoint(Param const& param, Vector2 const& into, Vector2 const& out);
    // The bevel from the pair at `from` to the pair at `to` across the
    // outer side of the turn from `into` to `out`.
    static void _AppendBevel(Param* param, std::int32_t from, std::int32_t to, Vector2 const& into,
                             Vector2 const& out);
    static void _MakeDashJointCap(Param* param, Point const& point, Vector2 const& direction);
    static void _MakeEndSquareCapVertex(Param* param, Line const& line);
    static void _MakeEndArrowCapVertex(Param* param, Line const& line, buffer::CapType edge);

    static void _BuildLine(Param* param, Line const& line);
    // A solid closed line: every point, the closing one too, joined or
    // mitred by jointDot, and no caps.
    static void _BuildRing(Param* param, Line const& line);
    static void _BuildEdgeBand(Param* param, Line const& line, std::uint32_t innerFirst, std::uint32_t innerCount);
    // The shared pair's direction and reach at a turn from `into` to `out`.
    static std::pair<Vector2, T> _Mitre(Vector2 const& into, Vector2 const& out);
};

extern template class DfPolylineBufferingT<float>;

}  // namespace varmo::geometry::line::processing

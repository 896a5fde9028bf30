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

    // The jointDot for a line drawn at most `extrudedHalfWidth` pixels to
    // each side of its centre: the mitre at a turn of angle a reaches
    // extrudedHalfWidth * (1 / cos(a / 2) - 1) past the round joint, so a
    // turn is joined only where that passes kJointGap pixels. Never above
    // the default.
    static T JointDot(T extrudedHalfWidth);
    static constexpr T kJointGap = T(0.125);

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
    static void _MakeDashJointCap(Param* param, Point const& point, Vector2 const& direction);
    static void _MakeEndSquareCapVertex(Param* param, Line const& line);
    static void _MakeEndArrowCapVertex(Param* param, Line const& line, buffer::CapType edge);

    static void _BuildLine(Param* param, Line const& line);
    // A solid closed line: every point, the closing one too, joined or
    // mitred by jointDot, and no caps.
    static void _BuildRing(Param* param, Line const& line);
    // The shared pair's direction and reach at a turn from `into` to `out`.
    static std::pair<Vector2, T> _Mitre(Vector2 const& into, Vector2 const& out);
};

extern template class DfPolylineBufferingT<float>;

}  // namespace varmo::geometry::line::processing

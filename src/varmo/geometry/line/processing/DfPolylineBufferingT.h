#pragma once

#include <cstdint>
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

private:
    static void _MakeStartVertex(Param* param, Line const& line);
    static void _FillVertices(Param* param, Point const& point, Vector2 const& direction, buffer::CapType cap);
    static void _FillVerticesAndIndices(Param* param, Point const& point, Vector2 const& direction,
                                        buffer::CapType cap);
    static void _MakeJointCap(Param* param, Point const& point, Vector2 const& direction);
    static void _MakeDashJointCap(Param* param, Point const& point, Vector2 const& direction);
    static void _MakeEndSquareCapVertex(Param* param, Line const& line);
    static void _MakeEndArrowCapVertex(Param* param, Line const& line, buffer::CapType edge);

    static void _BuildLine(Param* param, Line const& line);
};

extern template class DfPolylineBufferingT<float>;

}  // namespace varmo::geometry::line::processing

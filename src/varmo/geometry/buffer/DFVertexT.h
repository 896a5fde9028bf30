#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::geometry::buffer {

// Pass a line vertex belongs to: the outline is drawn first, the body over it.
enum class LineType : std::int8_t { Stroke = 0, Body = 1 };
enum class DashType : std::int8_t { Solid = 0, Dashed = 1 };
// Shape of a line end; the arrow cap writes its edge flag (0 or 1) instead.
enum class CapType : std::int8_t { Rounded = 0, Square = 1 };

// One distance-field line vertex: the point on the centre line plus what the
// line shaders need to extrude it. Tightly packed, 44 bytes (layout "DFVertex").
template <class T>
struct DFVertexT {
    // (x, y, 0, 0).
    math::algebra::Vector4T<T, T> position;
    // Unit extrusion direction, fixed point with 16384 as the unit.
    math::algebra::Vector2T<short, float> normal;
    // Palette coordinate, fixed point with 16384 as the unit.
    math::algebra::Vector2T<short, float> uv;
    // Extrusion factor, distance along the line, attribute, cap code.
    math::algebra::Vector4T<T, T> line;
    // Line type, dash type, side across the line, position along a cap.
    math::algebra::Vector4T<char, float> flag;
};

static_assert(sizeof(DFVertexT<float>) == 44, "the DFVertex layout is 44 bytes");

// Shared by the buffers of one pickable feature; the tile builders define it.
struct DFEntity;

// The vertices and indices of one polyline or polygon outline.
template <class T>
struct DFBufferT {
    std::vector<DFVertexT<T>> vertices;
    std::vector<std::uint16_t> indices;
    std::shared_ptr<DFEntity> entity;
};

// A route pattern vertex (layout "PT", 20 bytes).
template <class T>
struct P3T2VertexT {
    P3T2VertexT() = default;
    P3T2VertexT(math::algebra::Vector2T<T, T> const& point, T z, T u, T v)
        : position(point.x, point.y, z), uv(u, v) {}

    math::algebra::Vector3T<T, T> position;
    math::algebra::Vector2T<T, T> uv;
};

static_assert(sizeof(P3T2VertexT<float>) == 20, "the PT layout is 20 bytes");

}  // namespace varmo::geometry::buffer

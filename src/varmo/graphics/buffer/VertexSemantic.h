#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "varmo/graphics/NameTable.h"

namespace varmo::graphics::buffer {

// The meaning of a vertex input, and also the attribute location it is bound
// to. 8 to 14 are packed variants of a base meaning: "_s" is 16-bit and "_b"
// 8-bit integer data.
enum class VertexSemantic : std::int32_t {
    Position = 0,
    Normal = 1,
    Uv = 2,
    Uv2 = 3,
    Line = 4,
    Pattern = 5,
    Binormal = 6,
    Color = 7,
    PositionS = 8,
    NormalB = 9,
    NormalS = 10,
    UvS = 11,
    UvB = 12,
    LineS = 13,
    ColorB = 14,
    Flag = 15,
    // Not a meaning: marks a layout slot that carries no input.
    NoSemantic = 16,
};

// Number of real semantics, and of the per-semantic slots of a layout.
inline constexpr std::size_t kVertexSemanticCount = 16;

// The meaning a packed variant stands for (a_position_s -> a_position, ...);
// every other value is its own base.
constexpr VertexSemantic BaseVertexSemantic(VertexSemantic semantic) noexcept {
    switch (semantic) {
        case VertexSemantic::PositionS:
            return VertexSemantic::Position;
        case VertexSemantic::NormalB:
        case VertexSemantic::NormalS:
            return VertexSemantic::Normal;
        case VertexSemantic::UvS:
        case VertexSemantic::UvB:
            return VertexSemantic::Uv;
        case VertexSemantic::LineS:
            return VertexSemantic::Line;
        case VertexSemantic::ColorB:
            return VertexSemantic::Color;
        default:
            return semantic;
    }
}

namespace detail {

using VertexSemanticRow = NameTableEntry<std::string_view, VertexSemantic>;

inline constexpr std::array<VertexSemanticRow, 16> kVertexSemanticRows{{
    {"a_position", VertexSemantic::Position},
    {"a_normal", VertexSemantic::Normal},
    {"a_uv", VertexSemantic::Uv},
    {"a_uv2", VertexSemantic::Uv2},
    {"a_line", VertexSemantic::Line},
    {"a_pattern", VertexSemantic::Pattern},
    {"a_binormal", VertexSemantic::Binormal},
    {"a_color", VertexSemantic::Color},
    {"a_position_s", VertexSemantic::PositionS},
    {"a_normal_b", VertexSemantic::NormalB},
    {"a_normal_s", VertexSemantic::NormalS},
    {"a_uv_s", VertexSemantic::UvS},
    {"a_uv_b", VertexSemantic::UvB},
    {"a_line_s", VertexSemantic::LineS},
    {"a_color_b", VertexSemantic::ColorB},
    {"a_flag", VertexSemantic::Flag},
}};

}  // namespace detail

// Vertex input name -> semantic.
inline constexpr auto StringToVertexSemantic = MakeNameTable<16>(detail::kVertexSemanticRows);
// Semantic -> vertex input name.
inline constexpr auto VertexSemanticToString =
    MakeNameTable<16>(SwapNameTableRows(detail::kVertexSemanticRows));

}  // namespace varmo::graphics::buffer

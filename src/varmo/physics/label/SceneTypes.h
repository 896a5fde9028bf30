#pragma once

#include <cstdint>
#include <tuple>

// The scene type the label contract mentions. The scene library defines it;
// this declaration only names it, so the label contract sits below the scene
// and meets it unchanged.
namespace varmo::scene::terrain {
// Level, row and column; the same tuple the scene and the content requests
// use, so this alias may meet theirs in one translation unit.
using TileKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
}  // namespace varmo::scene::terrain

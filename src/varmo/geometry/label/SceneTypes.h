#pragma once

#include <cstdint>
#include <tuple>

// The scene types the label contracts mention. The scene library defines
// them; these declarations only name them, so the label side builds without
// the scene and meets it unchanged.
namespace varmo::scene::terrain {
// Level, row and column; the same tuple the scene and the content requests
// use, so this alias may meet theirs in one translation unit.
using TileKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
}  // namespace varmo::scene::terrain

namespace varmo::scene::mesh {
class IMesh;
}

namespace varmo::scene::node::shape {
class IShape;
}

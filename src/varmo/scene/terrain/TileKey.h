#pragma once

#include <cstdint>
#include <tuple>

#include "varmo/content/LoadingOption.h"

namespace varmo::scene::terrain {

// Level, row and column. Tuples order level first, then row, then column, so
// every table keyed by tiles walks the coarser levels first. It is the content
// request's tile key type, so requests and tiles share keys as they are.
using TileKey = content::LoadingTileKey;

inline std::int32_t GetLevel(TileKey const& key) noexcept {
    return std::get<0>(key);
}
inline std::int32_t GetRow(TileKey const& key) noexcept {
    return std::get<1>(key);
}
inline std::int32_t GetColumn(TileKey const& key) noexcept {
    return std::get<2>(key);
}

}  // namespace varmo::scene::terrain

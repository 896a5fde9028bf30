#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/io/Uri.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::scene::terrain {

// The rectangle of a tile in world x and y.
struct TileBound {
    double maxX = 0;
    double minX = 0;
    double minY = 0;
    double maxY = 0;
};

// One level of a tile system.
struct TileInfoPerLevel {
    // Camera height at which the level begins.
    double height = 0;
    // World units covered by one pixel of a tile of the level.
    double resolution = 0;
    double scale = 1.0;
    // Half extents of the ground seen from `height`.
    math::algebra::Vector2T<double, double> viewSize;
    std::int32_t tileCount = 0;
    double tileSize = 0;
};

// Address templates of a layer's tiles, with "[z]", "[x]" and "[y]" in them.
struct TileUriFuncData {
    std::vector<std::string> templates;
    // The character position from which placeholders are searched.
    std::int32_t searchOffset = 0;
    std::string suffix;
};

// Tile key and trailing text to a content address.
using TileUriFunc = std::function<base::io::Uri(TileKey const&, std::string const&)>;

enum class TileSystemEventType : std::uint32_t {
    Created = 0,
    Removed = 1,
    CameraIn = 2,
    CameraOut = 3,
    Changed = 4,
    Updated = 5,
};

}  // namespace varmo::scene::terrain

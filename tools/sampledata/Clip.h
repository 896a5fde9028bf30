#pragma once

#include <cstdint>
#include <vector>

#include "fixtures/W8q.h"
#include "sampledata/Sources.h"

namespace varmo::sampledata {

// Tile-local coordinates: tile units from the tile centre, y north, the tile
// spanning [-kHalfTile, kHalfTile] on both axes.
inline constexpr double kHalfTile = fixtures::map_grid::kTileUnits / 2;
// Lines run this far past the tile edge, so joins and caps at the seam are
// drawn by both tiles.
inline constexpr double kLineMargin = 64;

// World metres to one tile's units (not rounded).
struct TileFrame {
    int level = 0, column = 0, row = 0;
    Point centre;
    double unit = 1;

    TileFrame(int level, int column, int row);
    Point toTile(Point world) const { return {(world.x - centre.x) / unit, (world.y - centre.y) / unit}; }
    Point toWorld(Point tile) const { return {centre.x + tile.x * unit, centre.y + tile.y * unit}; }
};

// One piece of a line inside a tile (plus the margin), rounded to tile units.
struct LinePiece {
    std::vector<fixtures::Point2> points;
    double startDistance = 0;  // world metres along the whole line to points[0]
    bool lineStart = false;    // points[0] is the line's own first point
    bool lineEnd = false;      // the last point is the line's own last point
};

// Cuts a world-metre line at the tile's edge plus `margin` units; pieces that
// round to fewer than two distinct points are dropped.
std::vector<LinePiece> cutLine(Part const& world, TileFrame const& frame, double margin = kLineMargin);

// One clipped ring in tile units, closed (last point = first point), with the
// outline runs over the original edges, indexed from the ring's first point.
struct ClippedRing {
    fixtures::Ring points;
    std::vector<fixtures::PointRun> runs;
};

// Clips a world-metre ring at the tile's edge. Edges made by the cut lie on
// the edge and carry no outline run. Empty when nothing with area remains.
ClippedRing clipRing(Part const& world, TileFrame const& frame);

// Signed area (counter-clockwise positive) of a ring; a closing point is
// allowed.
double ringArea(fixtures::Ring const& ring);

// The tiles of `level` that a line or ring's segments come within `margin`
// tile units of, as (column, row) pairs in ascending order.
std::vector<std::pair<int, int>> tilesTouched(Part const& world, int level, double margin);

}  // namespace varmo::sampledata

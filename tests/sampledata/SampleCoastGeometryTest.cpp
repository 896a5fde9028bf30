// The tiles the sample coast tool cuts, checked against the package's data
// read again here through shapelib and PROJ, and against the map terrain's
// own tile system.
#include <gtest/gtest.h>

#include <proj.h>
#include <shapefil.h>

#include <cmath>
#include <map>
#include <set>

#include "SampleCoastSupport.h"
#include "sampledata/Clip.h"

namespace {

namespace sd = varmo::sampledata;
namespace fx = varmo::fixtures;
using varmo::test::sample_coast::builtSet;
using varmo::test::sample_coast::mapTerrain;
using varmo::test::sample_coast::tagId;

double polygonArea(std::vector<fx::Ring> const& rings) {
    double area = 0;
    for (auto const& ring : rings) area += std::abs(sd::ringArea(ring)) * (&ring == &rings.front() ? 1 : -1);
    return area;
}

TEST(SampleCoastGeometry, TileCountsPerLevelOfTheSquare) {
    auto const& set = builtSet();
    std::map<int, int> vector, raster, building;
    for (auto const& [id, tile] : set.tiles) {
        if (!tile.empty()) ++vector[id.level];
        if (!tile.buildings.empty()) ++building[id.level];
    }
    for (auto const& id : set.rasterTiles) ++raster[id.level];
    // The square is some 8 km of EPSG:3857 a side: a tile or two at level
    // 11, hundreds at level 17; raster tiles cover its whole box.
    std::map<int, int> const expectedVector{{11, 2}, {12, 2}, {13, 6}, {14, 20}, {15, 56}, {16, 196}, {17, 725}};
    std::map<int, int> const expectedRaster{{11, 2}, {12, 2}, {13, 6}, {14, 20}, {15, 56}, {16, 210}, {17, 756}};
    for (int level = sd::kSquareMinLevel; level <= sd::kSquareMaxLevel; ++level) {
        EXPECT_EQ(vector[level], expectedVector.at(level)) << level;
        EXPECT_EQ(raster[level], expectedRaster.at(level)) << level;
        EXPECT_EQ(building[level] > 0, level >= sd::kBuildingMinLevel) << level;
    }
    // The coastline reaches every level from 0 to 7 and nothing between 8 and
    // 10.
    for (int level = 0; level <= 10; ++level) {
        bool const any = std::any_of(set.tiles.begin(), set.tiles.end(), [&](auto const& t) {
            return t.first.level == level && t.second.lines.count("coastline") != 0;
        });
        EXPECT_EQ(any, level <= sd::kCoastMaxLevel) << level;
    }
}

// A road vertex, projected here by PROJ alone, comes back from its tile
// through the engine's own tile centre and level scale within one unit.
TEST(SampleCoastGeometry, RoadVerticesMapBackToTheirProjectedPoint) {
    auto const& set = builtSet();
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:27700", "EPSG:3857", nullptr);
    ASSERT_NE(raw, nullptr);
    PJ* toMercator = proj_normalize_for_visualization(ctx, raw);
    proj_destroy(raw);

    auto const base = (sd::findDataFolder() / "ss" / "ss64ne_Road_Centreline").string();
    SHPHandle shp = SHPOpen(base.c_str(), "rb");
    ASSERT_NE(shp, nullptr);
    SHPObject* road = SHPReadObject(shp, 0);
    ASSERT_NE(road, nullptr);
    ASSERT_GE(road->nVertices, 2);
    int const vertex = road->nVertices / 2;
    PJ_COORD c = proj_trans(toMercator, PJ_FWD, proj_coord(road->padfX[vertex], road->padfY[vertex], 0, 0));
    SHPDestroyObject(road);
    SHPClose(shp);
    proj_destroy(toMercator);
    proj_context_destroy(ctx);

    varmo::scene::testing::TileFixture world(mapTerrain());
    std::size_t found = 0;
    for (int level = sd::kSquareMinLevel; level <= sd::kSquareMaxLevel; ++level) {
        SCOPED_TRACE(level);
        double const scale = world.tiles->getTileInfoPerLevel(level).scale;
        double best = 1e300;
        for (auto const& [id, tile] : set.tiles) {
            if (id.level != level) continue;
            auto const centre = world.tiles->getTileCenter({id.level, id.row, id.column});
            for (auto const& [name, chunk] : tile.lines) {
                if (name.rfind("road_", 0) != 0) continue;
                for (auto const& f : chunk.features) {
                    for (auto const& p : f.points) {
                        double const x = centre.x + p.x * scale, y = centre.y + p.y * scale;
                        best = std::min(best, std::hypot(x - c.xy.x, y - c.xy.y) / scale);
                    }
                }
            }
        }
        EXPECT_LE(best, 1.0);
        found += best <= 1.0;
    }
    EXPECT_EQ(found, std::size_t(sd::kSquareMaxLevel - sd::kSquareMinLevel + 1));
}

struct PolygonPieces {
    double area = 0;  // square metres
    int tiles = 0;
};

// The pieces of every source polygon, summed over the tiles of one level.
std::map<std::string, PolygonPieces> piecesAt(int level) {
    std::map<std::string, PolygonPieces> out;
    double const unit = fx::map_grid::unitAt(level);
    for (auto const& [id, tile] : builtSet().tiles) {
        if (id.level != level) continue;
        for (auto const& [name, chunk] : tile.polygons) {
            for (auto const& f : chunk.features) {
                auto& p = out[tagId(f.tag)];
                p.area += polygonArea(f.rings) * unit * unit;
                ++p.tiles;
            }
        }
    }
    return out;
}

double sourceArea(sd::SourceFeature const& f) {
    std::vector<fx::Ring> rings;
    for (auto const& part : f.parts) {
        fx::Ring r;
        for (auto const& p : part) r.push_back({p.x, p.y});
        rings.push_back(std::move(r));
    }
    return polygonArea(rings);
}

// Large polygons that span several tiles keep their area when cut: the
// pieces add up to the whole within 0.1 %.
TEST(SampleCoastGeometry, ClippedPiecesAddUpToThePolygonsArea) {
    auto const& set = builtSet();
    for (int level : {14, 16}) {
        SCOPED_TRACE(level);
        auto const pieces = piecesAt(level);
        int checked = 0;
        for (char const* layer : {"water_area", "land_area"}) {
            for (auto const& f : set.sources.at(layer)) {
                double const whole = sourceArea(f);
                // Big enough that rounding to tile units is far below 0.1 %.
                if (whole < 200000) continue;
                auto const it = pieces.find(f.id);
                ASSERT_NE(it, pieces.end()) << f.id;
                if (it->second.tiles < 2) continue;
                EXPECT_NEAR(it->second.area / whole, 1.0, 0.001) << f.id << " over " << it->second.tiles << " tiles";
                ++checked;
            }
        }
        EXPECT_GE(checked, 3);
    }
}

bool onTileEdge(fx::Point2 a, fx::Point2 b) {
    double const h = sd::kHalfTile;
    return (a.x == b.x && std::abs(a.x) == h) || (a.y == b.y && std::abs(a.y) == h);
}

// Outline runs and building walls follow only the features' own edges: a
// run along the tile edge would draw a seam between neighbouring tiles.
TEST(SampleCoastGeometry, NoOutlineRunOrWallLiesOnATileEdge) {
    std::size_t cutRings = 0, runs = 0;
    auto const check = [&](std::vector<fx::Ring> const& rings, std::vector<fx::PointRun> const& featureRuns) {
        std::vector<fx::Point2> points;
        for (auto const& r : rings) {
            points.insert(points.end(), r.begin(), r.end());
            for (std::size_t i = 0; i + 1 < r.size(); ++i) cutRings += onTileEdge(r[i], r[i + 1]) ? 1 : 0;
        }
        for (auto const& run : featureRuns) {
            ++runs;
            ASSERT_LE(std::size_t(run.first) + run.count, points.size());
            for (std::size_t i = run.first; i + 1 < std::size_t(run.first) + run.count; ++i) {
                EXPECT_FALSE(onTileEdge(points[i], points[i + 1])) << "run at point " << i;
            }
        }
    };
    for (auto const& [id, tile] : builtSet().tiles) {
        for (auto const& [name, chunk] : tile.polygons)
            for (auto const& f : chunk.features) check(f.rings, *f.outlineRuns);
        for (auto const& f : tile.buildings) check(f.rings, f.wallRanges);
    }
    // The data is cut at many tile edges, so the check has seen cuts.
    EXPECT_GT(cutRings, 1000u);
    EXPECT_GT(runs, 10000u);
}

// Where a line leaves one tile for the next, the next tile's piece starts at
// the distance the first tile's piece has reached at that point, so dashes
// run on across the seam; cap bits only at the line's own ends.
TEST(SampleCoastGeometry, LineDistancesContinueAcrossTiles) {
    int const level = 17;
    double const unit = fx::map_grid::unitAt(level);
    struct Piece {
        fx::PolylineFeature const* feature;
        sd::TileFrame frame;
    };
    std::map<std::string, std::vector<Piece>> byLine;
    for (auto const& [id, tile] : builtSet().tiles) {
        if (id.level != level) continue;
        for (auto const& [name, chunk] : tile.lines)
            for (auto const& f : chunk.features) byLine[tagId(f.tag)].push_back({&f, sd::TileFrame(level, id.column, id.row)});
    }
    std::size_t joined = 0;
    for (auto const& [line, pieces] : byLine) {
        for (auto const& b : pieces) {
            if (b.feature->cap & 1) continue;
            auto const start = b.frame.toWorld({b.feature->points[0].x, b.feature->points[0].y});
            // The same point on a piece of a neighbouring tile, and the
            // distance that piece has run up to it.
            for (auto const& a : pieces) {
                if (&a == &b) continue;
                double distance = a.feature->startDistance;
                auto const& pts = a.feature->points;
                for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
                    auto const p = a.frame.toWorld({pts[i].x, pts[i].y});
                    auto const q = a.frame.toWorld({pts[i + 1].x, pts[i + 1].y});
                    double const length = std::hypot(q.x - p.x, q.y - p.y);
                    double const t = length == 0 ? 0
                                                 : std::clamp(((start.x - p.x) * (q.x - p.x) + (start.y - p.y) * (q.y - p.y)) /
                                                                  (length * length),
                                                              0.0, 1.0);
                    double const off = std::hypot(p.x + t * (q.x - p.x) - start.x, p.y + t * (q.y - p.y) - start.y);
                    if (off <= unit) {
                        EXPECT_NEAR(b.feature->startDistance, distance + t * length, 3 * unit) << line;
                        ++joined;
                        break;
                    }
                    distance += length;
                }
            }
        }
    }
    EXPECT_GT(joined, 100u);
}

}  // namespace

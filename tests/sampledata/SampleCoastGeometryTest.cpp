// The tiles the sample coast tool cuts, checked against the package's data
// read again here through shapelib and PROJ, and against the map terrain's
// own tile system.
#include <gtest/gtest.h>

#include <proj.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    // The coastline reaches every level from 0 to 10: the whole world to
    // level 7, the tiles round the square after that.
    for (int level = 0; level <= 10; ++level) {
        bool const any = std::any_of(set.tiles.begin(), set.tiles.end(), [&](auto const& t) {
            return t.first.level == level && t.second.lines.count("coastline") != 0;
        });
        EXPECT_TRUE(any) << level;
    }
}

// Every level from the overview to the street shows sea or land filled in
// the square: the world's sea and land to level 10, the square's own sea
// after that. Over the world levels the tile holding the square's sea probe
// is sea from edge to edge, and land lies above the sea round it.
TEST(SampleCoastGeometry, SeaAndLandAreFilledAtEveryLevelInTheSquare) {
    auto const& set = builtSet();
    auto const inBox = [&](sd::TileId const& id) {
        double const size = fx::map_grid::tileSizeAt(id.level);
        double const west = id.column * size - fx::map_grid::kOrigin, north = fx::map_grid::kOrigin - id.row * size;
        return west < set.boxMax.x && west + size > set.boxMin.x && north > set.boxMin.y &&
               north - size < set.boxMax.y;
    };
    auto const sea = std::find_if(set.probes.begin(), set.probes.end(), [](auto const& p) { return p.name == "sea"; });
    ASSERT_NE(sea, set.probes.end());
    for (int level = 4; level <= sd::kSquareMaxLevel; ++level) {
        SCOPED_TRACE(level);
        int filled = 0;
        for (auto const& [id, tile] : set.tiles) {
            if (id.level != level || !inBox(id)) continue;
            for (char const* category : {"ocean", "land", "sea"}) filled += int(tile.polygons.count(category));
        }
        EXPECT_GT(filled, 0);
        if (level > sd::kWorldFillMaxLevel) continue;
        sd::TileId const probeTile{level, fx::map_grid::columnOf(level, sea->mercator.x),
                                   fx::map_grid::rowOf(level, sea->mercator.y)};
        ASSERT_EQ(set.tiles.count(probeTile), 1u);
        auto const& polygons = set.tiles.at(probeTile).polygons;
        ASSERT_EQ(polygons.count("ocean"), 1u);
        ASSERT_EQ(polygons.at("ocean").features.size(), 1u);
        EXPECT_NEAR(polygonArea(polygons.at("ocean").features[0].rings), sd::kHalfTile * sd::kHalfTile * 4, 1.0);
        // Land round the square, and somewhere a tile the coast runs through
        // (the world coastline is too coarse to say where the probe is).
        bool land = false, coast = false;
        for (auto const& [id, tile] : set.tiles) {
            if (id.level != level || tile.polygons.count("land") == 0) continue;
            double area = 0;
            for (auto const& f : tile.polygons.at("land").features) area += polygonArea(f.rings);
            land = land || area > 0;
            coast = coast || (area > 0 && area < sd::kHalfTile * sd::kHalfTile * 4 * 0.99);
        }
        EXPECT_TRUE(land);
        EXPECT_TRUE(coast);
    }
}

// The world coastline's runs chain into closed rings; a coast that does not
// close is closed along the map's edge.
TEST(SampleCoastGeometry, CoastRunsChainIntoClosedRings) {
    auto const feature = [](std::vector<sd::Part> parts) {
        sd::SourceFeature f;
        f.parts = std::move(parts);
        return f;
    };
    // A square island in three runs given out of order, a closed islet, a
    // coast running from the map's west edge to its east edge, and a coast
    // with a gap, which must not be closed down to the map's edge.
    double const e = fx::map_grid::kOrigin;
    std::vector<sd::SourceFeature> const coast{
        feature({{{10, 0}, {10, 10}}}),
        feature({{{0, 0}, {10, 0}}}),
        feature({{{10, 10}, {0, 10}, {0, 0}}}),
        feature({{{20, 20}, {21, 20}, {21, 21}, {20, 20}}}),
        feature({{{-e, -5}, {0, -6}, {e, -5}}}),
        feature({{{30, 30}, {40, 30}, {40, 40}, {31, 40}}}),
    };
    auto const rings = sd::coastRings(coast, -100);
    ASSERT_EQ(rings.size(), 3u);
    std::vector<double> areas;
    for (auto const& ring : rings) {
        ASSERT_GE(ring.size(), 4u);
        EXPECT_EQ(ring.front().x, ring.back().x);
        EXPECT_EQ(ring.front().y, ring.back().y);
        fx::Ring tile;
        for (auto const& p : ring) tile.push_back({p.x, p.y});
        areas.push_back(std::abs(sd::ringArea(tile)));
    }
    std::sort(areas.begin(), areas.end());
    EXPECT_DOUBLE_EQ(areas[0], 0.5);
    EXPECT_DOUBLE_EQ(areas[1], 100);
    // Down to y = -100 under the coast: the map's width, 94 to 95 deep.
    EXPECT_NEAR(areas[2], 2 * e * 94.5, 2 * e * 0.01);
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

    // The point lies on the tiles' road within rounding (one unit) and the
    // level's simplification; the deepest level keeps it as a vertex.
    varmo::scene::testing::TileFixture world(mapTerrain());
    std::size_t found = 0;
    for (int level = sd::kSquareMinLevel; level <= sd::kSquareMaxLevel; ++level) {
        SCOPED_TRACE(level);
        double const scale = world.tiles->getTileInfoPerLevel(level).scale;
        double const allowed = 1.0 + sd::levelFit(level).tolerance / scale;
        double best = 1e300;
        for (auto const& [id, tile] : set.tiles) {
            if (id.level != level) continue;
            auto const centre = world.tiles->getTileCenter({id.level, id.row, id.column});
            for (auto const& [name, chunk] : tile.lines) {
                if (name.rfind("road_", 0) != 0) continue;
                for (auto const& f : chunk.features) {
                    for (std::size_t i = 0; i < f.points.size(); ++i) {
                        double const x = centre.x + f.points[i].x * scale, y = centre.y + f.points[i].y * scale;
                        best = std::min(best, std::hypot(x - c.xy.x, y - c.xy.y) / scale);
                        if (level == sd::kSquareMaxLevel || i + 1 == f.points.size()) continue;
                        double const qx = centre.x + f.points[i + 1].x * scale, qy = centre.y + f.points[i + 1].y * scale;
                        double const dx = qx - x, dy = qy - y, length2 = dx * dx + dy * dy;
                        if (length2 == 0) continue;
                        double const t = std::clamp(((c.xy.x - x) * dx + (c.xy.y - y) * dy) / length2, 0.0, 1.0);
                        best = std::min(best, std::hypot(x + t * dx - c.xy.x, y + t * dy - c.xy.y) / scale);
                    }
                }
            }
        }
        EXPECT_LE(best, allowed);
        found += best <= allowed;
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
// pieces add up to the whole (as fitted to the level) within 0.2 %. A piece
// lost at a seam would take several per cent; what is left is rounding to
// tile units, which moves a simplified ring's fewer, longer edges more (the
// source's rings stay within 0.1 %).
TEST(SampleCoastGeometry, ClippedPiecesAddUpToThePolygonsArea) {
    auto const& set = builtSet();
    for (int level : {14, 16}) {
        SCOPED_TRACE(level);
        auto const pieces = piecesAt(level);
        int checked = 0;
        for (char const* layer : {"water_area", "land_area"}) {
            for (auto const& source : set.sources.at(layer)) {
                auto const fitted = sd::fitToLevel(source, sd::levelFit(level), true);
                if (!fitted) continue;
                auto const& f = *fitted;
                double const whole = sourceArea(f);
                // Big enough that rounding to tile units is far below 0.1 %.
                if (whole < 200000) continue;
                auto const it = pieces.find(f.id);
                ASSERT_NE(it, pieces.end()) << f.id;
                if (it->second.tiles < 2) continue;
                EXPECT_NEAR(it->second.area / whole, 1.0, 0.002) << f.id << " over " << it->second.tiles << " tiles";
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

// What a level keeps of a feature: pieces under a pixel go, lines and areas
// are simplified to half a pixel (a strip that flattens keeps a quarter),
// the deepest level keeps every point.
TEST(SampleCoastLevelFit, PiecesUnderAPixelGoAndTheRestIsSimplified) {
    sd::LevelFit const fit{10.0, 2.5, 5.0, 5.0};
    sd::Part const zigzagLow{{0, 0}, {100, 2}, {200, -2}, {300, 0}};   // within the tolerance
    sd::Part const zigzagHigh{{0, 0}, {100, 9}, {200, -9}, {300, 0}};  // past it
    sd::Part const square{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    sd::Part const bump{{0, 0}, {100, 0}, {100, 100}, {50, 101}, {0, 100}, {0, 0}};
    sd::Part const speck{{40, 40}, {45, 40}, {45, 45}, {40, 45}, {40, 40}};
    sd::Part const sliver{{0, 0}, {8, 0}, {8, 1}, {0, 0}};
    // Between a quarter and half a pixel out, alone and as a square's side.
    sd::Part const zigzagMid{{0, 0}, {100, 4}, {200, -4}, {300, 0}};
    sd::Part const zigzagSide{{0, 0}, {100, 4}, {200, -4}, {300, 0}, {300, 300}, {0, 300}, {0, 0}};
    // Two pixels long and under half a pixel high.
    sd::Part const strip{{0, 0}, {20, 0}, {20, 4}, {0, 4}, {0, 0}};
    struct Case {
        char const* name;
        bool polygon;
        std::vector<sd::Part> parts;
        sd::LevelFit fit;
        std::vector<std::size_t> pointsLeft;  // per part kept; empty: the feature goes
    };
    std::vector<Case> const cases{
        {"a line within the tolerance becomes its ends", false, {zigzagLow}, fit, {2}},
        {"a line past the tolerance keeps its corners", false, {zigzagHigh}, fit, {4}},
        {"a line under a pixel goes", false, {{{0, 0}, {5, 5}}}, fit, {}},
        {"of two lines the one under a pixel goes", false, {zigzagHigh, {{0, 0}, {3, 3}}}, fit, {4}},
        {"a ring's small bump is flattened", true, {bump}, fit, {5}},
        {"a line loses a zigzag under half a pixel", false, {zigzagMid}, fit, {2}},
        {"an area's side loses the same zigzag", true, {zigzagSide}, fit, {5}},
        {"a strip half a pixel flattens keeps the line's fit", true, {strip}, fit, {5}},
        {"a hole under a pixel goes, the polygon stays", true, {square, speck}, fit, {5}},
        {"a polygon under a pixel goes", true, {speck}, fit, {}},
        {"a polygon whose outer ring collapses goes with its holes", true, {sliver, square}, {1.0, 5.0, 5.0}, {}},
        {"the deepest level keeps every point", true, {bump}, {10.0, 0.0, 0.0}, {6}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        sd::SourceFeature f;
        f.id = "f";
        f.parts = c.parts;
        auto const fitted = sd::fitToLevel(f, c.fit, c.polygon);
        if (c.pointsLeft.empty()) {
            EXPECT_FALSE(fitted.has_value());
            continue;
        }
        ASSERT_TRUE(fitted.has_value());
        std::vector<std::size_t> left;
        for (auto const& part : fitted->parts) left.push_back(part.size());
        EXPECT_EQ(left, c.pointsLeft);
        // The ends of every kept part stay where they were.
        EXPECT_EQ(fitted->parts.front().front().x, c.parts.front().front().x);
        EXPECT_EQ(fitted->parts.front().back().y, c.parts.front().back().y);
    }
}

// The deepest level is the only one drawn past its own scale: it keeps the
// source's detail; every other level simplifies lines and areas to half of
// its pixel, keeping a quarter for what half a pixel would flatten.
TEST(SampleCoastLevelFit, ToleranceIsAFractionOfAPixelAboveTheDeepestLevel) {
    for (int level = sd::kSquareMinLevel; level <= sd::kSquareMaxLevel; ++level) {
        SCOPED_TRACE(level);
        auto const fit = sd::levelFit(level);
        bool const deepest = level == sd::kSquareMaxLevel;
        EXPECT_DOUBLE_EQ(fit.pixel, fx::map_grid::tileSizeAt(level) / sd::kTilePixels);
        EXPECT_DOUBLE_EQ(fit.tolerance, deepest ? 0.0 : fit.pixel / 4);
        EXPECT_DOUBLE_EQ(fit.areaTolerance, deepest ? 0.0 : fit.pixel / 2);
        EXPECT_DOUBLE_EQ(fit.lineTolerance, deepest ? 0.0 : fit.pixel / 2);
    }
}

namespace text_join {

// A text record as the source has it: at the equator EPSG:3857 metres are
// ground metres.
sd::SourceFeature word(int fid, std::string name, double x, double y, double orientation = 0,
                       double height = 15, std::string category = "place") {
    sd::SourceFeature f;
    f.id = "ID_" + std::to_string(fid);
    f.category = std::move(category);
    f.name = std::move(name);
    f.parts = {{{x, y}}};
    f.textHeight = height;
    f.textOrientation = orientation;
    return f;
}

std::vector<std::string> namesOf(std::vector<sd::SourceFeature> const& features) {
    std::vector<std::string> names;
    for (auto const& f : features) names.push_back(f.name);
    return names;
}

// Shapes taken from the package's own records.
TEST(SampleCoastTextJoin, WordsOfOneNameBecomeOneRecord) {
    struct Case {
        char const* what;
        std::vector<sd::SourceFeature> records;
        std::vector<std::string> names;
    };
    std::vector<Case> const cases{
        {"stacked lines, then another stacked name beside them",
         {word(96, "Trentishoe", 0, 0), word(97, "Bridge", 2, -27), word(98, "Martinhoe", 104, -36),
          word(99, "Bridge", 107, -67)},
         {"Trentishoe Bridge", "Martinhoe Bridge"}},
        {"a curved name whose words the file lists back to front",
         {word(581, "Lane", 54, 13, 9.8, 13), word(582, "Green", 0, 0, 15.4, 13)},
         {"Green Lane"}},
        {"a parenthesis set under the name comes last",
         {word(455, "Newground", 0, 0, 337.2, 13), word(456, "Lane", 77, -33, 335.0, 13),
          word(457, "(Track)", 18, -33, 337.5, 13)},
         {"Newground Lane (Track)"}},
        {"three words along a bend",
         {word(914, "Lynton and", 0, 0, 37.1), word(915, "Barnstaple", 91, 66, 34.0),
          word(916, "Railway", 172, 120, 33.1)},
         {"Lynton and Barnstaple Railway"}},
        {"ids not consecutive", {word(5, "Tumuli", 0, 0), word(7, "Tumuli", 0, -25)}, {"Tumuli", "Tumuli"}},
        {"another letter height", {word(93, "Mill", 0, 0, 0, 20), word(94, "Wood", 0, -30)}, {"Mill", "Wood"}},
        {"another class",
         {word(90, "Heale", 0, 0), word(91, "Castle", 0, -25, 0, 15, "antiquity")},
         {"Heale", "Castle"}},
        {"a line too far below", {word(133, "Crock Pits Wood", 0, 0), word(134, "Crock Pits", 28, 58)},
         {"Crock Pits Wood", "Crock Pits"}},
        {"two names of several words side by side",
         {word(128, "Croscombe Wood", 0, 0), word(129, "Culver Hole Plantation", -132, -58, 341.1)},
         {"Croscombe Wood", "Culver Hole Plantation"}},
        {"the same word twice along a track, too far apart",
         {word(728, "Track", 0, 0, 11.4, 13), word(729, "Track", -102, 9, 36.1, 13)},
         {"Track", "Track"}},
        {"across the baseline, not along it",
         {word(726, "Path", 0, 0, 305.3, 13), word(727, "Path", -61, 18, 318.8, 13)},
         {"Path", "Path"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const out = sd::joinTextRecords(c.records);
        EXPECT_EQ(namesOf(out), c.names);
    }
    // The joined record keeps the first id and sits amid its words.
    auto const out = sd::joinTextRecords({word(96, "Trentishoe", 0, 0), word(97, "Bridge", 2, -27)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, "ID_96");
    EXPECT_DOUBLE_EQ(out[0].parts.front().front().x, 1);
    EXPECT_DOUBLE_EQ(out[0].parts.front().front().y, -13.5);
}

// The package's text layer as the tool reads it: the names the first user
// saw broken up are whole, once each, and written as one POI each.
TEST(SampleCoastTextJoin, ThePackagesNamesAreWhole) {
    auto const& set = builtSet();
    std::map<std::string, int> names;
    for (auto const& f : set.sources.at("text")) ++names[f.name];
    for (char const* whole : {"Trentishoe Bridge", "Martinhoe Bridge", "Green Lane", "Inkerman Bridge",
                              "East Woodybay Wood", "Trentishoe Coombe", "Gratton Lane (Track)"}) {
        EXPECT_GE(names[whole], 1) << whole;
    }
    for (char const* piece : {"Bridge", "Green", "Coombe", "Wood"}) EXPECT_EQ(names.count(piece), 0u) << piece;
    std::size_t pois = 0;
    std::set<std::string> written;
    for (auto const& [id, tile] : set.tiles) {
        if (id.level != sd::kSquareMaxLevel) continue;
        for (auto const& poi : tile.pois) {
            ++pois;
            written.insert(poi.name);
        }
    }
    EXPECT_EQ(pois, set.sources.at("text").size());
    EXPECT_EQ(written.count("Green Lane"), 1u);
    EXPECT_EQ(written.count("Green"), 0u);
}

}  // namespace text_join

}  // namespace

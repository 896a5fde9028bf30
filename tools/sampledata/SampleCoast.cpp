/*
 * Builds the sample set in memory from the national-grid layers and the world coastline.
 * buildSampleSet reads the sources and takes the square's box from them, then runs through the
 * levels: a feature is fitted to the level in world metres, cut into tile units and appended to
 * set.tiles under its level, column and row. The sources and the box must be complete before the
 * tiles, the world fill and the probes, which read them. coastRings joins loose pieces of coast
 * into the closed land rings that the world fill needs.
 */
#include "sampledata/SampleCoast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <utility>

#include "fixtures/Images.h"
#include "sampledata/Clip.h"
#include "varmo/geometry/line/processing/PolylineSimplifier.h"

namespace varmo::sampledata {

namespace grid = fixtures::map_grid;
namespace fs = std::filesystem;

std::string TileId::path(char const* extension) const {
    return std::to_string(level) + "/" + std::to_string(column) + "/" + std::to_string(row) + "." + extension;
}

namespace {

// Feature codes of the national-grid square to style categories.
std::string waterAreaClass(int code) {
    switch (code) {
    case 15608: return "sea";
    case 15609: return "inland_water";
    default: return {};
    }
}

std::string landAreaClass(int code) {
    switch (code) {
    case 15500: case 15501: case 15502: case 15503: case 15504: case 15505: return "woodland";
    case 15506: return "orchard";
    case 15507: case 15509: case 15511: return "shrub";
    case 15508: case 15514: case 15515: case 15517: case 15518: case 15519: case 15520: return "heath";
    case 15522: case 15523: return "grass";
    case 15526: return "marsh";
    case 15530: case 15531: return "rock";
    case 15534: case 15537: return "sand";
    case 15550: return "landform";
    default: return {};
    }
}

std::string buildingClass(int code) {
    return code == 15014 ? "building" : std::string();
}

std::string roadClass(int code) {
    switch (code) {
    case 15729: return "road_a";
    case 15750: return "road_minor";
    case 15760: return "road_local";
    case 15780: case 15782: return "road_private";
    default: return {};
    }
}

std::string waterLineClass(int code) {
    switch (code) {
    case 15600: return "stream";
    case 15604: return "coastline";
    case 15605: return "low_water";
    default: return {};
    }
}

std::string landLineClass(int code) {
    switch (code) {
    case 15540: return "vegetation_limit";
    case 15560: return "slope";
    case 15562: return "cliff";
    default: return {};
    }
}

std::string contourClass(int code) {
    switch (code) {
    case 15400: return "contour";
    case 15401: return "contour_index";
    default: return {};
    }
}

std::string textClass(int code) {
    switch (code) {
    case 15112: return "place";
    case 15122: return "antiquity";
    default: return {};
    }
}

// Road names outrank each other by the road's class.
std::uint16_t roadNameScore(std::string const& category) {
    if (category == "road_a") return 300;
    if (category == "road_minor") return 200;
    if (category == "road_local") return 150;
    return 100;
}

// The digits of a "ID_<n>" feature id; 0 when it has none.
unsigned long idNumber(std::string const& id) {
    unsigned long n = 0;
    for (char c : id) {
        // Characters other than digits are skipped wherever they stand, so "ID_27" gives 27. The
        // modulo keeps the number of a very long id bounded.
        if (c >= '0' && c <= '9') n = (n * 10 + unsigned(c - '0')) % 1000000007UL;
    }
    return n;
}

// Heights of 5 to 15 m, fixed by the feature id so every run agrees.
float buildingHeight(std::string const& id) {
    // "ID_27" gives 27 % 11 = 5 and so 10 m. The height depends on nothing but the id, so the
    // pieces of a building cut by a tile edge are equally high, at all levels.
    return 5.0f + float(idNumber(id) % 11);
}

fixtures::TagBlock featureTag(SourceFeature const& f) {
    fixtures::TagBlock tag;
    tag.add(fixtures::vector_tag_key::Id, fixtures::TagValue::text(f.id))
        .add(fixtures::vector_tag_key::Type, fixtures::TagValue::text(f.category));
    return tag;
}

// Starts inside out, so the first point added sets both corners. A box without points stays that
// way: its width is negative, and fitToLevel takes it as too small to be seen.
struct Box {
    Point min{1e300, 1e300}, max{-1e300, -1e300};
    void add(Point p) {
        min.x = std::min(min.x, p.x);
        min.y = std::min(min.y, p.y);
        max.x = std::max(max.x, p.x);
        max.y = std::max(max.y, p.y);
    }
};

Box boxOf(SourceFeature const& f) {
    Box b;
    for (auto const& part : f.parts)
        for (auto const& p : part) b.add(p);
    return b;
}

Box boxOf(Part const& part) {
    Box b;
    for (auto const& p : part) b.add(p);
    return b;
}

// Douglas-Peucker over one line or closed ring (its ends stay).
Part simplified(Part const& part, double tolerance) {
    // With fewer than three points there is nothing between the ends to leave out.
    if (part.size() < 3) return part;
    // The simplifier takes x and y in one flat array, and its length counts coordinates, while the
    // keys count points: 5 points make 10 coordinates and 5 keys. A key other than 0 marks a point
    // to keep.
    std::vector<double> coords;
    coords.reserve(part.size() * 2);
    for (auto const& p : part) {
        coords.push_back(p.x);
        coords.push_back(p.y);
    }
    std::vector<unsigned char> keys(part.size());
    geometry::line::processing::PolylineSimplifier::DPHelper::Approximate(
        coords.data(), static_cast<long>(coords.size()), tolerance, keys.data());
    Part out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (keys[i] != 0) out.push_back(part[i]);
    }
    return out;
}

}  // namespace

LevelFit levelFit(int level) {
    double const pixel = grid::tileSizeAt(level) / kTilePixels;
    // At the top level the tolerances are zero, and fitToLevel then keeps the points as they were
    // read. The pixel size still counts, so parts smaller than a pixel are dropped there too. At
    // lower levels a pixel of 8 m gives tolerances of 2 m and 4 m.
    if (level >= kSquareMaxLevel) return {pixel, 0.0, 0.0, 0.0};
    return {pixel, pixel / 4, pixel / 2, pixel / 2};
}

std::optional<SourceFeature> fitToLevel(SourceFeature const& f, LevelFit const& fit, bool polygon) {
    SourceFeature out = f;
    out.parts.clear();
    double const tolerance = polygon ? fit.areaTolerance : fit.lineTolerance;
    for (std::size_t i = 0; i < f.parts.size(); ++i) {
        Part const& part = f.parts[i];
        Box const box = boxOf(part);
        // One axis is enough: a long, thin part is kept even if it is far narrower than a pixel.
        bool const seen = box.max.x - box.min.x >= fit.pixel || box.max.y - box.min.y >= fit.pixel;
        Part kept = !seen ? Part{} : tolerance > 0 ? simplified(part, tolerance) : part;
        // A ring needs three corners and its closing point; a line two points.
        std::size_t const least = polygon ? 4u : 2u;
        // A ring a pixel across that half a pixel flattens (a narrow strip)
        // still shows: it keeps the line's finer fit.
        if (seen && kept.size() < least && tolerance > fit.tolerance) {
            // The second attempt starts again from the source part, not from the flattened result,
            // which has already lost the points it needs.
            kept = fit.tolerance > 0 ? simplified(part, fit.tolerance) : part;
        }
        bool const whole = kept.size() >= least;
        // Parts are judged one by one. A hole that gets too small is left out and thereby filled
        // in, and a line loses only its short parts, but without its outer ring a polygon has
        // nothing to stand on.
        if (polygon && i == 0 && !whole) return std::nullopt;  // the outer ring: the whole polygon goes
        if (whole) out.parts.push_back(std::move(kept));
    }
    if (out.parts.empty()) return std::nullopt;
    return out;
}

namespace {

// Visits the tiles that the box meets, widened by the margin, column by column. A shape may miss
// some of the tiles its box meets, so a visitor has to cope with an empty clip.
template <typename Visit>
void forTilesOfBox(Box const& box, int level, double marginUnits, Visit&& visit) {
    double const pad = marginUnits * grid::unitAt(level);
    // Level 3 has columns and rows 0 to 7. Clamping to them keeps the padding from reaching beyond
    // the map.
    int const last = (1 << level) - 1;
    int const c0 = std::max(0, grid::columnOf(level, box.min.x - pad));
    int const c1 = std::min(last, grid::columnOf(level, box.max.x + pad));
    // Rows count southward while y grows northward, so the box's upper edge gives the first row
    // and its lower edge the last.
    int const r0 = std::max(0, grid::rowOf(level, box.max.y + pad));
    int const r1 = std::min(last, grid::rowOf(level, box.min.y - pad));
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r) visit(c, r);
}

// A feature's polygon pieces in one tile: the outer ring (the first part)
// and the holes, clipped alike; nothing when the outer ring leaves no area.
// The runs are moved to index the feature's whole point list. A polygon past
// the 16-bit point count is logged and left out.
bool clipPolygon(SourceFeature const& f, TileFrame const& frame, std::vector<fixtures::Ring>& rings,
                 std::vector<fixtures::PointRun>& runs, std::vector<std::string>& log) {
    // The number of points in the rings kept so far, which is where the next ring begins in the
    // feature's point list. A hole that clips to nothing does not advance it.
    std::size_t total = 0;
    for (std::size_t i = 0; i < f.parts.size(); ++i) {
        ClippedRing clipped = clipRing(f.parts[i], frame);
        if (clipped.points.empty()) {
            if (i == 0) return false;
            continue;
        }
        for (auto run : clipped.runs) {
            // After an outer ring of 5 points, a run that starts at point 2 of the hole starts at
            // 7. A sum too large for 16 bits wraps here, but the limit check just below then
            // discards the whole polygon.
            runs.push_back({std::uint16_t(run.first + total), run.count});
        }
        total += clipped.points.size();
        // The limits cover the feature as a whole, hence the running total. Rings and runs are
        // cleared together, so the caller does not see half a polygon.
        if (total > 65535 || runs.size() > 255 || rings.size() >= 255) {
            log.push_back(f.id + ": too many points for one tile at level " + std::to_string(frame.level) +
                          ", left out");
            rings.clear();
            runs.clear();
            return false;
        }
        rings.push_back(std::move(clipped.points));
    }
    return !rings.empty();
}

void addPolygons(SampleSet& set, SourceFeature const& source, int level) {
    // Fitting comes before the cut and once for the level, so tiles on both sides of a seam are
    // cut from the same simplified shape and meet there.
    auto const fitted = fitToLevel(source, levelFit(level), true);
    if (!fitted) return;
    SourceFeature const& f = *fitted;
    forTilesOfBox(boxOf(f), level, 0, [&](int c, int r) {
        TileFrame const frame(level, c, r);
        fixtures::PolygonFeature feature;
        std::vector<fixtures::PointRun> runs;
        if (!clipPolygon(f, frame, feature.rings, runs, set.log)) return;
        feature.styleId = 1;
        feature.outlineRuns = std::move(runs);
        feature.tag = featureTag(f);
        // Indexing creates the tile and the chunk on first use. It therefore comes after the clip
        // has succeeded, so a tile that the polygon misses gets no entry.
        auto& chunk = set.tiles[{level, c, r}].polygons[f.category];
        chunk.name = f.category;
        chunk.features.push_back(std::move(feature));
    });
}

void addBuilding(SampleSet& set, SourceFeature const& source, int level) {
    // Walls and an outline are drawn along a building's sides, as a line
    // is: its rings keep a line's fit.
    LevelFit fit = levelFit(level);
    // With both tolerances equal, the second attempt in fitToLevel has no finer fit to turn to and
    // is not made.
    fit.areaTolerance = fit.tolerance;
    fit.lineTolerance = fit.tolerance;
    auto const fitted = fitToLevel(source, fit, true);
    if (!fitted) return;
    SourceFeature const& f = *fitted;
    forTilesOfBox(boxOf(f), level, 0, [&](int c, int r) {
        TileFrame const frame(level, c, r);
        fixtures::ExtrudedFeature feature;
        if (!clipPolygon(f, frame, feature.rings, feature.wallRanges, set.log)) return;
        // Walls only along the building's own sides: a cut leaves no wall
        // standing inside the neighbouring tile's building.
        if (feature.wallRanges.empty()) return;
        feature.styleId = 1;
        feature.height = buildingHeight(f.id);
        feature.tag = featureTag(f);
        set.tiles[{level, c, r}].buildings.push_back(std::move(feature));
    });
}

void addLines(SampleSet& set, SourceFeature const& source, int level, bool named) {
    // A road is drawn wide between two casing edges and its name follows
    // its course: its bends keep the finer fit.
    LevelFit fit = levelFit(level);
    if (named) fit.lineTolerance = fit.tolerance;
    auto const fitted = fitToLevel(source, fit, false);
    if (!fitted) return;
    SourceFeature const& f = *fitted;
    for (auto const& part : f.parts) {
        // Follows the segments rather than the box, so a long diagonal line does not try the many
        // tiles it passes by. The margin has to match the one cutLine uses by default; with a
        // smaller one, pieces that lie only in a neighbour's margin would be missed.
        for (auto const& [c, r] : tilesTouched(part, level, kLineMargin)) {
            TileFrame const frame(level, c, r);
            auto pieces = cutLine(part, frame);
            if (pieces.empty()) continue;
            auto& tile = set.tiles[{level, c, r}];
            auto& chunk = tile.lines[f.category];
            chunk.name = f.category;
            for (auto& piece : pieces) {
                if (piece.points.size() > 65535) {
                    set.log.push_back(f.id + ": too many points for one tile, piece left out");
                    continue;
                }
                if (named && !f.name.empty()) {
                    fixtures::LabelRecord label;
                    label.styleId = 1;
                    label.score = roadNameScore(f.category);
                    label.lines = {{0, f.name}};
                    // The label copies the points, and it must do so before the line feature below
                    // moves them out of the piece.
                    for (auto const& p : piece.points) label.points.push_back({p.x, p.y, 0, 0});
                    label.tag.add(fixtures::label_tag_key::Id, fixtures::TagValue::text(f.id));
                    tile.roadNames.push_back(std::move(label));
                }
                fixtures::PolylineFeature feature;
                feature.styleId = 1;
                // Bit 1 stands for the line's own start and bit 2 for its own end. A line that
                // lies wholly in one tile gets 3, a middle piece 0, so an end made by the cut is
                // not marked as a line end.
                feature.cap = std::uint8_t((piece.lineStart ? 1 : 0) | (piece.lineEnd ? 2 : 0));
                feature.startDistance = piece.startDistance;
                feature.points = std::move(piece.points);
                feature.tag = featureTag(f);
                chunk.features.push_back(std::move(feature));
            }
            // The chunk was created before the sizes of its pieces were known. If all of them were
            // left out, it is taken away again, and the reference to it must not be used
            // afterwards.
            if (chunk.features.empty()) tile.lines.erase(f.category);
        }
    }
}

// Counts the edges that a ray from p towards larger x crosses; an odd number means inside. The
// direction of the ring does not matter, and a closing point does no harm, since the extra edge
// has no height.
bool insideRing(Part const& ring, Point p) {
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        // The strict comparison on both ends counts a corner at exactly p's height for one side
        // only. It also rules out level edges, which would divide by zero in the next step.
        if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
            p.x < (ring[j].x - ring[i].x) * (p.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x) {
            in = !in;
        }
    }
    return in;
}

bool insidePolygon(SourceFeature const& f, Point p) {
    if (f.parts.empty() || !insideRing(f.parts[0], p)) return false;
    for (std::size_t i = 1; i < f.parts.size(); ++i)
        if (insideRing(f.parts[i], p)) return false;
    return true;
}

Point ringCentroid(Part const& ring) {
    double a = 0, cx = 0, cy = 0;
    // Needs a closed ring with an area, as the sum stops at the last stored edge. `a` is twice the
    // signed area, so the usual divisor of six areas becomes 3 * a, and the sign of the direction
    // cancels out. A square from 0 to 2 gives a = 8 and cx = 24, so x = 24 / 24 = 1.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        double const k = ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
        a += k;
        cx += (ring[i].x + ring[i + 1].x) * k;
        cy += (ring[i].y + ring[i + 1].y) * k;
    }
    return {cx / (3 * a), cy / (3 * a)};
}

// The tiles of a level that the world fill covers: those the square's box
// meets and one ring of tiles round them.
std::vector<std::pair<int, int>> fillTiles(Box const& box, int level) {
    std::vector<std::pair<int, int>> tiles;
    int const last = (1 << level) - 1;
    int const c0 = std::max(0, grid::columnOf(level, box.min.x) - 1);
    int const c1 = std::min(last, grid::columnOf(level, box.max.x) + 1);
    int const r0 = std::max(0, grid::rowOf(level, box.max.y) - 1);
    int const r1 = std::min(last, grid::rowOf(level, box.min.y) + 1);
    // Columns outside and rows inside put the north-west tile first and the south-east tile last.
    // addWorldFill takes the corners of the filled area from these two.
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r) tiles.emplace_back(c, r);
    return tiles;
}

void addFill(SampleSet& set, std::string const& category, std::string const& id, Part const& ring, int level, int c,
             int r) {
    TileFrame const frame(level, c, r);
    ClippedRing clipped = clipRing(ring, frame);
    if (clipped.points.empty()) return;
    fixtures::PolygonFeature feature;
    feature.styleId = 1;
    feature.outlineRuns = std::move(clipped.runs);
    feature.rings.push_back(std::move(clipped.points));
    feature.tag.add(fixtures::vector_tag_key::Id, fixtures::TagValue::text(id))
        .add(fixtures::vector_tag_key::Type, fixtures::TagValue::text(category));
    auto& chunk = set.tiles[{level, c, r}].polygons[category];
    chunk.name = category;
    chunk.features.push_back(std::move(feature));
}

// Sea over each tile round the square, the world's land above it and the
// coastline on top, from kWorldFillMinLevel to kWorldFillMaxLevel.
void addWorldFill(SampleSet& set, Box const& square) {
    // The coast that runs round the globe is closed along the map's southern edge.
    auto const rings = coastRings(set.sources.at("globe"), -grid::kOrigin);
    // The boxes come from the unfitted rings and serve all levels: fitting only leaves out points,
    // so a fitted ring cannot reach beyond its box.
    std::vector<Box> ringBoxes;
    for (auto const& ring : rings) {
        Box b;
        for (auto const& p : ring) b.add(p);
        ringBoxes.push_back(b);
    }
    for (int level = kWorldFillMinLevel; level <= kWorldFillMaxLevel; ++level) {
        // The land rings fitted to the level; a ring left out is no land.
        std::vector<Part> levelRings(rings.size());
        for (std::size_t i = 0; i < rings.size(); ++i) {
            SourceFeature ring;
            ring.parts = {rings[i]};
            if (auto fitted = fitToLevel(ring, levelFit(level), true)) levelRings[i] = std::move(fitted->parts.front());
        }
        auto const tiles = fillTiles(square, level);
        for (auto const& [c, r] : tiles) {
            TileFrame const frame(level, c, r);
            Point const lo = frame.toWorld({-kHalfTile, -kHalfTile});
            Point const hi = frame.toWorld({kHalfTile, kHalfTile});
            addFill(set, "ocean", "ocean", {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, lo}, level, c, r);
            // The index in the unfitted list makes up the id, so a land ring is called the same in
            // all tiles and levels, even where other rings were dropped.
            for (std::size_t i = 0; i < rings.size(); ++i) {
                Box const& b = ringBoxes[i];
                if (levelRings[i].empty() || b.max.x < lo.x || b.min.x > hi.x || b.max.y < lo.y || b.min.y > hi.y)
                    continue;
                addFill(set, "land", "land-" + std::to_string(i), levelRings[i], level, c, r);
            }
        }
        // Up to this level buildSampleSet has already added the coastline for the whole world, and
        // adding it here would repeat it.
        if (level <= kCoastMaxLevel) continue;
        // The coastline above the overview levels, in the filled tiles only.
        std::set<std::pair<int, int>> const kept(tiles.begin(), tiles.end());
        Box area;
        // The first tile's north-west corner and the last tile's south-east corner span the filled
        // area, a quick test for leaving out coast far away.
        area.add(TileFrame(level, tiles.front().first, tiles.front().second).toWorld({-kHalfTile, kHalfTile}));
        area.add(TileFrame(level, tiles.back().first, tiles.back().second).toWorld({kHalfTile, -kHalfTile}));
        // addLines writes to any tile a line touches, so it works on a scratch set, from which
        // only the chunks of filled tiles are moved over.
        SampleSet lines;
        for (auto const& f : set.sources.at("globe")) {
            Box const b = boxOf(f);
            if (b.max.x < area.min.x || b.min.x > area.max.x || b.max.y < area.min.y || b.min.y > area.max.y) continue;
            addLines(lines, f, level, false);
        }
        for (auto& [id, tile] : lines.tiles) {
            if (kept.count({id.column, id.row}) == 0) continue;
            for (auto& [category, chunk] : tile.lines) set.tiles[id].lines[category] = std::move(chunk);
        }
    }
}

std::vector<Probe> makeProbes(SampleSet const& set) {
    std::vector<Probe> probes;
    auto const& water = set.sources.at("water_area");
    auto const& land = set.sources.at("land_area");
    // The first point of a grid over the box that lies in sea and in no land
    // polygon.
    for (int i = 1; i < 64 && probes.empty(); ++i) {
        for (int j = 1; j < 64 && probes.empty(); ++j) {
            Point const p{set.boxMin.x + (set.boxMax.x - set.boxMin.x) * i / 64.0,
                          set.boxMin.y + (set.boxMax.y - set.boxMin.y) * j / 64.0};
            bool sea = false;
            // The order matters: the first loop finds out whether any sea polygon holds the point,
            // and the second takes it back if a land polygon does too.
            for (auto const& f : water) sea = sea || (f.category == "sea" && insidePolygon(f, p));
            for (auto const& f : land) sea = sea && !insidePolygon(f, p);
            if (sea) probes.push_back({"sea", p, "sea", ""});
        }
    }
    for (auto const& f : set.sources.at("road")) {
        if (!f.name.empty()) {
            auto const& part = f.parts.front();
            // A stored point of the source line, so it lies on the road itself: of 5 points it is
            // the one at index 2. A point midway between the two ends could lie off a bend.
            probes.push_back({"road", part[part.size() / 2], f.category, f.name});
            break;
        }
    }
    if (!set.sources.at("building").empty()) {
        auto const& f = set.sources.at("building").front();
        probes.push_back({"building", ringCentroid(f.parts.front()), "building", ""});
    }
    // The place lettered largest on the source map: the first of them.
    SourceFeature const* place = nullptr;
    for (auto const& f : set.sources.at("text")) {
        if (f.category == "place" && (place == nullptr || f.textHeight > place->textHeight)) place = &f;
    }
    if (place != nullptr) probes.push_back({"poi", place->parts.front().front(), "place", place->name});
    return probes;
}

}  // namespace

SampleSet buildSampleSet(fs::path const& dataFolder, Caps const& caps) {
    SampleSet set;
    Log const log = [&set](std::string const& line) { set.log.push_back(line); };
    Projections const proj;
    fs::path const square = dataFolder / "ss";

    struct Layer {
        char const* key;
        SourceLayer layer;
    };
    std::vector<Layer> const layers = {
        {"water_area", {"ss64ne_Water_Area", SourceKind::Polygon, waterAreaClass, ""}},
        {"land_area", {"ss64ne_Landform_Area", SourceKind::Polygon, landAreaClass, ""}},
        {"building", {"ss64ne_Building_Area", SourceKind::Polygon, buildingClass, ""}},
        {"road", {"ss64ne_Road_Centreline", SourceKind::Line, roadClass, "roadname"}},
        {"water_line", {"ss64ne_Water_Line", SourceKind::Line, waterLineClass, ""}},
        {"land_line", {"ss64ne_Landform_Line", SourceKind::Line, landLineClass, ""}},
        {"contour", {"ss64ne_Height_Contours", SourceKind::Line, contourClass, ""}},
        {"text", {"ss64ne_General_Text", SourceKind::Point, textClass, "textstring"}},
    };
    for (auto const& [key, layer] : layers) {
        set.sources[key] = readGridLayer(square, layer, proj, caps, log);
    }
    // Joining comes before the box, the points of interest and the probes are made, so all three
    // see the same joined texts.
    set.sources["text"] = joinTextRecords(std::move(set.sources["text"]));
    set.sources["globe"] = readCoastline(dataFolder / "globe.shp", proj, caps, log);

    Box box;
    for (auto const& [key, features] : set.sources) {
        // The coastline spans the world and would stretch the box far beyond the square.
        if (std::string(key) == "globe") continue;
        for (auto const& f : features) {
            auto const b = boxOf(f);
            // Each feature must hold a point here. The inside-out box of an empty one would push
            // the limits out to 1e300.
            box.add(b.min);
            box.add(b.max);
        }
    }
    set.boxMin = box.min;
    set.boxMax = box.max;

    for (int level = kCoastMinLevel; level <= kCoastMaxLevel; ++level) {
        for (auto const& f : set.sources["globe"]) addLines(set, f, level, false);
    }
    for (int level = kSquareMinLevel; level <= kSquareMaxLevel; ++level) {
        for (char const* key : {"water_area", "land_area"})
            for (auto const& f : set.sources[key]) addPolygons(set, f, level);
        for (char const* key : {"water_line", "land_line", "contour"})
            for (auto const& f : set.sources[key]) addLines(set, f, level, false);
        for (auto const& f : set.sources["road"]) addLines(set, f, level, true);
        if (level >= kBuildingMinLevel) {
            for (auto const& f : set.sources["building"]) addBuilding(set, f, level);
        }
        for (auto const& f : set.sources["text"]) {
            Point const p = f.parts.front().front();
            // A point goes into the one tile that holds it, without a margin, so a name is not
            // repeated in the neighbouring tiles.
            TileId const id{level, grid::columnOf(level, p.x), grid::rowOf(level, p.y)};
            Poi poi;
            poi.category = f.category;
            poi.id = f.id;
            poi.name = f.name;
            // The source map letters its more important names larger.
            poi.score = std::lround(f.textHeight * 10);
            poi.mercator = p;
            poi.degrees = proj.mercatorToDegrees(p);
            set.tiles[id].pois.push_back(std::move(poi));
        }
        // Raster tiles depend on the box alone, so a tile gets its image even where no vector
        // feature falls into it.
        forTilesOfBox(box, level, 0, [&](int c, int r) { set.rasterTiles.push_back({level, c, r}); });
    }
    addWorldFill(set, box);
    set.probes = makeProbes(set);
    return set;
}

std::vector<Part> coastRings(std::vector<SourceFeature> const& coast, double closingY) {
    std::vector<Part> rings;
    std::vector<Part const*> open;
    for (auto const& f : coast) {
        for (auto const& part : f.parts) {
            if (part.size() < 2) continue;
            // Ends are compared exactly, here and in the chaining below, so pieces join only where
            // their coordinates are identical. Even a tiny gap leaves a chain open.
            if (part.front().x == part.back().x && part.front().y == part.back().y) {
                if (part.size() >= 4) rings.push_back(part);
            } else {
                open.push_back(&part);
            }
        }
    }
    // A chain follows the part that starts where it ends, each part once.
    std::map<std::pair<double, double>, std::size_t> startsAt;
    // Where two parts start at the same point, the first keeps the entry, and the other can only
    // begin a chain of its own.
    for (std::size_t i = 0; i < open.size(); ++i) startsAt.emplace(std::pair(open[i]->front().x, open[i]->front().y), i);
    std::set<std::pair<double, double>> endsAt;
    for (auto const* part : open) endsAt.emplace(part->back().x, part->back().y);
    // Chains start at a part no other part leads into; what is left after
    // them are loops, which may start anywhere.
    std::vector<std::size_t> order;
    // Suppose part 0 runs from B to C and part 1 from A to B. Only A is not an end, so part 1 goes
    // first and picks up part 0. Starting with part 0 would leave two chains, since part 1 would
    // find its successor already used.
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (endsAt.count({open[i]->front().x, open[i]->front().y}) == 0) order.push_back(i);
    }
    for (std::size_t i = 0; i < open.size(); ++i) order.push_back(i);
    std::vector<bool> used(open.size(), false);
    for (std::size_t const i : order) {
        if (used[i]) continue;
        used[i] = true;
        Part chain = *open[i];
        for (;;) {
            auto const next = startsAt.find({chain.back().x, chain.back().y});
            // The check for used parts also ends a loop, when the chain gets back to the part it
            // began with.
            if (next == startsAt.end() || used[next->second]) break;
            used[next->second] = true;
            // The successor's first point is the chain's last, so it is skipped to avoid a doubled
            // point.
            chain.insert(chain.end(), open[next->second]->begin() + 1, open[next->second]->end());
        }
        if (chain.front().x != chain.back().x || chain.front().y != chain.back().y) {
            // Only the coast that runs round the globe, from one edge of the
            // map to the other, is closed along its edge; any other open
            // chain (a gap in the data) closed that way would paint a band
            // of land down to the edge, so it stays a line.
            double const edge = grid::kOrigin * 0.999;
            // Both ends must lie near the map's left or right edge, and on opposite sides. The
            // factor leaves a little room for ends that stop just short of it.
            if (std::fabs(chain.front().x) < edge || std::fabs(chain.back().x) < edge ||
                (chain.front().x < 0) == (chain.back().x < 0)) {
                continue;
            }
            // From the chain's end the ring goes straight to closingY, along it to below or above
            // the start, and back to the start.
            chain.push_back({chain.back().x, closingY});
            chain.push_back({chain.front().x, closingY});
            chain.push_back(chain.front());
        }
        if (chain.size() >= 4) rings.push_back(std::move(chain));
    }
    // The coast runs either way round; land is written clockwise, as the
    // square's shapefile polygons are.
    for (auto& ring : rings) {
        double twiceArea = 0;
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            twiceArea += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
        }
        // With y pointing north, a positive sum means counter-clockwise. Reversing keeps the ring
        // closed, because its first and last points are equal.
        if (twiceArea > 0) std::reverse(ring.begin(), ring.end());
    }
    return rings;
}

}  // namespace varmo::sampledata

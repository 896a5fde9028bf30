#pragma once

#include <compare>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/ByteWriter.h"
#include "fixtures/W8q.h"
#include "sampledata/Sources.h"

namespace varmo::sampledata {

// Levels of the world coastline and of the national-grid square.
inline constexpr int kCoastMinLevel = 0;
inline constexpr int kCoastMaxLevel = 7;
inline constexpr int kSquareMinLevel = 11;
inline constexpr int kSquareMaxLevel = 17;
// From this level until the square's own data takes over, the tiles round
// the square are filled: sea over the whole tile, the world's land (the
// coastline closed into rings) above it, and the coastline on top, so that
// no level between the overview and the square is blank there.
inline constexpr int kWorldFillMinLevel = 4;
inline constexpr int kWorldFillMaxLevel = kSquareMinLevel - 1;
// Buildings are street-level content.
inline constexpr int kBuildingMinLevel = 14;
inline constexpr int kRasterSize = 256;
// The pixels a vector tile's side is drawn at (the terrain's visible tile
// resolution).
inline constexpr double kTilePixels = 256;

struct TileId {
    int level = 0, column = 0, row = 0;
    auto operator<=>(TileId const&) const = default;
    std::string path(char const* extension) const;  // "z/x/y.<extension>"
};

struct Poi {
    std::string category;  // "place" or "antiquity"
    std::string id;
    std::string name;
    long score = 0;
    Point degrees;   // longitude, latitude
    Point mercator;  // EPSG:3857
};

// What one tile holds before it is written: chunk contents by style
// category, in tile units.
struct TileContent {
    std::map<std::string, fixtures::PolygonChunk> polygons;
    std::map<std::string, fixtures::PolylineChunk> lines;
    std::vector<fixtures::LabelRecord> roadNames;
    std::vector<fixtures::ExtrudedFeature> buildings;
    std::vector<Poi> pois;
    bool empty() const { return polygons.empty() && lines.empty() && roadNames.empty(); }
};

struct Probe {
    std::string name;     // "sea", "road", "building", "poi"
    Point mercator;
    std::string expect;   // the category that must show there
    std::string text;     // a name that must show there; empty when none
};

struct SampleSet {
    std::map<TileId, TileContent> tiles;
    std::vector<TileId> rasterTiles;
    // The square's box in EPSG:3857: west, south, east, north.
    Point boxMin, boxMax;
    std::vector<Probe> probes;
    // The source features as read, for checks against the tiles.
    std::map<std::string, std::vector<SourceFeature>> sources;
    std::vector<std::string> log;
};

// The world coastline's lines chained end to start into closed rings (the
// package cuts every coast into runs of at most 100 points). The chain that
// runs round the globe, from the map's west edge to its east edge, is closed
// along the map's edge at `closingY` (EPSG:3857 metres); any other chain that
// does not close is no ring.
std::vector<Part> coastRings(std::vector<SourceFeature> const& coast, double closingY);

// Reads the package's shapefiles from `dataFolder` and cuts them into
// tiles. Throws SourceError for missing data.
SampleSet buildSampleSet(std::filesystem::path const& dataFolder, Caps const& caps = {});

// What a level's tiles keep of the source geometry: a piece smaller than a
// pixel of that level (box narrower and lower than `pixel`, world metres) is
// left out, and the rest is simplified by Douglas-Peucker: a line to
// `lineTolerance` and an area's rings to `areaTolerance` (both half a
// pixel), a road, a building's walls and outline and an area's ring that
// half a pixel flattens to `tolerance` (a quarter of a pixel). An area's boundary
// is drawn as its fill's edge and a line with an anti-aliased edge, each a
// ramp of coverage one pixel wide: within half a pixel the true course
// stays inside that ramp, and outlines traced from a grid (stair steps a
// third of a pixel high) and the contours' gentle bends lose points that a
// quarter pixel keeps as corners that draw nothing but triangles. A
// building's corner is sharp: half a pixel there shows. The square's
// deepest level keeps every point (all 0): deeper views magnify its tiles.
struct LevelFit {
    double pixel = 0;
    double tolerance = 0;
    double areaTolerance = 0;
    double lineTolerance = 0;
};
LevelFit levelFit(int level);

// A feature's parts fitted to a level: lines of fewer than two points and
// rings of fewer than four (the closing point included) are gone; nothing
// when no part is left or, for a polygon, its outer ring (the first part) is
// gone.
std::optional<SourceFeature> fitToLevel(SourceFeature const& f, LevelFit const& fit, bool polygon);

struct OutputFile {
    std::string path;  // relative to the output folder
    fixtures::Bytes bytes;
};

// Every file of the output, in path order: vector/, building/, poi/,
// raster/ trees by z/x/y and dataset.json.
std::vector<OutputFile> outputFiles(SampleSet const& set);

// Makes the tool's own trees under `folder` hold exactly the files (files
// of an earlier run that are not among them are removed), and copies the
// data package's copyright file beside them.
void writeOutput(std::vector<OutputFile> const& files, std::filesystem::path const& folder,
                 std::filesystem::path const& copyright = kCopyrightFile);

// The text's bytes, as written files hold them.
fixtures::Bytes toBytes(std::string const& text);
// The text as a JSON string, quoted and escaped.
std::string jsonText(std::string const& text);

// A POI document as the tool writes it: blocks of one category each, one
// point group per block.
std::string poiDocument(std::vector<Poi> const& pois);
// `count` points made of `pois` taken in turn, each copy a few metres from
// its original under an id of its own: heavy but valid content for load
// tests. Empty when `pois` is.
std::vector<Poi> densePois(std::vector<Poi> const& pois, std::size_t count);

// The 256 x 256 palette PNG raster tile of a key: a checker with the key written in.
fixtures::Bytes rasterTile(TileId const& id);

}  // namespace varmo::sampledata

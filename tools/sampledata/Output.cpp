/*
 * Encodes a built sample set as files and brings a folder on disk in step with them. outputFiles
 * walks the tiles, hands each kind of content to its own encoder, adds the raster tiles and the
 * dataset description, and sorts the list by path; writeOutput then writes what changed and
 * removes what is left over. Raster tiles are drawn from the tile key alone, without map data.
 * densePois stands beside this path and multiplies a list of points into a longer one.
 */
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

#include "fixtures/Images.h"
#include "sampledata/SampleCoast.h"

namespace varmo::sampledata {

namespace fs = std::filesystem;

fixtures::Bytes toBytes(std::string const& text) {
    return fixtures::Bytes(text.begin(), text.end());
}

std::string jsonText(std::string const& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

namespace {

std::string number(double value, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

fixtures::Bytes vectorTile(TileContent const& tile) {
    fixtures::W8qWriter writer(fixtures::TileKind::Vector, fixtures::CoordinateType::Int16);
    for (auto const& [name, chunk] : tile.polygons) writer.add(chunk);
    for (auto const& [name, chunk] : tile.lines) writer.add(chunk);
    // A tile without road names gets no label chunk at all, rather than an empty one.
    if (!tile.roadNames.empty()) {
        fixtures::LabelChunk labels{"road_name", 2, 1, {}, tile.roadNames};
        labels.tag.add(fixtures::label_tag_key::IdType, fixtures::TagValue::text("road"));
        writer.add(labels);
    }
    return writer.bytes();
}

fixtures::Bytes buildingTile(TileContent const& tile) {
    fixtures::W8qWriter writer(fixtures::TileKind::VectorMesh, fixtures::CoordinateType::Int16);
    writer.add(fixtures::ExtrudedPolygonChunk{"building", {}, tile.buildings});
    return writer.bytes();
}

}  // namespace

// Blocks of one category each, one point group per block.
std::string poiDocument(std::vector<Poi> const& pois) {
    std::string out = "[";
    bool firstBlock = true;
    // The outer loop fixes the order of the blocks and scans the whole list once per category, so
    // points keep their order within a block. A point of another category is not written.
    for (char const* category : {"place", "antiquity"}) {
        std::string labels;
        for (auto const& poi : pois) {
            if (poi.category != category) continue;
            if (!labels.empty()) labels += ",\n  ";
            // Nine decimals of a degree are about a tenth of a millimetre on the ground, well
            // below the step that densePois puts between copies.
            labels += "{\"sid\": 1, \"id\": " + jsonText(poi.id) + ", \"score\": " + std::to_string(poi.score) +
                      ", \"x\": " + number(poi.degrees.x, 9) + ", \"y\": " + number(poi.degrees.y, 9) +
                      ", \"dpNames\": [" + jsonText(poi.name) + "]}";
        }
        // A category without points leaves no block, which is why a flag and not the loop position
        // decides on the comma. An empty list comes out as "[]".
        if (labels.empty()) continue;
        if (!firstBlock) out += ",\n";
        firstBlock = false;
        out += std::string("{\"category\": \"") + category + "\", \"groups\": [{\"idType\": \"" + category +
               "\", \"labelType\": \"point\", \"labels\": [\n  " + labels + "]}]}";
    }
    return out + "]\n";
}

std::vector<Poi> densePois(std::vector<Poi> const& pois, std::size_t count) {
    std::vector<Poi> out;
    if (pois.empty())
        return out;
    out.reserve(count);
    // A grid of steps a metre or so apart round each point: every copy stays
    // near its own tile's point and keeps the category and score.
    constexpr double kStep = 1e-5;
    for (std::size_t i = 0; i < count; ++i) {
        // The copies go round the source list in turns, and k is the number of the turn. With 3
        // points, i = 200 copies point 2 in turn 66, which is moved 2 steps in x and 1 step in y.
        Poi poi = pois[i % pois.size()];
        std::size_t const k = i / pois.size();
        double const dx = double(k % 64) * kStep, dy = double(k / 64 % 64) * kStep;
        // The offsets repeat after 64 * 64 = 4096 turns, but i does not, so copies of the same
        // point still have different ids. The first turn gets a suffix too, though its points do
        // not move.
        poi.id += "-" + std::to_string(i);
        poi.degrees.x += dx;
        poi.degrees.y += dy;
        out.push_back(std::move(poi));
    }
    return out;
}

namespace {

std::string pointJson(Point mercator) {
    // The inverse of spherical Web Mercator with the radius 6378137 m. At y = 0 the exponential is
    // 1 and its arctangent a quarter of pi, so the latitude comes out as 0.
    double const lon = mercator.x / 6378137.0 * 180.0 / M_PI;
    double const lat = (2.0 * std::atan(std::exp(mercator.y / 6378137.0)) - M_PI / 2.0) * 180.0 / M_PI;
    return "\"x\": " + number(mercator.x, 3) + ", \"y\": " + number(mercator.y, 3) +
           ", \"lon\": " + number(lon, 9) + ", \"lat\": " + number(lat, 9);
}

std::string datasetDocument(SampleSet const& set) {
    Point const centre{(set.boxMin.x + set.boxMax.x) / 2, (set.boxMin.y + set.boxMax.y) / 2};
    std::string out = "{\n";
    out += "  \"source\": \"package libplplot-data: globe.shp and the ss64ne_* national-grid square\",\n";
    out += "  \"terrain\": \"map\",\n";
    out += "  \"box\": {\"west\": " + number(set.boxMin.x, 3) + ", \"south\": " + number(set.boxMin.y, 3) +
           ", \"east\": " + number(set.boxMax.x, 3) + ", \"north\": " + number(set.boxMax.y, 3) + "},\n";
    // These ranges come from the constants that bound the tile loops in buildSampleSet and
    // addWorldFill, so the description follows a change of levels. Buildings share the square's
    // upper level because they are added inside the square's loop.
    out += "  \"levels\": {\"coastline\": [" + std::to_string(kCoastMinLevel) + ", " +
           std::to_string(kCoastMaxLevel) + "], \"fill\": [" + std::to_string(kWorldFillMinLevel) + ", " +
           std::to_string(kWorldFillMaxLevel) + "], \"square\": [" + std::to_string(kSquareMinLevel) + ", " +
           std::to_string(kSquareMaxLevel) + "], \"building\": [" + std::to_string(kBuildingMinLevel) + ", " +
           std::to_string(kSquareMaxLevel) + "]},\n";
    out += "  \"camera\": {" + pointJson(centre) + ", \"level\": 15, \"heading\": 0, \"tilt\": 0},\n";
    out += "  \"probes\": [";
    for (std::size_t i = 0; i < set.probes.size(); ++i) {
        auto const& p = set.probes[i];
        // The "text" member is written only for probes that carry a name; a reader has to allow
        // for its absence.
        out += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + jsonText(p.name) + ", " +
               pointJson(p.mercator) + ", \"expect\": " + jsonText(p.expect) +
               (p.text.empty() ? "" : ", \"text\": " + jsonText(p.text)) + "}";
    }
    out += "\n  ]\n}\n";
    return out;
}

// 3 x 5 glyphs of the characters a tile key needs.
char const* glyph(char c) {
    switch (c) {
    case '0': return "111101101101111";
    case '1': return "010110010010111";
    case '2': return "111001111100111";
    case '3': return "111001111001111";
    case '4': return "101101111001001";
    case '5': return "111100111001111";
    case '6': return "111100111101111";
    case '7': return "111001010010010";
    case '8': return "111101111101111";
    case '9': return "111101111001111";
    case '/': return "001001010100100";
    default: return "000000000000000";
    }
}

}  // namespace

fixtures::Bytes rasterTile(TileId const& id) {
    constexpr std::uint32_t n = kRasterSize;
    fixtures::Image image;
    image.width = n;
    image.height = n;
    image.channels = 4;
    image.pixels.resize(std::size_t(n) * n * 4);
    auto const set = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        auto* p = &image.pixels[(std::size_t(y) * n + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    };
    // An 8 x 8 checker whose phase follows the key, so neighbours differ
    // and a tile drawn in the wrong place breaks the pattern.
    int const phase = (id.column + id.row) & 1;
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            // Squares are 32 pixels wide. In a tile of phase 0, x = 40 and y = 0 give 1 + 0 + 0,
            // which is odd and so dark; the tile beside or below it has phase 1 and is light at
            // the same spot. Diagonal neighbours share a phase.
            bool const dark = (((x / 32) + (y / 32) + std::uint32_t(phase)) & 1) != 0;
            bool const edge = x == 0 || y == 0 || x == n - 1 || y == n - 1;
            // The border is tested first, so the red frame of one pixel is unbroken whatever the
            // checker does beneath it.
            if (edge) set(x, y, 200, 30, 30);
            else if (dark) set(x, y, 150, 170, 190);
            else set(x, y, 225, 232, 240);
        }
    }
    std::string const key = std::to_string(id.level) + "/" + std::to_string(id.column) + "/" +
                            std::to_string(id.row);
    constexpr std::uint32_t kDot = 4;
    // A character takes three dots and a gap of one, 4 * 4 = 16 pixels, so "15/3/7" is 96 pixels
    // wide. The gap behind the last character counts too, which puts the text two pixels left of
    // the true centre.
    std::uint32_t const textWidth = std::uint32_t(key.size()) * 4 * kDot;
    // A key wider than the tile starts at the left edge, since the unsigned subtraction would
    // wrap.
    std::uint32_t const left = textWidth < n ? (n - textWidth) / 2 : 0;
    std::uint32_t const top = (n - 5 * kDot) / 2;
    for (std::size_t k = 0; k < key.size(); ++k) {
        char const* g = glyph(key[k]);
        for (std::uint32_t gy = 0; gy < 5; ++gy) {
            for (std::uint32_t gx = 0; gx < 3; ++gx) {
                // Glyph cells are stored row by row from the top, three to a row: column 1 of row
                // 2 is character 7.
                if (g[gy * 3 + gx] != '1') continue;
                for (std::uint32_t dy = 0; dy < kDot; ++dy) {
                    for (std::uint32_t dx = 0; dx < kDot; ++dx) {
                        std::uint32_t const x = left + std::uint32_t(k) * 4 * kDot + gx * kDot + dx;
                        std::uint32_t const y = top + gy * kDot + dy;
                        // Cuts off a long key at the right edge; without the test its dots would
                        // run on into the next pixel row.
                        if (x < n && y < n) set(x, y, 20, 20, 20);
                    }
                }
            }
        }
    }
    // Four colours: a palette image is a quarter of the bytes to compress.
    return fixtures::encodePngPalette(image);
}

std::vector<OutputFile> outputFiles(SampleSet const& set) {
    std::vector<OutputFile> files;
    for (auto const& [id, tile] : set.tiles) {
        // The same tile key can give up to three files, one in each tree, and a tile lacking one
        // kind of content has no file in that tree.
        if (!tile.empty()) files.push_back({"vector/" + id.path("w8q"), vectorTile(tile)});
        if (!tile.buildings.empty()) files.push_back({"building/" + id.path("w8q"), buildingTile(tile)});
        if (!tile.pois.empty()) files.push_back({"poi/" + id.path("json"), toBytes(poiDocument(tile.pois))});
    }
    for (auto const& id : set.rasterTiles) files.push_back({"raster/" + id.path("png"), rasterTile(id)});
    files.push_back({"dataset.json", toBytes(datasetDocument(set))});
    // Paths compare as text, not by number, so level 10 comes before level 9.
    std::sort(files.begin(), files.end(), [](auto const& a, auto const& b) { return a.path < b.path; });
    return files;
}

void writeOutput(std::vector<OutputFile> const& files, fs::path const& folder, fs::path const& copyright) {
    // A file that already holds its bytes is left alone, and a file of an
    // earlier run that this one does not write is removed: a rerun into the
    // build tree then touches almost nothing on disk.
    std::set<fs::path> stale;
    // Only these four trees are searched for leftovers. Other files in the folder, such as
    // dataset.json, are never candidates for removal.
    for (char const* tree : {"vector", "building", "poi", "raster"}) {
        if (!fs::is_directory(folder / tree)) continue;
        for (auto const& e : fs::recursive_directory_iterator(folder / tree)) {
            if (!e.is_directory()) stale.insert(e.path());
        }
    }
    for (auto const& file : files) {
        auto const path = folder / file.path;
        // This finds its match because both paths are built on the same `folder`. A file that is
        // left alone below must be taken off the list as well, or it would be removed at the end.
        stale.erase(path);
        std::error_code sizeError;
        // The size is the cheap test, and only a file of equal size is read and compared. For a
        // missing file the call sets the error code, and the file is written.
        if (fs::file_size(path, sizeError) == file.bytes.size() && !sizeError) {
            std::ifstream in(path, std::ios::binary);
            fixtures::Bytes held(file.bytes.size());
            in.read(reinterpret_cast<char*>(held.data()), std::streamsize(held.size()));
            if (in && held == file.bytes) continue;
        }
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        // Closing flushes the buffer, so a failure that shows up only then, such as a full disk,
        // is still caught by the check that follows.
        out.close();
        if (!out) throw SourceError("cannot write " + path.string());
    }
    // Removal waits until all writes have succeeded; an exception before this point leaves the old
    // files in place. Directories that become empty stay.
    for (auto const& path : stale) fs::remove(path);
    std::error_code ec;
    fs::copy_file(copyright, folder / "copyright", fs::copy_options::overwrite_existing, ec);
    if (ec) throw SourceError("cannot copy " + copyright.string() + " (package " + kDataPackage + "): " + ec.message());
}

}  // namespace varmo::sampledata

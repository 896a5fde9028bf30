// Writes the seed corpora of the fuzz harnesses, one folder per harness under
// the given root, from the project's own writers: tiles, documents and images
// as the engine meets them, plus a few hand-made texts for the small parsers.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/Corruptors.h"
#include "fixtures/DepthMap.h"
#include "fixtures/Generators.h"
#include "fixtures/Images.h"
#include "fixtures/MapSample.h"
#include "fixtures/PanoramaSample.h"
#include "fixtures/Random.h"
#include "fixtures/Samples.h"
#include "fixtures/W8q.h"
#include "varmo/base/cache/FileMoveJournal.h"

namespace {

namespace fs = std::filesystem;
namespace fx = varmo::fixtures;

// Copies by the view's length, so zero bytes inside the view are kept. A view made from a plain
// literal ends at its first zero byte, which is why texts with zeros in them are built with an
// explicit length in textSeeds.
fx::Bytes bytesOf(std::string_view text) { return fx::Bytes(text.begin(), text.end()); }

// Makes the folder on demand and replaces a file of the same name, so a second run over the same
// root overwrites its earlier seeds. A name must hold no slash, because only the folder itself is
// created.
void write(fs::path const& folder, std::string const& name, fx::Bytes const& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its failed state, so this one test covers both the open
    // and the write.
    if (!out) {
        throw std::runtime_error("cannot write " + (folder / name).string());
    }
}

// Turns a path into a single file name: "wayscope/search" becomes "wayscope_search". Without it
// write would look for a subfolder that nobody made.
std::string flat(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '_';
    }
    return path;
}

// Takes the bytes by value, so the padding goes onto a copy and an encoded image held by the
// caller stays as it was.
fx::Bytes padded(fx::Bytes bytes) {
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// One small picture per channel count, run through the encoders that accept it. At 13 pixels wide,
// a tight row has 13 bytes in gray and 39 in RGB, neither a multiple of four, so code that
// confuses row length with row stride shows up.
void imageSeeds(fs::path const& folder) {
    fx::Image const gray = fx::syntheticImage(13, 9, 1, 1);
    fx::Image const rgb = fx::syntheticImage(13, 9, 3, 2);
    fx::Image const rgba = fx::syntheticImage(13, 9, 4, 3);
    write(folder, "gray.png", fx::encodePng(gray));
    write(folder, "rgb.png", fx::encodePng(rgb));
    write(folder, "rgba.png", fx::encodePng(rgba));
    write(folder, "palette.png", fx::encodePngPalette(rgba));
    write(folder, "rgb16.png", fx::encodePng16(rgb));
    write(folder, "gray.jpg", fx::encodeJpeg(gray));
    write(folder, "rgb.jpg", fx::encodeJpeg(rgb));
    write(folder, "cmyk.jpg", fx::encodeJpegCmyk(rgba));
    write(folder, "lossy.webp", fx::encodeWebpLossy(rgba));
    write(folder, "lossless.webp", fx::encodeWebpLossless(rgba));
    // Padding past each format's end, which writers and servers add.
    write(folder, "rgb-padded.jpg", padded(fx::encodeJpeg(rgb)));
    write(folder, "rgb-padded.png", padded(fx::encodePng(rgb)));
    write(folder, "lossy-padded.webp", padded(fx::encodeWebpLossy(rgba)));
}

void tileSeeds(fs::path const& folder) {
    for (auto const& file : fx::sampleSet()) {
        // The sample set holds other kinds of files too, such as the model that modelSeeds looks
        // for, so the tiles are picked by their ending.
        if (file.name.ends_with(".w8q")) write(folder, file.name, file.bytes);
    }
    // Small counts keep each seed short, which leaves a fuzzer fewer bytes to mutate before it
    // reaches the later chunks.
    fx::DenseVectorOptions vector;
    vector.polylines = 3;
    vector.pointsPerPolyline = 6;
    vector.polygons = 2;
    vector.pointsPerRing = 5;
    for (auto coordinates : {fx::CoordinateType::Int8, fx::CoordinateType::Int16, fx::CoordinateType::Float32}) {
        vector.coordinates = coordinates;
        // The file name carries the enum's number, which keeps the three tiles apart. Renumbering
        // CoordinateType would rename the seeds and leave the old files in the folder.
        write(folder, "dense-vector-" + std::to_string(static_cast<int>(coordinates)) + ".w8q",
              fx::denseVectorTile(vector));
    }
    fx::DenseExtrudedOptions extruded;
    extruded.buildings = 3;
    write(folder, "dense-extruded.w8q", fx::denseExtrudedTile(extruded));
    // Vector-mesh chunks named after a category of the harness's styles, so
    // that the builder runs on what the readers hand it.
    fx::ExtrudedFeature block;
    block.height = 12;
    // Both rings repeat their first point at the end: five points for the outer square, four for
    // the triangle inside it, which runs in the opposite direction.
    block.rings = {{{0, 0}, {40, 0}, {40, 30}, {0, 30}, {0, 0}}, {{10, 10}, {10, 20}, {20, 20}, {10, 10}}};
    // Each range is a start and a count over the points of all rings laid end to end: 0 to 4 is
    // the outer ring and 5 to 8 the inner one. A change to the rings has to be followed here.
    block.wallRanges = {{0, 5}, {5, 4}};
    fx::PolygonMeshFeature roof;
    roof.vertices = {{0, 0, 3, 0}, {20, 0, 3, 0}, {0, 20, 5, 0}};
    // One normal for each of the three vertices, in the same order. The indices below count into
    // both lists.
    roof.normals = {{0, 0, 127}, {0, 0, 127}, {0, 90, 90}};
    roof.indices = {0, 1, 2};
    roof.outlineVertices = {{0, 0, 3, 0}, {20, 0, 3, 0}};
    roof.outlineIndices = {0, 1};
    // Walls with no direction to face: no height, a height a float cannot
    // add up, a repeated point, a side too long to measure.
    fx::ExtrudedFeature flat = block;
    // This local hides the function flat for the rest of the scope, so file names can't be
    // flattened below this point.
    flat.height = 0;
    fx::ExtrudedFeature endless = block;
    endless.baseHeight = std::numeric_limits<float>::max();
    // Base plus height is twice the largest float, which overflows to infinity.
    endless.height = std::numeric_limits<float>::max();
    fx::ExtrudedFeature repeated = block;
    // The second and third points are equal, so the wall between them has length zero.
    repeated.rings = {{{0, 0}, {40, 0}, {40, 0}, {40, 30}, {0, 30}, {0, 0}}};
    // The ring now has six points. The ranges copied from block would run on to point 8, past its
    // end.
    repeated.wallRanges = {{0, 6}};
    fx::ExtrudedFeature stretched = block;
    float const far = std::numeric_limits<float>::max();
    // The first side goes from -far to far. Its length is twice the largest float and so becomes
    // infinite, although each end is finite.
    stretched.rings = {{{-far, 0}, {far, 0}, {far, 30}, {-far, 0}}};
    stretched.wallRanges = {{0, 4}};
    // Float32 is needed here, since the smaller integer coordinates could not hold the stretched
    // ring.
    write(folder, "degenerate-walls.w8q",
          fx::W8qWriter(fx::TileKind::VectorMesh, fx::CoordinateType::Float32)
              .add(fx::ExtrudedPolygonChunk{"area", {}, {flat, endless, repeated, stretched}})
              .bytes());
    // The same two features are written in each coordinate type. Their positions stay between 0
    // and 40, so they fit even in Int8.
    for (auto coordinates : {fx::CoordinateType::Int8, fx::CoordinateType::Int16, fx::CoordinateType::Float32}) {
        write(folder, "vector-mesh-" + std::to_string(static_cast<int>(coordinates)) + ".w8q",
              fx::W8qWriter(fx::TileKind::VectorMesh, coordinates)
                  .add(fx::ExtrudedPolygonChunk{"area", {}, {block}})
                  .add(fx::PolygonMeshChunk{"area", 3, 0.5f, {}, {}, {}, {roof}})
                  .bytes());
    }
    fx::DenseRasterOptions raster;
    raster.gridCells = 2;
    raster.textureSize = 8;
    write(folder, "dense-raster.w8q", fx::denseRasterTile(raster));
    // PNG textures, one kept in 4 bits a channel and one kept as decoded,
    // and a mesh with a pickable entity and a draw naming both ids.
    fx::RasterMeshChunk square;
    square.name = "aerial";
    // The last two numbers of a corner run from 0 to 32767, the largest signed 16-bit value. The
    // final one falls as y rises, so the picture is upright against a y axis that points up.
    std::vector<fx::Ps4Ts2> const corners = {
        {0, 0, 0, 0, 0, 32767}, {64, 0, 0, 0, 32767, 32767}, {64, 64, 0, 0, 32767, 0}, {0, 64, 0, 0, 0, 0}};
    square.setVertices(corners);
    // Two triangles share the diagonal from corner 0 to corner 2, which makes six indices in all.
    square.indices = {0, 1, 2, 0, 2, 3};
    square.entities = {{3, 3, {0, 0, 0}, {64, 64, 0}, {}}};
    // The 6 spans all the indices above, and the closing 1 and 2 have to match the ids given to
    // the two textures below.
    square.renderables = {{0, 0, 6, {{1, {0, 0, 0, 1}}}, {1, 2}}};
    fx::TextureChunk colour;
    colour.id = 1;
    colour.image = fx::encodePng(fx::syntheticImage(8, 8, 4, 4));
    fx::TextureChunk grey;
    grey.id = 2;
    grey.image = fx::encodePng(fx::syntheticImage(8, 8, 1, 5));
    // The textures go in ahead of the mesh that names them.
    write(folder, "raster-png.w8q",
          fx::W8qWriter(fx::TileKind::RasterMesh, fx::CoordinateType::Int16)
              .add(fx::RasterHeader{})
              .add(colour)
              .add(grey)
              .add(square)
              .bytes());
}

// The sample model and damaged copies of it: cut short, counts and lengths
// made huge or zero, and bytes changed at random past the header.
void modelSeeds(fs::path const& folder) {
    fx::Bytes model;
    for (auto const& file : fx::sampleSet()) {
        if (file.name == "model.m6g") {
            model = file.bytes;
        }
    }
    // An absent model leaves the buffer empty and ends here too. The minimum also keeps the fixed
    // positions below inside the data: the furthest cut is at 40, and the furthest 32-bit write
    // covers bytes 24 to 27.
    if (model.size() < 64) {
        throw std::runtime_error("the sample set has no model");
    }
    write(folder, "model.m6g", model);
    // The spelled-out size_t gives the list one element type, as the last two entries already have
    // it. The final cut drops just one byte, so all but the very end of the model still reads
    // well.
    for (std::size_t const cut :
         {std::size_t{16}, std::size_t{18}, std::size_t{40}, model.size() / 2, model.size() - 1}) {
        write(folder, "cut-" + std::to_string(cut) + ".m6g", fx::truncateAt(model, cut));
    }
    // The positions advance by two, so the 32-bit writes overlap: the one at 16 covers bytes 16 to
    // 19 and the one at 18 covers 18 to 21. Fields of either width are hit whole as well as in
    // part.
    for (std::size_t const at :
         {std::size_t{16}, std::size_t{18}, std::size_t{20}, std::size_t{22}, std::size_t{24}}) {
        write(folder, "u16-max-" + std::to_string(at) + ".m6g", fx::setU16(model, at, 0xFFFF));
        write(folder, "u32-max-" + std::to_string(at) + ".m6g", fx::setU32(model, at, 0xFFFFFFFFu));
    }
    // The generator starts from a fixed number and not from the clock, so the damage does not
    // depend on when the tool runs.
    fx::Random random(199);
    for (int i = 0; i < 5; ++i) {
        // Every round starts from the intact model, so damage does not pile up. At most four bytes
        // differ, fewer if a position comes up twice or the new byte equals the old one.
        fx::Bytes damaged = model;
        for (int k = 0; k < 4; ++k) {
            auto const at =
                static_cast<std::size_t>(random.between(16, static_cast<std::int64_t>(model.size()) - 1));
            damaged[at] = static_cast<std::uint8_t>(random.next());
        }
        write(folder, "bytes-" + std::to_string(i) + ".m6g", damaged);
    }
}

// The sample map's documents and tiles, each kind to its harness.
void mapSeeds(fs::path const& root) {
    // Counts the tiles kept so far. The first twelve in the sample set's order are written, and
    // later ones match no branch and are dropped.
    int tiles = 0;
    for (auto const& file : fx::mapSampleSet("https://127.0.0.1:8443/")) {
        std::string const& path = file.path;
        if (path.starts_with("v1/view/")) {
            write(root / "view_document", flat(path), file.bytes);
        } else if (path.starts_with("styles/")) {
            write(root / "style_document", flat(path), file.bytes);
        } else if (path.starts_with("poi/")) {
            write(root / "poi_document", flat(path), file.bytes);
            // The same documents serve a second harness, so one change to them alters both
            // corpora.
            write(root / "json_deferring", flat(path), file.bytes);
        } else if (path.starts_with("tiles/") && tiles < 12) {
            ++tiles;
            // These land in the folder tileSeeds fills. Their names begin with "tiles_", which
            // keeps them clear of the dense and vector-mesh seeds.
            write(root / "w8q", flat(path), file.bytes);
        }
    }
}

// The sample panorama's service documents, and answers the service may give
// for a place without panoramas or an unknown id.
void panoramaSeeds(fs::path const& folder) {
    for (auto const& file : fx::panoramaSampleSet("https://127.0.0.1:8443/")) {
        // Keeps the info documents and the one search answer. Other files of the sample, whatever
        // they hold, are not seeds for this harness.
        if (file.path.starts_with("wayscope/info/") || file.path == "wayscope/search") {
            write(folder, flat(file.path), file.bytes);
        }
    }
    write(folder, "none", bytesOf(R"({"street_view": {"cnt": 0, "streetList": []}})"));
    // Mixes the forms a reader must accept or refuse: ids and numbers both bare and quoted, an
    // exponent, dates with dashes and with dots, and an entry without a path. The line breaks and
    // indents of the raw string are part of the seed.
    write(folder, "past", bytesOf(R"({"street_view": {"cnt": "1", "street": {"id": 5, "shot_date": "2021-03-04",
        "past": [{"id": "4", "shot_date": "2015-06-01", "img_path": ""}, {"id": 3, "shot_date": "2019.05.13"}],
        "spot": [{"id": "6", "pan": 90.5, "wtmx": 1e3, "wtmy": "2e3"}], "area_type": "t"}}})"));
}

// Depth maps from the depth-map writer: the default map, a map with depths
// and directions, and the broken variants, each as a PNG and as the raw form
// the harness also reads (format byte, width - 1, height - 1, pixels).
void depthMapSeeds(fs::path const& folder) {
    auto const layout = fx::depthMapLayout(64, 33, 1, 12, 4, 200);
    auto const probe = fx::depthMapImage(layout, [&layout](std::uint32_t column, std::uint32_t row) {
        // Column 5, row 2 gives depth 5 * 37 + 2 * 11 = 207 and directions -3 and -6. The casts
        // come before the subtraction because the remainders are unsigned, and 5 - 8 would wrap to
        // a huge number.
        return fx::packDepthPixel(layout, (column * 37 + row * 11) % 4096, static_cast<int>(column % 16) - 8,
                                  static_cast<int>(row % 16) - 8, 1);
    });
    // The raw form stores each size less one, low byte first: a width of 64 becomes 63, 0. The
    // pixels follow unchanged, so the image must have three channels to agree with the format
    // byte.
    auto writeBoth = [&folder](std::string const& name, fx::Image const& image) {
        write(folder, name + ".png", fx::encodePng(image));
        // Format byte 2 is RGB888 (1 + 2 % 6).
        fx::Bytes bytes = {2, static_cast<std::uint8_t>((image.width - 1) & 0xFF),
                           static_cast<std::uint8_t>((image.width - 1) >> 8),
                           static_cast<std::uint8_t>((image.height - 1) & 0xFF),
                           static_cast<std::uint8_t>((image.height - 1) >> 8)};
        bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
        write(folder, name + ".raw", bytes);
    };
    writeBoth("default", fx::defaultDepthMap());
    writeBoth("probe", probe);
    for (auto const kind : fx::kBrokenDepthMaps) {
        writeBoth(fx::brokenDepthMapName(kind), fx::brokenDepthMap(kind));
    }
}

void textSeeds(fs::path const& root) {
    std::vector<std::pair<std::string, std::string_view>> const uris = {
        {"http", "http://127.0.0.1:8080/tiles/vector/14/8/9.w8q?lang=en&scale=2"},
        {"https", "https://maps.example/v1/view/Z4Rv2/varmomap/map"},
        {"files", "files:///var/cache/varmo/12/34"},
        {"plain", "/usr/share/varmo/svc/config/layers/vector"},
        {"no-path", "https://example"},
    };
    for (auto const& [name, text] : uris) write(root / "uri", name, bytesOf(text));

    std::vector<std::pair<std::string, std::string_view>> const headers = {
        {"response", "Content-Type: application/octet-stream\r\nLast-Modified: Wed, 21 Oct 2015 07:28:00 "
                     "GMT\r\nCache-Control: public, max-age=86400\r\nETag: \"abc\"\r\n"},
        {"odd", "\tX-Odd:\r\n:no name\r\nNoColon\r\nVia: a: b\r\nTail: no line end"},
    };
    for (auto const& [name, text] : headers) write(root / "disk_cache_headers", name, bytesOf(text));

    // The length is given because the data has zero bytes in it. Without it the string would end
    // after its first three bytes.
    std::string const gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00\x86\xa6\x10\x36"
                           "\x05\x00\x00\x00",
                           25);  // "hello"
    // These values are joined at run time, so the list owns strings. Views, as used for the lists
    // above, would point at temporaries gone by the time the loop runs. The pair of zero bytes
    // parts the header lines from the body and needs its length spelled out too. The max-age in
    // "age" has more digits than a 64-bit number can hold.
    std::vector<std::pair<std::string, std::string>> const http = {
        {"fresh", "HTTP/2 200\r\nlast-modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n" + std::string("\0\0", 2) + gzip},
        {"stale", "Last-Modified: Thu, 22 Oct 2015 07:28:00 GMT\r\nCache-Control: max-age=60, no-transform\r\n"},
        {"plain-copy", "Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n" + std::string("\0\0", 2) + "hello"},
        {"age", "cache-control: max-age=99999999999999999999999\r\nCACHE-CONTROL:max-age\r\n"},
    };
    for (auto const& [name, text] : http) write(root / "http_headers", name, bytesOf(text));

    // Reads picked by the first bytes over a small record.
    fx::Bytes array = {0x00, 0x01, 0x02, 0x03, 0x13, 0x24, 0x35, 0x46, 0x0f, 0x00, 0x0b, 0x04, 0x05,
                       0x06, 0x07, 0x08, 0x09, 0x0a, 0x0c, 0x0d, 0x0e, 0x10, 0x11, 0x12};
    for (char c : std::string_view("\x05\x00hello world, 0123456789abcdef")) array.push_back(static_cast<std::uint8_t>(c));
    write(root / "byte_array", "record", array);
}

// Journals as the disk cache writes them before a commit.
void journalSeeds(fs::path const& folder) {
    using varmo::base::cache::DiskCacheType;
    using varmo::base::cache::FileMoveJournal;
    // The journal writes its own files and does not go through write, so the folder has to be made
    // here.
    fs::create_directories(folder);
    FileMoveJournal::Content batch;
    batch.moves.push_back({"https://127.0.0.1:8443/tiles/vector/14/8/9.w8q", DiskCacheType::Normal, "12/7", true,
                           DiskCacheType::LongTerm, "", 1234, 1700000000, 1700000000, 86400});
    // The explicit length of 9 keeps the closing zero byte in the key. With the line break and the
    // colon, this key would upset a journal format that split its text on such characters.
    batch.moves.push_back({std::string("odd\n:key\0", 9), DiskCacheType::LongTerm, "", false,
                           DiskCacheType::Normal, "", 1, 2, 3, -4});
    batch.removals.push_back({"https://127.0.0.1:8443/styles/old.json", DiskCacheType::Normal, "0/99"});
    FileMoveJournal::Content clear;
    clear.clearAll = true;
    // A removal next to the clear flag makes a journal that carries both at once.
    clear.removals.push_back({"gone", DiskCacheType::LongTerm, ""});
    for (auto const& [name, content] : {std::pair{"batch", batch}, std::pair{"clear", clear}}) {
        if (!FileMoveJournal((folder / name).string()).write(content)) {
            // The name is a plain character pointer, and two of those cannot be added, so the
            // message starts as a string.
            throw std::runtime_error(std::string("cannot write the journal ") + name);
        }
    }
}

}  // namespace

// Runs the seed writers one after another. None reads what another wrote, so their order is free,
// but the first exception stops the run and leaves the files written so far in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <root>\n", argv[0]);
        // A wrong call returns 2 and a failed write returns 1, so a script can tell them apart.
        return 2;
    }
    fs::path const root = argv[1];
    try {
        imageSeeds(root / "image");
        tileSeeds(root / "w8q");
        mapSeeds(root);
        modelSeeds(root / "m6g_model");
        panoramaSeeds(root / "panorama_document");
        depthMapSeeds(root / "depth_map");
        textSeeds(root);
        journalSeeds(root / "disk_cache_journal");
    } catch (std::exception const& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}

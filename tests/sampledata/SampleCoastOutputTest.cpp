// The files the tool wrote as the tests' fixture: the same bytes as a second
// run, POI documents and raster tiles that their readers take, the package's
// copyright beside them, and probes that point at what they promise.
#include <gtest/gtest.h>

#include <json/json.h>
#include <shapefil.h>

#include <filesystem>
#include <map>
#include <set>

#include "SampleCoastSupport.h"
#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"

namespace {

namespace sd = varmo::sampledata;
namespace fx = varmo::fixtures;
namespace fs = std::filesystem;
using varmo::test::sample_coast::builtSet;
using varmo::test::sample_coast::outputFolder;
using varmo::test::sample_coast::readFile;

std::uint64_t fnv1a(fx::Bytes const& bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    for (auto b : bytes) h = (h ^ b) * 1099511628211ULL;
    return h;
}

// Every file below the folder, by relative path, with its checksum.
std::map<std::string, std::uint64_t> checksums(fs::path const& folder) {
    std::map<std::string, std::uint64_t> out;
    for (auto const& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).generic_string()] = fnv1a(readFile(e.path()));
    }
    return out;
}

Json::Value parsed(fx::Bytes const& bytes, std::string* errors) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    auto const* text = reinterpret_cast<char const*>(bytes.data());
    if (!reader->parse(text, text + bytes.size(), &root, errors)) return Json::Value();
    return root;
}

// The tool's run and a run in this process give the same bytes, file for
// file; the package's copyright travels with them.
TEST(SampleCoastOutput, ASecondRunGivesTheSameBytes) {
    auto on = checksums(outputFolder());
    ASSERT_EQ(on.count("copyright"), 1u);
    EXPECT_EQ(on["copyright"], fnv1a(readFile(sd::kCopyrightFile)));
    on.erase("copyright");
    std::map<std::string, std::uint64_t> again;
    for (auto const& f : sd::outputFiles(builtSet())) again[f.path] = fnv1a(f.bytes);
    EXPECT_EQ(on.size(), again.size());
    EXPECT_TRUE(on == again);
}

// Each POI document parses, is past the reader's 50-byte floor, and between
// them a level's documents carry every place and antiquity name once.
TEST(SampleCoastOutput, PoiDocumentsParseAndCarryTheNames) {
    std::multiset<std::string> expected;
    for (auto const& f : builtSet().sources.at("text")) expected.insert(f.category + ":" + f.name);
    ASSERT_GT(expected.size(), 200u);
    for (int level = sd::kSquareMinLevel; level <= sd::kSquareMaxLevel; ++level) {
        SCOPED_TRACE(level);
        std::multiset<std::string> found;
        for (auto const& e : fs::recursive_directory_iterator(outputFolder() / "poi" / std::to_string(level))) {
            if (!e.is_regular_file()) continue;
            auto const bytes = readFile(e.path());
            EXPECT_GT(bytes.size(), 50u) << e.path();
            std::string errors;
            auto const root = parsed(bytes, &errors);
            ASSERT_TRUE(root.isArray()) << e.path() << errors;
            for (auto const& block : root) {
                for (auto const& group : block["groups"]) {
                    EXPECT_EQ(group["labelType"].asString(), "point");
                    for (auto const& label : group["labels"]) {
                        EXPECT_EQ(label["sid"].asInt(), 1);
                        EXPECT_GT(label["score"].asInt64(), 0);
                        EXPECT_NEAR(label["x"].asDouble(), -3.9, 0.1);
                        EXPECT_NEAR(label["y"].asDouble(), 51.2, 0.1);
                        found.insert(block["category"].asString() + ":" + label["dpNames"][0].asString());
                    }
                }
            }
        }
        EXPECT_TRUE(found == expected);
    }
}

// Raster tiles are past the readers' 69-byte floor and decode through the
// engine's image decoder to 256 x 256 without a log line.
TEST(SampleCoastOutput, RasterTilesDecodeTo256Square) {
    varmo::test::LogCapture log;
    varmo::image::ImageDecoder const decoder;
    std::size_t count = 0;
    for (auto const& e : fs::recursive_directory_iterator(outputFolder() / "raster")) {
        if (!e.is_regular_file()) continue;
        auto bytes = readFile(e.path());
        ASSERT_GT(bytes.size(), 69u) << e.path();
        varmo::base::container::ByteArray array(bytes.data(), unsigned(bytes.size()), true);
        auto const header = decoder.decodeHeader(array, unsigned(bytes.size()));
        ASSERT_EQ(header.width, unsigned(sd::kRasterSize)) << e.path();
        ASSERT_EQ(header.height, unsigned(sd::kRasterSize)) << e.path();
        varmo::image::ImageData image(header);
        ASSERT_TRUE(decoder.decode(&image, array, header.imageFormat, unsigned(bytes.size()))) << e.path();
        ++count;
    }
    EXPECT_EQ(count, builtSet().rasterTiles.size());
    EXPECT_TRUE(log.lines().empty());
}

// Neighbouring raster tiles differ (the checker's phase and the key drawn
// in), so a tile drawn in the wrong place shows.
TEST(SampleCoastOutput, RasterTilesOfNeighboursDiffer) {
    auto const a = sd::rasterTile({17, 100, 200});
    EXPECT_NE(a, sd::rasterTile({17, 101, 200}));
    EXPECT_NE(a, sd::rasterTile({17, 100, 201}));
    EXPECT_NE(a, sd::rasterTile({16, 100, 200}));
}

// The probes of dataset.json point at tiles that hold what they promise.
TEST(SampleCoastOutput, ProbesShowWhatTheyExpect) {
    std::string errors;
    auto const doc = parsed(readFile(outputFolder() / "dataset.json"), &errors);
    ASSERT_TRUE(doc.isObject()) << errors;
    ASSERT_EQ(doc["probes"].size(), 4u);
    auto const& set = builtSet();
    int const level = sd::kSquareMaxLevel;
    for (auto const& probe : doc["probes"]) {
        std::string const name = probe["name"].asString();
        SCOPED_TRACE(name);
        double const x = probe["x"].asDouble(), y = probe["y"].asDouble();
        EXPECT_GE(x, doc["box"]["west"].asDouble());
        EXPECT_LE(x, doc["box"]["east"].asDouble());
        sd::TileId const id{level, fx::map_grid::columnOf(level, x), fx::map_grid::rowOf(level, y)};
        auto const it = set.tiles.find(id);
        ASSERT_NE(it, set.tiles.end());
        auto const& tile = it->second;
        std::string const expect = probe["expect"].asString();
        if (name == "building") {
            EXPECT_FALSE(tile.buildings.empty());
        } else if (name == "poi") {
            bool named = false;
            for (auto const& poi : tile.pois) named = named || (poi.category == expect && poi.name == probe["text"].asString());
            EXPECT_TRUE(named);
        } else if (name == "road") {
            EXPECT_EQ(tile.lines.count(expect), 1u);
            bool named = false;
            for (auto const& label : tile.roadNames) named = named || label.lines[0].text == probe["text"].asString();
            EXPECT_TRUE(named);
        } else {
            EXPECT_EQ(name, "sea");
            EXPECT_EQ(tile.polygons.count(expect), 1u);
        }
    }
}

// Hostile shapefiles: a null record, a record past the part cap, an unknown
// class; each one log line, the good record kept.
TEST(SampleCoastSourceInput, BadRecordsAreLoggedAndSkipped) {
    varmo::test::ScopedTempDir dir;
    auto const base = dir.file("roads");
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate(base.c_str());
    ASSERT_NE(shp, nullptr);
    ASSERT_NE(dbf, nullptr);
    DBFAddField(dbf, "fid", FTString, 16, 0);
    DBFAddField(dbf, "FeatCode", FTInteger, 10, 0);
    DBFAddField(dbf, "roadname", FTString, 20, 0);
    auto const write = [&](SHPObject* o, int code, char const* name) {
        int const i = SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteStringAttribute(dbf, i, 0, ("ID_" + std::to_string(i)).c_str());
        DBFWriteIntegerAttribute(dbf, i, 1, code);
        DBFWriteStringAttribute(dbf, i, 2, name);
    };
    double const xs[] = {263000, 263100, 263200, 263300};
    double const ys[] = {149000, 149050, 149100, 149150};
    int const starts[] = {0, 1, 2};
    write(SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr), 15750, "NULL LANE");
    write(SHPCreateObject(SHPT_ARC, -1, 3, starts, nullptr, 4, xs, ys, nullptr, nullptr), 15750, "PARTS LANE");
    write(SHPCreateSimpleObject(SHPT_ARC, 2, xs, ys, nullptr), 99999, "ODD LANE");
    write(SHPCreateSimpleObject(SHPT_ARC, 4, xs, ys, nullptr), 15750, "GOOD LANE");
    SHPClose(shp);
    DBFClose(dbf);

    std::vector<std::string> log;
    sd::Projections const proj;
    sd::SourceLayer const layer{"roads", sd::SourceKind::Line,
                                [](int code) { return code == 15750 ? std::string("road_minor") : std::string(); },
                                "roadname"};
    auto const features =
        sd::readGridLayer(dir.path(), layer, proj, sd::Caps{2, 100}, [&](std::string const& l) { log.push_back(l); });
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].name, "GOOD LANE");
    EXPECT_EQ(features[0].parts.size(), 1u);
    EXPECT_EQ(features[0].parts[0].size(), 4u);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("record 0: null shape"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("record 1: 3 parts, 4 vertices past the caps"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find("record 2: unknown class 99999"), std::string::npos) << log[2];
}

// Without the data package the tool says which package to install.
TEST(SampleCoastSourceInput, AMissingPackageIsNamed) {
    varmo::test::ScopedTempDir dir;
    try {
        sd::findDataFolder(dir.path());
        FAIL() << "no error";
    } catch (sd::SourceError const& e) {
        EXPECT_NE(std::string(e.what()).find("libplplot-data"), std::string::npos) << e.what();
    }
}

}  // namespace

// The served documents of the sample coast: filled from their templates for
// a server's address, matching the tool's chunk names and POI categories,
// within the size floors the readers apply, and read by the engine's style
// reader on a real view without a parse failure.

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "SampleCoastDocumentsSupport.h"
#include "SampleCoastSupport.h"
#include "graphics/gles/GlesTestSupport.h"
#include "sampledata/Documents.h"
#include "support/LogCapture.h"
#include "support/MapViewHarness.h"
#include "support/ScopedTempDir.h"
#include "varmo/app/config/builder/StyleResult.h"
#include "varmo/app/config/reader/JsonTypeReaderToStyleResult.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/raster/IIconManager.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/image/ImageData.h"

namespace varmo::test::sample_coast {
namespace {

namespace fs = std::filesystem;

constexpr char kBase[] = "https://127.0.0.1:8443/coast/";

class SampleCoastDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        documents = documentsFor(kBase);
    }
    // The first entry with the name wins. An unknown name records a failure but does not stop the
    // test: the caller gets a null value, whose lookups yield nothing, so later comparisons may
    // fail as well and the "no style" message is the one to read first.
    Json::Value style(std::string const& name) const {
        for (auto const& s : documents.styles) {
            if (s.name == name) return parseJson(s.text);
        }
        ADD_FAILURE() << "no style " << name;
        return {};
    }
    // Collecting into a set drops order and duplicates, so a category listed twice in a document
    // is not noticed here.
    static std::set<std::string> categories(Json::Value const& document) {
        std::set<std::string> ids;
        for (auto const& c : document["category_list"]) ids.insert(c["id"].asString());
        return ids;
    }
    sampledata::SampleDocuments documents;
};

// Every chunk the tool writes has its category, and every category names a
// chunk: a category without chunks is a typo that would leave its features
// undrawn.
TEST_F(SampleCoastDocuments, CategoriesAreTheToolsChunkNamesWithAStyleForItsStyleId) {
    // The names are gathered over the tiles of all levels, since a chunk may occur at some levels
    // and not at others. Polygon and line chunks share one set because one style document serves
    // both. Road names and buildings are plain lists without a chunk name in the tile, so their
    // names are spelled out.
    std::set<std::string> vectorChunks, buildingChunks, poiCategories;
    for (auto const& [id, tile] : builtSet().tiles) {
        for (auto const& [name, chunk] : tile.polygons) vectorChunks.insert(name);
        for (auto const& [name, chunk] : tile.lines) vectorChunks.insert(name);
        if (!tile.roadNames.empty()) vectorChunks.insert("road_name");
        if (!tile.buildings.empty()) buildingChunks.insert("building");
        for (auto const& p : tile.pois) poiCategories.insert(p.category);
    }
    struct Case {
        char const* style;
        std::set<std::string> expected;
    };
    // The sets are compared for equality, which catches both a chunk without a category and a
    // category without a chunk.
    for (Case const& c : {Case{"vector", vectorChunks}, Case{"building", buildingChunks},
                          Case{"poi", poiCategories}}) {
        SCOPED_TRACE(c.style);
        Json::Value const document = style(c.style);
        EXPECT_EQ(categories(document), c.expected);
        std::set<std::string> styled;
        for (auto const& entry : document["style_set"]) {
            styled.insert(entry["category_id"].asString());
            // The tool writes style id 1 for every feature and label.
            EXPECT_TRUE(entry["styles"].isMember("1")) << entry["category_id"].asString();
        }
        // With the comparison above, this ties the two halves of a document together: the ids in
        // its category list and those in its style set must be the same.
        EXPECT_EQ(styled, c.expected);
    }
    Json::Value const poi = style("poi");
    for (auto const& entry : poi["style_set"]) {
        // A missing "1" would make this loop run zero times and pass. The isMember check in the
        // loop over the cases is what rules that out.
        for (auto const& level : entry["styles"]["1"]) {
            EXPECT_TRUE(poi["icon_set"]["selector"].isMember(level["icon_image"].asString()));
        }
    }
}

// Every address is the served folder's, over TLS; each style stands under
// the name a view asks for at each label scale.
TEST_F(SampleCoastDocuments, AddressesPointAtTheServedFolderAndStylesStandUnderEveryScale) {
    for (auto const* text : {&documents.view, &documents.rasterView}) {
        Json::Value const view = parseJson(*text);
        // Without this check a view with no layers would pass, as the loops below would have
        // nothing to look at.
        ASSERT_FALSE(view["maps"]["basemap"]["layers"].empty());
        for (auto const& layer : view["maps"]["basemap"]["layers"]) {
            // Searching backwards from position 0 can only match at the very start, so a result of
            // 0 means "begins with" and anything else is npos.
            EXPECT_EQ(layer["tile"].asString().rfind(kBase, 0), 0u) << layer["tile"].asString();
            for (auto const& s : layer["styles"]) {
                EXPECT_EQ(s["url"].asString().rfind(std::string(kBase) + "styles/", 0), 0u);
            }
        }
    }
    std::set<std::string> paths;
    for (auto const& file : sampledata::documentFiles(documents)) paths.insert(file.path);
    EXPECT_TRUE(paths.count("v1/view/Z4Rv2/varmomap/map"));
    EXPECT_TRUE(paths.count("v1/view/Z4Rv2/raster/varmomap/map"));
    for (char const* name : {"vector", "building", "poi", "raster"}) {
        for (char const* scale : sampledata::kLabelScales) {
            EXPECT_TRUE(paths.count(std::string("styles/") + name + "@2x" + scale + ".json")) << name << scale;
        }
    }
}

// The readers take bodies below these sizes for "nothing there".
TEST_F(SampleCoastDocuments, EveryServedFileIsAboveItsReadersSizeFloor) {
    auto files = sampledata::outputFiles(builtSet());
    for (auto& file : sampledata::documentFiles(documents)) files.push_back(std::move(file));
    for (auto const& file : files) {
        // The larger floors go by the first folder of the path. A style such as styles/poi@2x...
        // or the view under v1/view/Z4Rv2/raster/ does not begin with poi/ or raster/ and keeps
        // the floor of 10. A file of exactly the floor's size passes.
        std::size_t floor = 10;
        if (file.path.rfind("poi/", 0) == 0) floor = 50;
        if (file.path.rfind("raster/", 0) == 0) floor = 69;
        EXPECT_GE(file.bytes.size(), floor) << file.path;
    }
}

TEST_F(SampleCoastDocuments, TemplatesAreFilledAsTextAndRefusedWhenIncomplete) {
    // A quote in the address stays inside its JSON string.
    auto const quoted = sampledata::sampleDocuments("https://127.0.0.1/a\"b/", iconAtlas(),
                                                    sampledata::defaultDocumentTemplates());
    // An unescaped quote would end the JSON string at a and break the document. The square-bracket
    // parts are not template placeholders and must come through unchanged.
    EXPECT_EQ(parseJson(quoted.view)["maps"]["basemap"]["layers"][0]["tile"].asString(),
              "https://127.0.0.1/a\"b/vector/[z]/[x]/[y].w8q");

    ScopedTempDir dir("varmo-coast-templates");
    // Makes a private copy of the templates, in a folder named after the hash of the replaced
    // file's name so that the two copies stay apart. An empty name copies without replacing a
    // file.
    auto const copy = [&](std::string const& replaced) {
        fs::path const folder = fs::path(dir.path()) / std::to_string(std::hash<std::string>{}(replaced));
        fs::create_directories(folder);
        for (auto const& e : fs::directory_iterator(sampledata::defaultDocumentTemplates())) {
            fs::copy_file(e.path(), folder / e.path().filename());
        }
        if (!replaced.empty()) {
            // The replacement is well-formed JSON, so the placeholder is what gets it refused. The
            // temporary stream closes at the end of the statement, so the text is on disk before
            // the templates are read.
            std::ofstream(folder / replaced, std::ios::trunc) << R"({"tile": "{{port}}"})";
        }
        return folder;
    };
    struct Case {
        char const* name;
        std::string base;
        fixtures::Bytes icons;
        fs::path templates;
    };
    fs::path const unknownPlaceholder = copy("poi.json");
    fs::path const missing = copy("");
    // Removes the file from the copy only; the default templates are used by the other cases and
    // tests.
    fs::remove(missing / "building.json");
    // Each case spoils one thing and keeps the rest valid, so a throw can be put down to that one
    // thing.
    for (Case const& c : {Case{"no final slash", "https://127.0.0.1/coast", iconAtlas(), sampledata::defaultDocumentTemplates()},
                          Case{"no icons", kBase, {}, sampledata::defaultDocumentTemplates()},
                          Case{"an unknown placeholder", kBase, iconAtlas(), unknownPlaceholder},
                          Case{"a missing template", kBase, iconAtlas(), missing}}) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(sampledata::sampleDocuments(c.base, c.icons, c.templates), sampledata::SourceError);
    }
}

// The engine's style reader on a real view builds every document, icons
// included, without giving up on one.
TEST(SampleCoastStyles, TheStyleReaderBuildsEveryDocumentWithItsIcons) {
    MapViewHarness harness;
    MapViewHarness::Options options;
    options.assetRoot = VARMO_ASSET_ROOT;
    VARMO_START_MAP_VIEW_HARNESS(harness, options);
    auto const view = harness.createView("styles");
    ASSERT_NE(view, nullptr);
    auto const documents = documentsFor(kBase);
    for (auto const& document : documents.styles) {
        SCOPED_TRACE(document.name);
        // A fresh capture per document keeps one document's messages from failing the next.
        LogCapture log;
        auto const reader =
            std::make_shared<app::config::reader::JsonTypeReaderToStyleResult>(view.get(), "styleReader", 0);
        auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(document.text.size()));
        bytes->writeBuffer(document.text.data(), static_cast<unsigned>(document.text.size()));
        // Back to the start after writing, so that reading begins at the first byte.
        bytes->setPosition(0);
        std::shared_ptr<base::object::IObject> answer;
        // The callback stores into a local by reference and the result is checked right after the
        // call, so the test relies on the answer arriving before read returns.
        reader->read(bytes, nullptr,
                    std::make_shared<content::reader::ITypeReader::Callback>(
                        [&](std::shared_ptr<base::object::IObject> result) { answer = std::move(result); }));
        ASSERT_NE(answer, nullptr);
        // A non-null answer is not enough, since the reader also has a null-data object of its own
        // to compare with.
        EXPECT_NE(answer, reader->getNullData());
        auto const result = app::config::builder::StyleResult::ToStyleResult(answer);
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(log.contains("failed to parse style file"));
        EXPECT_FALSE(log.contains("skipped"));
        if (document.name == "poi") {
            auto const& icons = result->labelStyles->getIconManager();
            ASSERT_NE(icons, nullptr);
            for (char const* icon : {"place", "antiquity"}) {
                auto const image = icons->getImage(icon);
                ASSERT_NE(image, nullptr) << icon;
                EXPECT_EQ(image->getWidth(), 22u);
            }
            EXPECT_EQ(result->fontNames, std::vector<std::string>{"Noto Sans KR Medium"});
        }
        if (document.name == "raster") {
            EXPECT_TRUE(result->categories.empty());
        }
    }
}

}  // namespace
}  // namespace varmo::test::sample_coast

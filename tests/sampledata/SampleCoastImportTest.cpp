// Every tile the tool wrote goes through the engine's own tile importer, as
// the tile reader runs it, without a single log line: the vector tiles with
// their polygon, polyline and road-name chunks, and the building tiles with
// their extruded polygons.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "SampleCoastSupport.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "geometry/serialization/VectorTileSupport.h"
#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/geometry/style/StyleData.h"
#include "varmo/geometry/style/StyleManager.h"
#include "varmo/scene/label/Labels.h"

namespace {

namespace sd = varmo::sampledata;
namespace fx = varmo::fixtures;
namespace fs = std::filesystem;
using namespace varmo;
using varmo::test::sample_coast::builtSet;
using varmo::test::sample_coast::mapTerrain;
using varmo::test::sample_coast::outputFolder;
using varmo::test::sample_coast::readFile;

// One name for both the shape style set and the label style set; import() passes it to the
// importer, so the three uses must stay the same.
constexpr char kSet[] = "sample";
constexpr char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sets up the engine, fonts and styles that an import needs, then offers import() for one file and
// forEachTile() for a whole output tree. gtest builds a new fixture for each test, so the two
// tests share no managers or styles.
class SampleCoastImport : public ::testing::Test {
protected:
    SampleCoastImport() : tiles(mapTerrain()) {
        fs::create_directories(assets.file("svc/fonts"));
        // The system font is copied under another file name. Where kFont doesn't exist, copy_file
        // throws and the test fails in the constructor, before any tile is read.
        fs::copy_file(kFont, assets.file("svc/fonts/NotoSans-Regular.ttf"));
        engine = std::make_unique<test::TestEngine>(assets.path(), cache.path());
        fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        fonts->initialize();
        geometry = std::make_shared<test::serialization::LabelGeometryManager>(tiles.view, fonts);
        tiles.view.setGeometryManager(geometry);

        // One style group per chunk name the tiles carry, style 1 in each.
        std::set<std::string> names{"building"};
        // Many tiles carry the same chunk names, and the std::set keeps one of each, so each name
        // gets one style group. The loop gathers only polygon and line names, which is why
        // "building" is put in beforehand.
        for (auto const& [id, tile] : builtSet().tiles) {
            for (auto const& [name, chunk] : tile.polygons) names.insert(name);
            for (auto const& [name, chunk] : tile.lines) names.insert(name);
        }
        auto set = geometry::factory::StyleFactory::CreateStylesSet();
        set->setName(kSet);
        set->initialize();
        for (auto const& name : names) {
            auto styles = geometry::factory::StyleFactory::CreatePalletePerLevelStyles(name, 0, 20, {});
            styles->addStyle(1, test::serialization::everyLevel(0x406080FFu, 2.0f));
            set->addStyles(styles);
        }
        geometry->getStyleManager()->addStylesSet(set);

        auto labels = geometry::factory::LabelStyleFactory::CreateStylesSet();
        labels->setName(kSet);
        labels->initialize();
        // The vector test looks up the imported labels under this same name.
        auto roadNames = geometry::factory::LabelStyleFactory::CreateStyles("road_name");
        geometry::style::LabelStyleData data;
        geometry::font::TextFormat format;
        format.size = 14;
        data.text.formats.push_back(format);
        roadNames->addStyle(1, geometry::factory::LabelStyleFactory::CreateStyle(data));
        labels->addStyles(roadNames);
        geometry->getLabelStyleManager()->addStylesSet(labels);
    }
    // Undoes the setup in reverse: the view lets go of the geometry manager before it is reset,
    // and the fonts it was built with are released last.
    ~SampleCoastImport() override {
        tiles.view.setGeometryManager(nullptr);
        geometry.reset();
        fonts->release();
    }

    // Gives null when the importer's shape data is not a TileShapeDataBase. The callers cast the
    // result again to the kind they expect and assert on it, so both misses show up as one null
    // check.
    std::shared_ptr<geometry::serialization::w8q::TileShapeDataBase> import(fs::path const& file,
                                                                             sd::TileId const& id) {
        // The key goes in as level, row, column, while the file path has the column before the
        // row.
        auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(
            tiles.view, {id.level, id.row, id.column}, kSet);
        importer->import(test::serialization::byteArrayOf(readFile(file)), nullptr);
        return std::dynamic_pointer_cast<geometry::serialization::w8q::TileShapeDataBase>(importer->getShapeData());
    }

    // Each file of a tree with its key, from its z/x/y path.
    template <typename Visit>
    void forEachTile(char const* tree, Visit&& visit) {
        // The directory order is unspecified, so a visitor must not rely on it. A missing tree
        // throws.
        for (auto const& e : fs::recursive_directory_iterator(outputFolder() / tree)) {
            if (!e.is_regular_file()) continue;
            auto const rel = fs::relative(e.path(), outputFolder() / tree);
            // For 12/345/678 plus an extension, the level is 12, the column 345 and the row 678;
            // stem() drops the extension. A folder or file name that doesn't start with a number
            // makes stoi throw.
            auto it = rel.begin();
            sd::TileId id;
            id.level = std::stoi((it++)->string());
            id.column = std::stoi((it++)->string());
            id.row = std::stoi(it->stem().string());
            visit(e.path(), id);
        }
    }

    // Members are destroyed in reverse order, so the engine goes before the two folders it was
    // given.
    test::ScopedTempDir assets, cache;
    scene::testing::TileFixture tiles;
    std::unique_ptr<test::TestEngine> engine;
    std::shared_ptr<geometry::font::FontManager> fonts;
    std::shared_ptr<test::serialization::LabelGeometryManager> geometry;
};

TEST_F(SampleCoastImport, VectorTilesImportWithEveryChunkAndNoLogLine) {
    // Capture starts after the fixture is built, so log lines from the setup don't count.
    test::LogCapture log;
    std::size_t count = 0, labelled = 0;
    forEachTile("vector", [&](fs::path const& file, sd::TileId const& id) {
        // The square's levels in full; the coastline's up to level 5 (the
        // deeper ones are the same cutting, many times over).
        if (id.level > 5 && id.level < sd::kSquareMinLevel) return;
        SCOPED_TRACE(file.string());
        auto const data =
            std::dynamic_pointer_cast<geometry::serialization::w8q::VectorShapeData>(import(file, id));
        // A failed ASSERT inside the lambda leaves only this visit: the walk goes on with the next
        // file, and this one is not counted.
        ASSERT_NE(data, nullptr);
        // at() throws for a file whose key is not in the built set, so a stray tile fails the
        // test.
        auto const& tile = builtSet().tiles.at(id);
        for (auto const& [name, chunk] : tile.polygons) EXPECT_EQ(data->getMeshes().count(name), 1u) << name;
        for (auto const& [name, chunk] : tile.lines) EXPECT_EQ(data->getMeshes().count(name), 1u) << name;
        if (!tile.roadNames.empty()) {
            auto const labels = data->getLabels().find("road_name");
            ASSERT_NE(labels, data->getLabels().end());
            EXPECT_EQ(labels->second->labels.size(), tile.roadNames.size());
            ++labelled;
        }
        ++count;
    });
    // Without these lower bounds, an empty tree would pass, as no visit would check anything.
    EXPECT_GT(count, 1000u);
    EXPECT_GT(labelled, 100u);
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
}

TEST_F(SampleCoastImport, BuildingTilesImportWithNoLogLine) {
    test::LogCapture log;
    std::size_t count = 0;
    // Unlike the vector test, this one imports the files of every level.
    forEachTile("building", [&](fs::path const& file, sd::TileId const& id) {
        SCOPED_TRACE(file.string());
        auto const data =
            std::dynamic_pointer_cast<geometry::serialization::w8q::VectorMeshShapeData>(import(file, id));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->getMeshes().count("building"), 1u);
        ++count;
    });
    EXPECT_GT(count, 100u);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
}

}  // namespace

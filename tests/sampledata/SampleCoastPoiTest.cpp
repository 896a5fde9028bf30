// Every POI document the tool wrote goes through the engine's POI reader,
// over a real OpenGL ES device and fonts, and gives one label per entry
// without a log line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SampleCoastSupport.h"
#include "geometry/reader/PoiReaderSupport.h"
#include "support/LogCapture.h"
#include "support/OutsideService.h"

namespace {

namespace poi_world = varmo::test::poi;
namespace fs = std::filesystem;

TEST(SampleCoastPoiImport, EveryDocumentGivesOneLabelPerEntry) {
    poi_world::PoiWorld world;
    std::string why;
    if (!world.start(why)) {
        VARMO_SERVICE_MISSING("OpenGL ES", why);
    }
    // The tool's two categories, styled like the reader's own text labels.
    for (char const* category : {"place", "antiquity"}) {
        auto styles = varmo::geometry::factory::LabelStyleFactory::CreateStyles(category);
        styles->addStyle(1, varmo::geometry::factory::LabelStyleFactory::CreateStyle(poi_world::PoiWorld::textStyle()));
        world.labelSet->addStyles(styles);
    }
    auto const& set = varmo::test::sample_coast::builtSet();
    auto const folder = varmo::test::sample_coast::outputFolder() / "poi";
    varmo::test::LogCapture log;
    std::size_t documents = 0;
    for (auto const& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        auto const rel = fs::relative(e.path(), folder);
        auto it = rel.begin();
        varmo::sampledata::TileId id;
        id.level = std::stoi((it++)->string());
        id.column = std::stoi((it++)->string());
        id.row = std::stoi(it->stem().string());
        SCOPED_TRACE(rel.string());
        auto const bytes = varmo::test::sample_coast::readFile(e.path());
        auto const labels = world.labelsOf(std::string(bytes.begin(), bytes.end()), id.level);
        ASSERT_NE(labels, nullptr);
        EXPECT_EQ(labels->labels.size(), set.tiles.at(id).pois.size());
        ++documents;
    }
    EXPECT_GT(documents, 300u);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
}

}  // namespace

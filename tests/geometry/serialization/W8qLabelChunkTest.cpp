/*
 * Builds vector tiles in memory, imports them through the W8Q importer and checks the labels that
 * come out. The fixture sets up an engine, a font manager and a geometry manager with one label
 * style set. Its static helpers assemble records into chunks and chunks into tile bytes, which
 * labelsOf imports and looks up by category. Importers depend on the geometry manager being
 * attached to the tile view and on the style sets being registered under kName, so the constructor
 * does both before a test body runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/PolylineLabel.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/geometry/style/StyleManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/label/Labels.h"

namespace varmo::test::serialization {
namespace {

using fixtures::CoordinateType;
using fixtures::LabelChunk;
using fixtures::LabelLine;
using fixtures::LabelRecord;
using fixtures::Point4;
using fixtures::TagValue;
using fixtures::TileKind;
using fixtures::W8qWriter;
using physics::label::ILabel;
using scene::label::Labels;
using scene::terrain::TileKey;

// The first number is the level, 5, which the position tests pass again to getTileInfoPerLevel to
// obtain the tile's scale. Change both together.
TileKey const kKey{5, 3, 4};
// Shared by the style set, the label style set and the importer, so that the importer's name leads
// to the registered styles.
std::string const kName = "road";
// Has to exist on the machine running the tests: copy_file throws when its source is missing, and
// the fixture's constructor then fails.
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using test::serialization::LabelGeometryManager;

// Rebuilt by GoogleTest for each test, so a test may remove a style set or change a manager
// without affecting the next one.
class W8qLabelChunkTest : public ::testing::Test {
protected:
    W8qLabelChunkTest() {
        // The font is in place before the engine is created over the assets directory and before
        // the font manager initializes. It is stored under another font's file name, so measured
        // glyphs are DejaVu Sans.
        std::filesystem::create_directories(assets.file("svc/fonts"));
        std::filesystem::copy_file(kDejaVuSans, assets.file("svc/fonts/NotoSans-Regular.ttf"));
        engine = std::make_unique<TestEngine>(assets.path(), cache.path());
        fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        fonts->initialize();
        geometry = std::make_shared<LabelGeometryManager>(tiles.view, fonts);
        // The view and the geometry manager refer to each other from here on; the destructor takes
        // the link apart again.
        tiles.view.setGeometryManager(geometry);

        auto set = geometry::factory::StyleFactory::CreateStylesSet();
        set->setName(kName);
        set->initialize();
        geometry->getStyleManager()->addStylesSet(set);

        labelSet = geometry::factory::LabelStyleFactory::CreateStylesSet();
        labelSet->setName(kName);
        labelSet->initialize();
        auto styles = geometry::factory::LabelStyleFactory::CreateStyles("poi");
        geometry::style::LabelStyleData data;
        // The order fixes the format index that a label line's style byte selects: 0 gives 10 px
        // and 1 gives 40 px. The size gap lets tests tell from the image height which format was
        // used.
        for (unsigned size : {10u, 40u}) {
            geometry::font::TextFormat format;
            format.size = size;
            data.text.formats.push_back(format);
        }
        data.orientation = 2;
        // Registered as style 1 of category "poi", which matches the styleId in pointRecord and
        // the default name in chunk. A record with another id or category would not reach these
        // formats.
        styles->addStyle(1, geometry::factory::LabelStyleFactory::CreateStyle(data));
        labelSet->addStyles(styles);
        geometry->getLabelStyleManager()->addStylesSet(labelSet);
    }
    ~W8qLabelChunkTest() override {
        // Detaches the manager from the view before dropping the fixture's reference, and releases
        // the fonts last, since the geometry manager was built on them.
        tiles.view.setGeometryManager(nullptr);
        geometry.reset();
        fonts->release();
    }

    std::shared_ptr<geometry::serialization::IImporter> importer() {
        return geometry::factory::SerializationFactory::CreateW8qImporter(tiles.view, kKey, kName);
    }
    // Makes a new importer for each file, so no result carries over from an earlier import.
    std::shared_ptr<geometry::serialization::w8q::TileShapeDataBase> import(fixtures::Bytes const& file) {
        return run(*importer(), file);
    }
    // Returns null when the importer holds no shape data or data of another type. The refusal test
    // reads that null as a rejected tile.
    static std::shared_ptr<geometry::serialization::w8q::TileShapeDataBase> run(
        geometry::serialization::IImporter& made, fixtures::Bytes const& file) {
        made.import(byteArrayOf(file), nullptr);
        return std::dynamic_pointer_cast<geometry::serialization::w8q::TileShapeDataBase>(made.getShapeData());
    }
    // Uses ADD_FAILURE because the fatal ASSERT macros only work in functions returning void.
    // Callers get null after a failure and must check it before going on.
    std::shared_ptr<Labels> labelsOf(fixtures::Bytes const& file, std::string const& category = "poi") {
        auto const data = import(file);
        if (!data) {
            ADD_FAILURE() << "no shape data";
            return nullptr;
        }
        auto const found = data->getLabels().find(category);
        if (found == data->getLabels().end()) {
            ADD_FAILURE() << "no entry " << category;
            return nullptr;
        }
        return found->second;
    }
    // One point makes a point label, where the polyline test uses three. The default score is
    // nonzero because a score of 0 asks the importer to generate one.
    static LabelRecord pointRecord(std::vector<LabelLine> lines, fixtures::LabelTag tag = {}, std::uint16_t score = 3) {
        LabelRecord record;
        record.styleId = 1;
        record.score = score;
        record.lines = std::move(lines);
        record.points = {{10, 20, 0, 0}};
        record.tag = std::move(tag);
        return record;
    }
    // Key 1 carries the type and key 2 the id. An empty type leaves key 1 out altogether, which
    // lets the chunk's own tag supply it.
    static fixtures::LabelTag idTag(std::string id, std::string type = {}) {
        fixtures::LabelTag tag;
        if (!type.empty()) {
            tag.add(1, TagValue::text(type));
        }
        tag.add(2, TagValue::text(id));
        return tag;
    }
    static LabelChunk chunk(std::vector<LabelRecord> records, std::string name = "poi") {
        LabelChunk c;
        c.name = std::move(name);
        c.labels = std::move(records);
        return c;
    }
    static fixtures::Bytes tile(std::vector<LabelChunk> const& chunks,
                                CoordinateType coordinates = CoordinateType::Int16,
                                TileKind kind = TileKind::Vector) {
        W8qWriter writer(kind, coordinates);
        for (auto const& c : chunks) {
            writer.add(c);
        }
        return writer.bytes();
    }

    // Members are destroyed in reverse order, so both directories outlive the engine, and the
    // engine outlives the font manager that uses it.
    ScopedTempDir assets{"varmo-w8q-label-assets"};
    ScopedTempDir cache{"varmo-w8q-label-cache"};
    std::unique_ptr<TestEngine> engine;
    std::shared_ptr<geometry::font::FontManager> fonts;
    scene::testing::TileFixture tiles;
    std::shared_ptr<LabelGeometryManager> geometry;
    std::shared_ptr<geometry::style::ILabelStylesSet> labelSet;
};

// Chunks of the same name share one entry and one group: 2 labels, then 0, then 1 extend the group
// from 0 to 3 instead of opening new groups.
TEST_F(W8qLabelChunkTest, EmptyChunkKeepsItsEntryAndGroupAndLaterChunksAppend) {
    auto const empty = labelsOf(tile({chunk({})}));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->labels.empty());
    ASSERT_EQ(empty->groups.size(), 1u);
    EXPECT_EQ(empty->groups[0], Labels::Group("poi", 0, 0));

    auto const both = labelsOf(tile({chunk({pointRecord({{0, "A"}}), pointRecord({{0, "B"}})}), chunk({}),
                                     chunk({pointRecord({{0, "C"}})})}));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->labels.size(), 3u);
    ASSERT_EQ(both->groups.size(), 1u);
    EXPECT_EQ(both->groups[0], Labels::Group("poi", 0, 3));
}

TEST_F(W8qLabelChunkTest, RecordFieldsAndDefaults) {
    // A record without points yields no label, so four records give three labels and index 2 below
    // belongs to the fourth record.
    LabelRecord none = pointRecord({{0, "gone"}}, idTag("skipped"));
    none.points.clear();
    auto c = chunk({pointRecord({{0, "Mg"}}, idTag("00")), none, pointRecord({{1, "Mg"}}, idTag("", "bus"), 0),
                    pointRecord({{0, "Mg"}}, idTag("0"), 0)});
    // Sets the type at chunk level. The first record has none of its own and takes "stop", while
    // the third keeps its own "bus".
    c.tag.add(1, TagValue::text("stop"));
    auto const labels = labelsOf(tile({c}));
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->labels.size(), 3u);
    auto const& kept = labels->labels[0]->getData();
    auto const& typed = labels->labels[1]->getData();
    auto const& zero = labels->labels[2]->getData();
    // An id of "00" is kept as written; a lone "0" counts as no id and is replaced by a generated
    // one.
    EXPECT_EQ(kept.id, "00");
    EXPECT_EQ(kept.type, "stop");  // from the chunk tag
    EXPECT_EQ(kept.score, 3);
    EXPECT_TRUE(kept.dimmed);
    EXPECT_EQ(typed.type, "bus");
    EXPECT_NE(typed.id, "");
    EXPECT_NE(zero.id, typed.id);
    // Both records were written with score 0 and receive generated scores that rise in record
    // order.
    EXPECT_GT(typed.score, 0);
    EXPECT_GT(zero.score, typed.score);
    // Each label's line takes its own line-style byte: format 1 is 40 px,
    // format 0 10 px, and a text-only label's text is its icon.
    auto const small = labels->labels[0]->getIcon().getImage();
    auto const big = labels->labels[1]->getIcon().getImage();
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    // The formats differ by a factor of four; asking for more than twice the height leaves room
    // for rounding and padding around the same "Mg" text.
    EXPECT_GT(big->getHeight(), 2 * small->getHeight());
}

TEST_F(W8qLabelChunkTest, AngleTurnsThePointLabelAndLaysItOnTheMap) {
    struct Case {
        float angle;
        double degrees;
        bool decal;
    };
    // The expected turn is the tag's angle less a full circle, so 270 becomes -90. An angle of 0
    // leaves the label an ordinary one, with no decal and no transform.
    for (auto const& c : {Case{270.0f, -90.0, true}, Case{180.0f, -180.0, true}, Case{0.0f, 0.0, false}}) {
        SCOPED_TRACE(c.angle);
        auto tag = idTag("a");
        tag.add(3, TagValue::float32(c.angle));
        auto const labels = labelsOf(tile({chunk({pointRecord({{0, "Turn"}}, tag)})}));
        ASSERT_NE(labels, nullptr);
        ASSERT_EQ(labels->labels.size(), 1u);
        auto& icon = labels->labels[0]->getIcon();
        EXPECT_EQ(icon.getDecal(), c.decal);
        auto const& transform = icon.getTransformData();
        auto const& q = transform.rotation;
        // A quaternion holds half the angle, hence 360 and not 180 in the conversion. For 90
        // degrees half is pi/4, so z and w are both about 0.7071; for 180 degrees z is 1 and w is
        // 0.
        double const half = std::abs(c.degrees) * M_PI / 360.0;
        // Compares magnitudes because a quaternion and its negation describe the same rotation.
        EXPECT_NEAR(std::abs(q.z), std::sin(half), 1e-5);
        EXPECT_NEAR(std::abs(q.w), std::cos(half), 1e-5);
        EXPECT_EQ(transform.info.type,
                  c.decal ? geometry::label::TransformType::R : geometry::label::TransformType::None);
        if (c.decal) {
            EXPECT_EQ(transform.info.orientation, geometry::label::OrientationMethod::FollowMapUpright);
        }
    }
}

TEST_F(W8qLabelChunkTest, PolylineLabelShowsItsFirstLineAlongItsPlacedLine) {
    LabelRecord road;
    road.styleId = 1;
    road.lines = {{0, "Ab"}, {1, "Cdef"}, {0, "Ghijk"}};
    road.points = {{-100, 0, 0, 0}, {100, 0, 0, 0}, {100, 50, 0, 0}};
    auto const labels = labelsOf(tile({chunk({road})}));
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->labels.size(), 1u);
    auto const polyline = std::dynamic_pointer_cast<geometry::label::PolylineLabel>(labels->labels[0]);
    ASSERT_NE(polyline, nullptr);
    // Two glyphs, from "Ab" alone; the four of "Cdef" and five of "Ghijk" are not added.
    EXPECT_EQ(polyline->getIcon().getCount(), 2);
    double const scale = tiles.tiles->getTileInfoPerLevel(5).scale;
    auto const centre = tiles.tiles->getTileCenter(kKey);
    auto const& line = polyline->getPolylineIcon().getLine();
    ASSERT_EQ(line.size(), 3u);
    // Stored coordinates are offsets from the tile centre in tile units, so -100 lands 100 times
    // the scale left of the centre.
    EXPECT_DOUBLE_EQ(line[0].point.x, centre.x - 100 * scale);
    EXPECT_DOUBLE_EQ(line[2].point.y, centre.y + 50 * scale);
}

TEST_F(W8qLabelChunkTest, QuantisedShortPointsTakeFourBytes) {
    auto c = chunk({pointRecord({{0, "Q"}}), pointRecord({{0, "R"}})});
    c.quantised = 1;
    // The second record is the one checked: had the first point been read with the wrong width,
    // everything after it would be shifted. -7 needs a sign and 300 does not fit in one byte.
    c.labels[1].points = {{-7, 300, 0, 0}};
    auto const labels = labelsOf(tile({c}, CoordinateType::Int16));
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->labels.size(), 2u);
    double const scale = tiles.tiles->getTileInfoPerLevel(5).scale;
    auto const centre = tiles.tiles->getTileCenter(kKey);
    EXPECT_DOUBLE_EQ(labels->labels[1]->getPosition().x, centre.x - 7 * scale);
    EXPECT_DOUBLE_EQ(labels->labels[1]->getPosition().y, centre.y + 300 * scale);
}

TEST_F(W8qLabelChunkTest, TileEndingAtARecordBoundaryKeepsWhatWasRead) {
    auto c = chunk({pointRecord({{0, "One"}}), pointRecord({{0, "Two"}})});
    W8qWriter writer(TileKind::Vector, CoordinateType::Int16);
    writer.add(c);
    auto bytes = writer.bytes();
    // Announce three labels where two follow.
    std::size_t const count = writer.payloadOffset(0) + 2 + c.name.size() + 2 + c.tag.size();
    // Proves the offset before the byte is overwritten; if the chunk layout changes, the test
    // stops here instead of corrupting another field.
    ASSERT_EQ(bytes[count], 2);
    bytes[count] = 3;
    auto const labels = labelsOf(bytes);
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->labels.size(), 2u);
    EXPECT_EQ(labels->groups[0], Labels::Group("poi", 0, 2));
}

TEST_F(W8qLabelChunkTest, PointsLargerThanTheirComponentsRefuseTheTile) {
    struct Case {
        CoordinateType coordinates;
        std::uint8_t dimension;
        std::uint8_t quantised;
        bool refused;
    };
    // The limit is four components of the tile's coordinate type: 4 bytes for Int8, 8 for Int16,
    // 16 for Float32. Quantised Int8 points of dimension 2 take 2 x 2 = 4 bytes and pass, while
    // dimension 3 takes 6 and is refused.
    Case const cases[] = {
        {CoordinateType::Int8, 2, 1, false}, {CoordinateType::Int8, 3, 1, true},
        {CoordinateType::Int16, 4, 1, false}, {CoordinateType::Int16, 5, 1, true},
        {CoordinateType::Float32, 4, 0, false}, {CoordinateType::Float32, 5, 0, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(int(c.dimension));
        // name "poi", dimension, quantised, no tag, one record: style 1,
        // score 5, no line, one point of dimension x component bytes, no tag.
        fixtures::Bytes payload{3, 0, 'p', 'o', 'i', c.dimension, c.quantised, 0, 1, 0, 1, 0, 5, 0, 0, 1, 0};
        // Quantised points use two bytes per component whatever the coordinate type, others four.
        // The payload must match this exactly, so that an accepted case is not cut short.
        unsigned const component = c.quantised ? 2 : 4;
        payload.insert(payload.end(), c.dimension * component, 0);
        payload.push_back(0);
        auto const data = import(W8qWriter(TileKind::Vector, c.coordinates).raw(2050, payload).bytes());
        EXPECT_EQ(data == nullptr, c.refused);
    }
}

TEST_F(W8qLabelChunkTest, LabelStylesAreTheOnesOfTheImportersMaking) {
    // The importer has to be made before the set is removed, as the test shows that it holds on to
    // the styles it found at creation.
    auto made = importer();
    // The render thread drops the set while the import waits for a worker.
    geometry->getLabelStyleManager()->removeStylesSet(kName);
    auto const data = run(*made, tile({chunk({pointRecord({{1, "Mg"}})})}));
    ASSERT_NE(data, nullptr);
    auto const& labels = data->getLabels().at("poi")->labels;
    ASSERT_EQ(labels.size(), 1u);
    // Format 1 of the category's style, 40 px, not the fallback style.
    EXPECT_GT(labels[0]->getIcon().getImage()->getHeight(), 30u);
}

using W8qLabelChunkConcurrency = W8qLabelChunkTest;

// The alias runs the same fixture under a separate suite name, so the threaded test can be
// selected by filter.
TEST_F(W8qLabelChunkConcurrency, GeneratedIdsStayUniqueAcrossWorkers) {
    // All three records need a generated id and score: two carry the id "0", one has no tag, and
    // each has score 0.
    auto const file = tile({chunk({pointRecord({{0, "a"}}, idTag("0"), 0), pointRecord({{0, "b"}}, {}, 0),
                                   pointRecord({{0, "c"}}, idTag("0"), 0)})});
    std::vector<std::shared_ptr<geometry::serialization::IImporter>> importers;
    for (int i = 0; i < 8; ++i) {
        importers.push_back(importer());
    }
    std::vector<std::thread> workers;
    for (auto& made : importers) {
        // Each worker drives its own importer and only reads the shared file. Capturing made by
        // reference is valid beyond the loop step because it names a vector element, and the
        // vector no longer grows.
        workers.emplace_back([&made, &file] { made->import(byteArrayOf(file), nullptr); });
    }
    // Results are read only after all the joins, so the checks below need no lock.
    for (auto& worker : workers) {
        worker.join();
    }
    std::set<std::string> ids;
    std::set<std::int64_t> scores;
    for (auto const& made : importers) {
        auto const data = std::dynamic_pointer_cast<geometry::serialization::w8q::TileShapeDataBase>(made->getShapeData());
        ASSERT_NE(data, nullptr);
        for (auto const& label : data->getLabels().at("poi")->labels) {
            ids.insert(label->getData().id);
            scores.insert(label->getData().score);
        }
    }
    // 8 importers times 3 labels. A set drops duplicates, so one id or score handed out twice
    // would make the size fall below 24.
    EXPECT_EQ(ids.size(), 24u);
    EXPECT_EQ(scores.size(), 24u);
}

}  // namespace
}  // namespace varmo::test::serialization

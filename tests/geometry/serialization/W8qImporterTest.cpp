/*
 * Builds small w8q tiles in memory, runs them through the importer and checks both the shape data
 * and the exact log lines. An import ends in one of three ways: no shape data, shape data left
 * unplaced, or shape data with a position, scale and orientation. The fixture supplies the view,
 * the terrain with its tile system and the geometry manager with the styles sets, and these must
 * be ready before an importer is made. Most tests go through the import helper; the last ones turn
 * shape data into a scene shape and run an import on a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/Corruptors.h"
#include "fixtures/Samples.h"
#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/base/io/Uri.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/DefaultTerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace {

using varmo::fixtures::Bytes;
using varmo::fixtures::CoordinateType;
using varmo::fixtures::RasterHeader;
using varmo::fixtures::TileKind;
using varmo::fixtures::W8qWriter;
using varmo::geometry::factory::SerializationFactory;
using varmo::geometry::serialization::IImporter;
using varmo::geometry::serialization::w8q::RasterMeshShapeData;
using varmo::geometry::serialization::w8q::TileShapeDataBase;
using varmo::geometry::serialization::w8q::VectorMeshShapeData;
using varmo::geometry::serialization::w8q::VectorShapeData;
using varmo::scene::terrain::TileKey;
using varmo::test::LogCapture;
using varmo::test::serialization::byteArrayOf;
using varmo::test::serialization::ImporterFixture;
using Vector3 = varmo::math::algebra::Vector3T<double, double>;
using Quaternion = varmo::math::algebra::QuaternionT<double, double>;

// Level, row, column, in that order. Log lines show it as "L:5, R:3, C:4", while the tile address
// used below puts the column before the row: 5/4/3.
TileKey const kKey{5, 3, 4};
// Serves twice: as the name of the styles set the importer looks for and as the tile name expected
// in the log lines.
std::string const kName = "road";

class W8qImporterTest : public ::testing::Test {
protected:
    // The set is registered as valid here, ahead of any importer, because an importer resolves its
    // styles when it is made. Tests that need another state change the fixture first and make
    // their importer afterwards.
    W8qImporterTest() { fixture.geometry->addSet(kName, true); }

    std::shared_ptr<IImporter> importer(TileKey const& key = kKey) {
        return SerializationFactory::CreateW8qImporter(fixture.view(), key, kName);
    }
    // Runs a whole import with a fresh importer, so no state passes from one file to the next.
    // Null means that the importer produced no shape data. Data of a foreign type also comes back
    // as null, but the expectation has then already failed, so a test that wants null cannot pass
    // by mistake.
    std::shared_ptr<TileShapeDataBase> import(Bytes const& file, TileKey const& key = kKey) {
        auto made = importer(key);
        made->import(byteArrayOf(file), nullptr);
        if (made->getShapeData() == nullptr) {
            return nullptr;
        }
        auto data = std::dynamic_pointer_cast<TileShapeDataBase>(made->getShapeData());
        EXPECT_NE(data, nullptr) << "not a tile shape data";
        return data;
    }
    Vector3 centre(TileKey const& key = kKey) const { return fixture.tiles.tiles->getTileCenter(key); }
    // The default level is that of kKey; a test that uses another key has to pass its own level.
    double levelScale(int level = 5) const { return fixture.tiles.tiles->getTileInfoPerLevel(level).scale; }

    ImporterFixture fixture;
};

// A scale of zero tells an unplaced tile from a placed one, whose scale is never zero on any axis
// in these tests.
void expectUnplaced(TileShapeDataBase const& data) {
    EXPECT_EQ(data.getPosition(), Vector3::Zero());
    EXPECT_EQ(data.getScale(), Vector3::Zero());
    EXPECT_TRUE(data.getLabels().empty());
}

TEST_F(W8qImporterTest, WrongMagicGivesNothingAndSaysNothing) {
    LogCapture log;
    auto file = W8qWriter(TileKind::Vector, CoordinateType::Int16).bytes();
    for (auto magic : {"w8", "W9", "\0\0"}) {
        // The length is given because the last magic consists of zero bytes: built from the bare
        // pointer, the string would end at the first of them and be empty.
        EXPECT_EQ(import(varmo::fixtures::replaceMagic(file, std::string(magic, 2))), nullptr);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(W8qImporterTest, ShortHeaders) {
    auto const file = W8qWriter(TileKind::Vector, CoordinateType::Int16).bytes();
    // Three and four bytes: the right magic with fewer than two bytes after
    // the version is not a tile, silently.
    for (std::size_t n : {3u, 4u}) {
        LogCapture log;
        EXPECT_EQ(import(varmo::fixtures::truncateAt(file, n)), nullptr);
        EXPECT_TRUE(log.lines().empty()) << n;
    }
    // Five bytes pass that check and run out at the coordinate type.
    LogCapture log;
    EXPECT_EQ(import(varmo::fixtures::truncateAt(file, 5)), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].tag, "Z4rCore");
    EXPECT_EQ(log.lines()[0].text, "[E][Z4rCore] fail to import w8q tile road L:5, R:3, C:4: buffer overflow");
}

// A tile of a kind, or with coordinates, this reader does not know is no
// tile: no shape data (so the tile reader answers its null data, which is
// never cached), and one line naming the tile and its address.
TEST_F(W8qImporterTest, UnknownKindOrCoordinateTypeGivesNothingWithOneLogLine) {
    struct Case {
        int kind;
        int coordinates;
        const char* unknown;
    };
    // Kinds 10, 20 and 30 get past the check of the kind, so their line names the coordinate type;
    // for 40 and 0 it names the kind.
    for (auto c : {Case{40, 2, "kind 40"}, Case{0, 2, "kind 0"}, Case{30, 1, "coordinate type 1"},
                   Case{30, 3, "coordinate type 3"}, Case{10, 3, "coordinate type 3"}, Case{20, 0, "coordinate type 0"},
                   Case{10, 255, "coordinate type 255"}}) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.coordinates));
        LogCapture log;
        auto made = importer();
        // The 9999 chunk is there to be ignored. Were the import to read on after refusing the
        // tile, that chunk could add a second line, and the count of exactly one below would fail.
        made->import(byteArrayOf(W8qWriter(static_cast<TileKind>(c.kind), static_cast<CoordinateType>(c.coordinates))
                                     .raw(9999, {1, 2, 3})
                                     .bytes()),
                     std::make_shared<varmo::base::io::Uri>("https://tiles.test/5/4/3.w8q"));
        EXPECT_EQ(made->getShapeData(), nullptr);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].text, std::string("[E][Z4rCore] w8q tile road L:5, R:3, C:4 refused: unknown ") +
                                           c.unknown + " (https://tiles.test/5/4/3.w8q)");
    }
}

TEST_F(W8qImporterTest, EmptyTilesArePlacedAtTheTileCentreWithTheLevelScale) {
    for (auto coordinates : {CoordinateType::Int8, CoordinateType::Int16, CoordinateType::Float32}) {
        for (auto kind : {TileKind::Vector, TileKind::VectorMesh}) {
            auto data = import(W8qWriter(kind, coordinates).bytes());
            ASSERT_NE(data, nullptr);
            if (kind == TileKind::Vector) {
                EXPECT_NE(std::dynamic_pointer_cast<VectorShapeData>(data), nullptr);
            } else {
                EXPECT_NE(std::dynamic_pointer_cast<VectorMeshShapeData>(data), nullptr);
            }
            EXPECT_EQ(data->getPosition(), centre());
            // The level scale applies to x and y only; z keeps 1.
            EXPECT_EQ(data->getScale(), Vector3(levelScale(), levelScale(), 1.0));
            EXPECT_EQ(data->getOrientation(), Quaternion::Identity());
            EXPECT_EQ(data->getTileKey(), kKey);
        }
    }
    // Another tile of another level: its own centre and scale.
    TileKey const other{9, 200, 301};
    auto data = import(W8qWriter(TileKind::Vector, CoordinateType::Int16).bytes(), other);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getPosition(), centre(other));
    EXPECT_DOUBLE_EQ(data->getScale().x, levelScale(9));
    // The scale halves with each level: from 5 to 9 is four steps, so 2 * 2 * 2 * 2 = 16.
    EXPECT_DOUBLE_EQ(levelScale(9), levelScale(5) / 16.0);
}

TEST_F(W8qImporterTest, UnknownChunksAreReportedAndSkippedByTheirLength) {
    struct Case {
        TileKind kind;
        std::string line;
    };
    // The two kinds report an unknown chunk differently: the vector line names the set and the
    // tile, the mesh line does not.
    std::vector<Case> const cases = {
        {TileKind::Vector, "[E][Z4rCore] road, w8q chunk error. L:5, R:3, C:4"},
        {TileKind::VectorMesh, "[E][Z4rCore] Not supported"},
    };
    for (auto const& c : cases) {
        LogCapture log;
        // The second header is read only where the first payload ends.
        auto data = import(W8qWriter(c.kind, CoordinateType::Int16)
                               .raw(9999, {0xD0, 0x07, 9, 9, 9, 9, 9})
                               .raw(9998, {})
                               .raw(9997, Bytes(300, 0xAB))
                               .bytes());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->getPosition(), centre());
        // Payloads of 7, 0 and 300 bytes give one line each. A skip of the wrong size would read
        // the next header from the wrong place and break the count, and 300 shows that the length
        // does not stop at one byte.
        ASSERT_EQ(log.lines().size(), 3u);
        for (auto const& line : log.lines()) {
            EXPECT_EQ(line.tag, "Z4rCore");
            EXPECT_EQ(line.text, c.line);
        }
    }
}

TEST_F(W8qImporterTest, InvalidStylesSetSkipsEveryPayloadAndStillPlaces) {
    fixture.geometry->addSet("dimmed", false);
    for (auto kind : {TileKind::Vector, TileKind::VectorMesh}) {
        LogCapture log;
        // Made directly, since the importer helper is bound to kName.
        auto made = SerializationFactory::CreateW8qImporter(fixture.view(), kKey, "dimmed");
        made->import(byteArrayOf(W8qWriter(kind, CoordinateType::Int16)
                                     .raw(2010, {1, 2, 3, 4})
                                     .raw(9999, Bytes(40, 0))
                                     .raw(2050, {})
                                     .bytes()),
                     nullptr);
        auto data = std::dynamic_pointer_cast<TileShapeDataBase>(made->getShapeData());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->getPosition(), centre());
        EXPECT_TRUE(data->getLabels().empty());
        // Even type 9999, which is reported when the set is valid, leaves no line here: chunks are
        // passed over before their type matters.
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(W8qImporterTest, ViewWithoutStylesSkipsChunksAndPlaces) {
    // Has to come before the import call, which makes the importer and with it looks up the
    // styles.
    fixture.tiles.view.setGeometryManager(nullptr);
    LogCapture log;
    auto data = import(W8qWriter(TileKind::Vector, CoordinateType::Int16).raw(9999, {1}).bytes());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getPosition(), centre());
    EXPECT_TRUE(log.lines().empty());
}

// Position and scale differ on every axis, so swapped components would show, and their values are
// exact in binary, so they can be compared with ==. The orientation is a quarter turn about z:
// sine and cosine of 45 degrees in z and w. Of the vertex formats tried in these tests, 2 is
// accepted while 0 and 3 are not.
RasterHeader placedHeader(std::uint8_t vertexFormat) {
    RasterHeader header;
    header.position = {100.5, -200.25, 3.0};
    header.scale = {2.0, 4.0, 8.0};
    header.orientation = {0.0f, 0.0f, 0.70710677f, 0.70710677f};
    header.vertexFormat = vertexFormat;
    return header;
}

TEST_F(W8qImporterTest, RasterTilesArePlacedByTheirHeaderChunk) {
    for (auto coordinates : {CoordinateType::Int16, CoordinateType::Float32}) {
        LogCapture log;
        auto data = import(W8qWriter(TileKind::RasterMesh, coordinates)
                               .add(placedHeader(2))
                               .raw(9999, {5, 5})
                               .bytes());
        ASSERT_NE(std::dynamic_pointer_cast<RasterMeshShapeData>(data), nullptr);
        EXPECT_EQ(data->getPosition(), Vector3(100.5, -200.25, 3.0));
        EXPECT_EQ(data->getScale(), Vector3(2.0, 4.0, 8.0));
        // The expected value is a float widened to double. The double literal 0.70710677 differs
        // from it by more than this comparison allows.
        EXPECT_DOUBLE_EQ(data->getOrientation().z, static_cast<double>(0.70710677f));
        EXPECT_DOUBLE_EQ(data->getOrientation().w, static_cast<double>(0.70710677f));
        EXPECT_EQ(data->getOrientation().x, 0.0);
        EXPECT_EQ(data->getTileKey(), kKey);
        // The single report belongs to the 9999 chunk and shows that reading goes on after an
        // accepted header.
        EXPECT_EQ(log.count("Not supported"), 1u);
    }
}

TEST_F(W8qImporterTest, RasterTileWithoutUsableHeaderReadsNoFurtherChunk) {
    struct Case {
        std::string what;
        Bytes file;
    };
    std::vector<Case> const cases = {
        {"vertex format 3",
         W8qWriter(TileKind::RasterMesh, CoordinateType::Int16).add(placedHeader(3)).raw(9999, {1}).bytes()},
        {"vertex format 0",
         W8qWriter(TileKind::RasterMesh, CoordinateType::Int16).add(placedHeader(0)).raw(9999, {1}).bytes()},
        // Another first chunk: only its type is consumed.
        {"no header", W8qWriter(TileKind::RasterMesh, CoordinateType::Int16).raw(9999, {1}).raw(9998, {}).bytes()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto data = import(c.file);
        ASSERT_NE(std::dynamic_pointer_cast<RasterMeshShapeData>(data), nullptr);
        expectUnplaced(*data);
        // An accepted header would have let the 9999 chunk be reported as "Not supported", so an
        // empty log shows that reading stopped. The tile still has shape data, unlike a refused
        // one.
        EXPECT_TRUE(log.lines().empty());
    }
}

// The header places the tile even when the announced count is 0. A count that dropped below zero
// after the header and wrapped round would go on to the 9999 chunk, and the log would show it.
TEST_F(W8qImporterTest, RasterHeaderNotCountedLeavesNoChunkToRead) {
    LogCapture log;
    auto data = import(W8qWriter(TileKind::RasterMesh, CoordinateType::Int16)
                           .add(placedHeader(2))
                           .raw(9999, {1})
                           .announceChunkCount(0)
                           .bytes());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getPosition(), Vector3(100.5, -200.25, 3.0));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(W8qImporterTest, LevelOutsideTheTileSystemGivesNothingWithALogLine) {
    // The first level that is refused. With a maxLevel of 20, for example, 22 is still accepted
    // and 23 is not.
    int const beyond = fixture.tiles.view.getSceneManager()->getTerrain()->getOption().maxLevel + 3;
    for (TileKey key : {TileKey{beyond, 0, 0}, TileKey{1000, 0, 0}, TileKey{-1, 0, 0}}) {
        LogCapture log;
        EXPECT_EQ(import(W8qWriter(TileKind::Vector, CoordinateType::Int16).bytes(), key), nullptr);
        ASSERT_EQ(log.lines().size(), 1u);
        // Only the start of the line is compared, because the level that follows differs from case
        // to case.
        EXPECT_NE(log.lines()[0].text.find("road, w8q tile outside the tile system. L:"), std::string::npos);
    }
    // The last level of the table is still a tile.
    EXPECT_NE(import(W8qWriter(TileKind::Vector, CoordinateType::Int16).bytes(), TileKey{beyond - 1, 0, 0}),
              nullptr);
}

TEST_F(W8qImporterTest, HostilePayloadLengthEndsTheImportContained) {
    // The payload holds 3 bytes. A length of 4 is one too many, 0x7FFFFFFF is the largest signed
    // 32-bit value, and 0xFFFFFFFF would turn negative if read as signed or wrap if added to a
    // 32-bit offset.
    for (std::uint32_t length : {4u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        LogCapture log;
        auto file = W8qWriter(TileKind::Vector, CoordinateType::Int16).raw(9999, {1, 2, 3}).forcePayloadLength(length).bytes();
        EXPECT_EQ(import(file), nullptr);
        EXPECT_EQ(log.count("fail to import w8q tile road L:5, R:3, C:4: buffer overflow"), 1u) << length;
    }
}

// Every proper prefix of a writer-made tile of each kind fails into the null
// result, with a log line (except the two short headers above), and never
// crashes; the whole tile imports.
TEST_F(W8qImporterTest, EveryPrefixOfASampleTileGivesNothingOrItsLabelsReadSoFar) {
    auto const samples = varmo::fixtures::sampleSet();
    int tiles = 0;
    for (auto const& sample : samples) {
        if (sample.name.find(".w8q") == std::string::npos) {
            continue;
        }
        ++tiles;
        SCOPED_TRACE(sample.name);
        {
            LogCapture log;
            // The whole tile comes first: without it, failing prefixes would prove little, as the
            // sample itself might be unreadable.
            EXPECT_NE(import(sample.bytes), nullptr);
            EXPECT_EQ(log.count("fail to import"), 0u);
        }
        for (std::size_t n = 0; n < sample.bytes.size(); ++n) {
            LogCapture log;
            auto made = importer();
            made->import(byteArrayOf(varmo::fixtures::truncateAt(sample.bytes, n)), nullptr);
            if (made->getShapeData() != nullptr) {
                // Cut right after a label record of the last chunk: that
                // chunk ends early with the labels read so far.
                auto const data = std::dynamic_pointer_cast<TileShapeDataBase>(made->getShapeData());
                ASSERT_NE(data, nullptr) << n;
                ASSERT_FALSE(data->getLabels().empty()) << n;
                EXPECT_EQ(log.count("fail to import"), 0u) << n;
                continue;
            }
            // Lengths 3 and 4 are the silent short headers. Shorter cuts, down to the empty file,
            // do log the overflow.
            if (n != 3 && n != 4) {
                ASSERT_EQ(log.count("fail to import w8q tile road L:5, R:3, C:4: buffer overflow"), 1u) << n;
            }
        }
    }
    // Guards the name filter: if it matched nothing, the loop would check nothing and still pass.
    EXPECT_EQ(tiles, 3);
}

// On the render thread an imported empty tile becomes a placed shape; label
// sets become label meshes, named after the set.
TEST_F(W8qImporterTest, ShapeDataBecomesAPlacedShapeWithItsLabelMeshes) {
    auto data = import(W8qWriter(TileKind::Vector, CoordinateType::Int16).bytes());
    ASSERT_NE(data, nullptr);
    auto sceneManager = fixture.view().getSceneManager().get();
    auto shape = data->toShape(sceneManager, nullptr, nullptr);
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->getMeshes().empty());
    EXPECT_EQ(shape->getAbsolutePosition(), centre());
    EXPECT_EQ(shape->getAbsoluteScale(), Vector3(levelScale(), levelScale(), 1.0));

    auto poi = std::make_shared<varmo::scene::label::Labels>();
    data->getLabels()["poi"] = poi;
    data->getLabels()["area"] = std::make_shared<varmo::scene::label::Labels>();
    auto labelled = data->toShape(sceneManager, nullptr, nullptr);
    // "poi" went in before "area", yet the meshes come out in name order. The same shape data can
    // be made into a shape more than once, and the second shape picks up labels added in between.
    ASSERT_EQ(labelled->getMeshes().size(), 2u);
    EXPECT_EQ(labelled->getMeshes()[0]->getName(), "area");
    EXPECT_EQ(labelled->getMeshes()[1]->getName(), "poi");
    auto container = std::dynamic_pointer_cast<varmo::scene::mesh::LabelContainerMesh>(labelled->getMeshes()[1]);
    ASSERT_NE(container, nullptr);
    // Compares pointers: the mesh holds the same Labels object, not a copy.
    EXPECT_EQ(container->getLabels(), poi);
}

// The render thread replaces the terrain and adds styles sets while a worker
// imports: the import reads only what the importer resolved when it was made.
TEST(W8qImporterConcurrency, ImportReadsNothingOfTheViewWhileTheRenderThreadChangesIt) {
    ImporterFixture fixture;
    fixture.geometry->addSet(kName, true);
    auto const file = W8qWriter(TileKind::Vector, CoordinateType::Int16).raw(9999, {1}).bytes();
    // Taken before any terrain is swapped, so the expected centre does not depend on the timing of
    // the threads.
    Vector3 const expected = fixture.tiles.tiles->getTileCenter(kKey);
    for (int round = 0; round < 20; ++round) {
        // Made while the real terrain is set and before the worker starts. Each round puts that
        // terrain back before it ends, so the next importer finds it again.
        auto made = SerializationFactory::CreateW8qImporter(fixture.view(), kKey, kName);
        std::thread worker([&] { made->import(byteArrayOf(file), nullptr); });
        auto placeholder = std::make_shared<varmo::scene::terrain::DefaultTerrain>();
        fixture.view().getSceneManager()->setTerrain(placeholder);
        // A new name each round, so that the manager really gains a set while the worker runs.
        fixture.geometry->addSet("arrived" + std::to_string(round), true);
        fixture.view().getSceneManager()->setTerrain(fixture.tiles.ground);
        // The worker uses the importer and the file by reference, so it must finish before the
        // result is read and before either goes out of scope. The fatal assertion also has to come
        // after this, since leaving the scope with an unjoined thread ends the program.
        worker.join();
        auto data = std::dynamic_pointer_cast<TileShapeDataBase>(made->getShapeData());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->getPosition(), expected);
    }
}

}  // namespace

// The w8q shape reader and the w8q tile-shape reader with its empty tiles,
// driven through the content manager on an OpenGL ES device.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "W8qReaderTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/geometry/factory/ShapeReaderFactory.h"
#include "varmo/geometry/reader/W8qTypeReaderToShape.h"
#include "varmo/geometry/reader/W8qTypeReaderToTileShape.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::test {
namespace {

using app::config::factory::MapReaderFactory;
using content::reader::ITypeReader;
using geometry::reader::W8qTypeReaderToShape;
using geometry::reader::W8qTypeReaderToTileShape;
using ObjectPtr = std::shared_ptr<base::object::IObject>;
using Shape = scene::node::shape::IShape;
using Vector3 = math::algebra::Vector3T<double, double>;
using Vector4f = math::algebra::Vector4T<float, float>;

// The lowest byte is alpha: this is white with alpha 0x00, which counts as no visible colour,
// while the green below has alpha 0xFF.
constexpr image::Color kTransparent{0xFFFFFF00u};
constexpr image::Color kGreen{0x00FF00FFu};

// A callback that records its calls.
struct Answer {
    // Starts at zero so that a test can tell a read that has not been answered from one answered
    // with a null object, which result alone would not show.
    int calls = 0;
    ObjectPtr result;
    // The callback keeps a plain pointer to this Answer, so the Answer must stay in scope until
    // the read has been answered.
    std::shared_ptr<ITypeReader::Callback> callback() {
        return std::make_shared<ITypeReader::Callback>([this](ObjectPtr r) {
            ++calls;
            result = std::move(r);
        });
    }
};

// Fixture for the plain shape reader, registered with the manager as "roads". Tests either call
// read themselves, to control the command and see when the answer comes, or send a request through
// the rig and the manager.
class W8qShapeReaderTest : public W8qReaderFixture {
protected:
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before the view and the rig are used.
    void SetUp() override {
        W8qReaderFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        reader = geometry::factory::ShapeReaderFactory::CreateW8qTypeReaderToShape(&view(), "roads");
        rig->manager->addTypeReader(reader);
    }
    // TearDown also runs after a skip, when no reader was made. The reader is released before the
    // base fixture takes down what it works with.
    void TearDown() override {
        if (reader) {
            reader->release();
        }
        W8qReaderFixture::TearDown();
    }
    // Tests that call read directly must set this first, since read itself takes no tile key. Each
    // call builds a new object, so changing the option for one read leaves an earlier option
    // untouched.
    std::shared_ptr<content::LoadingOption> option(scene::terrain::TileKey const& key) {
        auto o = std::make_shared<content::LoadingOption>();
        o->tileKey = key;
        o->group = "roads";
        return o;
    }
    Vector3 centre(scene::terrain::TileKey const& k) const {
        return view_.getSceneManager()->getTerrain()->getTileSystem()->getTileCenter(k);
    }

    std::shared_ptr<ITypeReader> reader;
};

// The limit is eight bytes. Below it the callback runs inside read with the null data; from eight
// on the body goes to a worker, even if the import then finds no tile in it.
TEST_F(W8qShapeReaderTest, ShortBodiesAreAnsweredAtOnceAndLongerOnesOnAWorker) {
    LogCapture log;
    // Seven is the longest body answered at once, and zero covers the empty one.
    for (unsigned int const length : {0u, 7u}) {
        reader->setOption(option(key()));
        Answer a;
        reader->read(countingBytes(length), std::make_shared<base::command::Command>(), a.callback());
        EXPECT_EQ(a.calls, 1) << length;
        EXPECT_EQ(a.result, reader->getNullData()) << length;
    }
    // Eight bytes are worth an import: nothing is answered before the worker
    // has run and a frame has delivered.
    reader->setOption(option(key()));
    Answer a;
    reader->read(countingBytes(8), std::make_shared<base::command::Command>(), a.callback());
    // Checked directly after read returns, before a frame has run, so an answer given inside read
    // would show up here.
    EXPECT_EQ(a.calls, 0);
    ASSERT_TRUE(rig->framesUntil([&] { return a.calls > 0; }));
    EXPECT_EQ(a.result, reader->getNullData()) << "bytes without a tile import to nothing";
}

TEST_F(W8qShapeReaderTest, TileIsDeliveredWhereTheImporterPlacedItAndNeverCached) {
    auto request = rig->load("roads", key());
    rig->deliver(request, emptyVectorTile());
    ASSERT_TRUE(rig->framesUntilDelivered(request));
    auto shape = std::dynamic_pointer_cast<Shape>(request.delivery->result);
    ASSERT_NE(shape, nullptr);
    // A body without a tile would be answered with the null data, so getting a shape is not
    // enough; it must be a different object.
    EXPECT_NE(ObjectPtr(shape), reader->getNullData());
    // The absolute position and scale are read only after this call has brought them up to date.
    shape->updateTransform();
    EXPECT_EQ(shape->getAbsolutePosition(), centre(key()));
    // The level is written out as 5, so it has to agree with the level of the tile that key()
    // stands for. Only x and y are scaled; z stays at 1.
    double const scale = view_.getSceneManager()->getTerrain()->getTileSystem()->getTileInfoPerLevel(5).scale;
    EXPECT_EQ(shape->getAbsoluteScale(), Vector3(scale, scale, 1.0));
    EXPECT_EQ(rig->confirmsOf(request), std::vector<bool>{true});
}

// A reader has one current option but may have several imports waiting. Each import must hold on
// to the key that was set when it was read; if it looked the option up when it ran, both shapes
// would land at the centre of key(9).
TEST_F(W8qShapeReaderTest, RequestsInFlightKeepTheirOwnTileKeys) {
    auto first = rig->load("roads", key(4));
    auto second = rig->load("roads", key(9));
    rig->deliver(first, emptyVectorTile());
    rig->deliver(second, emptyVectorTile());
    // Both reads happen in one frame, the second option replacing the first
    // before either import runs.
    ASSERT_TRUE(rig->framesUntil([&] { return first.delivery->calls > 0 && second.delivery->calls > 0; }));
    auto a = std::dynamic_pointer_cast<Shape>(first.delivery->result);
    auto b = std::dynamic_pointer_cast<Shape>(second.delivery->result);
    ASSERT_TRUE(a && b);
    a->updateTransform();
    b->updateTransform();
    EXPECT_EQ(a->getAbsolutePosition(), centre(key(4)));
    EXPECT_EQ(b->getAbsolutePosition(), centre(key(9)));
}

// Covers a cancel before the import runs, after it has run but before its completion, and on a
// request made through the manager. A direct read is still answered, with the null data, whereas a
// requester behind the manager hears nothing.
TEST_F(W8qShapeReaderTest, CancelledRequestsEndWithTheNullShapeWhenEverTheCancelComes) {
    // Before the work: the worker is held until the command is cancelled.
    {
        // The worker waits on this promise. The shared future can be copied, so the lambda can
        // hold its own copy inside the work object.
        std::promise<void> gate;
        auto held = gate.get_future().share();
        // Queued before the read, so the import has to wait behind it and cannot run before the
        // cancel.
        rig->manager->requestProcessing(
            std::make_shared<content::IContentManager::Work>([held] { held.wait(); }), nullptr,
            base::invoke::PriorityNormal);
        reader->setOption(option(key()));
        auto command = std::make_shared<base::command::Command>();
        Answer a;
        reader->read(emptyVectorTile(), command, a.callback());
        command->cancel();
        // Opened only after the cancel. Without this the worker would stay blocked and the frames
        // below would wait for an answer that cannot come.
        gate.set_value();
        ASSERT_TRUE(rig->framesUntil([&] { return a.calls > 0; }));
        EXPECT_EQ(a.result, reader->getNullData());
    }
    // After the work, before the completion: the import has run, yet nothing
    // of it is delivered.
    {
        reader->setOption(option(key()));
        auto command = std::make_shared<base::command::Command>();
        Answer a;
        reader->read(emptyVectorTile(), command, a.callback());
        // Lets the import finish without running a frame, so the cancel falls exactly between the
        // work and its completion.
        rig->drainWorker();
        command->cancel();
        ASSERT_TRUE(rig->framesUntil([&] { return a.calls > 0; }));
        EXPECT_EQ(a.result, reader->getNullData());
    }
    // Through the manager: the requester is never called.
    auto request = rig->load("roads", key());
    rig->deliver(request, emptyVectorTile());
    rig->manager->execute();  // the read, which queues the import
    rig->drainWorker();
    request.command->cancel();
    // Two further rounds give a completion the chance to be delivered, so that a count of zero
    // means it was dropped and not merely late.
    rig->manager->execute();
    rig->manager->execute();
    EXPECT_EQ(request.delivery->calls, 0);
}

// The clone's content type is the original's name with " ex" added, so "roads" gives "roads ex"
// and the two do not share a name. It has null data of its own and knows the manager without
// having been added to it.
TEST_F(W8qShapeReaderTest, CloneIsASecondReaderOfTheSameKindWithTheManager) {
    auto clone = std::dynamic_pointer_cast<W8qTypeReaderToShape>(reader->memberwiseClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getContentType().getName(), "roads ex");
    EXPECT_EQ(clone->getContentManager(), rig->manager.get());
    EXPECT_NE(clone->getNullData(), reader->getNullData());
    // The fixture releases only its own reader, so the clone is released here; its null data must
    // be gone afterwards.
    clone->release();
    EXPECT_EQ(clone->getNullData(), nullptr);
}

// Fixture for the tile-shape reader. Each test chooses the type, colour and layer of its readers,
// so none is made in SetUp; make records them and TearDown releases them.
class W8qTileShapeReaderTest : public W8qReaderFixture {
protected:
    void TearDown() override {
        for (auto const& r : readers) {
            r->release();
        }
        // The references are dropped before the base fixture is taken down. A test that releases a
        // reader itself clears this list first, so that it is not released twice.
        readers.clear();
        W8qReaderFixture::TearDown();
    }
    // Without a layer the fixture's roads layer is used. The reader is registered under id, which
    // is the name a later deliver has to ask for.
    std::shared_ptr<W8qTypeReaderToTileShape> make(std::string const& id, std::string const& type,
                                                   image::Color colour,
                                                   std::shared_ptr<scene::layer::ILayer> layer = nullptr) {
        auto made = std::dynamic_pointer_cast<W8qTypeReaderToTileShape>(
            MapReaderFactory::CreateW8qTypeReaderToShape(&view(), layer ? layer : roads, id, type, colour));
        readers.push_back(made);
        rig->manager->addTypeReader(made);
        return made;
    }
    // The shape delivered for a body of the tile.
    ObjectPtr deliver(std::string const& type, std::shared_ptr<base::container::ByteArray> const& bytes,
                      scene::terrain::TileKey const& k = key()) {
        // Takes one request all the way from load to delivery. The check is an EXPECT because a
        // fatal assertion cannot be used in a function that returns a value. The request is kept
        // so that a test can look at its confirms afterwards.
        auto request = rig->load(type, k);
        rig->deliver(request, bytes);
        EXPECT_TRUE(rig->framesUntilDelivered(request));
        lastRequest = request;
        return request.delivery->result;
    }
    // Counts over all the vector passes together, so one entry in each of two passes gives 2. An
    // entry of the right name with a zOrder other than 100 is not counted.
    int entriesNamed(std::string const& name) const {
        int count = 0;
        for (auto const& pass : vectorPasses) {
            for (auto const& info : pass->getLayerInfos()) {
                count += info.layerName == name && info.zOrder == 100 ? 1 : 0;
            }
        }
        return count;
    }

    std::vector<std::shared_ptr<W8qTypeReaderToTileShape>> readers;
    ReaderRig::Request lastRequest;
};

// A drawn empty tile needs a visible colour, the type "vector" and a tile-geometry layer. Each row
// breaks exactly one of these, so each condition is shown to be needed by itself.
TEST_F(W8qTileShapeReaderTest, EmptyTilesAreThePlainEmptyShapeUnlessAVectorLayerHasAVisibleColour) {
    struct Case {
        char const* what;
        std::string type;
        image::Color colour;
        bool tileLayer;
    };
    for (Case const& c :
         {Case{"transparent", "vector", kTransparent, true}, Case{"not vector", "raster", kGreen, true},
          Case{"not a tile-geometry layer", "vector", kGreen, false}}) {
        // Each row needs a name of its own, because the readers of all the rows are registered
        // with the same manager.
        std::string const id = std::string("layer ") + c.what;
        auto reader =
            make(id, c.type, c.colour, c.tileLayer ? roads : scene::factory::LayerFactory::CreateLayer("x"));
        // Taken before the delivery: here the empty tile is the very object that was the null data
        // already. A reader with a visible colour makes a new shape for the tile instead.
        auto const nullShape = reader->getNullData();
        auto result = deliver(id, countingBytes(5));
        EXPECT_EQ(result, nullShape) << c.what;
        auto shape = std::dynamic_pointer_cast<Shape>(result);
        ASSERT_NE(shape, nullptr) << c.what;
        EXPECT_TRUE(shape->getMeshes().empty()) << c.what;
        EXPECT_FALSE(reader->hasEmptyTileData()) << c.what;
        EXPECT_EQ(reader->getEmptyTileLayer(), nullptr) << c.what;
    }
    // The rows that used the roads layer must have left no sub-layer behind.
    EXPECT_EQ(roads->getId(), "roads");
    EXPECT_TRUE(std::dynamic_pointer_cast<scene::layer::IW8qLayer>(roads)->getSubLayerTable().empty());
}

// Follows one empty tile from the short body to the finished square: its place, mesh, material,
// palette parameter and collision chunk. Five bytes are below the import limit, so the square does
// not come from an import.
TEST_F(W8qTileShapeReaderTest, EmptyTileIsASquareOfTheEmptyColourOverTheTile) {
    auto reader = make("roads", "vector", kGreen);
    ASSERT_TRUE(reader->hasEmptyTileData());
    EXPECT_EQ(reader->getPaletteEntryCount(), 18u) << "levels 0 to 17";
    auto result = deliver("roads", countingBytes(5));
    auto shape = std::dynamic_pointer_cast<Shape>(result);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(result, reader->getNullData()) << "the tile just delivered is the null data";
    // An empty tile is confirmed once with false, where a real tile gives true.
    EXPECT_EQ(rig->confirmsOf(lastRequest), std::vector<bool>{false});

    auto const tiles = view_.getSceneManager()->getTerrain()->getTileSystem();
    double const side = tiles->getTileInfoPerLevel(5).tileSize;
    // Read without calling updateTransform first, so the shape must be delivered with its absolute
    // transform already worked out.
    EXPECT_EQ(shape->getAbsolutePosition(), tiles->getTileCenter(key()));
    EXPECT_EQ(shape->getAbsoluteScale(), Vector3(side / 2, side / 2, 1.0));
    EXPECT_EQ(shape->getAbsoluteOrientation(), (math::algebra::QuaternionT<double, double>::Identity()));

    ASSERT_EQ(shape->getMeshes().size(), 1u);
    auto const& mesh = shape->getMeshes().front();
    EXPECT_EQ(mesh->getName(), reader->getEmptyTileName());
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the name begins with the prefix. The number that follows depends on how many such readers
    // were made before.
    EXPECT_EQ(mesh->getName().rfind("W8qTypeReaderToTileShape_", 0), 0u);
    EXPECT_NE(mesh->getVertices(graphics::buffer::VertexSemantic::Position), nullptr);
    EXPECT_NE(mesh->getIndices(), nullptr);
    ASSERT_EQ(mesh->getRenderableCount(), 1);
    auto const& renderable = mesh->getRenderables().front();
    EXPECT_EQ(renderable->getIndexOffset(), 0u);
    // Two triangles of three indices each make up the square.
    EXPECT_EQ(renderable->getIndexLength(), 6u);
    EXPECT_TRUE(renderable->isSolidOnly()) << "a fill, drawn without the dash test";
    EXPECT_EQ(renderable->getMaterial()->getTexture(graphics::texture::TextureLayer::Diffuse),
              reader->getEmptyTileTexture());
    ASSERT_EQ(reader->getRenderableParameters().size(), 1u);
    // Each entry is a pair whose second part is the palette vector. The same vector must be set on
    // the renderable, as checked below, or the tile would be drawn with another palette position
    // than the reader holds.
    Vector4f const palette = reader->getRenderableParameters().front().second;
    EXPECT_GT(palette.x, 0.0f);
    EXPECT_EQ(palette.z, 0.0f);
    EXPECT_EQ(palette.w, 1.0f);
    EXPECT_EQ(renderable->getParameter(graphics::effect::EffectParameterType::PaletteInfo), palette);
    // The material stays white although the reader was given green, so the empty colour is not
    // carried by this parameter.
    EXPECT_EQ(renderable->getMaterial()->getParameter(graphics::material::MaterialType::DiffuseColor),
              Vector4f(1, 1, 1, 1));
    ASSERT_EQ(mesh->getChunkCount(), 1);
    auto const& chunk = mesh->getChunks().front();
    EXPECT_EQ(chunk->getIndexLength(), 6u);
    // The triangles 0-2-3 and 0-1-2 share the edge from 0 to 2, so four vertices are enough for
    // six indices.
    EXPECT_EQ(chunk->getIndices(), (std::vector<std::uint16_t>{0, 2, 3, 0, 1, 2}));
    EXPECT_EQ(chunk->getVertices().size(), 4u);
    // The square is flat, and the bound gives it a thickness of 0.1 in z, from -0.05 to 0.05.
    EXPECT_EQ(chunk->getBound()->getMin(), Vector3(-0.5, -0.5, -0.05));
    EXPECT_EQ(chunk->getBound()->getMax(), Vector3(0.5, 0.5, 0.05));
    EXPECT_NE(mesh->getPhysicsModel(), nullptr);
    EXPECT_NE(mesh->getPhysicsModel()->getRoot(), nullptr);

    // Not memory-cached: asking again downloads again.
    std::size_t const before = rig->downloadCount();
    rig->load("roads", key());
    EXPECT_EQ(rig->downloadCount(), before + 1);
}

// The sub-layer and the pass entries belong to the reader and not to a tile: the first empty tile
// makes them, later ones use them again, and release takes them out of the scene, the layer's
// table and the passes.
TEST_F(W8qTileShapeReaderTest, SubLayerAndPassEntriesAreMadeOnceAndRemovedOnRelease) {
    auto reader = make("roads", "vector", kGreen);
    // Copied, because the name is still needed to look for leftovers after the reader has been
    // released.
    std::string const name = reader->getEmptyTileName();
    // Making the reader adds nothing yet; the entries come with the first empty tile.
    EXPECT_EQ(entriesNamed(name), 0);
    auto first = deliver("roads", countingBytes(5), key(4));
    auto sub = reader->getEmptyTileLayer();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(view_.getSceneManager()->getLayer(name), sub);
    // A reference to the layer's own table, so the count after the release sees the current
    // contents.
    auto& table = std::dynamic_pointer_cast<scene::layer::IW8qLayer>(roads)->getSubLayerTable();
    EXPECT_EQ(table.count(name), 1u);
    EXPECT_EQ(entriesNamed(name), 2) << "one entry in each vector pass";
    for (auto const& pass : otherPasses) {
        EXPECT_TRUE(pass->getLayerInfos().empty());
    }
    // Another tile gets a shape of its own, which takes over as the null data, while the sub-layer
    // and the number of entries stay the same.
    auto second = deliver("roads", countingBytes(5), key(5));
    EXPECT_NE(second, first);
    EXPECT_EQ(second, reader->getNullData()) << "the latest empty tile is the null data";
    EXPECT_EQ(reader->getEmptyTileLayer(), sub);
    EXPECT_EQ(entriesNamed(name), 2);

    reader->release();
    // Keeps TearDown from releasing the reader a second time. The local pointer still holds it for
    // the last check.
    readers.clear();
    EXPECT_EQ(view_.getSceneManager()->getLayer(name), nullptr);
    EXPECT_EQ(table.count(name), 0u);
    EXPECT_EQ(entriesNamed(name), 0);
    EXPECT_EQ(reader->getNullData(), nullptr);
}

TEST_F(W8qTileShapeReaderTest, BodiesThatImportToNothingAndRealTilesGoThroughTheShapeReader) {
    auto reader = make("roads", "vector", kGreen);
    // Eight bytes reach the import, which finds no tile. The result must be the same kind of
    // square that a shorter body gets without an import.
    auto empty = deliver("roads", countingBytes(8));
    auto shape = std::dynamic_pointer_cast<Shape>(empty);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->getMeshes().size(), 1u);
    EXPECT_EQ(shape->getMeshes().front()->getName(), reader->getEmptyTileName());

    auto real = deliver("roads", emptyVectorTile(), key(6));
    ASSERT_NE(std::dynamic_pointer_cast<Shape>(real), nullptr);
    // The null data is still the square made for the body before, so a real tile must be another
    // object and must not have replaced it.
    EXPECT_NE(real, reader->getNullData());
    EXPECT_EQ(rig->confirmsOf(lastRequest), std::vector<bool>{true});
}

// With 3 as the first reader's number, the transparent reader gets no name, the raster reader is
// named 4 without using the number up, and the second visible vector reader is 4 as well. Only
// readers that build empty tiles move the counter on.
TEST_F(W8qTileShapeReaderTest, VisibleVectorReadersAreNumberedInTurnAndClonesKeepTheirKind) {
    auto first = make("a", "vector", kGreen);
    auto transparent = make("b", "vector", kTransparent);
    auto raster = make("c", "raster", kGreen);
    auto second = make("d", "vector", kGreen);
    // Reads the digits after the last underscore, so a name ending in "_12" gives 12. The numbers
    // are compared with each other and not with fixed values, since readers made earlier have
    // moved the counter. A name without a number would make stoi throw.
    auto number = [](std::string const& name) { return std::stoi(name.substr(name.rfind('_') + 1)); };
    EXPECT_EQ(number(second->getEmptyTileName()), number(first->getEmptyTileName()) + 1);
    EXPECT_EQ(transparent->getEmptyTileName(), "");
    EXPECT_EQ(number(raster->getEmptyTileName()), number(second->getEmptyTileName()))
        << "a named layer that builds nothing leaves the counter";

    auto clone = std::dynamic_pointer_cast<W8qTypeReaderToTileShape>(first->memberwiseClone());
    ASSERT_NE(clone, nullptr);
    // The clone does not come from make, so it is listed here for TearDown to release.
    readers.push_back(clone);
    EXPECT_EQ(clone->getContentType().getName(), "a ex");
    EXPECT_EQ(clone->getContentManager(), rig->manager.get());
    EXPECT_TRUE(clone->hasEmptyTileData());
}

// Layers share a tile's decoding only once their shape styles have come and
// only when their styles came from the same documents.
TEST_F(W8qTileShapeReaderTest, SharesItsDecodingOnlyForStylesFromTheSameDocuments) {
    auto first = make("share-a", "vector", kGreen);
    auto second = make("share-b", "vector", kGreen);
    EXPECT_EQ(first->getSharedDecoding(), "") << "no style has come yet";
    first->setStyleSource(true, "styles/vector.json 120 7");
    // Both readers are given the same text for the same kind of style, which is what makes their
    // decoding keys equal although their content types differ.
    second->setStyleSource(true, "styles/vector.json 120 7");
    EXPECT_NE(first->getSharedDecoding(), "");
    EXPECT_EQ(first->getSharedDecoding(), second->getSharedDecoding());
    // Only the second reader gets a label style. The shape styles still match, so the difference
    // has to come from the label source.
    second->setStyleSource(false, "styles/labels.json 40 3");
    EXPECT_NE(first->getSharedDecoding(), second->getSharedDecoding()) << "a label style of its own";
    second->setStyleSource(false, "");
    // The path is the same as the first reader's and only the figures after it differ, 121 8
    // against 120 7, so the whole text has to count and not the path alone.
    second->setStyleSource(true, "styles/vector.json 121 8");
    EXPECT_NE(first->getSharedDecoding(), second->getSharedDecoding()) << "another copy of the style";
}

TEST_F(W8qTileShapeReaderTest, PaletteHoldsOneEntryPerLevelUpToTheTerrainMaximum) {
    // This is a copy, so the new maximum takes effect only when it is handed back with setOption.
    // That has to happen before the reader is made for its palette to follow it.
    auto option = view_.getSceneManager()->getTerrain()->getOption();
    option.maxLevel = 19;
    view_.getSceneManager()->getTerrain()->setOption(option);
    // Levels are counted from 0, so a maximum of 19 gives 20 entries, just as levels 0 to 17 give
    // 18 in the test above.
    EXPECT_EQ(make("roads", "vector", kGreen)->getPaletteEntryCount(), 20u);
}

}  // namespace
}  // namespace varmo::test

// The developers' tile grid on the configured map view: its reader builds a
// tile's edges and key label from the key alone, and its manager puts them
// on the map, read back from Mesa.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "app/api/MapViewSuite.h"
#include "graphics/gles/GlesTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/api/dev/MapTileGridManager.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/reader/FlatTileGridTypeReaderToShape.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::api {
namespace {

using app::api::dev::MapTileGridManager;
using geometry::reader::FlatTileGridTypeReaderToShape;

// Tests the grid at two levels: readers made by the factory are called directly through readTile,
// and a registered manager is enabled, drawn, hidden and released on a live view. Every test gets
// its manager from registerGrid, which keeps it in the fixture so that TearDown can unregister and
// release it before the base suite goes down. Tests that call a reader enable the manager first,
// because the reader finds its styles under the group named in the option. Expected places come
// from the view's own tile system.
class TileGridTest : public MapViewSuite {
protected:
    void TearDown() override {
        // The pointer is null when a test registered nothing or has already released its grid and
        // reset the pointer. Only the base tear-down is left to do then.
        if (grid) {
            if (auto const& viewManager = engine().getViewManager(view.get())) {
                viewManager->removeApiManager(MapTileGridManager::GetName());
            }
            // Releasing happens even if the view manager is gone, and before the base class's
            // TearDown, since the grid was built on that suite's engine and view.
            grid->release();
            grid.reset();
        }
        MapViewSuite::TearDown();
    }

    // Registered with the view manager (initialised) but not enabled.
    std::shared_ptr<MapTileGridManager> registerGrid() {
        // The fixture remembers one manager only. A second call within a test would replace the
        // pointer, and TearDown would then release just the later one.
        grid = std::make_shared<MapTileGridManager>(&engine(), view.get());
        engine().getViewManager(view.get())->addApiManager(grid);
        return grid;
    }

    // Nothing in this chain is checked for null, so it needs a view whose scene already has a
    // terrain.
    scene::terrain::ITileSystem& tiles() { return *view->getSceneManager()->getTerrain()->getTileSystem(); }

    // The level-14 tile under the camera: level, row, column.
    scene::terrain::TileKey keyUnderCamera() {
        // The row comes from y and the column from x, while the key lists the row first. Swapped,
        // they would name a tile away from the camera.
        auto const position = camera->getAbsolutePosition();
        return {14, tiles().getRow(14, position.y), tiles().getColumn(14, position.x)};
    }

    // Hands the reader a zero-length body, so whatever the answer contains has to come from the
    // key and group in the option.
    std::shared_ptr<base::object::IObject> readTile(content::reader::ITypeReader& reader,
                                                   scene::terrain::TileKey const& key,
                                                   std::string const& group = MapTileGridManager::GetName()) {
        auto option = std::make_shared<content::LoadingOption>();
        option->tileKey = key;
        option->group = group;
        reader.setOption(option);
        std::shared_ptr<base::object::IObject> answer;
        int calls = 0;
        auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
            [&](std::shared_ptr<base::object::IObject> result) {
                answer = std::move(result);
                ++calls;
            });
        reader.read(std::make_shared<base::container::ByteArray>(0u), nullptr, callback);
        // The callback writes to locals by reference, so it must run before read returns. A count
        // of 0 means a late answer or none, 2 a repeated one. The expectation does not stop the
        // test, so callers still check the result for null.
        EXPECT_EQ(calls, 1) << "the grid reader answers before it returns";
        return answer;
    }

    std::shared_ptr<MapTileGridManager> grid;
};

TEST_F(TileGridTest, AnEmptyBodyGivesTheGridShapeOfTheOptionsTile) {
    registerGrid()->enable();
    // This reader is the test's own, made under a different content type from the manager's
    // "map_grid".
    auto reader = app::config::factory::MapReaderFactory::CreateFlatTileGridTypeReaderToShape(
        view.get(), content::ContentType("map_grid_probe"), MapTileGridManager::kLineLayerName,
        MapTileGridManager::kLabelLayerName);
    auto const key = keyUnderCamera();
    auto const result = readTile(*reader, key);
    ASSERT_TRUE(result);
    // A read that fails answers with getNullData, so being non-null is not enough to prove that a
    // tile was built.
    ASSERT_NE(result, reader->getNullData());
    auto const shape = std::dynamic_pointer_cast<scene::node::shape::IShape>(result);
    ASSERT_TRUE(shape);

    auto const& level = tiles().getTileInfoPerLevel(14);
    // The level's scale applies to x and y only; z stays at 1.
    double const c = level.scale;
    auto const centre = tiles().getTileCenter(key);
    EXPECT_NEAR(shape->getAbsolutePosition().x, centre.x, 1e-6);
    EXPECT_NEAR(shape->getAbsolutePosition().y, centre.y, 1e-6);
    EXPECT_DOUBLE_EQ(shape->getAbsoluteScale().x, c);
    EXPECT_DOUBLE_EQ(shape->getAbsoluteScale().y, c);
    EXPECT_DOUBLE_EQ(shape->getAbsoluteScale().z, 1.0);

    bool line = false;
    std::shared_ptr<scene::label::Labels> labels;
    // Meshes are recognised by name and type, not by index, so their order in the shape does not
    // matter.
    for (auto const& mesh : shape->getMeshes()) {
        if (mesh->getName() == MapTileGridManager::kLineLayerName) {
            line = true;
        }
        if (auto const container = std::dynamic_pointer_cast<scene::mesh::LabelContainerMesh>(mesh)) {
            EXPECT_EQ(mesh->getName(), MapTileGridManager::kLabelLayerName);
            labels = container->getLabels();
        }
    }
    EXPECT_TRUE(line) << "the tile's edges";
    ASSERT_TRUE(labels);
    ASSERT_EQ(labels->labels.size(), 1u);
    ASSERT_EQ(labels->groups.size(), 1u);
    EXPECT_EQ(labels->groups.front(), scene::label::Labels::Group(MapTileGridManager::kLabelLayerName, 0, 1));
    auto const& label = *labels->labels.front();
    // The expected text is asked of the tile system, so the test does not fix how a key is
    // written.
    EXPECT_EQ(label.getData().name, tiles().toString(key));
    EXPECT_NEAR(label.getPosition().x, centre.x, 1e-6);
    EXPECT_NEAR(label.getPosition().y, centre.y, 1e-6);
    // TearDown looks after the manager only, so a reader made here is released here.
    reader->release();
}

TEST_F(TileGridTest, LabelIdsRunAcrossAllGridReaders) {
    registerGrid()->enable();
    auto first = app::config::factory::MapReaderFactory::CreateFlatTileGridTypeReaderToShape(
        view.get(), content::ContentType("map_grid_a"), MapTileGridManager::kLineLayerName,
        MapTileGridManager::kLabelLayerName);
    auto second = app::config::factory::MapReaderFactory::CreateFlatTileGridTypeReaderToShape(
        view.get(), content::ContentType("map_grid_b"), MapTileGridManager::kLineLayerName,
        MapTileGridManager::kLabelLayerName);
    auto const key = keyUnderCamera();
    // The count is static and other tests may have advanced it, so the start is read instead of
    // being taken as zero.
    int const start = FlatTileGridTypeReaderToShape::GetLabelCounter();
    std::vector<std::string> ids;
    // The readers take turns on the same key. From a count of 5 the ids must be 5, 6 and 7; a
    // separate count in each reader would repeat a number.
    for (auto* reader : {first.get(), second.get(), first.get()}) {
        auto const shape = std::dynamic_pointer_cast<scene::node::shape::IShape>(readTile(*reader, key));
        ASSERT_TRUE(shape);
        for (auto const& mesh : shape->getMeshes()) {
            if (auto const container = std::dynamic_pointer_cast<scene::mesh::LabelContainerMesh>(mesh)) {
                ids.push_back(container->getLabels()->labels.front()->getData().id);
            }
        }
    }
    // Comparing whole vectors also catches a shape without a label mesh, which would leave too few
    // ids.
    EXPECT_EQ(ids, (std::vector<std::string>{std::to_string(start), std::to_string(start + 1),
                                             std::to_string(start + 2)}));
    first->release();
    second->release();
}

TEST_F(TileGridTest, AMissingStyleGivesTheNullShapeAndNamesTheStyle) {
    registerGrid()->enable();
    // A null group stands for the manager's own name. The last field is the text the log must
    // contain.
    struct Case {
        char const* line;
        char const* label;
        char const* group;
        char const* named;
    };
    Case const cases[] = {
        {"no_such_line", MapTileGridManager::kLabelLayerName, nullptr, "no_such_line"},
        {MapTileGridManager::kLineLayerName, "no_such_label", nullptr, "no_such_label"},
        // Another group's sets do not have the grid's styles.
        {MapTileGridManager::kLineLayerName, MapTileGridManager::kLabelLayerName, "default", "map_grid_line"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.named);
        auto reader = app::config::factory::MapReaderFactory::CreateFlatTileGridTypeReaderToShape(
            view.get(), content::ContentType("map_grid_missing"), c.line, c.label);
        int const before = FlatTileGridTypeReaderToShape::GetLabelCounter();
        // Created anew in each round, after the reader, so the count below covers this case's read
        // alone.
        LogCapture log;
        auto const result =
            readTile(*reader, keyUnderCamera(), c.group ? std::string(c.group) : MapTileGridManager::GetName());
        EXPECT_EQ(result, reader->getNullData());
        EXPECT_EQ(log.count(c.named), 1u);
        // The read has to give up before it takes a number, or failed tiles would leave gaps in
        // the ids.
        EXPECT_EQ(FlatTileGridTypeReaderToShape::GetLabelCounter(), before) << "no label number is spent";
        reader->release();
    }
}

TEST_F(TileGridTest, AGridShownBeforeEnableAppearsWithTheEnableAndGoesWhenHidden) {
    auto const manager = registerGrid();
    // Showing is only remembered at this point: the layer stays off until the enable below turns
    // it on.
    manager->showGrid();
    EXPECT_FALSE(manager->isEnable());
    EXPECT_FALSE(manager->getGridLayer()->getEnable()) << "nothing shows before the enable";
    manager->enable();
    EXPECT_TRUE(manager->getGridLayer()->getEnable());
    engine().needDrawing();

    // Where the tile under the camera has its left edge and its key label.
    // Both spans are symmetric about the middle row, so they hold whichever
    // way up the frame is read.
    auto const key = keyUnderCamera();
    auto const centre = tiles().getTileCenter(key);
    // Half the tile's size, taken either way from its centre, gives the corners in map
    // coordinates.
    double const half = tiles().getTileInfoPerLevel(14).tileSize / 2;
    auto const bottomLeft = view->project2d({centre.x - half, centre.y - half, 0.0});
    auto const topLeft = view->project2d({centre.x - half, centre.y + half, 0.0});
    auto const middle = view->project2d({centre.x, centre.y, 0.0});
    // One corner's x serves for the whole edge, which holds while the camera looks straight down
    // without a turn, so that the edge is vertical on screen.
    int const edgeX = static_cast<int>(std::lround(bottomLeft.x));
    // Min and max make the order of the projected corners irrelevant. Twelve rows are dropped at
    // each end to keep clear of the corners: with corners at 100 and 356 the rows checked are 112
    // to 344, 233 in all.
    int const firstRow = static_cast<int>(std::min(bottomLeft.y, topLeft.y)) + 12;
    int const lastRow = static_cast<int>(std::max(bottomLeft.y, topLeft.y)) - 12;
    // The search reaches three pixels to the left of the edge, so this keeps it inside the frame.
    // The next check fails for a tile too short to leave rows after the trimming.
    ASSERT_GE(edgeX, 4);
    ASSERT_LT(firstRow, lastRow);
    // The limits leave room for blending: (200, 60, 60) counts as red, (180, 0, 0) does not.
    auto const isRed = [](gles::Rgba const& c) { return c[0] > 190 && c[1] < 70 && c[2] < 70; };
    int edgeRows = 0;
    int labelPixels = 0;
    // Both counters are reset for each frame but live outside the lambda, because the failure
    // messages and the check after hiding read them too.
    auto const drawn = [&] {
        auto const frame = harness->readBack();
        edgeRows = 0;
        for (int y = firstRow; y <= lastRow; ++y) {
            bool red = false;
            // One red pixel among these seven is enough for the row, so a line drawn up to three
            // pixels off still counts.
            for (int x = edgeX - 3; x <= edgeX + 3; ++x) {
                red = red || isRed(gles::pixelAt(*frame, x, y));
            }
            edgeRows += red ? 1 : 0;
        }
        labelPixels = 0;
        // The window is 81 by 21 pixels around the tile's centre, where the reader puts the label.
        for (int y = int(middle.y) - 10; y <= int(middle.y) + 10; ++y) {
            for (int x = int(middle.x) - 40; x <= int(middle.x) + 40; ++x) {
                labelPixels += isRed(gles::pixelAt(*frame, x, y)) ? 1 : 0;
            }
        }
        // The edge must be unbroken over all rows checked, whereas 21 red pixels will do for the
        // label, whose glyphs fill only part of the window.
        return edgeRows == lastRow - firstRow + 1 && labelPixels > 20;
    };
    // The frame limit is effectively off, so time decides: the tile may need any number of frames
    // to arrive.
    bool const shown = harness->framesUntil(drawn, std::numeric_limits<int>::max(), std::chrono::seconds(30));
    if (!shown) {
        harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/TileGridShown.png");
    }
    EXPECT_TRUE(shown) << "left edge red in " << edgeRows << " of " << (lastRow - firstRow + 1)
                       << " rows, label pixels " << labelPixels;

    manager->hideGrid();
    EXPECT_FALSE(manager->getGridLayer()->getEnable());
    engine().needDrawing();
    // The lambda's own result means "all shown" and is ignored here. It is called to refresh the
    // counters, which must both reach zero within 60 frames.
    EXPECT_TRUE(harness->framesUntil(
        [&] {
            drawn();
            return edgeRows == 0 && labelPixels == 0;
        },
        60))
        << "left edge red in " << edgeRows << " rows, label pixels " << labelPixels;
}

TEST_F(TileGridTest, EachVectorPassHoldsOneGridEntryAfterEnableDisableEnable) {
    auto const manager = registerGrid();
    auto const passes = view->getEffectTechnique()->getPasses("vector");
    ASSERT_FALSE(passes.empty());
    // Counts the grid's entries in each pass separately, so two in one pass cannot make up for
    // none in another.
    auto const entries = [&passes] {
        std::vector<long> counts;
        for (auto const& pass : passes) {
            auto const& infos = pass->getLayerInfos();
            counts.push_back(std::count(infos.begin(), infos.end(), std::string("map_grid_line")));
        }
        return counts;
    };
    manager->enable();
    manager->disable();
    // The disable has to take out both the pass entries and the layer. An entry left behind would
    // make the count 2 after the second enable.
    EXPECT_EQ(entries(), std::vector<long>(passes.size(), 0));
    EXPECT_EQ(view->getSceneManager()->getLayer(MapTileGridManager::GetName()), nullptr);
    manager->enable();
    EXPECT_EQ(entries(), std::vector<long>(passes.size(), 1));
    EXPECT_EQ(view->getSceneManager()->getLayer(MapTileGridManager::GetName()), manager->getGridLayer());
}

TEST_F(TileGridTest, ATerrainWithoutLevelsGetsNoLineStyles) {
    auto const& terrain = view->getSceneManager()->getTerrain();
    auto const saved = terrain->getOption();
    // Only the highest level changes in this copy; the saved option goes back before the second
    // half of the test.
    auto flat = saved;
    flat.maxLevel = 0;
    terrain->setOption(flat);
    auto const manager = registerGrid();
    manager->enable();
    // Of the two sets only the line styles depend on the terrain's levels, so the label styles
    // exist even now.
    EXPECT_FALSE(manager->getLineStylesSet());
    EXPECT_TRUE(manager->getLabelStylesSet());
    terrain->setOption(saved);
    // The grid is already enabled, and the missing set is made by an enable, so it has to go off
    // and on again once the levels are back.
    manager->disable();
    manager->enable();
    EXPECT_TRUE(manager->getLineStylesSet()) << "made at the first enable over a terrain with levels";
}

TEST_F(TileGridTest, ReleaseTakesBackTheReaderAndBothStylesSets) {
    auto const manager = registerGrid();
    manager->enable();
    auto const& contents = view->getContentManager();
    auto const& geometry = view->getGeometryManager();
    // Establishes that the type is registered, so that the throw after the release shows a reader
    // taken away and not one that was never there.
    ASSERT_EQ(contents->getTypeReader(content::ContentType("map_grid")), manager->getReader());
    // Compares names, not pointers: after the release the lookup still returns a set, but one with
    // another name.
    auto const named = [&] {
        return std::pair{geometry->getStyleManager()->getStylesSet(MapTileGridManager::GetName())->getName(),
                         geometry->getLabelStyleManager()->getStylesSet(MapTileGridManager::GetName())->getName()};
    };
    EXPECT_EQ(named(), std::pair(MapTileGridManager::GetName(), MapTileGridManager::GetName()));
    engine().getViewManager(view.get())->removeApiManager(MapTileGridManager::GetName());
    manager->release();
    EXPECT_THROW(contents->getTypeReader(content::ContentType("map_grid")), std::runtime_error);
    auto const after = named();
    EXPECT_NE(after.first, MapTileGridManager::GetName());
    EXPECT_NE(after.second, MapTileGridManager::GetName());
    EXPECT_FALSE(manager->getLineStylesSet());
    EXPECT_FALSE(manager->getLabelStylesSet());
    EXPECT_FALSE(manager->isShown());
    // Already unregistered and released, so the fixture's pointer is dropped to keep TearDown from
    // doing both again. The local copy keeps the object alive to the end of the test.
    grid.reset();
}

}  // namespace
}  // namespace varmo::test::api

// The panorama layer policies end to end: the sphere terrain announces its
// tiles, the policies ask the real content manager, nginx serves the
// flat-tile sample panorama over TLS, the tile image reader decodes on Mesa
// and the layers take the shapes. Addresses and counts come from the
// server's access log, priorities from the options the real downloader got.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/PanoramaSample.h"
#include "panorama/PanoramaDeviceSupport.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/PanoramaLayerFactory.h"
#include "varmo/scene/factory/PanoramaTileReaderFactory.h"
#include "varmo/scene/layer/ContentOption.h"
#include "varmo/scene/layer/PanoramaLayer.h"
#include "varmo/scene/layer/policy/PanoramaLayerPolicy.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::test::panorama {
namespace {

using scene::layer::ILayer;
using scene::layer::policy::PanoramaLayerPolicyBase;
using scene::terrain::TileKey;

// Runs the tile, preview and masking policies against a served panorama and checks both ends of
// each load: what was requested and what the layer holds afterwards. start() wires a layer and
// enables it, rig->show() announces a panorama's nodes, the policy lists a pending load for the
// nodes it wants, and frames are run until that list is empty. start() comes before show(), so
// that the announcement finds a policy already listening. The downloader's options pile up over a
// whole test, so the later counts include the earlier requests.
constexpr char const* kTileType = "tile_image_to_panorama_tile_shape";
constexpr char const* kPreviewType = "preview_image_to_panorama_prev_shape";

// The tile layer, noting the terrain's panorama at each shape it is given.
class NotingTileLayer : public scene::layer::PanoramaSphereTileLayer {
public:
    using PanoramaSphereTileLayer::PanoramaSphereTileLayer;
    void addShape(TileKey const& key, ShapePtr const& shape) override {
        given.push_back(_sphereTerrain()->getPanoramaId());
        PanoramaSphereTileLayer::addShape(key, shape);
    }
    std::vector<std::string> given;
};

class PanoramaPolicyIntegration : public PanoramaServedTest {
protected:
    void SetUp() override {
        PanoramaServedTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked before the manager and view are used here.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // One reader is registered per content type; a layer reaches its reader through the type
        // string put in its content option.
        for (char const* type : {kTileType, kPreviewType}) {
            readers.push_back(
                scene::factory::PanoramaTileReaderFactory::CreateImageTypeReaderToPanoramaTileShape(
                    &view, type, true));
            manager->addTypeReader(readers.back());
        }
        tile = std::make_shared<NotingTileLayer>(&view);
        preview = scene::factory::PanoramaLayerFactory::CreatePanoramaSpherePreviewLayer(&view, "preview");
        masking = scene::factory::PanoramaLayerFactory::CreatePanoramaSphereMaskingLayer(&view, "mask");
    }
    void TearDown() override {
        for (auto const& layer : {std::shared_ptr<ILayer>(tile), preview, masking}) {
            // The pointers are null when SetUp stopped early. Layers are released before the base
            // class takes down what they were using.
            if (layer) {
                layer->release();
            }
        }
        PanoramaServedTest::TearDown();
    }
    // A layer set up as the panorama configuration does, then enabled.
    void start(ILayer& layer, char const* contentType, std::shared_ptr<scene::layer::policy::ILayerPolicy> policy) {
        layer.registTerrain(rig->terrain);
        layer.setContentManager(manager);
        scene::layer::ContentOption option;
        option.contentType = contentType;
        layer.setContentOption(option);
        auto data = std::make_shared<scene::terrain::TileUriFuncData>();
        // The template is just the image directory; the address function adds the tile's own name,
        // which the tests check against the full addresses requested.
        data->templates = {server->tlsUrl("/" + images)};
        layer.setContentUriFunc(rig->tiles->getTileUriFunc(data));
        layer.setLayerPolicy(policy);
        layer.setEnable(true);
        layer.setVisible(true);
    }
    static PanoramaLayerPolicyBase& PolicyOf(ILayer& layer) {
        // Casting to a reference throws std::bad_cast for a policy of another kind, so a wrong
        // setup fails at once.
        return dynamic_cast<PanoramaLayerPolicyBase&>(*layer.getPolicy());
    }
    // Also true when nothing was ever requested, so it proves little alone; tests pair it with a
    // count of pending loads, requests or shapes.
    bool settled(ILayer& layer) {
        return framesUntil([&] { return PolicyOf(layer).getPendingLoads().empty(); });
    }
    std::size_t logged(std::string const& name) {
        std::size_t count = 0;
        for (auto const& line : server->accessLog()) {
            // The whole path has to match, so a longer name that merely starts with this one is
            // not counted.
            count += line.uri == "/" + images + name ? 1 : 0;
        }
        return count;
    }
    std::string levelOneName(TileKey const& key) const {
        // Image numbers start at 1 and run row by row from the opposite end to the tile rows. With
        // 4 rows of 8, row 3 column 0 is image 1, row 3 column 7 is image 8, row 0 column 0 is 0 +
        // 24 + 1 = 25 and row 0 column 7 is 32.
        return fixtures::panoramaTileName(imagePath, 1,
                                          scene::terrain::GetColumn(key) + (3 - scene::terrain::GetRow(key)) * 8 + 1);
    }

    std::vector<std::shared_ptr<content::reader::ITypeReader>> readers;
    std::shared_ptr<NotingTileLayer> tile;
    std::shared_ptr<ILayer> preview;
    std::shared_ptr<ILayer> masking;
};

TEST_F(PanoramaPolicyIntegration, TilesGoOutOncePriorityZeroWhenVisibleAtTheCurrentLevel) {
    start(*tile, kTileType, scene::factory::LayerFactory::CreatePanoramaTileLayerPolicy({}));
    // Set before the panorama is shown, so that its first tiles are announced with this view and
    // level 1 is current.
    rig->look(60.0, 0.0);
    ASSERT_EQ(rig->tiles->getCurrentLevel(), 1);
    rig->show(PanoramaRecord("A", imagePath));
    auto const& visible = rig->terrain->getTraverser()->getVisibleNodes();
    std::map<TileKey, int> expected;
    for (auto const& root : rig->tiles->getRootNodes()) {
        // Root nodes outside the view are requested as well, with the lower urgency 1.
        expected[root->getKey()] = visible.count(root) != 0 ? 0 : 1;
    }
    int visibleCount = 0;
    for (auto const& [key, priority] : expected) {
        visibleCount += priority == 0 ? 1 : 0;
    }
    // Both priorities must occur among the 32 tiles; with all or none visible, one half of the
    // rule would go untested.
    ASSERT_GT(visibleCount, 0);
    ASSERT_LT(visibleCount, 32);
    EXPECT_EQ(PolicyOf(*tile).getPendingLoads().size(), 32u);

    ASSERT_TRUE(settled(*tile));
    ASSERT_EQ(tile->getContentTiles().size(), 32u);
    ASSERT_EQ(downloader->options.size(), 32u);
    for (auto const& option : downloader->options) {
        SCOPED_TRACE(option->uri.getUri());
        // Guards the at() below, which would throw for a key that is not a root tile.
        ASSERT_EQ(expected.count(option->tileKey), 1u);
        EXPECT_EQ(option->priority, expected.at(option->tileKey));
        EXPECT_EQ(option->uri.getUri(), server->tlsUrl("/" + images + levelOneName(option->tileKey)));
    }
    // Every tile image asked for once; the shapes carry the image.
    ASSERT_EQ(server->waitForLogLines("/" + images + imagePath + "/", 32).size(), 32u);
    for (auto const& [key, priority] : expected) {
        EXPECT_EQ(logged(levelOneName(key)), 1u) << levelOneName(key);
        auto const& shape = *tile->getContentTiles().at(key);
        EXPECT_EQ(shape.getName(), "A");
        EXPECT_EQ(shape.getMeshes().front()->getRenderables().front()->getMaterial()->getParameter(
                      graphics::material::MaterialType::DiffuseColor),
                  (math::algebra::Vector4T<float, float>(0, 0, 0, 1)));
    }

    // Nothing new while the shapes are loaded; narrower, the level-2 tiles
    // under the gaze go out with priority 0 when visible.
    rig->frame();
    EXPECT_EQ(downloader->options.size(), 32u);
    rig->look(40.0, 0.0);
    rig->frame();
    ASSERT_TRUE(settled(*tile));
    std::size_t levelTwo = 0;
    // The list still holds the 32 level-1 requests, so the new ones are picked out by level.
    for (auto const& option : downloader->options) {
        if (scene::terrain::GetLevel(option->tileKey) == 2) {
            ++levelTwo;
            auto const& node = rig->tiles->findNode(option->tileKey);
            ASSERT_TRUE(node);
            EXPECT_EQ(option->priority, visible.count(node) != 0 ? 0 : 1);
        }
    }
    EXPECT_GT(levelTwo, 0u);
    // As many shapes as requests at level 2: none was lost on the way or dropped by the layer.
    EXPECT_EQ(tile->getCurrentShapes()[2].size(), levelTwo);
}

TEST_F(PanoramaPolicyIntegration, TilesOfAPanoramaLeftBehindAreNotAdded) {
    start(*tile, kTileType, scene::factory::LayerFactory::CreatePanoramaTileLayerPolicy({}));
    rig->show(PanoramaRecord("A", imagePath));
    // The user moves on before anything of A arrived.
    tile->moveSpot();
    rig->show(PanoramaRecord("B", imagePath));
    // A's 32 loads stay pending beside B's 32; moving on does not cancel them, so they have to be
    // turned away when they arrive.
    EXPECT_EQ(PolicyOf(*tile).getPendingLoads().size(), 64u);
    ASSERT_TRUE(settled(*tile));
    // 64 images came back; only B's 32 reached the layer.
    EXPECT_EQ(tile->given, std::vector<std::string>(32, "B"));
    EXPECT_EQ(tile->getContentTiles().size(), 32u);
    for (auto const& [key, shape] : tile->getContentTiles()) {
        EXPECT_EQ(shape->getName(), "B");
    }
}

TEST_F(PanoramaPolicyIntegration, ContentThatIsNotAShapeIsSkippedAndForgotten) {
    // No reader for the tiles' content type: the bytes come back.
    manager->removeTypeReader(content::ContentType(kTileType));
    start(*tile, kTileType, scene::factory::LayerFactory::CreatePanoramaTileLayerPolicy({}));
    rig->show(PanoramaRecord("A", imagePath));
    // Makes sure loads really were under way, so that the empty list after settling means they
    // finished and were forgotten.
    ASSERT_EQ(PolicyOf(*tile).getPendingLoads().size(), 32u);
    ASSERT_TRUE(settled(*tile));
    EXPECT_TRUE(tile->given.empty());
    EXPECT_TRUE(tile->getContentTiles().empty());
}

TEST_F(PanoramaPolicyIntegration, DisablingCancelsEveryPendingLoad) {
    start(*tile, kTileType, scene::factory::LayerFactory::CreatePanoramaTileLayerPolicy({}));
    // All but three level-1 tiles already held.
    std::set<TileKey> const open{{1, 0, 0}, {1, 2, 5}, {1, 3, 7}};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 8; ++column) {
            if (open.count(TileKey{1, row, column}) == 0) {
                // The qualified call skips both overrides: nothing is noted in given, and the
                // shape is stored although no panorama is shown yet. The policy then finds these
                // keys taken and leaves them out, 32 - 29 = 3 requests.
                tile->scene::layer::Layer<ILayer>::addShape({1, row, column}, ReaderLikeShape("held"));
            }
        }
    }
    rig->show(PanoramaRecord("A", imagePath));
    // A copy, because disabling empties the policy's own list and the commands are still needed to
    // see that they were cancelled.
    auto const pending = PolicyOf(*tile).getPendingLoads();
    ASSERT_EQ(pending.size(), 3u);
    std::set<TileKey> requested;
    for (auto const& [node, command] : pending) {
        requested.insert(node->getKey());
    }
    EXPECT_EQ(requested, open);

    tile->setEnable(false);
    EXPECT_TRUE(PolicyOf(*tile).getPendingLoads().empty());
    for (auto const& [node, command] : pending) {
        EXPECT_TRUE(command->isCancelled());
    }
    // No completion follows; the layer no longer listens.
    for (int frame = 0; frame < 50; ++frame) {
        // Runs the manager directly, giving a late completion many chances to reach the layer
        // before the checks.
        manager->execute();
    }
    rig->show(PanoramaRecord("B", imagePath));
    EXPECT_TRUE(tile->given.empty());
    EXPECT_TRUE(PolicyOf(*tile).getPendingLoads().empty());
    // The three requests made before disabling are still the total; showing B added none.
    EXPECT_EQ(downloader->options.size(), 3u);
}

TEST_F(PanoramaPolicyIntegration, APreviewIsRequestedOncePerPanorama) {
    start(*preview, kPreviewType, scene::factory::LayerFactory::CreatePanoramaPreviewLayerPolicy({}));
    std::string const previewName = fixtures::panoramaPreviewName(imagePath);
    rig->show(PanoramaRecord("A", imagePath));
    auto const node = rig->tiles->getPreviewNode();
    ASSERT_EQ(PolicyOf(*preview).getPendingLoads().size(), 1u);
    // Announced again while loading, and again once shown: no new request.
    base::event::Event again;
    again.type = scene::terrain::PanoramaSphereTileSystem::kPreviewEvent;
    again.sender = rig->tiles.get();
    // Sends the preview announcement by hand with the same node, as if the tile system had
    // repeated it.
    rig->tiles->dispatch(again, node);
    EXPECT_EQ(PolicyOf(*preview).getPendingLoads().size(), 1u);
    ASSERT_TRUE(settled(*preview));
    ASSERT_EQ(preview->getContentTiles().size(), 1u);
    EXPECT_EQ(preview->getContentTiles().begin()->second->getName(), "A");
    rig->tiles->dispatch(again, node);
    EXPECT_TRUE(PolicyOf(*preview).getPendingLoads().empty());
    // An empty pending list could also follow a second, quickly finished load; the single request
    // rules that out.
    ASSERT_EQ(downloader->options.size(), 1u);
    EXPECT_EQ(downloader->options.front()->priority, 0);
    EXPECT_EQ(downloader->options.front()->tileKey, (TileKey{0, 0, 0}));
    EXPECT_EQ(downloader->options.front()->uri.getUri(), server->tlsUrl("/" + images + previewName));

    // The next panorama gets its own, which replaces A's.
    rig->show(PanoramaRecord("B", imagePath));
    ASSERT_TRUE(settled(*preview));
    EXPECT_EQ(downloader->options.size(), 2u);
    ASSERT_EQ(preview->getContentTiles().size(), 1u);
    EXPECT_EQ(preview->getContentTiles().begin()->second->getName(), "B");
    // A and B share one image path, so the same address is fetched twice: the limit of one request
    // holds per panorama, not per address.
    EXPECT_EQ(server->waitForLogLines("/" + images + previewName, 2).size(), 2u);
}

TEST_F(PanoramaPolicyIntegration, BottomCapsOnlyForAShotToolThatCallsForThem) {
    start(*masking, kTileType, scene::factory::LayerFactory::CreatePanoramaMaskingLayerPolicy({}));
    // Narrow enough for level-2 nodes to exist when the panoramas are shown, so that their absence
    // from the requests below means something.
    rig->look(40.0, 0.0);
    // The third argument is what differs between the two records: 100 leads to no request at all,
    // 200 to the caps.
    rig->show(PanoramaRecord("A", imagePath, "100"));
    EXPECT_TRUE(PolicyOf(*masking).getPendingLoads().empty());
    EXPECT_TRUE(downloader->options.empty());

    rig->show(PanoramaRecord("B", imagePath, "200"));
    ASSERT_TRUE(settled(*masking));
    // Level-1 nodes of rows 0 and 1 only; level-2 nodes made by the narrow
    // view are not asked for.
    ASSERT_EQ(downloader->options.size(), 16u);
    std::set<TileKey> keys;
    for (auto const& option : downloader->options) {
        SCOPED_TRACE(option->uri.getUri());
        int const row = scene::terrain::GetRow(option->tileKey);
        int const column = scene::terrain::GetColumn(option->tileKey);
        // The request carries level -1 in place of the node's level 1, while row and column stay
        // the node's own.
        EXPECT_EQ(scene::terrain::GetLevel(option->tileKey), -1);
        EXPECT_LE(row, 1);
        EXPECT_EQ(option->priority, 2);
        // Cap names count rows from the other end, like the tile images: tile row 0 asks for cap
        // row 3 and row 1 for cap row 2.
        EXPECT_EQ(option->uri.getUri(),
                  server->tlsUrl("/" + images + fixtures::panoramaBottomCapName(3 - row, column)));
        keys.insert(option->tileKey);
    }
    // Sixteen different keys in sixteen requests, so no cap was asked for twice.
    EXPECT_EQ(keys.size(), 16u);
    // Kept under the level-1 node's key.
    ASSERT_EQ(masking->getContentTiles().size(), 16u);
    EXPECT_EQ(masking->getContentTiles().begin()->first, (TileKey{1, 0, 0}));
    EXPECT_EQ(server->waitForLogLines("/" + images + "WyBottom_", 16).size(), 16u);
}

}  // namespace
}  // namespace varmo::test::panorama

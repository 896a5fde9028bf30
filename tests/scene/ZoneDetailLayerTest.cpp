/*
 * Tests ZoneDetailLayer: the tile addresses and ids it builds, when it shows and hides, how tiles
 * of a previous detail fade out, and which stencils it files for labels. The fixture joins the
 * layer to a scene and to a scripted content manager, so loads stay pending until a test delivers
 * them. A typical run sets both ids, shows the layer, delivers tiles, hides, sets new ids and
 * shows again, then steps frames. Delivered shapes are shared between the fixture and the layer,
 * so a test reads the effect of a fade straight from their materials.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/LayerTestSupport.h"
#include "scene/ZoneTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScriptedContentManager.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/label/StencilGeometry.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::scene {
namespace {

using factory::LayerFactory;
using factory::ShapeFactory;
using graphics::material::MaterialType;
using layer::ZoneDetailLayer;
using terrain::TileKey;
using testing::Vector3;
using testing::ZoneFixture;
using Vector2 = math::algebra::Vector2T<double, double>;
using Vector4f = math::algebra::Vector4T<float, float>;
using Words = std::vector<std::string>;

std::string AddressOf(content::LoadingOption const& option) { return option.uri.getUri(); }

TEST(ZoneDetailAddressTest, TheTemplateNamesZoneDetailAndTile) {
    testing::FixedClocks clocks;
    // The wall clock reads 17:07:40 on 12 December. With the reset time of 300000 set below, the
    // stamp falls back to the start of its five-minute slot, hence 17:05 in each address.
    testing::FixedClocks::SetWall(12, 12, 17, 7, 40);
    test::TestRenderView view;
    struct Case {
        Words templates;
        int searchOffset;
        char const* address;
    };
    // The offset is where the search for placeholders begins. Starting at 3 skips the leading
    // "[z]", which stays as text, while the later "[z]" becomes 17. A negative offset searches
    // from the start. With two templates, this key takes its address from the first.
    Case const cases[] = {
        {{"tiles/[zone]/[detail]/[z]/[x]/[y]"}, 0, "tiles/Z1/F1/17/111000/52000?v=1_Dec12_17:05"},
        {{"tiles/[zone]/[detail]/[z]/[x]/[y]", "other/[z]"}, 0, "tiles/Z1/F1/17/111000/52000?v=1_Dec12_17:05"},
        // A missing placeholder is left out, as the tile systems do.
        {{"tiles/[z]/[x]/[y]"}, 0, "tiles/17/111000/52000?v=1_Dec12_17:05"},
        {{"[z]/[zone]/[z]/[x]/[y]"}, 3, "[z]/Z1/17/111000/52000?v=1_Dec12_17:05"},
        {{"[y]/[zone]"}, -4, "52000/Z1?v=1_Dec12_17:05"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.templates.front());
        ZoneDetailLayer detail(&view);
        detail.setId("detail");
        detail.setDetailZoneId("Z1", "F1");
        detail.setResetTime(300000);
        layer::ContentOption content;
        content.contentType = "vector";
        content.group = "detail";
        content.priority = 2;
        detail.setContentOption(content);
        detail.setTileUriFuncData({c.templates, c.searchOffset, "?v=1"});
        // The key holds level, row and column in that order, while addresses and ids put the
        // column first: 52000 fills [y] and 111000 fills [x].
        TileKey const key{17, 52000, 111000};
        EXPECT_EQ(detail._makeUri(key).getUri(), c.address);
        auto const option = detail.makeLoadingOption(key);
        EXPECT_EQ(AddressOf(option), c.address);
        EXPECT_EQ(option.group, "detail");
        EXPECT_EQ(option.priority, 2);
        EXPECT_EQ(option.tileKey, key);
        EXPECT_EQ(detail._getId(key), "detail17_111000_52000");
    }

    // Without a template: an empty address and one line saying so.
    test::LogCapture log;
    ZoneDetailLayer bare(&view);
    bare.setId("bare");
    // The lookup returns normally with an empty address, so the log line is what tells this case
    // apart.
    EXPECT_EQ(bare._makeUri({3, 1, 2}).getUri(), "");
    EXPECT_EQ(log.count("bare has no address template"), 1u);

    // Ids come from tile data: one that could leave its path segment gives
    // no address.
    struct Ids {
        char const* zone;
        char const* detail;
        char const* address;
    };
    // Dots are accepted inside an id, as in "Z-1_a.b", but an id that is only "." or ".." is
    // refused. Separators, a query mark and percent escapes are refused as well, and a bad value
    // in either id is enough to empty the whole address.
    Ids const ids[] = {
        {"Z-1_a.b", "F1", "t/Z-1_a.b/F1"},
        {"..", "F1", ""},
        {"Z1", "../F1", ""},
        {"Z1", "a\\b", ""},
        {"Z1", "F1?x=1", ""},
        {"%2e%2e", "F1", ""},
        {".", "F1", ""},
    };
    ZoneDetailLayer checked(&view);
    checked.setTileUriFuncData({{"t/[zone]/[detail]"}, 0, ""});
    for (auto const& c : ids) {
        // Cleared on each pass so the count below belongs to one pair of ids: exactly one line for
        // a refusal, none for an accepted pair.
        log.clear();
        checked.setDetailZoneId(c.zone, c.detail);
        EXPECT_EQ(checked._makeUri({3, 1, 2}).getUri(), c.address) << c.zone << " " << c.detail;
        EXPECT_EQ(log.count("refused"), std::string(c.address).empty() ? 1u : 0u) << c.zone << " " << c.detail;
    }
}

// A detailed tile: one "road" mesh of one coloured renderable and a square
// chunk, placed at (x, y) at 100 m per unit.
std::shared_ptr<node::shape::IShape> DetailTile(double x, double y) {
    testing::Tile tile({"road"});
    tile.renderables.at("road")->getMaterial()->setParameter(MaterialType::DiffuseColor,
                                                            Vector4f(0.2f, 0.4f, 0.6f, 1.0f));
    std::vector<math::algebra::Vector4T<float, float>> vertices{{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    // Two triangles sharing the diagonal from vertex 0 to vertex 2 cover the unit square.
    std::vector<std::uint16_t> indices{0, 1, 2, 0, 2, 3};
    auto bound = physics::factory::BoundFactory::CreateBoundingVolume(2);
    bound->fromExtremes(Vector3(0, 0, 0), Vector3(1, 1, 0));
    tile.shape->getMeshes().front()->addChunk(ShapeFactory::CreateChunk(&vertices, &indices, bound));
    tile.shape->setPosition(Vector3(x, y, 0));
    tile.shape->setScale(Vector3(100, 100, 1));
    // Comes after position and scale are set, so that the updated transform includes both.
    tile.shape->updateTransform();
    return tile.shape;
}

// Reads the fourth component of the diffuse colour, which is what a fade changes. The shape must
// have a mesh with a renderable, since front() on an empty container is undefined.
float AlphaOf(node::shape::IShape const& shape) {
    auto const& renderable = shape.getMeshes().front()->getRenderables().front();
    return renderable->getMaterial()->getParameter(MaterialType::DiffuseColor).w;
}

// A detail-zone layer with a "road" sub-layer, loading the visible leaves of
// level 15 through the scripted content manager.
class ZoneDetailLayerTest : public ::testing::Test {
protected:
    ZoneDetailLayerTest() {
        detail->setContentManager(content);
        detail->setMinLevel(2);
        detail->setMaxLevel(17);
        detail->setTileUriFuncData({{"tiles/[zone]/[detail]/[z]/[x]/[y]"}, 0, ""});
        detail->setLayerPolicy(LayerFactory::CreateVisibleNode(layer::policy::LayerPolicyOption()));
        f.scene().addLayer(detail, false);
        f.scene().addLayer(road, false);
    }

    // Delivers every pending load with a new detailed tile, keeping them.
    void deliverAll() {
        // The assignment stores the shape and returns the same pointer to the content manager. The
        // test and the layer therefore hold one object, and later alpha checks see the layer's
        // changes. A key delivered again replaces its earlier entry.
        content->deliverAll([this](TileKey const& key) {
            auto const centre = f.tiles.tiles->getTileCenter(key);
            return delivered[key] = DetailTile(centre.x, centre.y);
        });
    }
    Words pendingAddresses() const {
        Words out;
        for (auto const index : content->pending()) {
            out.push_back(AddressOf(content->requests[index].option));
        }
        return out;
    }
    Words stencilIds() { return KeysOfTable(f.stencils()); }
    template <class T>
    static Words KeysOfTable(std::map<std::string, T> const& table) {
        Words out;
        for (auto const& entry : table) {
            out.push_back(entry.first);
        }
        return out;
    }
    Words tileIds(std::string const& suffix = "") const {
        Words out;
        for (auto const& entry : delivered) {
            out.push_back(detail->_getId(entry.first) + suffix);
        }
        // The map is ordered by TileKey, which need not match the order of the id strings. Stencil
        // tables are keyed by string and come out sorted, so this list must be sorted too before
        // the two can be compared.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The road renderables the next frame draws.
    std::size_t roadDrawn() {
        // The collector table is refreshed first, otherwise the count would describe an earlier
        // frame. A missing "road" entry counts as nothing drawn.
        f.tiles.view.extractScene();
        auto const& table = f.tiles.view.getShapeCollectorTable();
        auto const found = table.find("road");
        return found == table.end() ? 0 : found->second->getRenderables().size();
    }
    // Shows F1, delivers its tiles, then switches to F2.
    void switchFromF1ToF2() {
        // Ids go in before show(), which does nothing without them, and must be set again after
        // hide(), which clears them. On return, delivered still holds the F1 shapes, now fading,
        // and the F2 loads are pending.
        detail->setDetailZoneId("Z1", "F1");
        detail->show();
        deliverAll();
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_EQ(delivered.size(), kLeaves);
        detail->hide();
        detail->setDetailZoneId("Z1", "F2");
        detail->show();
    }

    // Members are initialised in declaration order, and the order matters: the layer is created
    // from the view inside f, and the sub-layer from the layer.
    ZoneFixture f;
    std::shared_ptr<test::ScriptedContentManager> content = std::make_shared<test::ScriptedContentManager>();
    std::shared_ptr<ZoneDetailLayer> detail =
        std::dynamic_pointer_cast<ZoneDetailLayer>(LayerFactory::CreateDetailZoneLayer(&f.tiles.view, "detail"));
    std::shared_ptr<layer::ILayer> road = LayerFactory::CreateSubLayer(detail.get(), "road");
    std::map<TileKey, std::shared_ptr<node::shape::IShape>> delivered;
    // The visible leaves of level 15 under the fixture's camera.
    static constexpr std::size_t kLeaves = 8;
};

TEST_F(ZoneDetailLayerTest, ShowingNeedsBothIdsAndHidingForgetsThem) {
    EXPECT_TRUE(detail->isValid());
    // A fresh layer without a sub-layer serves as the contrast to the fixture's layer, which has
    // "road".
    EXPECT_FALSE(ZoneDetailLayer(&f.tiles.view).isValid()) << "no sub-layer yet";

    detail->show();
    EXPECT_FALSE(detail->getEnable());
    detail->setDetailZoneId("Z1", "");
    detail->show();
    EXPECT_FALSE(detail->getEnable());
    EXPECT_TRUE(content->requests.empty());

    detail->setDetailZoneId("Z1", "F1");
    detail->show();
    ASSERT_TRUE(detail->getEnable());
    auto const addresses = pendingAddresses();
    ASSERT_EQ(addresses.size(), kLeaves);
    for (auto const& address : addresses) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(address.rfind("tiles/Z1/F1/15/", 0), 0u) << address;
    }

    detail->hide();
    EXPECT_FALSE(detail->getEnable());
    EXPECT_TRUE(detail->getZoneId().empty());
    EXPECT_TRUE(detail->getDetailId().empty());
    // The ids were cleared by hide(), so showing again without setting them leaves the layer
    // disabled.
    detail->show();
    EXPECT_FALSE(detail->getEnable());
}

TEST_F(ZoneDetailLayerTest, TheOldDetailFadesOutWhileItsStencilsHideLabelsUntilItGoes) {
    detail->setDetailZoneId("Z1", "F1");
    detail->show();
    deliverAll();
    ASSERT_EQ(delivered.size(), kLeaves);
    EXPECT_EQ(stencilIds(), tileIds());
    for (auto const& [key, shape] : delivered) {
        auto const& geometry = *f.stencils().at(detail->_getId(key));
        EXPECT_EQ(geometry.layerId, "detail");
        EXPECT_EQ(geometry.tileKey, key);
    }
    EXPECT_EQ(roadDrawn(), kLeaves);

    detail->hide();
    EXPECT_TRUE(f.stencils().empty());
    // Hiding takes the stencils out of the scene but keeps them in the layer under ids ending in
    // "_fo". The next show() files them in the scene, where they stay until the fade ends.
    EXPECT_EQ(KeysOfTable(detail->getPendingStencils()), tileIds("_fo"));
    EXPECT_EQ(roadDrawn(), 0u) << "a hidden layer draws nothing";

    detail->setDetailZoneId("Z1", "F2");
    detail->show();
    EXPECT_EQ(stencilIds(), tileIds("_fo"));
    EXPECT_TRUE(detail->getPendingStencils().empty());
    for (auto const& address : pendingAddresses()) {
        EXPECT_EQ(address.rfind("tiles/Z1/F2/15/", 0), 0u) << address;
    }
    EXPECT_EQ(detail->getFadeOutShapes().size(), kLeaves);

    // Refers to a shape owned by delivered, so it may be used only until that map is cleared
    // further down.
    auto const& first = *delivered.begin()->second;
    for (int frame = 1; frame <= 18; ++frame) {
        // Each step lowers alpha by 0.048, so frame 18 leaves 1 - 0.864 = 0.136 and all eight
        // shapes are still present.
        f.sceneUpdate(16);
        ASSERT_EQ(detail->getFadeOutShapes().size(), kLeaves) << frame;
        EXPECT_NEAR(AlphaOf(first), 1.0f - 0.048f * static_cast<float>(frame), 1e-4f) << frame;
    }
    EXPECT_EQ(roadDrawn(), kLeaves) << "fading tiles are drawn";
    EXPECT_EQ(stencilIds(), tileIds("_fo"));
    // Taken before the last step, to show that removing the faded tiles asks for another drawing.
    int const drawRequests = f.tiles.view.getNeedDrawingCount();

    // A nineteenth step would bring alpha to 0.088. The fade ends here, before reaching zero, and
    // shapes and stencils go in the same update.
    f.sceneUpdate(16);
    EXPECT_TRUE(detail->getFadeOutShapes().empty());
    EXPECT_TRUE(f.stencils().empty());
    EXPECT_EQ(roadDrawn(), 0u);
    EXPECT_GT(f.tiles.view.getNeedDrawingCount(), drawRequests);
    // The end of a fade puts the original colour back, alpha included, because the shape can
    // outlive the fade, as it does here.
    auto const colour =
        first.getMeshes().front()->getRenderables().front()->getMaterial()->getParameter(MaterialType::DiffuseColor);
    EXPECT_EQ(colour, Vector4f(0.2f, 0.4f, 0.6f, 1.0f));

    // The new detail's tiles file their stencils as they arrive.
    delivered.clear();
    deliverAll();
    EXPECT_EQ(stencilIds(), tileIds());
    EXPECT_EQ(roadDrawn(), kLeaves);
}

TEST_F(ZoneDetailLayerTest, AnOldTileLoadedAgainAsTheSameObjectStopsFading) {
    switchFromF1ToF2();
    // Two steps bring alpha to 0.904, so the value of 1 expected after delivery shows a real
    // restore.
    f.sceneUpdate(16);
    f.sceneUpdate(16);
    auto const pending = content->pending();
    ASSERT_EQ(pending.size(), kLeaves);
    // The F2 request covers the same tile key as an F1 shape that is still fading. Delivering that
    // very shape makes it both the outgoing and the incoming tile.
    auto const key = content->requests[pending[0]].option.tileKey;
    auto const again = delivered.at(key);
    ASSERT_TRUE(content->deliver(pending[0], again));

    EXPECT_EQ(detail->getFadeOutShapes().count(key), 0u);
    // Seven of the eight keep fading. Together with the tile that is current again, they make the
    // eight renderables expected at the end.
    EXPECT_EQ(detail->getFadeOutShapes().size(), kLeaves - 1);
    EXPECT_FLOAT_EQ(AlphaOf(*again), 1.0f);
    EXPECT_EQ(detail->getContentTiles().at(key), again);
    // The fading stencil is replaced by one under the plain id, so the tile is not filed twice.
    EXPECT_EQ(f.stencils().count(detail->_getId(key) + "_fo"), 0u);
    EXPECT_EQ(f.stencils().count(detail->_getId(key)), 1u);
    f.sceneUpdate(16);
    EXPECT_FLOAT_EQ(AlphaOf(*again), 1.0f) << "no longer fading";
    // Drawn once, with the eleven still fading.
    EXPECT_EQ(roadDrawn(), kLeaves);
}

TEST_F(ZoneDetailLayerTest, HidingAgainOrReleasingEndsEveryFadeOut) {
    switchFromF1ToF2();
    f.sceneUpdate(16);
    // None of the F2 tiles has arrived yet, so the shapes affected are the F1 ones in mid-fade.
    // They get full alpha back at once.
    detail->hide();
    for (auto const& [key, shape] : delivered) {
        EXPECT_FLOAT_EQ(AlphaOf(*shape), 1.0f);
    }
    EXPECT_TRUE(f.stencils().empty());

    auto const listeners = [&] {
        std::size_t count = 0;
        for (auto type : {terrain::TileSystemEventType::Removed, terrain::TileSystemEventType::CameraIn,
                          terrain::TileSystemEventType::CameraOut}) {
            count += f.tiles.tiles->getEventListeners(static_cast<unsigned>(type))->size();
        }
        return count;
    };
    // The baseline is taken while the layer is hidden. Showing and delivering must raise the
    // count, and release() must bring it back to exactly this number.
    std::size_t const idle = listeners();
    detail->setDetailZoneId("Z2", "F1");
    detail->show();
    deliverAll();
    ASSERT_GT(listeners(), idle);
    detail->release();
    EXPECT_EQ(listeners(), idle);
    EXPECT_EQ(detail->getPolicy(), nullptr);
    EXPECT_TRUE(detail->getFadeOutShapes().empty());
    EXPECT_TRUE(detail->getPendingStencils().empty());
    EXPECT_TRUE(f.stencils().empty());
}

TEST_F(ZoneDetailLayerTest, EachStencilChunkIsMadeFromItsOwnVertices) {
    using Triangle = math::primitive::Triangle2T<double, double>;
    auto const chunk = [](std::vector<Vector4f> vertices, std::vector<std::uint16_t> indices) {
        auto bound = physics::factory::BoundFactory::CreateBoundingVolume(2);
        // The bound runs from the first vertex to the last and may be smaller than the real extent
        // of the chunk. The box checks below rely on that.
        bound->fromExtremes(Vector3(vertices.front().x, vertices.front().y, 0),
                            Vector3(vertices.back().x, vertices.back().y, 0));
        return ShapeFactory::CreateChunk(&vertices, &indices, bound);
    };
    auto const shape = ShapeFactory::CreateShape();
    auto const mesh = ShapeFactory::CreateMesh();
    // Five indices give one triangle; the two left over are ignored.
    mesh->addChunk(chunk({{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}}, {0, 1, 2, 0, 1}));
    // One index past its own three vertices: that triangle is dropped.
    mesh->addChunk(chunk({{100, 100, 0, 0}, {110, 100, 0, 0}, {100, 110, 0, 0}}, {2, 1, 0, 0, 1, 3}));
    // Fewer than three indices make no triangle, so no stencil chunk.
    mesh->addChunk(chunk({{5, 5, 0, 0}, {6, 6, 0, 0}}, {0, 1}));
    shape->addMesh(mesh);
    shape->setPosition(Vector3(1000, 2000, 5));
    shape->setScale(Vector3(2, 3, 1));
    shape->updateTransform();

    TileKey const key{15, 4, 9};
    detail->addShape(key, shape);
    // Key {15, 4, 9} has row 4 and column 9, and the id puts the column first.
    auto const& geometry = *f.stencils().at("detail15_9_4");
    ASSERT_EQ(geometry.chunks.size(), 2u);
    // Applies the shape's scale and then its position: (10, 0) becomes (1020, 2000). The height of
    // 5 plays no part in the flat stencil.
    auto const p = [](double x, double y) { return Vector2(1000 + 2 * x, 2000 + 3 * y); };
    // Compares corners in order, so a triangle whose vertices were reordered would not match.
    auto const same = [](Triangle const& a, Triangle const& b) {
        return a.vertex0 == b.vertex0 && a.vertex1 == b.vertex1 && a.vertex2 == b.vertex2;
    };
    ASSERT_EQ(geometry.chunks[0]->triangles.size(), 1u);
    EXPECT_TRUE(same(geometry.chunks[0]->triangles[0], Triangle(p(0, 0), p(10, 0), p(0, 10))));
    ASSERT_EQ(geometry.chunks[1]->triangles.size(), 1u);
    // The corners follow the index order 2, 1, 0 and not the order of the vertices.
    EXPECT_TRUE(same(geometry.chunks[1]->triangles[0], Triangle(p(100, 110), p(110, 100), p(100, 100))));
    // The box comes from the chunk's bound, moved and scaled like the vertices. Its largest x is
    // therefore 1200, although the vertex at 110 lies at 1220.
    EXPECT_EQ(geometry.chunks[1]->box.min, p(100, 100));
    EXPECT_EQ(geometry.chunks[1]->box.max, p(100, 110));
    EXPECT_TRUE(geometry.chunks[1]->id.empty());

    // Leaving takes the stencil; a shape without meshes files none.
    detail->removeShape(key);
    EXPECT_EQ(f.stencils().count("detail15_9_4"), 0u);
    detail->addShape(key, ShapeFactory::CreateShape());
    EXPECT_EQ(f.stencils().count("detail15_9_4"), 0u);
}

}  // namespace
}  // namespace varmo::scene

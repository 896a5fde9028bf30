// Route components over a real terrain, camera and tile system, enabled with
// the OpenGL ES device (Mesa): levels of detail built on a worker thread,
// stream buffers that grow to powers of two up to the 16-bit cap and are
// reused while the view stands still.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/api/route/RouteObjectsSupport.h"
#include "geometry/RouteTestSupport.h"
#include "graphics/gles/OffscreenDevice.h"
#include "support/AllocationCounter.h"
#include "support/LogCapture.h"
#include "support/OutsideService.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/api/route/component/RouteComponents.h"
#include "varmo/app/api/route/style/RouteStyle.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/line/lod/LodPolyline.h"
#include "varmo/geometry/line/renderable/IPatternToVertices.h"
#include "varmo/geometry/line/renderable/IPolylineToVertices.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::test::route {
namespace {

namespace vg = ::varmo::graphics;

using app::api::route::RouteData;
using app::api::route::RoutePointsData;
using app::api::route::component::DrawableIndexCount;
using app::api::route::component::GrownBufferCount;
using app::api::route::component::MAX_COUNT;
using app::api::route::component::RouteComponents;
using app::api::route::style::RouteMultiStyleDatas;
using app::api::route::style::RouteStyle;

TEST(RouteBufferCounts, GrowToThePowerOfTwoAboveUpToTheCap) {
    struct Case {
        std::uint32_t current;
        std::uint32_t needed;
        std::uint32_t expected;
    };
    // A buffer that is large enough is kept, also when less is needed: 8192 stays for 5000.
    // Otherwise the size is the power of two that holds the need, 4097 giving 8192. For 40000 that
    // would be 65536, one more than the cap, so 65535 is the answer, and 70000 gets the cap too
    // although it does not fit.
    Case const cases[] = {
        {4096, 0, 4096},     {4096, 4096, 4096},   {4096, 4097, 8192},       {4096, 5000, 8192},
        {8192, 5000, 8192},  {4096, 40000, 65535}, {4096, 70000, MAX_COUNT}, {65535, 70000, 65535},
        {65535, 65535, 65535}, {4096, 65536, 65535},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(GrownBufferCount(c.current, c.needed), c.expected) << c.current << " for " << c.needed;
    }
}

TEST(RouteBufferCounts, CutVerticesEndTheDrawnTrianglesBeforeTheFirstThatNeedsThem) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> indices;
        std::uint32_t vertices;
        std::uint32_t expected;
    };
    // With 65535 vertices uploaded the last usable index is 65534. In the second case the triangle
    // 2, 1, 65535 is the first to reach past it, so 3 indices remain. The triangle 4, 5, 6 behind
    // it would be valid but is given up as well, because a draw covers one run from the start.
    Case const cases[] = {
        {"all uploaded", {0, 1, 2, 2, 1, 3}, 4, 6},
        {"the second triangle reaches the cut vertex", {0, 1, 2, 2, 1, 65535, 4, 5, 6}, 65535, 3},
        {"the first one does", {65535, 1, 2}, 65535, 0},
        {"a partial triangle is not drawn", {0, 1, 2, 3}, 65535, 3},
    };
    for (auto const& c : cases) {
        std::vector<unsigned char> bytes;
        for (std::uint16_t const index : c.indices) {
            // The function reads the index buffer's raw bytes, 16 bits an index with the low byte
            // first: 4 becomes 04 00.
            bytes.push_back(static_cast<unsigned char>(index & 0xFF));
            bytes.push_back(static_cast<unsigned char>(index >> 8));
        }
        EXPECT_EQ(DrawableIndexCount(bytes.data(), static_cast<std::uint32_t>(c.indices.size()), c.vertices), c.expected)
            << c.name;
    }
}

// A 1000 x 1000 view over a world-sized quadtree looking down at the origin
// at level 14, with the OpenGL ES device, and a style set of two line styles:
// 0 red with a magenta pattern, 1 blue without.
class RouteComponentsTest : public ::testing::Test {
protected:
    static constexpr int kLevel = 14;

    // The order matters: the view needs the device, the style is made over the initialised style
    // set, and the camera settles last so that the tests start at kLevel.
    void SetUp() override {
        std::string why;
        gpu_ = gles::OffscreenDevice::Make(why);
        if (!gpu_) {
            VARMO_SERVICE_MISSING("OpenGL ES", why);
        }
        // Borrowed from gpu_ and valid until TearDown resets it.
        device_ = gpu_->device.get();
        useDevice(*scene_);
        stylesSet_->initialize();
        RouteMultiStyleDatas datas;
        datas.id = "components";
        datas.patterns = {solidPattern(kMagenta)};
        // The last argument of the first entry picks pattern 0 from the list above; the second
        // entry leaves it out and has no pattern.
        datas.styles = {{routeEntry(0, kRed, 6.0f, 0)}, {routeEntry(0, kBlue, 6.0f)}};
        style_ = std::make_shared<RouteStyle>(&engine_, &scene_->view, datas, stylesSet_);
        style_->initialize();
        lookAt(*scene_, 0.0, 0.0, kLevel);
    }
    // Taken down from the users to the device: the components first, then the textures of the
    // style set, which need the device for their release, then the view's pointer to it, and the
    // device itself at the end. Without a device SetUp did not get as far as using one, hence the
    // check.
    void TearDown() override {
        components_.clear();
        if (gpu_) {
            stylesSet_->release(device_);
            scene_->view.setGraphicsDevice(nullptr);
        }
        gpu_.reset();
    }

    void useDevice(RouteScene& scene) { scene.view.setGraphicsDevice(device_); }
    static void lookAt(RouteScene& scene, double x, double y, int level) {
        // The camera height is three quarters of the height the tile system lists for the level.
        // The test at level 22 asserts that this really settles in the level asked for.
        scene.settleAt(x, y, scene.tiles().getTileInfoPerLevel(level).height * 0.75);
    }
    // Metres per pixel at the test's level.
    double pixel() { return scene_->tiles().getTileInfoPerLevel(kLevel).resolution; }

    // n points zigzagging across the middle of the view, 600 pixels wide and
    // 200 high: every point a corner, none dropped by the levels of detail.
    std::vector<Vector2d> zigzag(std::size_t n) {
        // For n = 4 the points lie at x = -300, -100, 100 and 300 pixels with y going -100, 100,
        // -100, 100, all turned into metres. n has to be at least 2, since the step divides by n -
        // 1.
        std::vector<Vector2d> points;
        double const m = pixel();
        for (std::size_t i = 0; i < n; ++i) {
            double const x = (-300.0 + 600.0 * double(i) / double(n - 1)) * m;
            points.emplace_back(x, (i % 2 ? 100.0 : -100.0) * m);
        }
        return points;
    }

    // Built on a worker thread, then enabled here, as a route does.
    std::shared_ptr<RouteComponents> build(std::vector<RoutePointsData> segments,
                                           std::shared_ptr<RouteStyle> style = nullptr,
                                           RouteScene* scene = nullptr) {
        // Without a scene or a style of its own a route gets the fixture's. A scene passed in must
        // already have its device and camera set.
        RouteScene& on = scene ? *scene : *scene_;
        auto components = std::make_shared<RouteComponents>(
            &engine_, &on.view, RouteData{"route", 0, std::move(segments), style ? style : style_});
        // Joined at once, so nothing runs at the same time; what matters is that initialize()
        // works on a thread other than the test's. enable() follows on the thread that made the
        // device.
        std::thread worker([&] { components->initialize(); });
        worker.join();
        components->enable();
        // Kept so that TearDown can drop the components while the device is still there, even
        // after a failed assertion left the test early.
        components_.push_back(components);
        return components;
    }

    // The first mesh, which is the first block of a line. at() throws when the shape has none,
    // instead of reading past the end.
    static scene::mesh::IMesh& mesh(scene::node::shape::IShape const& shape) { return *shape.getMeshes().at(0); }
    static vg::renderable::IRenderable& renderable(scene::node::shape::IShape const& shape) {
        return *mesh(shape).getRenderables().at(0);
    }

    std::unique_ptr<gles::OffscreenDevice> gpu_;
    vg::device::GraphicsDevice* device_ = nullptr;
    std::unique_ptr<RouteScene> scene_ = std::make_unique<RouteScene>(false, 65536.0, 20);
    ScopedTempDir dir_{"route-components"};
    // Declared after dir_, whose path it takes while being constructed. Members are destroyed in
    // reverse order, so the directory outlives the engine.
    TestEngine engine_{dir_.path(), dir_.path()};
    std::shared_ptr<geometry::style::IStylesSet> stylesSet_ = geometry::factory::StyleFactory::CreateStylesSet();
    std::shared_ptr<RouteStyle> style_;
    std::vector<std::shared_ptr<RouteComponents>> components_;
};

TEST_F(RouteComponentsTest, EnabledComponentsStartWithSmallStreamBuffers) {
    auto const route = build({{zigzag(4), 0}});
    ASSERT_TRUE(route->getShape() && route->getPatternShape());
    for (auto const* buffers : {&route->getLineBuffers(), &route->getPatternBuffers()}) {
        ASSERT_TRUE(buffers->vertices && buffers->indices);
        // The starting size does not depend on the route: four points get the same 4096 as any
        // other, and growing is left to update().
        EXPECT_EQ(buffers->vertices->getCount(), 4096u);
        EXPECT_EQ(buffers->indices->getCount(), 4096u);
        EXPECT_EQ(buffers->vertices->getUsageType(), vg::BufferUsageType::StreamDraw);
        // The bytes are prepared in memory and then uploaded, so the array must hold as much as
        // the buffer it fills.
        EXPECT_EQ(buffers->vertexBytes->getCapacity(), buffers->vertices->getByteLength());
    }
    auto const& line = renderable(*route->getShape());
    auto const& uv = style_->getStyles()->getPixelUv();
    EXPECT_EQ(line.getParameter(vg::effect::EffectParameterType::PaletteInfo),
              vg::renderable::IRenderable::Vector4f(uv.x, uv.y, 0.0f, 1.0f));
    EXPECT_EQ(line.getMaterial()->getTexture(vg::texture::TextureLayer::Diffuse),
              style_->getStyles()->getTexture(device_));
    EXPECT_EQ(renderable(*route->getPatternShape()).getMaterial()->getTexture(vg::texture::TextureLayer::Diffuse),
              style_->getPatternStyles()->getTexture(device_));
    // One chunk per line of at least two points.
    auto const two = build({{zigzag(4), 0}, {{{0.0, 0.0}}, 1}, {zigzag(3), 1}});
    // Three segments go in, but the middle one has a single point and makes no line, so two lines
    // and two chunks remain.
    EXPECT_EQ(two->getLineInfo().getLineCount(), 2u);
    EXPECT_EQ(mesh(*two->getShape()).getChunkCount(), 2);
}

TEST_F(RouteComponentsTest, AVisiblePartPastTheFirstBuffersGrowsThemOnce) {
    auto const route = build({{zigzag(900), 0}});
    // A copy, so it goes on naming the buffers from before update(); grown below is a reference
    // and shows the new ones.
    auto const first = route->getLineBuffers();
    route->update();
    auto const needed = static_cast<std::uint32_t>(route->getLineVertexMaker()->getVertexCount());
    auto const indices = static_cast<std::uint32_t>(route->getLineVertexMaker()->getIndexCount());
    // The two bounds make sure that 900 corners really need one growth step, from 4096 to 8192.
    // Outside them the checks that follow would be testing something else.
    ASSERT_GT(needed, 4096u);
    ASSERT_LE(needed, 8192u);
    auto const& grown = route->getLineBuffers();
    EXPECT_EQ(grown.vertices->getCount(), 8192u);
    EXPECT_NE(grown.vertices, first.vertices);
    // Growing makes a new buffer object, and the mesh has to be given it too; otherwise it would
    // go on drawing from the old one.
    EXPECT_EQ(mesh(*route->getShape()).getVertices(vg::buffer::VertexSemantic::Position), grown.vertices);
    EXPECT_EQ(grown.indices->getCount(), GrownBufferCount(4096, indices));
    EXPECT_EQ(mesh(*route->getShape()).getIndices(), grown.indices);
    EXPECT_EQ(renderable(*route->getShape()).getIndexLength(), indices);
    EXPECT_TRUE(route->getShape()->getVisible());
    // The pattern of style 0 is laid along the line.
    EXPECT_TRUE(route->getPatternShape()->getVisible());
    // The pattern has a vertex maker and buffers of its own, and its drawn length must agree with
    // that maker, not with the line's.
    EXPECT_GT(renderable(*route->getPatternShape()).getIndexLength(), 0u);
    EXPECT_EQ(renderable(*route->getPatternShape()).getIndexLength(),
              static_cast<std::uint32_t>(route->getPatternVertexMaker()->getIndexCount()));
}

// More than one 16-bit buffer can hold: the line goes on in further blocks,
// each on a mesh of its own, and every index made is drawn and names a
// vertex its block uploaded. A view that needs fewer blocks draws nothing
// from the others and keeps them.
TEST_F(RouteComponentsTest, LinesPastOneBufferGoOnInFurtherBlocks) {
    // Each route has two lines of this many points. The number of blocks is a lower bound: 900
    // points already took more than 4096 vertices, over four and a half a point, so two lines of
    // 12000 need roughly 100000 and cannot fit one block of 65535.
    struct Case {
        std::size_t points;
        std::size_t leastBlocks;
    };
    for (Case const c : {Case{5000, 1}, Case{12000, 2}, Case{100000, 10}}) {
        SCOPED_TRACE(c.points);
        // Opened before the route is built, so that a message from any step up to the first update
        // is caught.
        LogCapture log;
        auto const route = build({{zigzag(c.points), 1}, {zigzag(c.points), 0}});
        route->update();
        auto const* maker = route->getLineVertexMaker();
        std::size_t const blocks = maker->getBlockCount();
        EXPECT_GE(blocks, c.leastBlocks);
        // The vertex maker, the components' buffers and the shape's meshes each have a list of
        // blocks. They have to be equally long, as the loop below uses one index for all three.
        ASSERT_EQ(route->getLineBlockCount(), blocks);
        ASSERT_EQ(route->getShape()->getMeshes().size(), blocks);
        EXPECT_FALSE(log.contains("refused"));
        std::uint64_t drawn = 0;
        for (std::size_t b = 0; b < blocks; ++b) {
            SCOPED_TRACE(b);
            auto const& buffers = route->getLineBuffers(b);
            auto const& mesh = *route->getShape()->getMeshes().at(b);
            std::uint32_t const length = mesh.getRenderables().at(0)->getIndexLength();
            EXPECT_EQ(length, static_cast<std::uint32_t>(maker->getIndexCount(b)));
            EXPECT_LE(static_cast<std::uint32_t>(maker->getVertexCount(b)), buffers.vertices->getCount());
            EXPECT_EQ(mesh.getIndices(), buffers.indices);
            EXPECT_EQ(mesh.getRenderables().at(0)->getMaterial()->getTexture(vg::texture::TextureLayer::Diffuse),
                      style_->getStyles()->getTexture(device_));
            // Read back from the bytes that were uploaded, two per index with the low one first,
            // to find the highest vertex the block refers to.
            unsigned char const* raw = buffers.indexBytes->getBegin();
            std::uint32_t largest = 0;
            for (std::uint32_t i = 0; i < length; ++i) {
                largest = std::max<std::uint32_t>(largest, raw[2 * i] | (raw[2 * i + 1] << 8));
            }
            // Indices count from the start of their own block. One that still counted from the
            // start of the line would exceed the block's vertex count here.
            EXPECT_LT(largest, static_cast<std::uint32_t>(maker->getVertexCount(b)));
            drawn += length;
        }
        // Without a block number getIndexCount() gives the total, so a triangle lost between two
        // blocks would show up as a difference.
        EXPECT_EQ(drawn, static_cast<std::uint64_t>(maker->getIndexCount()));
        if (c.points < 100000) {
            continue;
        }

        // Closer in, by the zigzag's end, only a little of it is in view.
        lookAt(*scene_, 290.0 * pixel(), 0.0, kLevel + 4);
        // Four levels closer, the view covers about a sixteenth of its former width, and it stands
        // 10 pixels short of the zigzag's end at 300. Most corners fall outside and fewer blocks
        // are filled.
        route->update();
        std::size_t const fewer = maker->getBlockCount();
        ASSERT_LT(fewer, blocks);
        // The meshes of the unused blocks stay on the shape, so their index length has to be set
        // to 0; otherwise they would draw what the previous frame left in them.
        EXPECT_EQ(route->getShape()->getMeshes().size(), blocks);
        for (std::size_t b = fewer; b < blocks; ++b) {
            EXPECT_EQ(route->getShape()->getMeshes().at(b)->getRenderables().at(0)->getIndexLength(), 0u);
        }
        lookAt(*scene_, 0.0, 0.0, kLevel);
    }
}

TEST_F(RouteComponentsTest, NothingToDrawHidesBothShapesAndKeepsTheBuffers) {
    RouteScene flat(false, 65536.0, 0);
    useDevice(flat);
    lookAt(flat, 0.0, 0.0, 0);
    struct Case {
        const char* name;
        std::vector<RoutePointsData> segments;
        RouteScene* scene;
    };
    double const m = pixel();
    // The view reaches some 500 pixels to each side of the origin, so a line starting 5000 pixels
    // out is well clear of it. The null scenes stand for the fixture's own, and the last case uses
    // the terrain made above.
    Case const cases[] = {
        {"entirely outside the view", {{{{5000 * m, 5000 * m}, {5200 * m, 5000 * m}}, 0}}, nullptr},
        {"a single one-point segment", {{{{0.0, 0.0}}, 0}}, nullptr},
        {"a terrain without levels", {{zigzag(4), 0}}, &flat},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const route = build(c.segments, nullptr, c.scene);
        ASSERT_TRUE(route->getShape());
        auto const before = route->getLineBuffers();
        // Twice, since the second update starts from shapes that are already hidden and must leave
        // them and the buffers as they are.
        for (int frame = 0; frame < 2; ++frame) {
            route->update();
            EXPECT_FALSE(route->getShape()->getVisible());
            EXPECT_FALSE(route->getPatternShape()->getVisible());
        }
        EXPECT_EQ(route->getLineBuffers().vertices, before.vertices);
        EXPECT_EQ(route->getLineBuffers().vertexBytes, before.vertexBytes);
    }
    flat.view.setGraphicsDevice(nullptr);

    // Drawn, then panned away: hidden, with the buffers it had.
    auto const route = build({{zigzag(6), 0}});
    route->update();
    ASSERT_TRUE(route->getShape()->getVisible());
    // Taken after the first update, so it names the buffers the route was really drawn with,
    // whether or not they had grown.
    auto const drawn = route->getLineBuffers();
    lookAt(*scene_, 8000 * m, 8000 * m, kLevel);
    route->update();
    EXPECT_FALSE(route->getShape()->getVisible());
    EXPECT_EQ(route->getLineBuffers().vertices, drawn.vertices);
    EXPECT_EQ(route->getLineBuffers().indices, drawn.indices);
}

TEST_F(RouteComponentsTest, AStyleWithoutPatternsLeavesThePatternShapeHidden) {
    auto const plain = build({{zigzag(6), 1}});
    plain->update();
    EXPECT_TRUE(plain->getShape()->getVisible());
    // The pattern shape exists even for a style without a pattern, so it has to be hidden
    // explicitly rather than be missing.
    EXPECT_FALSE(plain->getPatternShape()->getVisible());
    EXPECT_GT(renderable(*plain->getShape()).getIndexLength(), 0u);
}

// An index that names no style of the set of two draws the set's first: the
// palette would clamp it onto its last row.
TEST_F(RouteComponentsTest, AStyleIndexPastTheSetNamesItsFirstStyle) {
    auto const route = build({{zigzag(3), 0}, {zigzag(3), 1}, {zigzag(3), 2}, {zigzag(3), 255}, {zigzag(3), 256},
                              {zigzag(3), -1}});
    // The set has styles 0 and 1, and the indices end up in single bytes. The range therefore has
    // to be checked before the value is narrowed: cut to a byte first, -1 would turn into 255, and
    // a number such as 257 would pass for style 1.
    EXPECT_EQ(route->getLineInfo().getStyleIndices(), (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0}));
}

TEST_F(RouteComponentsTest, LevelsOfDetailStopAtLevelTwenty) {
    RouteScene deep(false, 65536.0, 24);
    useDevice(deep);
    // Measured in pixels of level 22, so the line is 200 pixels wide at the level the camera goes
    // to.
    double const m = deep.tiles().getTileInfoPerLevel(22).resolution;
    auto const route = build({{{{-100 * m, 0.0}, {100 * m, 0.0}}, 1}}, nullptr, &deep);
    auto const* lod = dynamic_cast<geometry::line::lod::LodPolyline const*>(route->getLodPolyline());
    ASSERT_NE(lod, nullptr);
    // Levels 0 to 20 make 21, although this terrain goes on to 24.
    EXPECT_EQ(lod->getLevelCount(), 21u);
    EXPECT_EQ(lod->getMaxLevel(), 20);
    lookAt(deep, 0.0, 0.0, 22);
    // Confirms that the camera is two levels beyond the finest level of detail. The update after
    // it has to fall back on level 20 and still draw.
    ASSERT_EQ(deep.tiles().getCurrentLevel(), 22);
    route->update();
    EXPECT_TRUE(route->getShape()->getVisible());
    // This scene is local and gone before TearDown runs, so the components that point at its view
    // are dropped first, and the view then lets go of the device.
    components_.clear();
    deep.view.setGraphicsDevice(nullptr);
}

// Every frame of a steady view refills the same buffers from the same bytes
// and allocates nothing; panning only refills them too.
TEST_F(RouteComponentsTest, ASteadyViewReallocatesNothing) {
    auto const route = build({{zigzag(60), 0}, {zigzag(30), 1}});
    // The first updates may allocate while buffers and scratch memory reach their size. Counting
    // starts after two of them, when the view has not moved in between.
    route->update();
    route->update();
    auto const line = route->getLineBuffers();
    auto const pattern = route->getPatternBuffers();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(AllocationsOf([&] { route->update(); }), 0u) << "frame " << frame;
    }
    double const m = pixel();
    lookAt(*scene_, 40 * m, 10 * m, kLevel);
    route->update();
    Vector3d const camera = scene_->camera().getAbsolutePosition();
    // The shape sits at the camera's x and y with height 0 and moves along when the view pans. The
    // vertices are therefore made anew relative to that point, in the same buffers.
    EXPECT_EQ(route->getShape()->getAbsolutePosition(), Vector3d(camera.x, camera.y, 0.0));
    // Pointers to the current buffers are paired with the copies taken before the pan, and all
    // four members are compared, as the bytes in memory could be replaced while the device buffers
    // stay.
    for (auto const& [now, then] : {std::pair{&route->getLineBuffers(), &line},
                                    std::pair{&route->getPatternBuffers(), &pattern}}) {
        EXPECT_EQ(now->vertices, then->vertices);
        EXPECT_EQ(now->indices, then->indices);
        EXPECT_EQ(now->vertexBytes, then->vertexBytes);
        EXPECT_EQ(now->indexBytes, then->indexBytes);
    }
}

// A set the host removes before the components are enabled still gives them
// its palette and atlas: they were taken when the components were made.
TEST_F(RouteComponentsTest, ASetReleasedBeforeEnableStillDraws) {
    auto const components = std::make_shared<RouteComponents>(&engine_, &scene_->view,
                                                              RouteData{"early", 0, {{zigzag(6), 0}}, style_});
    // Fetched before the release, because the style answers null afterwards. They are what the
    // materials are compared with further down.
    auto const palette = style_->getStyles();
    auto const atlas = style_->getPatternStyles();
    style_->release();
    ASSERT_FALSE(style_->getStyles());
    // Building starts after the style has been emptied, so asking the style at this point would
    // find no palette. The components have to use the one they took in their constructor.
    std::thread worker([&] { components->initialize(); });
    worker.join();
    ASSERT_FALSE(components->isInitializeFailed());
    components->enable();
    components_.push_back(components);
    ASSERT_TRUE(components->getShape());
    EXPECT_EQ(renderable(*components->getShape()).getMaterial()->getTexture(vg::texture::TextureLayer::Diffuse),
              palette->getTexture(device_));
    EXPECT_EQ(renderable(*components->getPatternShape())
                  .getMaterial()
                  ->getTexture(vg::texture::TextureLayer::Diffuse),
              atlas->getTexture(device_));
    components->update();
    EXPECT_TRUE(components->getShape()->getVisible());
    EXPECT_TRUE(components->getPatternShape()->getVisible());

    // Without a style set there is nothing to draw with: the build fails.
    LogCapture log;
    auto const bare = std::make_shared<RouteComponents>(&engine_, &scene_->view, RouteData{"bare", 0, {{zigzag(4), 0}}, nullptr});
    // Called on the test's thread this time, since the failure comes from the null style and not
    // from where it runs.
    bare->initialize();
    EXPECT_TRUE(bare->isInitializeFailed());
    EXPECT_TRUE(log.contains("fail to initialize bare"));
    // A failed build is followed by the same calls as a good one. Enabling makes no shape, and the
    // update has to return without touching the shape that is not there.
    bare->enable();
    EXPECT_FALSE(bare->getShape());
    bare->update();
}

}  // namespace
}  // namespace varmo::test::route

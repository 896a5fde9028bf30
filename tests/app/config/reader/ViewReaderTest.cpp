// The view-information reader over a real render view on Mesa: its length
// gate and null data, answers inside read, terrain adjustments, the OpenGL ES
// technique it assembles from the packaged files, and the pixels that
// technique draws once installed, also after many rebuilds.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "ReaderTestSupport.h"
#include "net/SharedServer.h"
#include "varmo/app/config/builder/ViewResult.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/app/config/reader/JsonTypeReaderToViewResult.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/view/RenderTargetManager.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::test::readers {
namespace {

using app::config::builder::ViewResult;
using app::config::reader::JsonTypeReaderToViewResult;
using graphics::effect::EffectTechnique;

// Opens the technique maker to the tests.
class TechniqueReader : public JsonTypeReaderToViewResult {
public:
    using JsonTypeReaderToViewResult::_makeTechnique;
    using JsonTypeReaderToViewResult::_makeTechniqueGL;
    using JsonTypeReaderToViewResult::JsonTypeReaderToViewResult;
};

std::string document(std::string const& technique, std::string const& terrain = R"({"system": "flat_varmo"})",
                     std::string const& layers = R"([{"id": "ground"}])") {
    return R"({"terrain": )" + terrain + R"(, "technique": ")" + technique +
           R"(", "maps": {"basemap": {"name": "base", "layers": )" + layers + "}}}";
}

using gles::Rgba;

// Mesa's blending rounds either way.
::testing::AssertionResult pixelIs(image::ImageData const& image, int x, int y, Rgba expected) {
    Rgba const actual = gles::pixelAt(image, x, y);
    for (int c = 0; c < 4; ++c) {
        if (std::abs(actual[c] - expected[c]) > 2) {
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is (" << actual[0] << ", " << actual[1] << ", "
                   << actual[2] << ", " << actual[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

class ViewReaderTest : public ReaderViewFixture {
protected:
    void SetUp() override {
        ReaderViewFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        reader = std::make_shared<TechniqueReader>(rig.view.get(), "ViewManager_map");
    }
    void TearDown() override {
        if (reader) {
            reader->release();
        }
    }

    std::shared_ptr<ViewResult> readResult(std::string const& text) {
        Answer const answer = readNow(*reader, text);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_TRUE(answer.insideRead);
        return std::dynamic_pointer_cast<ViewResult>(answer.result);
    }
    std::shared_ptr<EffectTechnique> technique(std::string const& name) {
        return std::dynamic_pointer_cast<EffectTechnique>(reader->_makeTechniqueGL(name));
    }
    std::size_t targetCount() const {
        return rig.view->getRenderTargetManager()->getScreenRenderTargetCount();
    }

    std::shared_ptr<TechniqueReader> reader;
};

TEST_F(ViewReaderTest, EveryAnswerComesInsideReadAndUnusableBodiesGiveTheOneNullData) {
    auto const null = reader->getNullData();
    auto const nullResult = std::dynamic_pointer_cast<ViewResult>(null);
    ASSERT_NE(nullResult, nullptr);
    EXPECT_EQ(nullResult->terrain, nullptr);
    EXPECT_EQ(nullResult->technique, nullptr);
    EXPECT_TRUE(nullResult->baseMap.layers.empty());
    EXPECT_TRUE(nullResult->clickable);
    EXPECT_FALSE(nullResult->displayLogo);

    // Nine bytes are not parsed; ten are, and hold no base map.
    EXPECT_EQ(readResult(R"({"a": 12})"), null);
    EXPECT_EQ(readResult(R"({"a": 123})"), null);
    EXPECT_EQ(readResult("not json at all"), null);

    auto const result = readResult(document("reader_order"));
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, null);
    EXPECT_NE(result->terrain, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<EffectTechnique>(result->technique), nullptr);
    ASSERT_EQ(result->baseMap.layers.size(), 1u);
    EXPECT_EQ(result->baseMap.layers[0].id, "ground");
    EXPECT_EQ(reader->getContentType().getName(), "ViewManager_map");
}

TEST_F(ViewReaderTest, TileResolutionFollowsTheDisplayScaleAndMaxLevelLeavesTheCamera) {
    // The rig's device has display-scale ratio 1.5.
    auto const result = readResult(
        document("reader_order", R"({"system": "flat_varmo", "tile_resolution": 256, "max_level": 17})"));
    ASSERT_NE(result, nullptr);
    auto const& option = result->terrain->getOption();
    EXPECT_DOUBLE_EQ(option.visibleTileResolution, 384.0);
    EXPECT_DOUBLE_EQ(option.unvisibleTileResolution, 1536.0);
    EXPECT_EQ(option.maxLevel, 17);
    EXPECT_EQ(option.cameraMaxLevel, 19);
}

TEST_F(ViewReaderTest, ABaseMapWithoutLayersGivesTheNullDataAfterTerrainAndTechniqueWereBuilt) {
    EXPECT_EQ(readResult(document("reader_targets", R"({"system": "flat_varmo"})", "[]")),
              reader->getNullData());
    // The technique was made all the same: its target is the view's now.
    EXPECT_EQ(targetCount(), 1u);
}

TEST_F(ViewReaderTest, DeviceTypeTwoGetsNoTechniqueSoEveryDocumentGivesTheNullData) {
    // The device reads the rig's description.
    rig.info.deviceType = 2;
    EXPECT_EQ(reader->_makeTechnique("reader_order"), nullptr);
    EXPECT_EQ(readResult(document("reader_order")), reader->getNullData());
    // What the host's addViewFailedWithReason carries after the address.
    EXPECT_EQ(reader->getLastRefusal(),
              "the Vulkan device (device type 2) builds no technique for a map or panorama view: nothing is drawn "
              "on it");
    rig.info.deviceType = 0;
    EXPECT_NE(reader->_makeTechnique("reader_order"), nullptr);
}

TEST_F(ViewReaderTest, ZOrdersCountUpPerRenderPassAndEffectsOnlyRaiseThem) {
    auto const made = technique("reader_order");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->getRenderPassCount(), 2u);

    // Commands 10 and 11; the effect's three passes 30 to 32 (the command
    // it does not know adds nothing); a command 33; the effect with z_order
    // 5 goes on at 34; an unknown command word, an unknown operation type
    // and a missing effect file add nothing; the last command 35.
    std::vector<std::int32_t> zOrders;
    for (auto const& operation : made->getOperations(0)) {
        zOrders.push_back(operation->getZOrder());
    }
    EXPECT_EQ(zOrders, (std::vector<std::int32_t>{10, 11, 30, 31, 32, 33, 34, 35}));
    struct Case {
        std::string pass;
        std::int32_t z;
    };
    for (auto const& c : std::vector<Case>{{"three_a", 30}, {"three_b", 31}, {"three_c", 32}, {"low", 34}}) {
        auto const& passes = made->getPasses(c.pass);
        ASSERT_EQ(passes.size(), 1u) << c.pass;
        EXPECT_EQ(passes.front()->getZOrder(), c.z) << c.pass;
    }
    EXPECT_TRUE(made->getPasses("gone").empty());

    // The second render pass starts again at 10.
    ASSERT_EQ(made->getOperations(1).size(), 1u);
    EXPECT_EQ(made->getOperations(1).front()->getZOrder(), 10);
}

// The packaged map technique, read from the assembled asset root the way a
// view reads it: one render pass, the clear first, then every drawing pass at
// its own z-order.
TEST_F(ViewReaderTest, ThePackagedMapTechniqueHasEveryPassAtItsZOrder) {
    rig.assets->setRootPath(VARMO_BUILT_ASSETS);
    auto const made = technique("map");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->getRenderPassCount(), 1u);
    ASSERT_FALSE(made->getOperations(0).empty());
    EXPECT_EQ(made->getOperations(0).front()->getZOrder(), 10);
    // Effects of two unsuffixed passes give both the operation's name, the
    // second one z-order higher.
    struct Case {
        char const* pass;
        std::vector<std::int32_t> z;
    };
    Case const cases[] = {{"raster", {100}},
                          {"vector", {200}},
                          {"vector_overlay", {300}},
                          {"building", {1000}},
                          {"building_outline", {1001}},
                          {"route", {1500, 1501}},
                          {"vector_route", {1600}},
                          {"label_bg", {2500}},
                          {"label", {3000}},
                          {"label_fg", {3001}},
                          {"vector_top", {4500}},
                          {"sprite", {5000}},
                          {"dim_screen", {999999, 1000000}}};
    std::size_t passCount = 0;
    for (auto const& c : cases) {
        auto const& passes = made->getPasses(c.pass);
        std::vector<std::int32_t> z;
        for (auto const& pass : passes) {
            z.push_back(pass->getZOrder());
        }
        EXPECT_EQ(z, c.z) << c.pass;
        passCount += c.z.size();
    }
    std::vector<std::int32_t> zOrders;
    for (auto const& operation : made->getOperations(0)) {
        zOrders.push_back(operation->getZOrder());
    }
    EXPECT_TRUE(std::is_sorted(zOrders.begin(), zOrders.end()));
    EXPECT_EQ(zOrders.size(), passCount + 1);
}

TEST_F(ViewReaderTest, TextureEntriesMakeTargetsAndClearValuesComeFromTheRenderPass) {
    auto const made = technique("reader_targets");
    ASSERT_NE(made, nullptr);
    // The "depth" entry makes nothing; the texture entry is target 1.
    EXPECT_EQ(targetCount(), 1u);
    auto const target = rig.view->getRenderTargetManager()->getScreenRenderTarget(0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getWidth(), view::RenderViewRig::kWidth);
    // The sampler words of the entry reach the colour texture.
    glBindTexture(GL_TEXTURE_2D, target->getColorTexture(0)->getHandle());
    GLint minFilter = 0;
    GLint wrapS = 0;
    GLint wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);

    ASSERT_EQ(made->getRenderPassCount(), 2u);
    auto const& first = *made->getRenderPass(0);
    EXPECT_EQ(first.getRenderTargetIndex(), 1u);
    made->setRenderer(rig.view.get());
    EXPECT_EQ(made->getRenderTarget(1), target);
    auto const& clear = first.getClearBufferElements();
    EXPECT_EQ(clear.color.getRGBAColor(), 0xFF000080u);
    EXPECT_FLOAT_EQ(clear.colorVector.x, 1.0f);
    EXPECT_FLOAT_EQ(clear.colorVector.y, 0.0f);
    EXPECT_FLOAT_EQ(clear.colorVector.z, 0.0f);
    EXPECT_FLOAT_EQ(clear.colorVector.w, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(clear.depth, 0.25f);
    EXPECT_FLOAT_EQ(clear.stencil, 3.0f);

    // Missing keys give zeros.
    auto const& second = made->getRenderPass(1)->getClearBufferElements();
    EXPECT_EQ(second.color.getRGBAColor(), 0u);
    EXPECT_FLOAT_EQ(second.colorVector.w, 0.0f);
    EXPECT_FLOAT_EQ(second.depth, 0.0f);
    EXPECT_FLOAT_EQ(second.stencil, 0.0f);
    EXPECT_TRUE(made->getOperations(0).empty());
    made->release();
}

TEST_F(ViewReaderTest, AMissingTechniqueFileGivesATechniqueWithoutRenderPasses) {
    auto const made = technique("absent");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getRenderPassCount(), 0u);
    EXPECT_EQ(targetCount(), 0u);
    // Names leaving the asset root read as missing files.
    auto const outside = technique("../techniques/reader_draw/../../../../CMakeLists.txt");
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->getRenderPassCount(), 0u);
}

class ViewReaderIntegration : public ViewReaderTest {
protected:
    // Reads the document, installs its technique and draws one frame.
    std::shared_ptr<image::ImageData> buildAndDraw() {
        auto const result = readResult(document("reader_draw"));
        EXPECT_NE(result, nullptr);
        if (!result) {
            return nullptr;
        }
        rig.view->setEffectTechnique(result->technique);
        rig.view->draw(true);
        return rig.readBack(rig.screen);
    }
    // Blue everywhere but the top-right quarter, where the red target was
    // blended in at half strength.
    void expectCopied(image::ImageData const& frame) {
        constexpr int w = view::RenderViewRig::kWidth;
        constexpr int h = view::RenderViewRig::kHeight;
        EXPECT_TRUE(pixelIs(frame, 3 * w / 4, h / 4, Rgba{128, 0, 127, 255}));
        EXPECT_TRUE(pixelIs(frame, w / 4, h / 4, Rgba{0, 0, 255, 255}));
        EXPECT_TRUE(pixelIs(frame, w / 4, 3 * h / 4, Rgba{0, 0, 255, 255}));
        EXPECT_TRUE(pixelIs(frame, 3 * w / 4, 3 * h / 4, Rgba{0, 0, 255, 255}));
    }
};

TEST_F(ViewReaderIntegration, TheTechniqueFromTheFilesDrawsOffScreenThenCopiesWithStencilAndBlend) {
    auto const frame = buildAndDraw();
    ASSERT_NE(frame, nullptr);
    expectCopied(*frame);
    // The second target was drawn too.
    auto const green = rig.readBack(rig.view->getRenderTargetManager()->getScreenRenderTarget(1));
    EXPECT_TRUE(pixelIs(*green, 1, 1, Rgba{0, 255, 0, 255}));
}

// Rebuilding the view (a refreshed document) must neither grow the view's
// target list towards its limit nor leave the new technique drawing into
// targets it did not ask for.
TEST_F(ViewReaderIntegration, ThirtyRebuildsKeepTwoTargetsAndStillDraw) {
    auto const first = rig.view->getRenderTargetManager();
    for (int build = 0; build < 30; ++build) {
        auto const frame = buildAndDraw();
        ASSERT_NE(frame, nullptr) << build;
        ASSERT_EQ(targetCount(), 2u) << build;
        if (build == 0 || build == 29) {
            expectCopied(*frame);
        }
    }
    EXPECT_EQ(rig.view->getRenderTargetManager(), first);
}

// The view's content manager keeps a document's result in memory, never the
// null data.
TEST_F(ViewReaderIntegration, TheContentManagerNeverMemoryCachesTheNullData) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    server->writeFile("views/short.json", R"({"a": 12})");
    server->writeFile("views/map.json", document("reader_order"));
    rig.view->getContentManager()->addTypeReader(
        app::config::factory::MapReaderFactory::CreateJsonTypeReaderToViewResult(rig.view.get(),
                                                                                 "ViewManager_map"));
    auto const& registered = rig.view->getContentManager()->getTypeReader("ViewManager_map");
    ASSERT_NE(std::dynamic_pointer_cast<JsonTypeReaderToViewResult>(registered), nullptr);

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(load(server->httpUrl("/views/short.json"), "ViewManager_map", true),
                  registered->getNullData());
    }
    EXPECT_EQ(server->waitForLogLines("/views/short.json", 2).size(), 2u);

    auto const firstResult = load(server->httpUrl("/views/map.json"), "ViewManager_map", true);
    ASSERT_NE(std::dynamic_pointer_cast<ViewResult>(firstResult), nullptr);
    EXPECT_NE(firstResult, registered->getNullData());
    EXPECT_EQ(load(server->httpUrl("/views/map.json"), "ViewManager_map", true), firstResult);
    ASSERT_EQ(server->waitForLogLines("/views/map.json", 1).size(), 1u);
    std::size_t downloads = 0;
    for (auto const& line : server->accessLog()) {
        downloads += line.uri == "/views/map.json" ? 1 : 0;
    }
    EXPECT_EQ(downloads, 1u);
}

}  // namespace
}  // namespace varmo::test::readers

// A 2-D ground layer end to end on Mesa: the layer and its reader made from
// a layer description with the key "image_to_wtm_2d_terrain_shape", tiles
// served by a loopback nginx, decoded through the real content manager and
// drawn with the textured shaders: a PNG tile shows its picture, a tile the
// server answers with a few bytes shows the layer's empty colour.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DataPaths.h"
#include "fixtures/Images.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "scene/TileFixture.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "support/TestRenderView.h"
#include "varmo/app/config/LayerData.h"
#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IGraphicsCommand.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/view/ViewEffectParameterType.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/layer/ContentOption.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::test {
namespace {

using Vector3 = math::algebra::Vector3T<double, double>;

// The render target, the viewport and the buffer read back all take their size from these two
// constants, so they stay in step when one changes.
constexpr int kGroundWidth = 160;
constexpr int kGroundHeight = 120;
// Both tiles under test are of this level and the camera height is derived from it. It has to lie
// within the min_level 0 and max_level 20 of the description in loadLayer.
constexpr int kGroundLevel = 14;

// A path that cannot be opened gives an empty string and no error here, so a wrong asset directory
// shows only later, when the shader is used.
std::string groundShaderText(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One colour all over.
fixtures::Image solidImage(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The 3 is the channel count, so the pixel vector must end at side * side * 3 bytes: a side of
    // 256 gives 196608.
    fixtures::Image image{side, side, 3, {}};
    for (std::uint32_t i = 0; i < side * side; ++i) {
        image.pixels.insert(image.pixels.end(), {r, g, b});
    }
    return image;
}

// SetUp builds the device, an offscreen target and the flat terrain. The test then places the
// camera and writes the tile files, loadLayer makes the layer, reader and content manager and
// pumps them until the tiles are in, and drawFrame renders and reads back. GoogleTest runs
// TearDown even after a SetUp that stopped early, hence the null checks there.
class GroundLayerEndToEndIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        // The local is gone when SetUp returns; the member keeps the host until TearDown resets
        // it, after the device has been released.
        host_ = std::move(host);
        info_ = gles::offscreenDeviceInfo();
        device_ = std::make_shared<graphics::device::GraphicsDevice>(
            info_, std::make_shared<content::asset::AssetManager>());
        device_->setViewSize({unsigned(kGroundWidth), unsigned(kGroundHeight)});
        device_->initialize();
        // The texture has the viewport's size, so one pixel drawn is one pixel read, and its
        // RGBA8888 format matches the GL_RGBA bytes that drawFrame asks for.
        auto texture = device_->createTexture2D(
            kGroundWidth, kGroundHeight, image::PixelFormat::RGBA8888, graphics::SamplerFilterType::Nearest,
            graphics::SamplerFilterType::Nearest, graphics::SamplerWrapType::ClampToEdge,
            graphics::SamplerWrapType::ClampToEdge, false, true, false);
        screen_ = device_->createRenderTarget2D(texture, info_.renderTargetDescriptor);
        // drawFrame binds this same target before it reads pixels, so the picture checked is the
        // one drawn here and no window is needed.
        device_->setDefaultRenderTarget(screen_);
        auto const shaders = std::filesystem::path(VARMO_SHADER_ASSETS);
        // The name is the link to drawFrame, which asks for the vertex and the fragment shader as
        // "textured" when it creates its pass.
        device_->addVertexShader("textured", groundShaderText(shaders / "textured/textured_vs.glsl"));
        device_->addFragmentShader("textured", groundShaderText(shaders / "textured/textured_fs.glsl"));

        view_.setGraphicsDevice(device_.get());
        auto const lense = view_.getSceneManager()->getCamera()->getLense();
        // The clip range has to hold the ground as seen from the height the test derives from the
        // tile level.
        lense->setNear(1.0);
        lense->setFar(1e9);
        auto option = scene::testing::TileFixture::WorldOption();
        option.visibleTileResolution = 64;
        option.unvisibleTileResolution = 64;
        // The option's corner coordinates bound the terrain here, and the same option goes to
        // setOption below, so the extent and the tiling come from one source.
        ground_ =
            scene::factory::MapTerrainFactory::CreateFlatTerrain(view_, option.minCoord, option.maxCoord);
        view_.getSceneManager()->setTerrain(ground_);
        ground_->setOption(option);
        ground_->initialize();
        view_.setViewport({0, 0, kGroundWidth, kGroundHeight});
        // The test compares exact colours, so the dimming colour is white with full alpha.
        view_.setEffectParameter(varmo::graphics::view::ViewEffectParameterType::DimmedColor,
                                 {1.0f, 1.0f, 1.0f, 1.0f});
        // The test takes its tile keys and centres from this object and loadLayer its URI
        // function, so the files written and the addresses requested follow one tiling.
        tiles_ = ground_->getTileSystem();
    }

    void TearDown() override {
        // Null when the test ended before loadLayer. The manager is released first, so that it no
        // longer loads for the layer that is taken down next.
        if (manager_) {
            manager_->release();
        }
        if (layer_) {
            layer_->setEnable(false);
        }
        view_.getSceneManager()->removeAllLayer();
        layer_.reset();
        if (ground_) {
            ground_->release();
        }
        screen_.reset();
        // The view was given a raw pointer and lives as long as the fixture, so it is cleared
        // before the device goes.
        view_.setGraphicsDevice(nullptr);
        if (device_) {
            device_->release();
            device_.reset();
        }
        host_.reset();
    }

    // The layer and its reader as the map configuration makes them; loads
    // until every tile of `keys` is in the layer.
    ::testing::AssertionResult loadLayer(NginxServer& server,
                                         std::vector<scene::terrain::TileKey> const& keys) {
        // MakeReader below finds the reader by its key string, so the keys have to be registered
        // first.
        app::config::factory::MapReaderFactory::RegisterReaderKeys();
        Json::Value entry;
        std::string errors;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> const parser(builder.newCharReader());
        std::string const description =
            R"({"type": "wtm_terrain", "min_level": 0, "max_level": 20, "check_frustum": true,
                "content": {"reader": "image_to_wtm_2d_terrain_shape"}})";
        if (!parser->parse(description.data(), description.data() + description.size(), &entry, &errors)) {
            return ::testing::AssertionFailure() << errors;
        }
        app::config::LayerData data;
        data.id = "ground";
        data.type = "wtm_terrain";
        data.configName = "ground";
        // Red 0x30, green 0x60 and blue 0xC0 all differ, so swapped channels or a grey made from
        // the colour would fail the checks at the end of the test.
        data.emptyColor = image::Color(0x3060C0FFu);
        layer_ = app::config::builder::MapSceneInfoMaker::MakeLayer(&view_, data, entry);
        auto const reader = app::config::builder::MapSceneInfoMaker::MakeReader(
            &view_, entry["content"]["reader"].asString(), data, layer_, true);
        if (!layer_ || !reader) {
            return ::testing::AssertionFailure() << "no layer or no reader";
        }
        auto assets = std::make_shared<content::asset::AssetManager>();
        // All three roots lie in the fixture's temporary directory, which keeps the manager's
        // files apart from the shader assets and from other tests.
        assets->setRootPath(dir_.path());
        assets->setDocumentDirectoryPath(dir_.path());
        assets->setCacheDirectoryPath(dir_.path());
        manager_ = content::factory::CreateAsyncContentManager(
            content::ContentManagerOption{4, 2, 1, 10, 5, 5, 0, 1}, assets);
        manager_->initialize();
        manager_->setExcutionTime(5);
        manager_->addTypeReader(reader);
        view_.getSceneManager()->addLayer(layer_, false);
        layer_->setContentManager(manager_);
        scene::layer::ContentOption content;
        // The content type's name ties the layer's requests to the reader registered with the
        // manager above.
        content.contentType = reader->getContentType().getName();
        layer_->setContentOption(content);
        auto uris = std::make_shared<scene::terrain::TileUriFuncData>();
        // The order has to agree with tilePath, which writes level, column, row; otherwise the
        // server would not find the files.
        uris->templates = {server.httpUrl("/ground/[z]/[x]/[y].png")};
        layer_->setContentUriFunc(tiles_->getTileUriFunc(uris));
        layer_->setLayerPolicy(scene::factory::LayerFactory::CreateVisibleNode({}));
        // Enabled only after the manager, the content option, the URI function and the policy are
        // set, since the loop below starts loading at once.
        layer_->setEnable(true);
        layer_->setVisible(true);

        // A tile counts as soon as the layer holds it, whatever it shows, so the placeholder of
        // the short body is waited for just like the picture.
        auto arrived = [&] {
            for (auto const& key : keys) {
                if (layer_->getContentTiles().count(key) == 0) {
                    return false;
                }
            }
            return true;
        };
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // This loop stands in for a render loop: the terrain is marked and updated, then the
        // manager does its share on this thread, where SetUp made the device. Yielding leaves time
        // to the threads that download and decode.
        while (!arrived() && std::chrono::steady_clock::now() < deadline) {
            ground_->needUpdate();
            ground_->update();
            manager_->execute();
            std::this_thread::yield();
        }
        // Asked once more after the loop, so tiles that land in the last round before the deadline
        // still count.
        return arrived() ? ::testing::AssertionSuccess()
                         : ::testing::AssertionFailure() << "tiles never arrived";
    }

    // Draws the layer's tiles over black with the textured shaders.
    std::shared_ptr<image::ImageData> drawFrame() {
        view_.extractScene();
        using namespace graphics;
        auto technique = std::dynamic_pointer_cast<effect::EffectTechnique>(
            factory::EffectFactory::CreateEffectTechnique(&view_));
        auto renderPass = std::make_shared<effect::RenderPass>();
        renderPass->setRenderTargetIndex(0);
        technique->addRenderPass(renderPass);
        technique->setRenderer(&view_);
        auto pass = factory::EffectFactory::CreateEffectPass(&view_, "ground", "textured", "textured");
        // This is the name loadLayer gives the layer as id and configName; the pass picks the
        // layer by it.
        pass->addLayerInfo({"ground", 0});
        // With no culling and a depth test that always passes, neither winding nor depth can hide
        // a tile.
        pass->setCulling(CullFaceType::CullNone);
        pass->setDepthTest({CompareMode::Always, false});
        pass->setZOrder(10);
        technique->addPass(pass, 0);
        auto clear =
            factory::EffectFactory::CreateClearAllBufferCommand(&view_, image::Color(0x000000FFu), 1.0f, 0);
        // The order value -5 lies below the pass's 10, so the clear runs before the tiles are
        // drawn. Its black differs from both expected colours, so a tile that was not drawn fails
        // the test.
        clear->setZOrder(-5);
        technique->addCommand(clear, 0);
        technique->render(false);

        device_->getRenderingContext()->bindRenderTarget(screen_);
        // A row is 160 * 4 = 640 bytes, a multiple of four, so the default pack alignment of
        // glReadPixels adds no padding and 76800 bytes are enough.
        std::vector<unsigned char> rows(std::size_t(kGroundWidth) * kGroundHeight * 4);
        glReadPixels(0, 0, kGroundWidth, kGroundHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        auto frame = std::make_shared<image::ImageData>(unsigned(kGroundWidth), unsigned(kGroundHeight),
                                                        image::PixelFormat::RGBA8888);
        // OpenGL returns the bottom row first, so the rows are turned over: row 0 of the frame
        // comes from row 119 of the buffer. The target's stride is asked from the image, as it
        // need not be 640.
        for (int y = 0; y < kGroundHeight; ++y) {
            std::memcpy(frame->getBuffer() + std::size_t(y) * frame->getLineByteLength(),
                        rows.data() + std::size_t(kGroundHeight - 1 - y) * kGroundWidth * 4,
                        std::size_t(kGroundWidth) * 4);
        }
        return frame;
    }

    // The key holds level, row, column, while the path wants the column before the row: level 14,
    // row 5, column 9 becomes ground/14/9/5.png.
    std::string tilePath(scene::terrain::TileKey const& key) const {
        return "ground/" + std::to_string(std::get<0>(key)) + "/" +
               std::to_string(scene::terrain::GetColumn(key)) + "/" +
               std::to_string(scene::terrain::GetRow(key)) + ".png";
    }

    // Declared first and therefore destroyed last, after the members that may hold device objects.
    std::unique_ptr<platform::egl::EglHost> host_;
    graphics::device::GraphicsDeviceInfo info_;
    std::shared_ptr<graphics::device::GraphicsDevice> device_;
    std::shared_ptr<graphics::device::IRenderTarget> screen_;
    TestRenderView view_{"map"};
    std::shared_ptr<scene::terrain::ITerrain> ground_;
    std::shared_ptr<scene::terrain::ITileSystem> tiles_;
    ScopedTempDir dir_{"varmo-ground-e2e"};
    std::shared_ptr<content::IContentManager> manager_;
    std::shared_ptr<scene::layer::ILayer> layer_;
};

TEST_F(GroundLayerEndToEndIntegration, PngTilesShowTheirPictureAndShortBodiesTheEmptyColour) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);

    Vector3 const target(1.3e6, 4.2e6, 0.0);
    // The row comes from y and the column from x, in the key's order of level, row, column.
    scene::terrain::TileKey const key{kGroundLevel, tiles_->getRow(kGroundLevel, target.y),
                                      tiles_->getColumn(kGroundLevel, target.x)};
    scene::terrain::TileKey const left{kGroundLevel, scene::terrain::GetRow(key),
                                       scene::terrain::GetColumn(key) - 1};
    Vector3 const centre = tiles_->getTileCenter(key);
    double const side = tiles_->getTileInfoPerLevel(kGroundLevel).tileSize;
    auto& camera = *view_.getSceneManager()->getCamera();
    // The view has to call for tiles of level 14, the level of both keys. From a height that
    // selects another level the keys would not arrive and loadLayer would run into its deadline.
    camera.setPosition(Vector3(centre.x, centre.y, tiles_->getTileInfoPerLevel(kGroundLevel).height * 0.75));
    camera.updateTransform();

    // A single colour makes the result independent of texture filtering and of the exact spot
    // sampled, and PNG keeps it without loss.
    auto const png = fixtures::encodePng(solidImage(256, 220, 30, 40));
    server->writeFile(tilePath(key), std::string(png.begin(), png.end()));
    // Five bytes that are no image, served as an ordinary file, so the refusal comes from the
    // reader and not from the download.
    server->writeFile(tilePath(left), "short");
    ASSERT_TRUE(loadLayer(*server, {key, left}));

    auto const frame = drawFrame();
    Vector3 const inTile = view_.project(centre);
    // The shared edge lies half a side from the centre, so 0.6 of a side reaches a tenth of a tile
    // into the left neighbour, close enough to stay in view.
    Vector3 const inLeft = view_.project(Vector3(centre.x - side * 0.6, centre.y, 0.0));
    // Both samples have to fall inside the frame, or the pixel lookups below would not be reading
    // the tiles.
    ASSERT_GT(inLeft.x, 1.0);
    ASSERT_LT(inTile.x, kGroundWidth - 1.0);
    auto const picture = gles::pixelAt(*frame, static_cast<int>(inTile.x), static_cast<int>(inTile.y));
    EXPECT_NEAR(picture[0], 220, 2);
    EXPECT_NEAR(picture[1], 30, 2);
    EXPECT_NEAR(picture[2], 40, 2);
    // The placeholder is the empty colour itself, not its grey.
    auto const empty = gles::pixelAt(*frame, static_cast<int>(inLeft.x), static_cast<int>(inLeft.y));
    EXPECT_NEAR(empty[0], 0x30, 2);
    EXPECT_NEAR(empty[1], 0x60, 2);
    EXPECT_NEAR(empty[2], 0xC0, 2);
}

}  // namespace
}  // namespace varmo::test

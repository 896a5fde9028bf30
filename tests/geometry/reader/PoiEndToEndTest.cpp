// A POI document end to end on Mesa: a label layer and its reader made from
// a layer description with the key "json_to_poi_shape", the document served
// by a loopback nginx, read through the real content manager, placed by the
// label manager and drawn with the label shaders; the POI's text shows where
// its coordinates say.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DataPaths.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "scene/TileFixture.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/config/LayerData.h"
#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"
#include "varmo/geometry/style/ILabelStyle.h"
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
#include "varmo/math/coords/GeoCoords2.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/physics/label/policy/PolicyData.h"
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

namespace varmo::test::poi {
namespace {

using Vector3 = math::algebra::Vector3T<double, double>;

// Drives one POI from a JSON document on a local server to pixels read back from an offscreen
// target. The fixture builds the device, view, ground, fonts and geometry manager; a test then
// adds styles and a policy, places the camera, writes the document, and updates the ground and
// content manager until the tile arrives. Each drawn frame extracts the scene, lets the geometry
// manager fill the view's label collectors, and renders those through a label pass. The checks
// compare the label's screen position with the projected coordinates and count bright pixels
// around it. Styles, camera and document must be in place before loading starts.
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The level is used for the tile key, the camera height and the path of the served document, so
// all three must keep using this one constant.
constexpr int kLevel = 14;
// Names both the style set and the layer's content group; the two must be equal for the reader to
// find the styles.
constexpr char kSet[] = "pois";
// Names the styles and the label policy. The served document spells the same word out in its text,
// so a change here needs the same change there.
constexpr char kCategory[] = "shop";

// The test view, whose label outputs are the label manager's collectors of
// the frame.
class DrawingView : public TestRenderView {
public:
    DrawingView() : TestRenderView("map") {}
    // Names found in the frame's table win, and others fall back to the base view. This is how the
    // pass in drawFrame reaches "label_manager" and "label_manager_bg". The pointer is not owning
    // and is good only until the table is cleared.
    scene::traverser::IShapeCollector* getShapeCollector(std::string const& name) const override {
        auto const found = labelCollectors.find(name);
        return found != labelCollectors.end() ? found->second.get() : TestRenderView::getShapeCollector(name);
    }
    geometry::IGeometryManager::CollectorTable labelCollectors;
};

// A file that cannot be opened gives an empty string and no error here.
std::string readText(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Seventeen significant digits are enough for a double to survive the trip through text unchanged,
// so the document's coordinates add no rounding of their own. The longest output is 24 characters,
// which fits the buffer.
std::string written(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The members are built up in dependency order by SetUp and taken down by hand in TearDown,
// because the view and the managers refer to each other and to the device.
class PoiEndToEndIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        // The fixture keeps the EGL host for the whole test, since GL calls need its context, and
        // drops it as the last step of TearDown.
        host_ = std::move(host);
        info_ = gles::offscreenDeviceInfo();
        device_ = std::make_shared<graphics::device::GraphicsDevice>(
            info_, std::make_shared<content::asset::AssetManager>());
        device_->setViewSize({unsigned(kWidth), unsigned(kHeight)});
        device_->initialize();
        // The colour target has the same 160 by 120 size as the viewport and the read-back, so one
        // screen unit is one pixel in the checks.
        auto texture = device_->createTexture2D(
            kWidth, kHeight, image::PixelFormat::RGBA8888, graphics::SamplerFilterType::Nearest,
            graphics::SamplerFilterType::Nearest, graphics::SamplerWrapType::ClampToEdge,
            graphics::SamplerWrapType::ClampToEdge, false, true, false);
        screen_ = device_->createRenderTarget2D(texture, info_.renderTargetDescriptor);
        device_->setDefaultRenderTarget(screen_);
        auto const shaders = std::filesystem::path(VARMO_SHADER_ASSETS);
        // The name "label" is what the effect pass in drawFrame asks for, so both shaders must be
        // registered before the first frame.
        device_->addVertexShader("label", readText(shaders / "label/label_vs.glsl"));
        device_->addFragmentShader("label", readText(shaders / "label/label_fs.glsl"));

        view_.setGraphicsDevice(device_.get());
        auto const lense = view_.getSceneManager()->getCamera()->getLense();
        // The wide near and far range keeps the ground inside the view volume at the height the
        // test later gives the camera.
        lense->setNear(1.0);
        lense->setFar(1e9);
        auto option = scene::testing::TileFixture::WorldOption();
        option.visibleTileResolution = 64;
        option.unvisibleTileResolution = 64;
        ground_ =
            scene::factory::MapTerrainFactory::CreateFlatTerrain(view_, option.minCoord, option.maxCoord);
        view_.getSceneManager()->setTerrain(ground_);
        // The tile options are set before the ground is initialized, and the tile system is
        // fetched only afterwards.
        ground_->setOption(option);
        ground_->initialize();
        view_.setViewport({0, 0, kWidth, kHeight});
        view_.setEffectParameter(varmo::graphics::view::ViewEffectParameterType::DimmedColor,
                                 {1.0f, 1.0f, 1.0f, 1.0f});
        view_.setTickMilliseconds(33);
        tiles_ = ground_->getTileSystem();

        std::filesystem::create_directories(assets_.file("svc/fonts"));
        // The font is put in the asset directory before the engine and font manager are made over
        // it. copy_file throws if the system font is not installed, so that case ends the test
        // here and not later as missing text.
        std::filesystem::copy_file(kDejaVuSans, assets_.file("svc/fonts/NotoSans-Regular.ttf"));
        engine_ = std::make_unique<TestEngine>(assets_.path(), cache_.path());
        fonts_ = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine_), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        fonts_->initialize();
        // The geometry manager takes the fonts, and the view must know it before it is
        // initialized.
        geometry_ = geometry::factory::CreateGeometryManager(&view_, fonts_);
        view_.setGeometryManager(geometry_);
        geometry_->initialize();
    }

    // The null checks let this run after a SetUp that ended early. The order matters: users go
    // before what they use, with the GL device near the end and its host last.
    void TearDown() override {
        // The content manager is released first, while the layer it delivers to still exists.
        if (manager_) {
            manager_->release();
        }
        if (layer_) {
            layer_->setEnable(false);
        }
        view_.getSceneManager()->removeAllLayer();
        // The collectors came from the geometry manager, so the view lets go of them before that
        // manager is released.
        view_.labelCollectors.clear();
        if (geometry_) {
            geometry_->release();
            view_.setGeometryManager(nullptr);
        }
        layer_.reset();
        if (fonts_) {
            fonts_->release();
        }
        if (ground_) {
            ground_->release();
        }
        screen_.reset();
        // The view holds a plain pointer to the device, so it is cleared before the device goes
        // away.
        view_.setGraphicsDevice(nullptr);
        if (device_) {
            device_->release();
            device_.reset();
        }
        host_.reset();
    }

    // The label style set the layer's requests name: the category's style 1
    // writes white text without an icon, so the text is what is drawn.
    void addStyles() {
        auto set = geometry::factory::LabelStyleFactory::CreateStylesSet();
        set->setName(kSet);
        set->initialize();
        auto styles = geometry::factory::LabelStyleFactory::CreateStyles(kCategory);
        geometry::style::LabelStyleData data;
        geometry::font::TextFormat format;
        format.size = 24;
        format.color = image::Color(0xFFFFFFFFu);
        data.text.formats = {format};
        // The number 1 is the one the document's label gives as its "sid".
        styles->addStyle(1, geometry::factory::LabelStyleFactory::CreateStyle(data));
        set->addStyles(styles);
        geometry_->getLabelStyleManager()->addStylesSet(set);

        // The policy has the category's name, like the styles, and goes to the label manager where
        // the styles go to the style manager.
        physics::label::policy::PolicyData policy;
        policy.name = kCategory;
        policy.zOrder = 3000;
        policy.competitionType = 1;
        policy.clickable = true;
        auto made = geometry::factory::LabelFactory::CreatePolicy(&view_, policy);
        geometry_->getLabelManager()->addPolicy(made);
        // The concrete type is kept because the test later asks its deployer which labels were
        // placed.
        policy_ = std::dynamic_pointer_cast<geometry::label::policy::LabelPolicy>(made);
        ASSERT_NE(policy_, nullptr);
    }

    // The layer and its reader from a label layer description, as the map
    // configuration makes them; loads until the tile is in the layer.
    ::testing::AssertionResult loadLayer(NginxServer& server, scene::terrain::TileKey const& key) {
        // Must come before MakeReader, which looks the reader up by the key "json_to_poi_shape".
        app::config::factory::MapReaderFactory::RegisterReaderKeys();
        Json::Value entry;
        std::string errors;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> const parser(builder.newCharReader());
        std::string const description =
            R"({"type": "label", "min_level": 0, "max_level": 17, "check_frustum": true,
                "content": {"reader": "json_to_poi_shape"}})";
        if (!parser->parse(description.data(), description.data() + description.size(), &entry, &errors)) {
            return ::testing::AssertionFailure() << errors;
        }
        app::config::LayerData data;
        data.id = "pois";
        data.type = "label";
        data.configName = "label";
        // The layer is made first because the reader takes it as an argument.
        layer_ = app::config::builder::MapSceneInfoMaker::MakeLayer(&view_, data, entry);
        auto const reader = app::config::builder::MapSceneInfoMaker::MakeReader(
            &view_, entry["content"]["reader"].asString(), data, layer_, true);
        if (!layer_ || !reader) {
            return ::testing::AssertionFailure() << "no layer or no reader";
        }

        // Root, documents and cache all lie in this fixture's own directory. Both tests use the
        // same document path, so a shared cache could answer the second one with the first one's
        // document.
        auto assets = std::make_shared<content::asset::AssetManager>();
        assets->setRootPath(dir_.path());
        assets->setDocumentDirectoryPath(dir_.path());
        assets->setCacheDirectoryPath(dir_.path());
        manager_ = content::factory::CreateAsyncContentManager(
            content::ContentManagerOption{4, 2, 1, 10, 5, 5, 0, 1}, assets);
        manager_->initialize();
        manager_->setExcutionTime(5);
        // The reader is registered with the manager here, and the layer's content option below
        // names the same content type, which ties the layer's requests to this reader.
        manager_->addTypeReader(reader);
        view_.getSceneManager()->addLayer(layer_, false);
        layer_->setContentManager(manager_);
        scene::layer::ContentOption content;
        content.contentType = reader->getContentType().getName();
        // The reader finds the label style set by this name.
        content.group = kSet;
        layer_->setContentOption(content);
        auto uris = std::make_shared<scene::terrain::TileUriFuncData>();
        // The template puts column before row, so [x] is the column and [y] the row. The file
        // written by the test must follow the same order.
        uris->templates = {server.httpUrl("/poi/[z]/[x]/[y].json")};
        layer_->setContentUriFunc(tiles_->getTileUriFunc(uris));
        layer_->setLayerPolicy(scene::factory::LayerFactory::CreateVisibleNode({}));
        layer_->setEnable(true);
        // Layers start hidden; the map's layer switching shows them.
        layer_->setVisible(true);

        // The steady clock keeps the 20-second limit unaffected by changes of the system time.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (layer_->getContentTiles().count(key) == 0 && std::chrono::steady_clock::now() < deadline) {
            // One turn asks the ground for a new update, runs it, and lets the content manager
            // work through its results. Nothing else drives loading here, so a turn without these
            // calls would make no progress.
            ground_->needUpdate();
            ground_->update();
            manager_->execute();
            std::this_thread::yield();
        }
        // The layer is looked at once more after the loop, so a tile that arrived in the very last
        // turn still counts as success.
        return layer_->getContentTiles().count(key) != 0
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "the tile never arrived";
    }

    void showsAtItsPosition(NginxServer& server, std::string const& prefix);

    // Places the frame's labels and draws them over black.
    std::shared_ptr<image::ImageData> drawFrame() {
        // The scene is extracted before the labels, which are placed for that view. Clearing the
        // table in between keeps the last frame's collectors from being drawn again.
        view_.extractScene();
        view_.labelCollectors.clear();
        geometry_->extractScene(&view_.labelCollectors);

        using namespace graphics;
        auto technique = std::dynamic_pointer_cast<effect::EffectTechnique>(
            factory::EffectFactory::CreateEffectTechnique(&view_));
        auto renderPass = std::make_shared<effect::RenderPass>();
        renderPass->setRenderTargetIndex(0);
        technique->addRenderPass(renderPass);
        technique->setRenderer(&view_);
        auto pass = factory::EffectFactory::CreateEffectPass(&view_, "labels", "label", "label");
        // These names are looked up through the view's getShapeCollector, so they must match the
        // keys the geometry manager puts in the table.
        pass->addLayerInfo({"label_manager_bg", 0});
        pass->addLayerInfo({"label_manager", 0});
        pass->setCulling(CullFaceType::CullNone);
        // Depth is neither tested nor written, so the ground cannot hide the text and labels do
        // not block one another.
        pass->setDepthTest({CompareMode::Always, false});
        // Ordinary alpha blending over the cleared black: white at alpha 0.6 gives about 153,
        // which brightAround counts, while alpha 0.4 gives about 102, which it does not. Faded-in
        // text is therefore what gets counted.
        pass->setBlendState({BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendFactor::One,
                             BlendFactor::OneMinusSourceAlpha, BlendMode::Add, BlendMode::Add});
        pass->setZOrder(10);
        technique->addPass(pass, 0);
        auto clear =
            factory::EffectFactory::CreateClearAllBufferCommand(&view_, image::Color(0x000000FFu), 1.0f, 0);
        // The clear has a lower order than the pass, -5 against 10, because it has to run first or
        // it would wipe the text.
        clear->setZOrder(-5);
        technique->addCommand(clear, 0);
        technique->render(false);

        // glReadPixels reads from whatever framebuffer is bound, so the screen target is bound
        // again after rendering.
        device_->getRenderingContext()->bindRenderTarget(screen_);
        std::vector<unsigned char> rows(std::size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        auto frame = std::make_shared<image::ImageData>(unsigned(kWidth), unsigned(kHeight),
                                                        image::PixelFormat::RGBA8888);
        // OpenGL returns the bottom row first while the image starts at the top, so image row 0
        // takes GL row 119. Rows are copied one at a time because the image's line length need not
        // equal the 640 bytes of pixel data.
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(frame->getBuffer() + std::size_t(y) * frame->getLineByteLength(),
                        rows.data() + std::size_t(kHeight - 1 - y) * kWidth * 4, std::size_t(kWidth) * 4);
        }
        return frame;
    }

    // Bright pixels in the square of half side `radius` around (x, y).
    static int brightAround(image::ImageData const& frame, int x, int y, int radius) {
        // The square is clipped to the frame, so a centre near an edge counts fewer pixels and
        // never reads outside. Away from the edges a radius of 20 covers 41 by 41, or 1681 pixels.
        // Red alone is enough to test because the text is white.
        int count = 0;
        for (int py = std::max(0, y - radius); py <= std::min(kHeight - 1, y + radius); ++py) {
            for (int px = std::max(0, x - radius); px <= std::min(kWidth - 1, x + radius); ++px) {
                count += gles::pixelAt(frame, px, py)[0] > 128 ? 1 : 0;
            }
        }
        return count;
    }

    // Members are destroyed in reverse order of declaration, so the host, being first, outlives
    // every other member even if TearDown did not reset it.
    std::unique_ptr<platform::egl::EglHost> host_;
    graphics::device::GraphicsDeviceInfo info_;
    std::shared_ptr<graphics::device::GraphicsDevice> device_;
    std::shared_ptr<graphics::device::IRenderTarget> screen_;
    DrawingView view_;
    std::shared_ptr<scene::terrain::ITerrain> ground_;
    std::shared_ptr<scene::terrain::ITileSystem> tiles_;
    // The directories are declared before the engine that works in them, so they are removed only
    // after it is gone.
    ScopedTempDir assets_{"varmo-poi-e2e-assets"};
    ScopedTempDir cache_{"varmo-poi-e2e-cache"};
    ScopedTempDir dir_{"varmo-poi-e2e"};
    std::unique_ptr<TestEngine> engine_;
    std::shared_ptr<geometry::font::FontManager> fonts_;
    std::shared_ptr<geometry::GeometryManager> geometry_;
    std::shared_ptr<geometry::label::policy::LabelPolicy> policy_;
    std::shared_ptr<content::IContentManager> manager_;
    std::shared_ptr<scene::layer::ILayer> layer_;
};

// Serves the one-POI document with `prefix` before its text, loads, draws
// and checks that its text shows where its coordinates say.
void PoiEndToEndIntegration::showsAtItsPosition(NginxServer& server, std::string const& prefix) {
    addStyles();

    // The camera above a level-14 tile; the POI a little left of its centre.
    Vector3 const target(1.2e6, 4.1e6, 0.0);
    // The key is worked out from the target point, and positions below start from that tile's
    // centre, so the result does not depend on where in the tile the target falls.
    scene::terrain::TileKey const key{kLevel, tiles_->getRow(kLevel, target.y),
                                      tiles_->getColumn(kLevel, target.x)};
    Vector3 const centre = tiles_->getTileCenter(key);
    auto& camera = *view_.getSceneManager()->getCamera();
    // Being three quarters of a tile height above the centre brings the tile into view. The
    // transform must be updated before anything is projected or loaded with this camera.
    camera.setPosition(Vector3(centre.x, centre.y, tiles_->getTileInfoPerLevel(kLevel).height * 0.75));
    camera.updateTransform();
    // A fifth of a tile to the left, at the centre's y. The horizontal offset means a label drawn
    // at the screen centre by mistake would fail the position check.
    Vector3 const poi(centre.x - tiles_->getTileInfoPerLevel(kLevel).tileSize * 0.2, centre.y, 0.0);
    math::coords::GeoCoords2 geo{0.0, 0.0};
    // The document carries degrees, so the map position is converted here and the reader has to
    // convert it back. An error in its conversion shows up as a shifted label.
    geo.from3857({poi.x, poi.y});
    auto const degrees = geo.toDegreeLonLat();

    server.writeFile(
        "poi/" + std::to_string(kLevel) + "/" + std::to_string(scene::terrain::GetColumn(key)) + "/" +
            std::to_string(scene::terrain::GetRow(key)) + ".json",
        prefix + std::string(R"([{"category": "shop", "groups": [{"idType": "Cafe", "labelType": "point",
                          "labels": [{"sid": 1, "id": "harbour", "score": 5, "x": )") +
            written(degrees.x) + R"(, "y": )" + written(degrees.y) + R"(, "dpNames": ["MMM"]}]}]}])");
    // Loading comes after the file is written and the camera is placed, as the ground requests
    // tiles for what the camera sees.
    ASSERT_TRUE(loadLayer(server, key));

    std::shared_ptr<image::ImageData> frame;
    // Entering labels fade in: draw until the text is settled.
    int previous = -1;
    // Stops at the first two placed frames in a row with the same count above zero: counts of 0,
    // 90, 140, 140 end at the fourth. Two zeros do not stop it, since the label may be placed
    // before any of it is visible. Sixty frames is the upper limit.
    for (int i = 0; i < 60; ++i) {
        frame = drawFrame();
        auto const& placed = policy_->getDeployer()->getIconRenderableLabels();
        if (placed.empty()) {
            continue;
        }
        auto const p = placed.front()->getScreenPosition();
        int const bright = brightAround(*frame, static_cast<int>(p.x), static_cast<int>(p.y), 20);
        if (bright > 0 && bright == previous) {
            break;
        }
        previous = bright;
    }
    auto const& placed = policy_->getDeployer()->getIconRenderableLabels();
    // The size must be exactly one before front() is used, and a second label would mean the
    // document was read twice or wrongly.
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed.front()->getData().id, "harbour");
    // The document says "Cafe", so the label's type is expected in lower case.
    EXPECT_EQ(placed.front()->getData().type, "cafe");
    // Where the document put it, on the screen.
    Vector3 const expected = view_.project(poi);
    auto const p = placed.front()->getScreenPosition();
    EXPECT_NEAR(p.x, expected.x, 1.0);
    EXPECT_NEAR(p.y, expected.y, 1.0);
    // Staying more than 30 pixels from both sides keeps the whole 20-pixel square inside the
    // frame, so the count is not cut down by clipping.
    ASSERT_GT(expected.x, 30.0);
    ASSERT_LT(expected.x, kWidth - 30.0);

    // The white text is drawn there and nowhere far from it.
    int const x = static_cast<int>(expected.x);
    int const y = static_cast<int>(expected.y);
    // More than 20 of up to 1681 pixels must be bright, which asks for real strokes and not a few
    // stray pixels.
    EXPECT_GT(brightAround(*frame, x, y, 20), 20);
    // Looks at columns 135 to 155 at the label's height, which the short text must not reach.
    EXPECT_EQ(brightAround(*frame, kWidth - 15, y, 10), 0) << "right of the POI";
    // Looks at rows 99 to 119, the bottom of the frame. Text drawn at a wrong height or repeated
    // lower down would show here.
    EXPECT_EQ(brightAround(*frame, x, kHeight - 11, 10), 0) << "below the POI";
}

// The plain document with nothing before its opening bracket, the base case for the test below.
TEST_F(PoiEndToEndIntegration, PoiTextShowsAtItsPosition) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    showsAtItsPosition(*server, "");
}

// Editors and some servers start a UTF-8 document with a byte-order mark;
// its labels were all lost, and the empty answer kept as good.
TEST_F(PoiEndToEndIntegration, ADocumentWithAByteOrderMarkShowsItsPoi) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    // The three bytes are the UTF-8 byte-order mark and stand directly before the opening bracket.
    // All the checks are the same as for the plain document, so the mark must make no difference
    // to the result.
    showsAtItsPosition(*server, "\xEF\xBB\xBF");
}

}  // namespace
}  // namespace varmo::test::poi

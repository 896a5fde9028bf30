// First tiles on screen: a vector tile written by the fixture writer, served
// by nginx, loaded by the real content manager for a tile-geometry layer,
// imported on a worker, made a shape on the render thread and drawn by the
// distance-field shaders into the EGL framebuffer. The read-back pixels are
// checked where the tile's coordinates land.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "geometry/serialization/VectorTileSupport.h"
#include "graphics/gles/EffectTestSupport.h"
#include "net/SharedServer.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "scene/TileFixture.h"
#include "support/TestRenderView.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/layer/ContentOption.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/ViewEffectParameterType.h"

namespace varmo {
namespace {

namespace fx = fixtures;
using graphics::effect::EffectParameterType;
using test::gles::Rgba;
using Vector3 = math::algebra::Vector3T<double, double>;

constexpr char kContentType[] = "vector_tile";
constexpr char kTileSet[] = "tile";
constexpr int kLevel = 14;

Rgba rgbaOf(unsigned int rgba) {
    return {static_cast<unsigned char>(rgba >> 24), static_cast<unsigned char>(rgba >> 16),
            static_cast<unsigned char>(rgba >> 8), 255};
}

std::string readText(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tile road of the w8q reader, wired by hand: the importer runs on a
// content worker, the shape is made on the render thread.
class W8qShapeReader : public base::object::ObjectBase<content::reader::ITypeReader> {
public:
    explicit W8qShapeReader(view::IRenderView const& view) : _view(view) {}

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override {
        if (!bytes || bytes->getLength() < 8 || !_manager || !_option) {
            (*callback)(_null);
            return;
        }
        auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(_view, _option->tileKey, kTileSet);
        auto work = std::make_shared<content::IContentManager::Work>([importer, bytes] {
            importer->import(bytes, nullptr);
        });
        auto done = std::make_shared<content::IContentManager::Work>([this, importer, command, callback] {
            auto data = command && command->isCancelled() ? nullptr : importer->getShapeData();
            if (!data) {
                (*callback)(_null);
                return;
            }
            auto* scene = _view.getSceneManager().get();
            (*callback)(data->toShape(scene, _view.getGraphicsDevice(), nullptr));
        });
        _manager->requestProcessing(work, done, base::invoke::PriorityNormal);
    }
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _null; }
    void setCurrentURL(std::string const&) override {}
    content::ContentType const& getContentType() const override { return _type; }
    void setContentManager(content::IContentManager* manager) override { _manager = manager; }
    void setPriority(std::int32_t) override {}
    std::int32_t getPriority() const override { return 0; }
    void setOption(std::shared_ptr<content::LoadingOption> const& option) override { _option = option; }
    void release() override {}

private:
    view::IRenderView const& _view;
    content::IContentManager* _manager = nullptr;
    std::shared_ptr<content::LoadingOption> _option;
    content::ContentType _type{kContentType};
    std::shared_ptr<base::object::IObject> _null = std::make_shared<base::object::ObjectBase<base::object::IObject>>();
};

class VectorTileIntegration : public test::gles::EffectFixture {
protected:
    void TearDown() override {
        if (manager_) {
            manager_->release();
        }
        if (layer_) {
            layer_->setEnable(false);
        }
        if (view_3d_) {
            view_3d_->getSceneManager()->removeAllLayer();
            if (styles_) {
                styles_->release(device_.get());
            }
            if (ground_) {
                ground_->release();
            }
            view_3d_.reset();
        }
        EffectFixture::TearDown();
    }

    std::unique_ptr<test::TestRenderView> view_3d_;
    std::shared_ptr<scene::terrain::ITerrain> ground_;
    std::shared_ptr<geometry::style::IStylesSet> styles_;
    std::shared_ptr<content::IContentManager> manager_;
    std::shared_ptr<scene::layer::ILayer> layer_;
};

TEST_F(VectorTileIntegration, TileFromTheServerIsDrawnWhereItsCoordinatesSay) {
    test::NginxServer* server = test::sharedServer();
    VARMO_REQUIRE_SERVER(server);
    test::ScopedTempDir dir("varmo-vector-tile-e2e");

    // A flat world whose level-14 tiles span about 50 of the 64 pixels.
    view_3d_ = std::make_unique<test::TestRenderView>("map");
    view_3d_->setGraphicsDevice(device_.get());
    auto& view = *view_3d_;
    auto const lense = view.getSceneManager()->getCamera()->getLense();
    lense->setNear(1.0);
    lense->setFar(1e9);
    auto option = scene::testing::TileFixture::WorldOption();
    option.visibleTileResolution = 38;
    option.unvisibleTileResolution = 38;
    // Tile coordinates of 16 bits: a tile spans -4096 .. 4096 at every level.
    option.rootScale = option.rootSize / 8192.0;
    ground_ = scene::factory::MapTerrainFactory::CreateFlatTerrain(view, option.minCoord, option.maxCoord);
    view.getSceneManager()->setTerrain(ground_);
    ground_->setOption(option);
    ground_->initialize();
    view.setViewport({0, 0, kWidth, kHeight});
    auto const tiles = ground_->getTileSystem();

    double const x = 1.2e6, y = 4.1e6;
    scene::terrain::TileKey const key{kLevel, tiles->getRow(kLevel, y), tiles->getColumn(kLevel, x)};
    Vector3 const centre = tiles->getTileCenter(key);
    auto const& info = tiles->getTileInfoPerLevel(kLevel);
    auto& camera = *view.getSceneManager()->getCamera();
    camera.setPosition(Vector3(centre.x, centre.y, info.height * 0.75));
    camera.updateTransform();

    // The styles set of the tile, built in code.
    auto geometry = std::make_shared<test::serialization::StyleOnlyGeometryManager>(view);
    view.setGeometryManager(geometry);
    // Road: body half width 2 pixels, stroke 2 more on each side.
    styles_ = test::serialization::makeVectorStylesSet(kTileSet, 2.0f, 2.0f);
    geometry->getStyleManager()->addStylesSet(styles_);

    // Tile coordinates as fractions of the tile's half width h (the tile
    // spans -h .. h), and where they land on the screen.
    double const h = info.tileSize / (2.0 * info.scale);
    ASSERT_LE(h, 32767.0);
    auto coord = [&](double f) { return std::round(f * h); };
    auto screen = [&](double fx, double fy) {
        Vector3 const p = view.project(Vector3(centre.x + coord(fx) * info.scale, centre.y + coord(fy) * info.scale, 0));
        return std::pair<int, int>(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    };
    auto const [left, top] = screen(-1, 1);
    auto const [right, bottom] = screen(1, -1);
    ASSERT_GE(left, 0);
    ASSERT_LE(right, kWidth);
    ASSERT_GT(right - left, 40) << "the tile spans too few pixels to check";

    // An area with a hole on the left half, a stroked road down the right.
    fx::PolygonFeature area;
    area.rings = {{{coord(-0.9), coord(-0.8)}, {coord(0.1), coord(-0.8)}, {coord(0.1), coord(0.8)},
                   {coord(-0.9), coord(0.8)}},
                  {{coord(-0.6), coord(-0.35)}, {coord(-0.6), coord(0.35)}, {coord(-0.2), coord(0.35)},
                   {coord(-0.2), coord(-0.35)}}};
    area.tag.add(fx::vector_tag_key::Entity, fx::TagValue::text("park"));
    fx::PolylineFeature road;
    road.styleId = test::serialization::kStrokedRoad;
    road.cap = 3;
    road.points = {{coord(0.65), coord(-0.6)}, {coord(0.65), coord(0.6)}};
    server->writeFile("vt/" + std::to_string(kLevel) + "/" + std::to_string(scene::terrain::GetColumn(key)) + "/" +
                          std::to_string(scene::terrain::GetRow(key)) + ".w8q",
                      [&] {
                          auto const bytes = fx::W8qWriter(fx::TileKind::Vector, fx::CoordinateType::Int16)
                                                 .add(fx::PolygonChunk{"area", {}, {area}})
                                                 .add(fx::PolylineChunk{"road", {}, {road}})
                                                 .bytes();
                          return std::string(bytes.begin(), bytes.end());
                      }());

    // The real content manager with the reader; the layer with its two
    // sub-layers, drawn after it.
    auto assets = std::make_shared<content::asset::AssetManager>();
    assets->setRootPath(dir.path());
    assets->setDocumentDirectoryPath(dir.path());
    assets->setCacheDirectoryPath(dir.path());
    manager_ = content::factory::CreateAsyncContentManager(content::ContentManagerOption{4, 2, 1, 10, 5, 5, 0, 1},
                                                           assets);
    manager_->initialize();
    manager_->setExcutionTime(5);
    manager_->addTypeReader(std::make_shared<W8qShapeReader>(view));

    layer_ = scene::factory::LayerFactory::CreateW8qLayer("tiles");
    layer_->setMinLevel(2);
    layer_->setMaxLevel(17);
    view.getSceneManager()->addLayer(layer_, false);
    for (char const* id : {"area", "road"}) {
        view.getSceneManager()->addLayer(scene::factory::LayerFactory::CreateSubLayer(layer_.get(), id), false);
    }
    layer_->setContentManager(manager_);
    scene::layer::ContentOption content;
    content.contentType = kContentType;
    layer_->setContentOption(content);
    auto uris = std::make_shared<scene::terrain::TileUriFuncData>();
    uris->templates = {server->httpUrl("/vt/[z]/[x]/[y].w8q")};
    layer_->setContentUriFunc(tiles->getTileUriFunc(uris));
    layer_->setLayerPolicy(scene::factory::LayerFactory::CreateVisibleNode({}));
    layer_->setEnable(true);

    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (layer_->getContentTiles().count(key) == 0 && std::chrono::steady_clock::now() < deadline) {
        ground_->needUpdate();
        ground_->update();
        manager_->execute();
        std::this_thread::yield();
    }
    ASSERT_EQ(layer_->getContentTiles().count(key), 1u) << "the tile never arrived";

    // One pass of the distance-field shaders over both sub-layers.
    device_->addVertexShader("df", readText(std::filesystem::path(VARMO_SHADER_ASSETS) / "vector/df_vs.glsl"));
    device_->addFragmentShader("df", readText(std::filesystem::path(VARMO_SHADER_ASSETS) / "vector/df_fs.glsl"));
    view.setEffectParameter(view::ViewEffectParameterType::ViewInfo,
                            {static_cast<float>(view.getDistancePerPixel()), 1.0f, 0.0f, 0.0f});
    using namespace graphics;
    auto tech = std::dynamic_pointer_cast<effect::EffectTechnique>(factory::EffectFactory::CreateEffectTechnique(&view));
    ASSERT_NE(tech, nullptr);
    auto renderPass = std::make_shared<effect::RenderPass>();
    renderPass->setRenderTargetIndex(0);
    tech->addRenderPass(renderPass);
    tech->setRenderer(&view);
    auto pass = factory::EffectFactory::CreateEffectPass(&view, "vector", "df", "df");
    pass->addLayerInfo({"area", 0});
    pass->addLayerInfo({"road", 1});
    pass->setCulling(CullFaceType::CullNone);
    pass->setDepthTest({CompareMode::Always, false});
    pass->setBlendState({BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendFactor::One,
                         BlendFactor::OneMinusSourceAlpha, BlendMode::Add, BlendMode::Add});
    tech->addPass(pass, 0);
    auto clear = factory::EffectFactory::CreateClearAllBufferCommand(&view, image::Color(0x000000FFu), 1.0f, 0);
    clear->setZOrder(-5);
    tech->addCommand(clear, 0);

    view.extractScene();
    tech->render(false);
    auto const frame = readFrame("tile");

    Rgba const background{0, 0, 0, 255};
    Rgba const fill = rgbaOf(test::serialization::kAreaFill);
    Rgba const body = rgbaOf(test::serialization::kRoadBody);
    Rgba const stroke = rgbaOf(test::serialization::kRoadStroke);
    auto check = [&](double fx, double fy, int dx, Rgba expected, char const* what) {
        auto const [px, py] = screen(fx, fy);
        EXPECT_TRUE(pixelIs(*frame, px + dx, py, expected)) << what;
    };
    check(-0.75, 0.0, 0, fill, "inside the area, left of the hole");
    check(-0.4, -0.6, 0, fill, "inside the area, below the hole");
    check(-0.4, 0.0, 0, background, "inside the hole");
    check(0.65, 0.0, 0, body, "on the road's centre line");
    check(0.65, 0.0, 4, stroke, "in the road's stroke, right");
    check(0.65, 0.0, -4, stroke, "in the road's stroke, left");
    check(0.65, 0.0, 9, background, "beside the road");
    check(0.3, 0.0, 0, background, "between the area and the road");
    check(0.65, 0.95, 0, background, "past the road's end");
    EXPECT_TRUE(pixelIs(*frame, 1, 1, background)) << "outside the tile";
    EXPECT_TRUE(pixelIs(*frame, kWidth - 2, kHeight - 2, background)) << "outside the tile";
}

}  // namespace
}  // namespace varmo

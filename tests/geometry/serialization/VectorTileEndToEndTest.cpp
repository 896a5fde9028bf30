// First tiles on screen: a vector tile written by the fixture writer, served
// by nginx, loaded by the real content manager for a tile-geometry layer,
// imported on a worker by the layer's w8q tile-shape reader, made a shape on
// the render thread and drawn by the distance-field shaders into the EGL
// framebuffer. The read-back pixels are checked where the tile's coordinates
// land. Bodies of a few bytes are empty tiles, drawn in the layer's empty
// colour.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DataPaths.h"
#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "geometry/serialization/VectorTileSupport.h"
#include "graphics/gles/EffectTestSupport.h"
#include "net/SharedServer.h"
#include "scene/TileFixture.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "support/TestRenderView.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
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
#include "varmo/graphics/view/ViewEffectParameterType.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/layer/ContentOption.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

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
            view_3d_->setEffectTechnique(nullptr);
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

    // A flat world whose level-14 tiles span about resolution / 0.75 of
    // the 64 pixels, the camera above the tile of (x, y), and the styles set
    // of the tiles. Returns that tile.
    scene::terrain::TileKey makeWorld(int resolution) {
        view_3d_ = std::make_unique<test::TestRenderView>("map");
        view_3d_->setGraphicsDevice(device_.get());
        auto& view = *view_3d_;
        auto const lense = view.getSceneManager()->getCamera()->getLense();
        lense->setNear(1.0);
        lense->setFar(1e9);
        auto option = scene::testing::TileFixture::WorldOption();
        option.visibleTileResolution = resolution;
        option.unvisibleTileResolution = resolution;
        // Tile coordinates of 16 bits: a tile spans -4096 .. 4096 at every level.
        option.rootScale = option.rootSize / 8192.0;
        ground_ = scene::factory::MapTerrainFactory::CreateFlatTerrain(view, option.minCoord, option.maxCoord);
        view.getSceneManager()->setTerrain(ground_);
        ground_->setOption(option);
        ground_->initialize();
        view.setViewport({0, 0, kWidth, kHeight});
        tiles_ = ground_->getTileSystem();

        double const x = 1.2e6, y = 4.1e6;
        scene::terrain::TileKey const key{kLevel, tiles_->getRow(kLevel, y), tiles_->getColumn(kLevel, x)};
        Vector3 const centre = tiles_->getTileCenter(key);
        auto& camera = *view.getSceneManager()->getCamera();
        camera.setPosition(Vector3(centre.x, centre.y, tiles_->getTileInfoPerLevel(kLevel).height * 0.75));
        camera.updateTransform();

        auto geometry = std::make_shared<test::serialization::StyleOnlyGeometryManager>(view);
        view.setGeometryManager(geometry);
        // Road: body half width 2 pixels, stroke 2 more on each side.
        styles_ = test::serialization::makeVectorStylesSet(kTileSet, 2.0f, 2.0f);
        geometry->getStyleManager()->addStylesSet(styles_);
        return key;
    }

    // One pass of the distance-field shaders over both sub-layers, after a
    // black clear; the view's technique, so that readers find its "vector"
    // pass.
    void makeTechnique() {
        auto& view = *view_3d_;
        device_->addVertexShader("df", readText(std::filesystem::path(VARMO_SHADER_ASSETS) / "vector/df_vs.glsl"));
        device_->addFragmentShader("df", readText(std::filesystem::path(VARMO_SHADER_ASSETS) / "vector/df_fs.glsl"));
        view.setEffectParameter(varmo::graphics::view::ViewEffectParameterType::ViewInfo,
                                {static_cast<float>(view.getDistancePerPixel()), 1.0f, 0.0f, 0.0f});
        using namespace graphics;
        technique_ =
            std::dynamic_pointer_cast<effect::EffectTechnique>(factory::EffectFactory::CreateEffectTechnique(&view));
        ASSERT_NE(technique_, nullptr);
        auto renderPass = std::make_shared<effect::RenderPass>();
        renderPass->setRenderTargetIndex(0);
        technique_->addRenderPass(renderPass);
        technique_->setRenderer(&view);
        auto pass = factory::EffectFactory::CreateEffectPass(&view, "vector", "df", "df");
        pass->addLayerInfo({"area", 0});
        pass->addLayerInfo({"road", 1});
        pass->setCulling(CullFaceType::CullNone);
        pass->setDepthTest({CompareMode::Always, false});
        pass->setBlendState({BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendFactor::One,
                             BlendFactor::OneMinusSourceAlpha, BlendMode::Add, BlendMode::Add});
        technique_->addPass(pass, 0);
        auto clear = factory::EffectFactory::CreateClearAllBufferCommand(&view, image::Color(0x000000FFu), 1.0f, 0);
        clear->setZOrder(-5);
        technique_->addCommand(clear, 0);
        view.setEffectTechnique(technique_);
    }

    // The tile's file under the server's "vt/" tree.
    static std::string tilePath(scene::terrain::TileKey const& key) {
        return "vt/" + std::to_string(std::get<0>(key)) + "/" + std::to_string(scene::terrain::GetColumn(key)) + "/" +
               std::to_string(scene::terrain::GetRow(key)) + ".w8q";
    }

    // The real content manager with the layer's w8q reader (layer type
    // "vector", the given empty colour); the layer with its two sub-layers,
    // drawn after it. Returns once every tile of `keys` is in the layer.
    ::testing::AssertionResult loadTiles(test::NginxServer& server, image::Color emptyColour,
                                         std::vector<scene::terrain::TileKey> const& keys) {
        auto& view = *view_3d_;
        auto assets = std::make_shared<content::asset::AssetManager>();
        assets->setRootPath(dir_.path());
        assets->setDocumentDirectoryPath(dir_.path());
        assets->setCacheDirectoryPath(dir_.path());
        manager_ = content::factory::CreateAsyncContentManager(content::ContentManagerOption{4, 2, 1, 10, 5, 5, 0, 1},
                                                               assets);
        manager_->initialize();
        manager_->setExcutionTime(5);

        layer_ = scene::factory::LayerFactory::CreateW8qLayer("tiles");
        layer_->setMinLevel(2);
        layer_->setMaxLevel(17);
        view.getSceneManager()->addLayer(layer_, false);
        for (char const* id : {"area", "road"}) {
            view.getSceneManager()->addLayer(scene::factory::LayerFactory::CreateSubLayer(layer_.get(), id), false);
        }
        manager_->addTypeReader(app::config::factory::MapReaderFactory::CreateW8qTypeReaderToShape(
            &view, layer_, kContentType, "vector", emptyColour));
        layer_->setContentManager(manager_);
        scene::layer::ContentOption content;
        content.contentType = kContentType;
        // The importer finds the tile's styles by this name.
        content.group = kTileSet;
        layer_->setContentOption(content);
        auto uris = std::make_shared<scene::terrain::TileUriFuncData>();
        uris->templates = {server.httpUrl("/vt/[z]/[x]/[y].w8q")};
        layer_->setContentUriFunc(tiles_->getTileUriFunc(uris));
        layer_->setLayerPolicy(scene::factory::LayerFactory::CreateVisibleNode({}));
        layer_->setEnable(true);

        auto arrived = [&] {
            for (auto const& key : keys) {
                if (layer_->getContentTiles().count(key) == 0) {
                    return false;
                }
            }
            return true;
        };
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!arrived() && std::chrono::steady_clock::now() < deadline) {
            ground_->needUpdate();
            ground_->update();
            manager_->execute();
            std::this_thread::yield();
        }
        return arrived() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "tiles never arrived";
    }

    // Serves `bytes` as the tile of `key`, loads it with a transparent empty
    // colour (whatever else the server says draws nothing) and draws one
    // frame. Null (with a failure) when the tile never arrives.
    std::shared_ptr<image::ImageData> drawTile(test::NginxServer& server, scene::terrain::TileKey const& key,
                                               fx::Bytes const& bytes, std::string const& label) {
        server.writeFile(tilePath(key), std::string(bytes.begin(), bytes.end()));
        auto const loaded = loadTiles(server, image::Color(0xFFFFFF00u), {key});
        EXPECT_TRUE(loaded);
        if (!loaded) {
            return nullptr;
        }
        makeTechnique();
        EXPECT_NE(technique_, nullptr);
        if (technique_ == nullptr) {
            return nullptr;
        }
        view_3d_->extractScene();
        technique_->render(false);
        return readFrame(label);
    }

    // Tile coordinates as fractions of the half width of the tile of `key`
    // (the tile spans -half_ .. half_), and where they land on the screen.
    void useTile(scene::terrain::TileKey const& key) {
        centre_ = tiles_->getTileCenter(key);
        scale_ = tiles_->getTileInfoPerLevel(kLevel).scale;
        half_ = tiles_->getTileInfoPerLevel(kLevel).tileSize / (2.0 * scale_);
    }
    double coord(double f) const { return std::round(f * half_); }
    std::pair<int, int> screen(double fx, double fy) const {
        Vector3 const p =
            view_3d_->project(Vector3(centre_.x + coord(fx) * scale_, centre_.y + coord(fy) * scale_, 0));
        return {static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y))};
    }

    test::ScopedTempDir dir_{"varmo-vector-tile-e2e"};
    Vector3 centre_;
    double scale_ = 1.0;
    double half_ = 0.0;
    std::unique_ptr<test::TestRenderView> view_3d_;
    std::shared_ptr<scene::terrain::ITerrain> ground_;
    std::shared_ptr<scene::terrain::ITileSystem> tiles_;
    std::shared_ptr<geometry::style::IStylesSet> styles_;
    std::shared_ptr<graphics::effect::EffectTechnique> technique_;
    std::shared_ptr<content::IContentManager> manager_;
    std::shared_ptr<scene::layer::ILayer> layer_;
};

TEST_F(VectorTileIntegration, TileFromTheServerIsDrawnWhereItsCoordinatesSay) {
    test::NginxServer* server = test::sharedServer();
    VARMO_REQUIRE_SERVER(server);

    auto const key = makeWorld(38);
    useTile(key);
    ASSERT_LE(half_, 32767.0);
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
    auto const frame = drawTile(*server, key,
                                fx::W8qWriter(fx::TileKind::Vector, fx::CoordinateType::Int16)
                                    .add(fx::PolygonChunk{"area", {}, {area}})
                                    .add(fx::PolylineChunk{"road", {}, {road}})
                                    .bytes(),
                                "tile");
    ASSERT_NE(frame, nullptr);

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

// Map data often has a hole meeting its outer ring at one point. The fill
// must reach round both sides of that point and leave the hole empty.
TEST_F(VectorTileIntegration, HoleTouchingItsOuterRingIsFilledAroundIt) {
    test::NginxServer* server = test::sharedServer();
    VARMO_REQUIRE_SERVER(server);

    auto const key = makeWorld(38);
    useTile(key);
    ASSERT_LE(half_, 32767.0);
    ASSERT_GT(screen(1, -1).first - screen(-1, 1).first, 40) << "the tile spans too few pixels to check";

    // A square whose left side has a vertex where a diamond-shaped hole
    // touches it.
    fx::PolygonFeature area;
    area.rings = {{{coord(-0.8), coord(-0.8)}, {coord(0.8), coord(-0.8)}, {coord(0.8), coord(0.8)},
                   {coord(-0.8), coord(0.8)}, {coord(-0.8), coord(0)}},
                  {{coord(-0.8), coord(0)}, {coord(-0.2), coord(-0.6)}, {coord(0.4), coord(0)},
                   {coord(-0.2), coord(0.6)}}};
    area.tag.add(fx::vector_tag_key::Entity, fx::TagValue::text("park"));
    auto const frame = drawTile(
        *server, key,
        fx::W8qWriter(fx::TileKind::Vector, fx::CoordinateType::Int16).add(fx::PolygonChunk{"area", {}, {area}}).bytes(),
        "touching hole");
    ASSERT_NE(frame, nullptr);

    Rgba const background{0, 0, 0, 255};
    Rgba const fill = rgbaOf(test::serialization::kAreaFill);
    auto check = [&](double fx, double fy, Rgba expected, char const* what) {
        auto const [px, py] = screen(fx, fy);
        EXPECT_TRUE(pixelIs(*frame, px, py, expected)) << what;
    };
    check(-0.65, 0.45, fill, "above the touching point");
    check(-0.65, -0.45, fill, "below the touching point");
    check(0.6, 0.0, fill, "right of the hole");
    check(0.2, 0.5, fill, "above the hole");
    check(0.2, -0.5, fill, "below the hole");
    check(-0.5, 0.0, background, "in the hole, near the touching point");
    check(-0.1, 0.0, background, "in the middle of the hole");
    check(0.9, 0.0, background, "right of the square");
    check(-0.93, 0.0, background, "left of the touching point");
}

TEST_F(VectorTileIntegration, EmptyTilesAreDrawnInTheLayersEmptyColour) {
    test::NginxServer* server = test::sharedServer();
    VARMO_REQUIRE_SERVER(server);

    // Tiles of about 19 pixels: the screen shows the middle tile and its
    // neighbours.
    auto const middle = makeWorld(14);
    auto& view = *view_3d_;
    auto const& info = tiles_->getTileInfoPerLevel(kLevel);
    double const h = info.tileSize / (2.0 * info.scale);
    auto neighbour = [&](int dr, int dc) {
        return scene::terrain::TileKey{kLevel, scene::terrain::GetRow(middle) + dr,
                                       scene::terrain::GetColumn(middle) + dc};
    };
    auto screenOf = [&](scene::terrain::TileKey const& key) {
        Vector3 const p = view.project(tiles_->getTileCenter(key));
        return std::pair<int, int>(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    };
    {
        auto const [l, t] = screenOf(neighbour(0, -1));
        auto const [r, b] = screenOf(neighbour(0, 1));
        ASSERT_GT(r - l, 24) << "tiles too small to check";
        ASSERT_GE(l, 2);
        ASSERT_LE(r, kWidth - 2);
        (void)t;
        (void)b;
    }

    // The middle tile and its right neighbour are real: an area over the
    // whole tile. Every other tile around is a 5-byte body.
    fx::PolygonFeature area;
    area.rings = {{{-h, -h}, {h, -h}, {h, h}, {-h, h}}};
    area.tag.add(fx::vector_tag_key::Entity, fx::TagValue::text("park"));
    auto const real = fx::W8qWriter(fx::TileKind::Vector, fx::CoordinateType::Int16)
                          .add(fx::PolygonChunk{"area", {}, {area}})
                          .bytes();
    std::vector<scene::terrain::TileKey> realTiles{middle, neighbour(0, 1)};
    std::vector<scene::terrain::TileKey> emptyTiles;
    for (int dr = -3; dr <= 3; ++dr) {
        for (int dc = -3; dc <= 3; ++dc) {
            auto const key = neighbour(dr, dc);
            bool const isReal = std::find(realTiles.begin(), realTiles.end(), key) != realTiles.end();
            server->writeFile(tilePath(key), isReal ? std::string(real.begin(), real.end()) : std::string("empty"));
            if (!isReal && std::abs(dr) <= 1 && std::abs(dc) <= 1) {
                emptyTiles.push_back(key);
            }
        }
    }

    // The technique first: the reader puts its empty-tile layer into the
    // view's "vector" passes when the first empty tile comes.
    makeTechnique();
    ASSERT_NE(technique_, nullptr);
    std::vector<scene::terrain::TileKey> wanted = realTiles;
    wanted.insert(wanted.end(), emptyTiles.begin(), emptyTiles.end());
    ASSERT_TRUE(loadTiles(*server, image::Color(0x00FF00FFu), wanted));

    view.extractScene();
    technique_->render(false);
    auto const frame = readFrame("empty tiles");

    Rgba const green{0, 255, 0, 255};
    Rgba const fill = rgbaOf(test::serialization::kAreaFill);
    for (auto const& key : realTiles) {
        auto const [x, y] = screenOf(key);
        EXPECT_TRUE(pixelIs(*frame, x, y, fill)) << "real tile " << scene::terrain::GetColumn(key);
    }
    for (auto const& key : emptyTiles) {
        auto const [x, y] = screenOf(key);
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
            continue;
        }
        EXPECT_TRUE(pixelIs(*frame, x, y, green))
            << "empty tile " << scene::terrain::GetRow(key) << ", " << scene::terrain::GetColumn(key);
    }
}

}  // namespace
}  // namespace varmo

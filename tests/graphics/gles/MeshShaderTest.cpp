// The building, building-outline, raster-mesh, textured and label shaders
// drawing real vertex layouts on Mesa: boxes extruded by the extruded-polygon
// builder, vector-mesh and raster-mesh tiles from the fixture writer read by
// their chunk groups and made shapes, a decoded PNG on the unit plane, and
// label quads on a 1024 x 1024 page, checked at chosen pixels of the
// read-back frame.

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "varmo/base/container/ByteArray.h"
#include "fixtures/Generators.h"
#include "fixtures/Images.h"
#include "fixtures/W8q.h"
#include "varmo/geometry/builder/VectorMeshDataBuilder.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/serialization/w8q/RasterMeshChunkGroupT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/serialization/w8q/VectorMeshChunkGroupT.h"
#include "varmo/scene/DefaultSceneManager.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/geometry/label/LabelVertexData.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/geometry/style/PalletePerLevelStyles.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/ImageEncoder.h"
#include "DataPaths.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::effect;
using varmo::base::container::ByteArray;
using varmo::geometry::style::IStyles;
using varmo::geometry::style::PalletePerLevelStyle;
using varmo::geometry::style::PalletePerLevelStyles;
using varmo::geometry::style::StyleData;
using varmo::graphics::factory::EffectFactory;
using varmo::graphics::view::ViewEffectParameterType;
using varmo::image::Color;
using varmo::image::ImageData;
using varmo::test::gles::EffectFixture;
using varmo::test::gles::Rgba;

using Matrix4d = varmo::test::graphics::Matrix4d;
using Vector4f = varmo::math::algebra::Vector4T<float, float>;
using Point2 = varmo::math::algebra::Vector2T<float, float>;

Rgba const kBackground{0, 0, 0, 255};

std::string readText(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path effectsDir() {
    return std::filesystem::path(VARMO_SHADER_ASSETS);
}

Rgba scaled(Rgba c, float shade) {
    return {int(std::lround(c[0] * shade)), int(std::lround(c[1] * shade)), int(std::lround(c[2] * shade)), c[3]};
}

// One extruded footprint as the extruded-polygon builder makes it: the roof
// per point with normal (0, 0, 127), four vertices and six indices per wall
// segment with the normal to the left of the segment, the roof-edge lines and
// vertical lines at sharp corners and at the closing point.
using Building = varmo::geometry::buffer::VectorMeshBufferT<float>;

// `ring` repeats its first point at its end; all of it is one wall range.
Building extrude(std::vector<Point2> const& ring, float base, float height,
                 std::shared_ptr<varmo::geometry::style::IStyle> const& style) {
    varmo::geometry::builder::ExtrudedPolygonDataT<float> footprint;
    footprint.points = ring;
    footprint.ringSizes = {static_cast<std::uint16_t>(ring.size())};
    footprint.wallRanges = {{0, static_cast<std::uint16_t>(ring.size())}};
    footprint.style = style;
    footprint.baseHeight = base;
    footprint.height = height;
    std::vector<Building> built;
    EXPECT_TRUE(varmo::geometry::builder::VectorMeshDataBuilder<float>::FillExtrudedPolygon(&built, footprint));
    return built.empty() ? Building{} : built.front();
}

std::vector<Point2> box(float x0, float y0, float x1, float y1, bool clockwise = false) {
    if (clockwise) {
        return {Point2(x0, y0), Point2(x0, y1), Point2(x1, y1), Point2(x1, y0), Point2(x0, y0)};
    }
    return {Point2(x0, y0), Point2(x1, y0), Point2(x1, y1), Point2(x0, y1), Point2(x0, y0)};
}

// Pixel units (0 .. 64 across the screen, y north) seen from the south with
// the view axis tilted by `tilt` from straight down: screen y is
// y cos t + z sin t, and depth grows to the north and downwards.
Matrix4d tiltedCamera(double tilt) {
    double const c = std::cos(tilt);
    double const s = std::sin(tilt);
    double const depth = 1.0 / 128.0;
    Matrix4d m = Matrix4d::Identity();
    m.m[0] = 1.0 / 32.0;
    m.m[5] = c / 32.0;
    m.m[6] = s * depth;
    m.m[9] = s / 32.0;
    m.m[10] = -c * depth;
    m.m[12] = -1.0;
    m.m[13] = -1.0;
    return m;
}

// One pass of a technique: the program pair, the layer it draws and its
// states.
struct PassSpec {
    std::string name;
    std::string program;
    std::string layer;
    IEffectPass::DepthTest depth{CompareMode::Always, false};
    bool blend = false;
};

class MeshShaderIntegration : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        if (IsSkipped() || HasFailure()) {
            return;
        }
        for (std::string const pair : {"building/building", "building/building_outline", "textured/textured",
                                       "label/label", "raster_mesh/raster_mesh"}) {
            std::string const name = std::filesystem::path(pair).filename().string();
            device_->addVertexShader(name, readText(effectsDir() / (pair + "_vs.glsl")));
            device_->addFragmentShader(name, readText(effectsDir() / (pair + "_fs.glsl")));
        }
        view_->effectParameters[ViewEffectParameterType::ViewLevel] = Vector4f{12.0f, 0.0f, 0.0f, 0.0f};
        view_->effectParameters[ViewEffectParameterType::ViewScale] = Vector4f{1.0f, 1.0f, 1.0f, 1.0f};
        view_->effectParameters[ViewEffectParameterType::DimmedColor] = Vector4f{1.0f, 1.0f, 1.0f, 1.0f};
    }

    template <typename Vertex>
    std::shared_ptr<renderable::RenderableCustomMesh> mesh(
        std::shared_ptr<buffer::VertexComponent const> const& layout, std::vector<Vertex> const& vertices,
        std::vector<std::uint16_t> const& indices, Matrix4d const& model) {
        auto vb = device_->createVertexBuffer(layout, BufferUsageType::StaticDraw,
                                              static_cast<unsigned>(vertices.size()), true);
        auto bytes = std::make_shared<ByteArray>(vb->getByteLength());
        bytes->writeBuffer(vertices.data(), static_cast<unsigned>(vertices.size() * sizeof(Vertex)));
        vb->upload(bytes, 0, static_cast<unsigned>(vertices.size()));
        auto ib = device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw,
                                             static_cast<unsigned>(indices.size()), true);
        auto indexBytes = std::make_shared<ByteArray>(ib->getByteLength());
        for (auto i : indices) {
            indexBytes->writeUint16(i);
        }
        ib->upload(indexBytes, 0, static_cast<unsigned>(indices.size()));
        return std::make_shared<renderable::RenderableCustomMesh>(std::make_shared<Matrix4d>(model), vb, ib);
    }

    // The building and its outline as two renderables on the layers
    // "building" and "outline", coloured by `styles`.
    void addBuilding(Building const& b, IStyles& styles, Matrix4d const& camera) {
        auto const texel = styles.getPixelUv();
        auto const palette = styles.getTexture(device_.get());
        auto walls = mesh(buffer::VertexComponentPreset::GetVMVertex(), b.vertices, b.indices, camera);
        auto lines =
            mesh(buffer::VertexComponentPreset::GetVMOVertex(), b.outlineVertices, b.outlineIndices, camera);
        lines->setPrimitiveType(PrimitiveType::Lines);
        for (auto const& r : {walls, lines}) {
            r->getMaterial()->setParameter(material::MaterialType::DiffuseColor, {1.0f, 1.0f, 1.0f, 1.0f});
            r->getMaterial()->addTexture(texture::TextureLayer::Diffuse, palette);
            r->setParameter(EffectParameterType::PaletteInfo, {texel.x, texel.y, 0.0f, 1.0f});
        }
        view_->addRenderable("building", walls);
        view_->addRenderable("outline", lines);
    }

    // Clears colour to black and depth to 1, then runs the passes in order.
    void render(std::vector<PassSpec> const& passes) {
        auto tech = std::dynamic_pointer_cast<EffectTechnique>(EffectFactory::CreateEffectTechnique(view_.get()));
        auto renderPass = std::make_shared<RenderPass>();
        renderPass->setRenderTargetIndex(0);
        tech->addRenderPass(renderPass);
        tech->setRenderer(view_.get());
        int z = 10;
        for (auto const& spec : passes) {
            auto pass = EffectFactory::CreateEffectPass(view_.get(), spec.name, spec.program, spec.program);
            pass->addLayerInfo({spec.layer, 0});
            pass->setCulling(CullFaceType::CullNone);
            pass->setDepthTest(spec.depth);
            if (spec.blend) {
                pass->setBlendState({BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendFactor::One,
                                     BlendFactor::OneMinusSourceAlpha, BlendMode::Add, BlendMode::Add});
            } else {
                pass->setBlendState({BlendFactor::One, BlendFactor::Zero, BlendFactor::One, BlendFactor::Zero,
                                     BlendMode::Add, BlendMode::Add});
            }
            pass->setZOrder(z++);
            tech->addPass(pass, 0);
        }
        auto clear = EffectFactory::CreateClearAllBufferCommand(view_.get(), Color(0x000000FFu), 1.0f, 0);
        clear->setZOrder(-5);
        tech->addCommand(clear, 0);
        tech->render(false);
    }

    void renderBuildings(CompareMode outlineCompare = CompareMode::LessEqual) {
        render({{"building", "building", "building", {CompareMode::LessEqual, true}, false},
                {"outline", "building_outline", "outline", {outlineCompare, false}, false}});
    }

    // Pixel (x, y) counted from the bottom-left corner.
    static ::testing::AssertionResult at(ImageData const& frame, int x, int y, Rgba expected) {
        return pixelIs(frame, x, kHeight - 1 - y, expected);
    }
    static Rgba pixel(ImageData const& frame, int x, int y) {
        return varmo::test::gles::pixelAt(frame, x, kHeight - 1 - y);
    }
    // The highest row of column x, counted from the bottom, that is drawn.
    static int firstDrawnRowFromTop(ImageData const& frame, int x) {
        for (int y = kHeight - 1; y >= 0; --y) {
            if (pixel(frame, x, y) != kBackground) {
                return y;
            }
        }
        return -1;
    }
};

StyleData buildingStyle(Color fill, Color stroke) {
    StyleData d;
    d.color = fill;
    d.width = 1.0f;
    d.strokeWidth = 1.0f;
    d.strokeColor = stroke;
    return d;
}

// Two styles over every level: 0 red with a green outline, 1 blue with a
// white outline.
std::shared_ptr<PalletePerLevelStyles> buildingStyles(std::string const& name = "buildings") {
    auto group = std::make_shared<PalletePerLevelStyles>(name, 0, 20, std::vector<varmo::geometry::style::DashStyleData>{});
    group->addStyle(0, std::make_shared<PalletePerLevelStyle>(
                           std::vector<StyleData>(21, buildingStyle(Color(0xFF0000FFu), Color(0x00FF00FFu)))));
    group->addStyle(1, std::make_shared<PalletePerLevelStyle>(
                           std::vector<StyleData>(21, buildingStyle(Color(0x0000FFFFu), Color(0xFFFFFFFFu)))));
    group->build();
    return group;
}

Rgba const kRoofRed{255, 0, 0, 255};
Rgba const kRoofBlue{0, 0, 255, 255};
Rgba const kOutlineGreen{0, 255, 0, 255};
// Walls facing north or south: 0.6 + 0.5 × 0.48.
constexpr float kWallShadeY = 0.84f;

TEST_F(MeshShaderIntegration, BuildingFromAboveShowsItsRoofAndOutline) {
    auto styles = buildingStyles();
    auto const red = styles->getStyle(0);
    // Edges on pixel centres so each outline lights one column or row.
    addBuilding(extrude(box(20.5f, 20.5f, 44.5f, 44.5f), 0.0f, 16.0f, red), *styles, tiltedCamera(0.0));
    // The edges lie in the roof's plane: pulled towards the viewer they pass
    // even a strict depth test against it.
    for (auto compare : {CompareMode::LessEqual, CompareMode::Less}) {
        SCOPED_TRACE(static_cast<int>(compare));
        renderBuildings(compare);
        auto frame = readFrame("above");
        EXPECT_TRUE(at(*frame, 32, 32, kRoofRed));
        EXPECT_TRUE(at(*frame, 22, 40, kRoofRed));
        EXPECT_TRUE(at(*frame, 44, 32, kOutlineGreen));
        EXPECT_TRUE(at(*frame, 32, 20, kOutlineGreen));
        EXPECT_TRUE(at(*frame, 20, 32, kOutlineGreen));
        EXPECT_TRUE(at(*frame, 32, 44, kOutlineGreen));
        EXPECT_TRUE(at(*frame, 10, 32, kBackground));
        EXPECT_TRUE(at(*frame, 50, 50, kBackground));
    }
}

TEST_F(MeshShaderIntegration, TiltedBuildingShowsAShadedWallBelowItsRoofEitherRingDirection) {
    auto styles = buildingStyles();
    auto const red = styles->getStyle(0);
    double const tilt = std::acos(0.5);  // 60 degrees: screen y = y / 2 + z × 0.866
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        view_->collectors.clear();
        // Footprint y 20 .. 60 spans screen rows 10 .. 30 at the ground; a
        // height of 16 lifts the roof by 13.9 rows: the south wall covers rows
        // 10 .. 23.9, the roof 23.9 .. 43.9.
        addBuilding(extrude(box(16.0f, 20.0f, 48.0f, 60.0f, clockwise), 0.0f, 16.0f, red), *styles,
                    tiltedCamera(tilt));
        renderBuildings();
        auto frame = readFrame(clockwise ? "clockwise" : "counter-clockwise");
        EXPECT_TRUE(at(*frame, 32, 34, kRoofRed));
        EXPECT_TRUE(at(*frame, 32, 16, scaled(kRoofRed, kWallShadeY)));
        EXPECT_TRUE(at(*frame, 32, 6, kBackground));
        EXPECT_TRUE(at(*frame, 32, 48, kBackground));
        // The roof's front edge in the outline colour.
        EXPECT_EQ(pixel(*frame, 32, 23)[1] + pixel(*frame, 32, 24)[1], 255) << "one of the rows is green";
    }
}

TEST_F(MeshShaderIntegration, NearerBuildingHidesAFartherOneWhateverTheDrawingOrder) {
    auto styles = buildingStyles();
    double const tilt = std::acos(0.5);
    // The blue building stands behind the red one, as tall: on screen its
    // wall (rows 17 .. 37.8) lies behind the red roof (rows 25.8 .. 35.8)
    // and wall (rows 5 .. 25.8), and only its roof (rows 37.8 .. 47.8)
    // shows above them.
    auto const near = extrude(box(16.0f, 10.0f, 48.0f, 30.0f), 0.0f, 24.0f, styles->getStyle(0));
    auto const far = extrude(box(24.0f, 34.0f, 40.0f, 54.0f), 0.0f, 24.0f, styles->getStyle(1));
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near first" : "far first");
        view_->collectors.clear();
        addBuilding(nearFirst ? near : far, *styles, tiltedCamera(tilt));
        addBuilding(nearFirst ? far : near, *styles, tiltedCamera(tilt));
        renderBuildings();
        auto frame = readFrame(nearFirst ? "near-first" : "far-first");
        EXPECT_TRUE(at(*frame, 32, 30, kRoofRed));
        EXPECT_TRUE(at(*frame, 32, 20, scaled(kRoofRed, kWallShadeY)));
        EXPECT_TRUE(at(*frame, 32, 42, kRoofBlue));
        EXPECT_TRUE(at(*frame, 20, 42, kBackground));
    }
}

TEST_F(MeshShaderIntegration, HeightScaleLowersTheRoofLine) {
    auto styles = buildingStyles();
    auto const red = styles->getStyle(0);
    double const tilt = std::acos(0.5);
    addBuilding(extrude(box(16.0f, 20.0f, 48.0f, 40.0f), 0.0f, 32.0f, red), *styles, tiltedCamera(tilt));
    renderBuildings();
    // Top at 20 + 27.7 = 47.7.
    int const full = firstDrawnRowFromTop(*readFrame("scale-1"), 32);
    view_->effectParameters[ViewEffectParameterType::ViewScale] = Vector4f{1.0f, 1.0f, 0.5f, 1.0f};
    renderBuildings();
    // Top at 20 + 13.9 = 33.9.
    int const half = firstDrawnRowFromTop(*readFrame("scale-0.5"), 32);
    EXPECT_NEAR(full, 47, 1);
    EXPECT_NEAR(half, 33, 1);
}

// A vector-mesh tile as it comes from the server: the writer's bytes, read by
// the tile kind's chunk group into shape data, made a shape on this device
// and drawn by the map's "building" and "building_outline" passes, which take
// the meshes named "building" and "building_outline".
class BuildingTileIntegration : public MeshShaderIntegration {
protected:
    std::shared_ptr<varmo::scene::node::shape::IShape> tileShape(varmo::fixtures::Bytes const& file) {
        namespace w8q = varmo::geometry::serialization::w8q;
        auto set = varmo::geometry::factory::StyleFactory::CreateStylesSet();
        set->setName("tile");
        set->initialize();
        set->addStyles(buildingStyles("building"));
        set_ = set;
        w8q::ChunkOption option;
        option.scale = {1.0, 1.0, 1.0};
        option.position = {0.0, 0.0, 0.0};
        option.orientation = w8q::ChunkOption::Quaternion::Identity();
        ByteArray bytes(static_cast<unsigned>(file.size()));
        bytes.writeBuffer(file.data(), static_cast<unsigned>(file.size()));
        // The group reads from the chunk count on.
        bytes.setPosition(static_cast<unsigned>(varmo::fixtures::kW8qHeaderSize - 2));
        auto data = w8q::VectorMeshChunkGroupT<std::int16_t, float>(option, set, view_.get()).build(&bytes);
        varmo::scene::DefaultSceneManager scene(view_.get());
        return data->toShape(&scene, device_.get(), nullptr);
    }

    void TearDown() override {
        if (set_ && device_) {
            set_->release(device_.get());
        }
        MeshShaderIntegration::TearDown();
    }

    // Draws the shape's meshes through the view's reference matrix.
    std::shared_ptr<ImageData> draw(varmo::scene::node::shape::IShape const& shape, Matrix4d const& camera,
                                    std::string const& label) {
        view_->collectors.clear();
        view_->referenceViewMatrix = camera;
        for (auto const& mesh : shape.getMeshes()) {
            for (auto const& renderable : mesh->getRenderables()) {
                view_->addRenderable(mesh->getName(), renderable);
            }
        }
        render({{"building", "building", "building", {CompareMode::LessEqual, true}, false},
                {"building_outline", "building_outline", "building_outline", {CompareMode::LessEqual, false}, false}});
        return readFrame(label);
    }

    std::shared_ptr<varmo::geometry::style::IStylesSet> set_;
};

varmo::fixtures::ExtrudedFeature tileBuilding(std::uint16_t style, std::vector<Point2> const& ring, float height) {
    varmo::fixtures::ExtrudedFeature f;
    f.styleId = style;
    f.height = height;
    f.rings.emplace_back();
    for (auto const& p : ring) {
        f.rings.back().push_back({p.x, p.y});
    }
    return f;
}

TEST_F(BuildingTileIntegration, TileShowsRoofsFromAboveWallsWhenTiltedAndHidesTheFartherBuilding) {
    // The scene of the drawing-order test above, as one tile: the red
    // building in front of the blue one, as tall.
    auto const tile = varmo::fixtures::W8qWriter(varmo::fixtures::TileKind::VectorMesh,
                                                 varmo::fixtures::CoordinateType::Int16)
                          .add(varmo::fixtures::ExtrudedPolygonChunk{
                              "building",
                              {},
                              {tileBuilding(1, box(24, 34, 40, 54), 24), tileBuilding(0, box(16, 10, 48, 30), 24)}})
                          .bytes();
    auto const shape = tileShape(tile);
    ASSERT_NE(shape, nullptr);
    std::vector<std::string> names;
    for (auto const& mesh : shape->getMeshes()) {
        names.push_back(mesh->getName());
    }
    ASSERT_EQ(names, (std::vector<std::string>{"building", "building_outline"}));

    auto const above = draw(*shape, tiltedCamera(0.0), "tile-above");
    EXPECT_TRUE(at(*above, 32, 20, kRoofRed));
    EXPECT_TRUE(at(*above, 32, 44, kRoofBlue));
    EXPECT_EQ(pixel(*above, 32, 9)[1] + pixel(*above, 32, 10)[1], 255) << "the red roof's south edge is green";
    EXPECT_TRUE(at(*above, 8, 32, kBackground));

    auto const tilted = draw(*shape, tiltedCamera(std::acos(0.5)), "tile-tilted");
    EXPECT_TRUE(at(*tilted, 32, 30, kRoofRed));
    EXPECT_TRUE(at(*tilted, 32, 20, scaled(kRoofRed, kWallShadeY)));
    EXPECT_TRUE(at(*tilted, 32, 42, kRoofBlue));
    EXPECT_TRUE(at(*tilted, 20, 42, kBackground));
}

// A raster-mesh tile as it comes from the server: a 16 x 16 PNG of four
// 8 x 8 quadrants on a square of pixel units 8 .. 56, read by the tile
// kind's chunk group, made a shape on this device and drawn by the
// raster-mesh pass. The texture is kept in 4 bits a channel.
class RasterTileIntegration : public MeshShaderIntegration {
protected:
    std::shared_ptr<varmo::scene::node::shape::IShape> tileShape(varmo::fixtures::Bytes const& file) {
        namespace w8q = varmo::geometry::serialization::w8q;
        auto set = varmo::geometry::factory::StyleFactory::CreateStylesSet();
        set->setName("aerial");
        set->initialize();
        ByteArray bytes(static_cast<unsigned>(file.size()));
        bytes.writeBuffer(file.data(), static_cast<unsigned>(file.size()));
        bytes.setPosition(static_cast<unsigned>(varmo::fixtures::kW8qHeaderSize - 2));
        auto data = w8q::RasterMeshChunkGroupT<std::int16_t, std::int16_t>(w8q::ChunkOption{}, set, view_.get())
                        .build(&bytes);
        varmo::scene::DefaultSceneManager scene(view_.get());
        return data->toShape(&scene, device_.get(), nullptr);
    }
};

TEST_F(RasterTileIntegration, TileShowsItsTextureNorthUpAtFourBitPrecision) {
    namespace fx = varmo::fixtures;
    // North-west red, north-east green, south-west and south-east colours
    // that 4 bits a channel (a byte over 17, rounded down) keep as 7, 3, 15
    // and 11, 5, 2: shown as 119, 51, 255 and 187, 85, 34.
    std::uint8_t const quadrants[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {128, 64, 255, 255}, {200, 100, 48, 255}};
    fx::Image image{16, 16, 4, {}};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            auto const* c = quadrants[(y < 8 ? 0 : 2) + (x < 8 ? 0 : 1)];
            image.pixels.insert(image.pixels.end(), c, c + 4);
        }
    }
    fx::TextureChunk texture;
    texture.id = 5;
    texture.image = fx::encodePng(image);
    fx::RasterMeshChunk mesh;
    mesh.name = "aerial";
    std::int16_t const full = static_cast<std::int16_t>(fx::kUvScale);
    std::vector<fx::Ps4Ts2> const corners = {
        {8, 8, 0, 0, 0, full}, {56, 8, 0, 0, full, full}, {56, 56, 0, 0, full, 0}, {8, 56, 0, 0, 0, 0}};
    mesh.setVertices(corners);
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.renderables = {{0, 0, 6, {}, {5}}};
    auto const shape = tileShape(fx::W8qWriter(fx::TileKind::RasterMesh, fx::CoordinateType::Int16)
                                     .add(fx::RasterHeader{})
                                     .add(texture)
                                     .add(mesh)
                                     .bytes());
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->getMeshes().size(), 1u);

    view_->collectors.clear();
    view_->referenceViewMatrix = tiltedCamera(0.0);
    for (auto const& renderable : shape->getMeshes()[0]->getRenderables()) {
        view_->addRenderable("aerial", renderable);
    }
    render({{"aerial", "raster_mesh", "aerial", {CompareMode::LessEqual, true}, false}});
    auto const frame = readFrame("raster");
    // Quadrant centres, three pixels to a texel.
    EXPECT_TRUE(at(*frame, 20, 44, {255, 0, 0, 255}));
    EXPECT_TRUE(at(*frame, 44, 44, {0, 255, 0, 255}));
    EXPECT_TRUE(at(*frame, 20, 20, {119, 51, 255, 255}));
    EXPECT_TRUE(at(*frame, 44, 20, {187, 85, 34, 255}));
    EXPECT_TRUE(at(*frame, 4, 32, kBackground));
    EXPECT_TRUE(at(*frame, 32, 60, kBackground));
}

// A 2 × 2 PNG with red at the north-west, green at the north-east, blue at
// the south-west and white at the south-east, decoded by the engine.
std::shared_ptr<ImageData> decodedQuadrants() {
    ImageData source(2, 2, varmo::image::PixelFormat::RGBA8888);
    source.setColor({0, 0}, Color(0xFF0000FFu));
    source.setColor({1, 0}, Color(0x00FF00FFu));
    source.setColor({0, 1}, Color(0x0000FFFFu));
    source.setColor({1, 1}, Color(0xFFFFFFFFu));
    auto const png = varmo::image::ImageEncoder().encode(source, varmo::image::ImageFormat::PNG, false);
    varmo::image::ImageDecoder decoder;
    auto const header = decoder.decodeHeader(*png, png->getLength());
    EXPECT_EQ(header.imageFormat, varmo::image::ImageFormat::PNG);
    auto image = std::make_shared<ImageData>(header.width, header.height, varmo::image::PixelFormat::RGBA8888);
    EXPECT_TRUE(decoder.decode(image.get(), *png, header.imageFormat, png->getLength()));
    return image;
}

TEST_F(MeshShaderIntegration, TexturedUnitPlaneShowsTheImageNorthUpAndBlendsByItsDiffuseAlpha) {
    auto const image = decodedQuadrants();
    auto texture =
        device_->createTexture2D(2, 2, varmo::image::PixelFormat::RGBA8888, SamplerFilterType::Nearest,
                                 SamplerFilterType::Nearest, SamplerWrapType::ClampToEdge,
                                 SamplerWrapType::ClampToEdge, false, true, false);
    texture->upload(image);
    // A tile of 1.5 clip units centred at (0.25, 0): the unit plane scaled by
    // the tile size and moved to the tile centre.
    auto vertices = std::make_shared<ByteArray>(80);
    auto indices = std::make_shared<ByteArray>(12);
    varmo::geometry::serialization::PrimitiveData::FillXYUnitPlaneVerticeAndIndices_PT(vertices, indices, 1.0f,
                                                                                       {0.0f, 0.0f}, false);
    auto vb = device_->createVertexBuffer(buffer::VertexComponentPreset::GetPT(), BufferUsageType::StaticDraw, 4,
                                          true);
    vertices->setPosition(0);
    vb->upload(vertices, 0, 4);
    auto ib = device_->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 6, true);
    indices->setPosition(0);
    ib->upload(indices, 0, 6);
    Matrix4d model = Matrix4d::Identity();
    model.m[0] = 1.5;
    model.m[5] = 1.5;
    model.m[12] = 0.25;
    auto tile = std::make_shared<renderable::RenderableCustomMesh>(std::make_shared<Matrix4d>(model), vb, ib);
    tile->getMaterial()->addTexture(texture::TextureLayer::Diffuse, texture);

    struct Case {
        float alpha;
        float share;
    } const cases[] = {{1.0f, 1.0f}, {0.5f, 0.5f}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.alpha);
        tile->getMaterial()->setParameter(material::MaterialType::DiffuseColor, {1.0f, 1.0f, 1.0f, c.alpha});
        view_->collectors.clear();
        view_->addRenderable("tiles", tile);
        render({{"tiles", "textured", "tiles", {CompareMode::Always, false}, true}});
        auto frame = readFrame("tile");
        // The square spans clip x -0.5 .. 1.0 and y -0.75 .. 0.75: pixels
        // 16 .. 64 and rows 8 .. 56 from the bottom.
        EXPECT_TRUE(at(*frame, 28, 44, scaled({255, 0, 0, 255}, c.share)));
        EXPECT_TRUE(at(*frame, 52, 44, scaled({0, 255, 0, 255}, c.share)));
        EXPECT_TRUE(at(*frame, 28, 20, scaled({0, 0, 255, 255}, c.share)));
        EXPECT_TRUE(at(*frame, 52, 20, scaled({255, 255, 255, 255}, c.share)));
        EXPECT_TRUE(at(*frame, 8, 32, kBackground));
        EXPECT_TRUE(at(*frame, 32, 60, kBackground));
    }
}

// Label pages: a 1024 x 1024 page holding known blocks, and quads written the
// way the label parts write them.
class LabelShaderIntegration : public MeshShaderIntegration {
protected:
    static constexpr float kTexel = 1.0f / 1024.0f;

    using Quad = varmo::geometry::label::LabelQuad;

    std::shared_ptr<texture::ITexture> page(std::shared_ptr<ImageData> const& image) {
        auto texture =
            device_->createTexture2D(1024, 1024, varmo::image::PixelFormat::RGBA8888, SamplerFilterType::Linear,
                                     SamplerFilterType::Linear, SamplerWrapType::ClampToEdge,
                                     SamplerWrapType::ClampToEdge, false, false, true);
        texture->upload(image);
        return texture;
    }

    // The quad that draws the page block at `at` of `size` with its top-left
    // corner at screen pixel `screen` (y downwards): corners lower-left,
    // upper-left, upper-right, lower-right, texture corners inset by half a
    // texel.
    static Quad quad(Point2 at, Point2 size, Point2 screen, bool dimmed = false, float alpha = 1.0f) {
        float const uMin = (at.x + 0.5f) * kTexel;
        float const vMin = (at.y + 0.5f) * kTexel;
        float const uMax = (at.x + size.x - 0.5f) * kTexel;
        float const vMax = (at.y + size.y - 0.5f) * kTexel;
        std::array<std::uint8_t, 4> const color{static_cast<std::uint8_t>(dimmed ? 1 : 0), 255, 255,
                                                static_cast<std::uint8_t>(alpha * 255.0f)};
        Point2 const lo = screen;
        Point2 const hi(screen.x + size.x, screen.y + size.y);
        Quad q;
        q[0] = {{lo.x, hi.y}, {uMin, vMax}, color};
        q[1] = {{lo.x, lo.y}, {uMin, vMin}, color};
        q[2] = {{hi.x, lo.y}, {uMax, vMin}, color};
        q[3] = {{hi.x, hi.y}, {uMax, vMax}, color};
        return q;
    }

    // Renderables over consecutive index ranges of one buffer of `quads`,
    // renderable k drawing `counts[k]` quads with `pages[k]`.
    void addQuads(std::vector<Quad> const& quads, std::vector<std::shared_ptr<texture::ITexture>> const& pages,
                  std::vector<unsigned> const& counts) {
        std::vector<varmo::geometry::label::LabelVertexData> vertices;
        for (auto const& q : quads) {
            vertices.insert(vertices.end(), q.begin(), q.end());
        }
        auto indexBytes = std::make_shared<ByteArray>(static_cast<unsigned>(quads.size() * 12));
        varmo::geometry::serialization::PrimitiveData::FillSpriteQuadIndices(indexBytes,
                                                                            static_cast<unsigned>(quads.size()));
        std::vector<std::uint16_t> indices(quads.size() * 6);
        indexBytes->setPosition(0);
        for (auto& i : indices) {
            i = indexBytes->readUint16();
        }
        auto shared = mesh(buffer::VertexComponentPreset::GetP4Cb4(), vertices, indices, Matrix4d::Identity());
        unsigned first = 0;
        for (std::size_t k = 0; k < pages.size(); ++k) {
            auto r = std::make_shared<renderable::RenderableCustomMesh>(
                std::make_shared<Matrix4d>(Matrix4d::Identity()), shared->getVertexBuffer(buffer::VertexSemantic::Position),
                shared->getIndexBuffer());
            r->getMaterial()->addTexture(texture::TextureLayer::Diffuse, pages[k]);
            r->setIndexOffset(first * 6);
            r->setIndexLength(counts[k] * 6);
            first += counts[k];
            view_->addRenderable("labels", r);
        }
    }

    void renderLabels() { render({{"labels", "label", "labels", {CompareMode::Always, false}, true}}); }

    // Pixel (x, y) from the top-left corner, as the quads are written.
    static ::testing::AssertionResult screenAt(ImageData const& frame, int x, int y, Rgba expected) {
        return pixelIs(frame, x, y, expected);
    }
};

// A page with a 16 × 16 block at (100, 200): red top-left, green top-right,
// blue bottom-left and white bottom-right quarters; and a 10 × 10 white
// block at (600, 900).
std::shared_ptr<ImageData> testPage(Color quarter = Color(0xFF0000FFu)) {
    auto image = std::make_shared<ImageData>(1024, 1024, varmo::image::PixelFormat::RGBA8888);
    image->fillColor(Color(0x00000000u));
    for (unsigned y = 0; y < 16; ++y) {
        for (unsigned x = 0; x < 16; ++x) {
            Color const c = y < 8 ? (x < 8 ? quarter : Color(0x00FF00FFu))
                                  : (x < 8 ? Color(0x0000FFFFu) : Color(0xFFFFFFFFu));
            image->setColor({int(100 + x), int(200 + y)}, c);
        }
    }
    for (unsigned y = 0; y < 10; ++y) {
        for (unsigned x = 0; x < 10; ++x) {
            image->setColor({int(600 + x), int(900 + y)}, Color(0xFFFFFFFFu));
        }
    }
    return image;
}

TEST_F(LabelShaderIntegration, QuadShowsItsPageBlockAtItsPixelRectangleYDown) {
    auto const pageTexture = page(testPage());
    addQuads({quad({100, 200}, {16, 16}, {8, 40}), quad({600, 900}, {10, 10}, {40, 4})}, {pageTexture}, {2});
    renderLabels();
    auto frame = readFrame("labels");
    // Block 1 covers x 8 .. 23, y 40 .. 55 from the top.
    EXPECT_TRUE(screenAt(*frame, 10, 42, {255, 0, 0, 255}));
    EXPECT_TRUE(screenAt(*frame, 21, 42, {0, 255, 0, 255}));
    EXPECT_TRUE(screenAt(*frame, 10, 53, {0, 0, 255, 255}));
    EXPECT_TRUE(screenAt(*frame, 21, 53, {255, 255, 255, 255}));
    EXPECT_TRUE(screenAt(*frame, 8, 40, {255, 0, 0, 255}));
    EXPECT_TRUE(screenAt(*frame, 23, 55, {255, 255, 255, 255}));
    EXPECT_TRUE(screenAt(*frame, 7, 42, kBackground));
    EXPECT_TRUE(screenAt(*frame, 24, 53, kBackground));
    EXPECT_TRUE(screenAt(*frame, 10, 39, kBackground));
    EXPECT_TRUE(screenAt(*frame, 10, 56, kBackground));
    // Block 2 covers x 40 .. 49, y 4 .. 13.
    EXPECT_TRUE(screenAt(*frame, 40, 4, {255, 255, 255, 255}));
    EXPECT_TRUE(screenAt(*frame, 49, 13, {255, 255, 255, 255}));
    EXPECT_TRUE(screenAt(*frame, 50, 8, kBackground));
    EXPECT_TRUE(screenAt(*frame, 45, 14, kBackground));
}

TEST_F(LabelShaderIntegration, AlphaByteAndDimmedByteTintThePart) {
    auto const pageTexture = page(testPage());
    struct Case {
        const char* name;
        bool dimmed;
        float alpha;
        Vector4f dimmedColor;
        Rgba white;
    } const cases[] = {
        {"plain", false, 1.0f, {0.5f, 0.5f, 0.5f, 1.0f}, {255, 255, 255, 255}},
        {"alpha byte 127", false, 127.0f / 255.0f, {1.0f, 1.0f, 1.0f, 1.0f}, {127, 127, 127, 255}},
        {"dimmed, default colour", true, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, {255, 255, 255, 255}},
        {"dimmed, grey", true, 1.0f, {0.5f, 0.5f, 0.5f, 1.0f}, {128, 128, 128, 255}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        view_->collectors.clear();
        view_->effectParameters[ViewEffectParameterType::DimmedColor] = c.dimmedColor;
        addQuads({quad({600, 900}, {10, 10}, {20, 20}, c.dimmed, c.alpha)}, {pageTexture}, {1});
        renderLabels();
        auto frame = readFrame(c.name);
        EXPECT_TRUE(screenAt(*frame, 25, 25, c.white));
        EXPECT_TRUE(screenAt(*frame, 35, 25, kBackground));
    }
}

TEST_F(LabelShaderIntegration, TwoPagesOverRangesOfOneBufferShowTheirOwnTexture) {
    // The same block positions, the top-left quarter red on page 0 and
    // magenta on page 1.
    auto const page0 = page(testPage(Color(0xFF0000FFu)));
    auto const page1 = page(testPage(Color(0xFF00FFFFu)));
    addQuads({quad({100, 200}, {16, 16}, {4, 4}), quad({600, 900}, {10, 10}, {4, 30}),
              quad({100, 200}, {16, 16}, {40, 4})},
             {page0, page1}, {2, 1});
    renderLabels();
    auto frame = readFrame("pages");
    EXPECT_TRUE(screenAt(*frame, 6, 6, {255, 0, 0, 255}));
    EXPECT_TRUE(screenAt(*frame, 8, 34, {255, 255, 255, 255}));
    EXPECT_TRUE(screenAt(*frame, 42, 6, {255, 0, 255, 255}));
    EXPECT_TRUE(screenAt(*frame, 53, 17, {255, 255, 255, 255}));
}

}  // namespace

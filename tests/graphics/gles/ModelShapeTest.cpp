// Model shape data becoming scene shapes on the OpenGL ES device (Mesa):
// buffer capacities, draws with their materials and shared textures,
// collision chunks, what a damaged model is cut to, and a textured model from
// the fixture writer drawn through the model shaders, checked at chosen
// pixels of the read-back frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "fixtures/Images.h"
#include "fixtures/M6g.h"
#include "support/LogCapture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/m6g/M6gShapeData.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "DataPaths.h"

namespace {

namespace fx = varmo::fixtures;
using namespace varmo::graphics;
using varmo::geometry::serialization::m6g::M6gShapeData;
using varmo::geometry::serialization::m6g::VectorData;
using varmo::test::gles::EffectFixture;
using varmo::test::gles::Rgba;
using Vector4f = varmo::math::algebra::Vector4T<float, float>;
using Vector3 = M6gShapeData::Vector3;

constexpr auto kPosition = buffer::VertexSemantic::Position;
// The diffuse colour expected of draws and materials whose records name no colour.
Vector4f const kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The text of a shader asset of the project.
std::string modelShader(char const* file) {
    // Binary mode hands the shader text over byte for byte, without newline translation.
    std::ifstream in(std::filesystem::path(VARMO_SHADER_ASSETS) / "model" / file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A geometry of `vertices` zero Ps4 vertices and indices 0, 1, 2, ... .
std::shared_ptr<VectorData> addGeometry(M6gShapeData& data, std::uint32_t vertices, std::uint32_t indices) {
    auto const geometry = data.createGeometry();
    auto const layout = buffer::VertexComponentPreset::GetPs4();
    // One Ps4 vertex takes 8 bytes, so 4 vertices need 32. The zero block written below has
    // exactly that length.
    auto const bytes = data.createVertices(*geometry, layout, vertices * 8);
    std::vector<unsigned char> zeros(std::size_t(vertices) * 8, 0);
    bytes->writeBuffer(zeros.data(), static_cast<unsigned>(zeros.size()));
    // The vertex count is kept per layout and apart from the bytes, which is what lets the
    // damaged-model test claim more vertices than were written.
    geometry->vertexCounts[layout] = vertices;
    // Asked for no indices, the geometry gets no index bytes at all, not an empty block. The
    // capacity test uses this with its one-vertex case.
    if (indices > 0) {
        auto const indexBytes = data.createIndices(*geometry, indices * 2);
        for (std::uint32_t i = 0; i < indices; ++i) {
            // The pattern wraps after 2, so 6 indices read 0, 1, 2, 0, 1, 2. A geometry of three
            // or more vertices therefore holds every vertex its indices name, however many indices
            // there are.
            indexBytes->writeUint16(static_cast<unsigned short>(i % 3));
        }
    }
    return geometry;
}

// Material numbers count from 1 and 0 means no material, so a draw gets none unless it asks. The
// default mode 3 is drawn as triangles.
void addRenderable(M6gShapeData& data, VectorData& geometry, std::uint32_t first, std::uint32_t count,
                   std::uint32_t material = 0, std::uint32_t mode = 3) {
    auto const r = data.createRenderable(geometry);
    *r = {first, count, material, mode};
}

// A texture record holding a 2 x 2 RGBA image of one colour.
void addTexture(M6gShapeData& data, unsigned char red) {
    // 2 x 2 pixels of 4 bytes give 16 bytes. The loop puts `red` at bytes 0, 4, 8 and 12 and 255
    // everywhere else, so addTexture(data, 10) makes four pixels of (10, 255, 255, 255).
    auto image = std::make_shared<varmo::image::ImageData>(2, 2, varmo::image::PixelFormat::RGBA8888);
    for (unsigned i = 0; i < image->getLength(); ++i) {
        image->getBuffer()[i] = i % 4 == 0 ? red : 255;
    }
    // Textures are named by the order they are added in, counted from 1: the second call makes
    // texture 2.
    data.createTexture()->image = image;
}

// Gives each test a device with the model shaders added, and a short way to turn shape data into a
// scene shape on it.
class ModelShape : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so the
        // outcome has to be asked for here before device_ is used.
        if (IsSkipped() || HasFailure()) {
            return;
        }
        // Both shaders are registered as "model", the name the drawing test passes on when it
        // renders.
        device_->addVertexShader("model", modelShader("model_vs.glsl"));
        device_->addFragmentShader("model", modelShader("model_fs.glsl"));
    }

    // The data is taken as const and can be built from repeatedly. The shared-texture test relies
    // on that to compare two builds.
    std::shared_ptr<varmo::scene::node::shape::IShape> shapeOf(M6gShapeData const& data) {
        return data.toShape(view_->sceneManager.get(), device_.get(), nullptr);
    }
};

// Counts round up to the next power of two: 6 indices get room for 8 and 1000 for 1024, while 1024
// stays as it is. 70000 would round past the 16-bit range and ends at 65535. A geometry without
// indices still gets an index buffer of 2.
TEST_F(ModelShape, BufferCapacitiesArePowersOfTwoUpTo65535) {
    struct Case {
        std::uint32_t vertices, indices, vertexCapacity, indexCapacity;
    };
    for (auto c : {Case{4, 6, 4, 8}, Case{1000, 1000, 1024, 1024}, Case{1024, 1024, 1024, 1024},
                   Case{1, 0, 1, 2}, Case{70000, 70000, 65535, 65535}}) {
        SCOPED_TRACE(c.vertices);
        M6gShapeData data;
        addGeometry(data, c.vertices, c.indices);
        // Capturing starts after the data is filled and before the shape is built, so the lines
        // looked at below come from building the shape.
        varmo::test::LogCapture log;
        auto const shape = shapeOf(data);
        // This has to stop the test when it fails, because the next line takes element 0.
        ASSERT_EQ(shape->getMeshes().size(), 1u);
        auto const& mesh = *shape->getMeshes()[0];
        EXPECT_EQ(mesh.getVertices(kPosition)->getCount(), c.vertexCapacity);
        EXPECT_EQ(mesh.getVertices(kPosition)->getVertexComponent(), buffer::VertexComponentPreset::GetPs4());
        EXPECT_EQ(mesh.getIndices()->getCount(), c.indexCapacity);
        EXPECT_EQ(mesh.getIndices()->getDataType(), DataType::UInt16);
        // Every upload fits its buffer: a refused one logs.
        EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
    }
}

// Twelve indices are split into four draws of three. Materials 1 and 2 both name texture 2, the
// third draw has no material, and the fourth uses material 3, which names no texture.
TEST_F(ModelShape, DrawsTakeRangesModesMaterialsAndSharedTextures) {
    M6gShapeData data;
    auto const geometry = addGeometry(data, 4, 12);
    addTexture(data, 10);
    addTexture(data, 20);
    data.createMaterial()->textures = {2};
    data.createMaterial()->textures = {2};
    data.createMaterial();  // no texture references
    addRenderable(data, *geometry, 0, 3, 1, 3);
    addRenderable(data, *geometry, 3, 3, 2, 1);
    // Modes 3 and 1 come out as triangles and lines. Modes 2 and 7, here and in the next draw, are
    // both expected to come out as triangles.
    addRenderable(data, *geometry, 6, 3, 0, 2);
    addRenderable(data, *geometry, 9, 3, 3, 7);
    auto const shape = shapeOf(data);
    auto const& rs = shape->getMeshes().at(0)->getRenderables();
    // The loop below indexes `expected` by draw number, so any count other than four must end the
    // test here.
    ASSERT_EQ(rs.size(), 4u);
    struct Expect {
        std::uint32_t offset;
        PrimitiveType type;
        bool textured;
    };
    Expect const expected[] = {{0, PrimitiveType::Triangles, true},
                               {3, PrimitiveType::Lines, true},
                               {6, PrimitiveType::Triangles, false},
                               {9, PrimitiveType::Triangles, false}};
    for (std::size_t i = 0; i < rs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rs[i]->getIndexOffset(), expected[i].offset);
        EXPECT_EQ(rs[i]->getIndexLength(), 3u);
        EXPECT_EQ(rs[i]->getPrimitiveType(), expected[i].type);
        // The records set no colour, so draw and material must both report white. A white factor
        // leaves a texture's colours unchanged when multiplied in.
        EXPECT_EQ(rs[i]->getParameter(effect::EffectParameterType::DiffuseColor), kWhite);
        EXPECT_EQ(rs[i]->getMaterial()->getParameter(material::MaterialType::DiffuseColor), kWhite);
        // The material is dereferenced for each draw, including the third with material number 0:
        // a draw without a material record still gets a material object, just one without a
        // texture.
        EXPECT_EQ(rs[i]->getMaterial()->getTexture(texture::TextureLayer::Diffuse) != nullptr, expected[i].textured);
    }
    // Texture 2 is made once for both materials that name it; another build
    // makes its own.
    auto const& shared = rs[0]->getMaterial()->getTexture(texture::TextureLayer::Diffuse);
    EXPECT_EQ(shared, rs[1]->getMaterial()->getTexture(texture::TextureLayer::Diffuse));
    // The first shape stays alive while the second is built, so the two textures cannot end up at
    // the same address and the comparison of pointers means what it says.
    auto const again = shapeOf(data);
    EXPECT_NE(again->getMeshes().at(0)->getRenderables().at(0)->getMaterial()->getTexture(
                  texture::TextureLayer::Diffuse),
              shared);
}

// Each entity covers three of the nine indices. Entity 1, for example, takes indices 3 to 5 and
// the box from (1, -1, 0) to (2, 1, 2).
TEST_F(ModelShape, EntitiesBecomeChunksWithTheirBoxes) {
    M6gShapeData data;
    auto const geometry = addGeometry(data, 3, 9);
    for (int i = 0; i < 3; ++i) {
        auto const entity = data.createEntity(*geometry);
        entity->firstIndex = 3 * i;
        entity->indexCount = 3;
        entity->boundMin = Vector3(i, -1, 0);
        entity->boundMax = Vector3(i + 1, 1, 2 * i);
    }
    auto const shape = shapeOf(data);
    auto const& chunks = shape->getMeshes().at(0)->getChunks();
    ASSERT_EQ(chunks.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chunks[i]->getIndexOffset(), 3u * i);
        EXPECT_EQ(chunks[i]->getIndexLength(), 3u);
        // Minimum x runs 0, 1, 2 and maximum z runs 0, 2, 4. Both change with the entity, so boxes
        // in the wrong order would show.
        EXPECT_EQ(chunks[i]->getBound()->getMin().x, i);
        EXPECT_EQ(chunks[i]->getBound()->getMax().z, 2 * i);
    }
    EXPECT_NE(shape->getMeshes().at(0)->getPhysicsModel(), nullptr);
}

// Without a geometry there is no mesh to make, yet the position and scale of the model must still
// reach the shape.
TEST_F(ModelShape, EmptyModelIsAShapeWithoutMeshesPlacedLikeTheModel) {
    M6gShapeData data;
    data.setPosition(Vector3(1, 2, 3));
    data.setScale(Vector3(2, 2, 2));
    auto const shape = shapeOf(data);
    EXPECT_TRUE(shape->getMeshes().empty());
    // The position has three different coordinates and none of them is checked by a value the
    // scale shares: 3 can only be the position's z.
    EXPECT_EQ(shape->getAbsolutePosition().z, 3.0);
    EXPECT_EQ(shape->getAbsoluteScale().x, 2.0);
}

// Numbers and ranges a damaged model may hold: what they name is skipped or
// cut, nothing is read or written outside the data or the buffers.
TEST_F(ModelShape, DamagedNumbersAndRangesAreSkippedOrCut) {
    M6gShapeData data;
    auto const geometry = addGeometry(data, 4, 6);
    addTexture(data, 30);
    // Only texture 1 exists, so 0, 5 and -1 name nothing and this material ends up without a
    // texture.
    data.createMaterial()->textures = {0, 5, -1};
    data.createMaterial()->textures = {9, 1, 1};  // one texture per layer: the first usable
    addRenderable(data, *geometry, 0, 3, 7);      // no material 7
    addRenderable(data, *geometry, 0, 3, 1);      // no such textures
    addRenderable(data, *geometry, 3, 100, 2);    // past the indices: cut
    addRenderable(data, *geometry, 6, 3, 0);      // starts past them: skipped
    // Added in 32 bits, 0xFFFFFFFF + 2 wraps to 1, which would seem to lie within the six indices.
    // The start has to be checked on its own for this draw to be skipped.
    addRenderable(data, *geometry, 0xFFFFFFFFu, 2, 0);
    // Of six indices, the first entity takes all, the second is cut from 50 to the 2 left after
    // index 4, and the third starts at the end and is dropped.
    for (auto [first, count] : {std::pair{0u, 6u}, {4u, 50u}, {6u, 1u}}) {
        auto const entity = data.createEntity(*geometry);
        entity->firstIndex = first;
        entity->indexCount = count;
    }
    // Counts above what the bytes hold.
    geometry->vertexCounts.begin()->second = 60000;
    // This geometry has neither vertices nor indices, though a draw and an entity refer to it.
    auto const bare = data.createGeometry();
    addRenderable(data, *bare, 0, 3, 0);
    data.createEntity(*bare)->indexCount = 3;
    // Indices 0, 1, 2 over two vertices: a draw naming vertex 2 would fetch
    // past the vertex buffer.
    auto const few = addGeometry(data, 2, 3);
    addRenderable(data, *few, 0, 3, 0);
    // Two indices name only vertices 0 and 1, both present, so this draw stays while the one
    // before it goes.
    addRenderable(data, *few, 0, 2, 0);

    varmo::test::LogCapture log;
    // Declared outside the assertion because the macro runs its statement in a block of its own.
    std::shared_ptr<varmo::scene::node::shape::IShape> shape;
    ASSERT_NO_THROW(shape = shapeOf(data));
    // Each geometry gives a mesh, even the one without any data, so mesh numbers still match
    // geometry numbers.
    ASSERT_EQ(shape->getMeshes().size(), 3u);
    auto const& mesh = *shape->getMeshes()[0];
    auto const& rs = mesh.getRenderables();
    // Of five draws two remain. The one naming missing material 7 is dropped whole, unlike a draw
    // with material 0, and both draws that start at or past index 6 are dropped too.
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0]->getMaterial()->getTexture(texture::TextureLayer::Diffuse), nullptr);
    EXPECT_EQ(rs[1]->getIndexOffset(), 3u);
    EXPECT_EQ(rs[1]->getIndexLength(), 3u);
    EXPECT_NE(rs[1]->getMaterial()->getTexture(texture::TextureLayer::Diffuse), nullptr);
    // The capacity follows the 32 bytes present, which hold 4 vertices, not the 60000 claimed.
    EXPECT_EQ(mesh.getVertices(kPosition)->getCount(), 4u);
    auto const& chunks = mesh.getChunks();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1]->getIndexLength(), 2u);
    // A geometry without indices draws and collides with nothing.
    auto const& empty = *shape->getMeshes()[1];
    EXPECT_TRUE(empty.getRenderables().empty());
    EXPECT_TRUE(empty.getChunks().empty());
    // The same smallest capacity of 2 as in the capacity test's case without indices.
    EXPECT_EQ(empty.getIndices()->getCount(), 2u);
    auto const& fewDraws = shape->getMeshes()[2]->getRenderables();
    ASSERT_EQ(fewDraws.size(), 1u);
    EXPECT_EQ(fewDraws[0]->getIndexLength(), 2u);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
}

// A model file from the writer: a square of 100 x 100 units with a 4 x 4
// texture of four colour quadrants, scaled by 0.008, turned 90 degrees about
// z and moved to (0.4, -0.4). Model point (x, y) lands at clip
// (0.4 - 0.008 y, -0.4 + 0.008 x).
TEST_F(ModelShape, TexturedModelShowsItsTextureWherePlaced) {
    fx::Image quadrants{4, 4, 4, {}};
    Rgba const colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Integer division picks the quadrant: pixel (3, 1) gives 0 * 2 + 1, green, and pixel
            // (0, 2) gives 1 * 2 + 0, blue.
            auto const& c = colours[(y / 2) * 2 + x / 2];
            for (int k = 0; k < 4; ++k) quadrants.pixels.push_back(static_cast<std::uint8_t>(c[k]));
        }
    }
    fx::M6gMesh mesh;
    // The last two numbers of a vertex are its texture coordinates, with 32767, the largest signed
    // 16-bit value, at the far edge of the image.
    std::vector<fx::Ps4Ts> const vertices{
        {0, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 32767, 0}, {100, 100, 0, 0, 32767, 32767}, {0, 100, 0, 0, 0, 32767}};
    mesh.setVertices(vertices);
    // Two triangles share the diagonal from vertex 0 to vertex 2.
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.scale = {0.008, 0.008, 1};
    // A quaternion in x, y, z, w order: sine and cosine of half the 90 degrees are both 0.7071.
    mesh.orientation = {0, 0, 0.70710678f, 0.70710678f};
    mesh.position = {0.4, -0.4, 0};
    auto const file = fx::M6gWriter()
                          .add(fx::M6gTexture{0, "diffuse", 1, fx::encodePng(quadrants)})
                          .add(fx::M6gMaterial{0, {{7, 0.5f}}, {{0, 1}}})
                          .add(mesh)
                          .add(fx::M6gRenderable{1, 1, 3, 0, 6})
                          .bytes();
    auto* copy = new unsigned char[file.size()];
    std::copy(file.begin(), file.end(), copy);
    auto importer = varmo::geometry::factory::SerializationFactory::CreateM6gImporter(true, false);
    importer->import(std::make_shared<varmo::base::container::ByteArray>(copy, static_cast<unsigned>(file.size())),
                     nullptr);
    ASSERT_NE(importer->getShapeData(), nullptr);
    auto const shape = importer->getShapeData()->toShape(view_->sceneManager.get(), device_.get(), nullptr);
    ASSERT_EQ(shape->getMeshes().size(), 1u);
    for (auto const& r : shape->getMeshes()[0]->getRenderables()) {
        view_->addRenderable("model", r);
    }
    // The draws must have been added to the view before this, and the frame is read back only
    // after it.
    renderOnePass("model", "model");
    auto const frame = readFrame("model");
    // Quadrant centres: model (25, 25) red, (75, 25) green, (25, 75) blue,
    // (75, 75) white.
    EXPECT_TRUE(pixelIs(*frame, px(0.2f), py(-0.2f), colours[0]));
    // Model (75, 25) lands at (0.4 - 0.2, -0.4 + 0.6) = (0.2, 0.2). Without the quarter turn green
    // and blue would trade places.
    EXPECT_TRUE(pixelIs(*frame, px(0.2f), py(0.2f), colours[1]));
    EXPECT_TRUE(pixelIs(*frame, px(-0.2f), py(-0.2f), colours[2]));
    EXPECT_TRUE(pixelIs(*frame, px(-0.2f), py(0.2f), colours[3]));
    // The square reaches from -0.4 to 0.4 on both axes, so points at 0.7 lie outside it and must
    // show the black background.
    for (float corner : {-0.7f, 0.7f}) {
        EXPECT_TRUE(pixelIs(*frame, px(corner), py(corner), {0, 0, 0, 255}));
    }
}

}  // namespace

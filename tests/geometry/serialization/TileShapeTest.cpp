// Vector tile shape data becoming scene shapes on the OpenGL ES device
// (Mesa): meshes in map and list order, buffer capacities and uploads, draw
// ranges with their palette textures, and collision chunks.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geometry/serialization/VectorTileSupport.h"
#include "graphics/gles/GlesTestSupport.h"
#include "scene/TileFixture.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/serialization/w8q/TileMeshes.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/QuadTileSystemBase.h"

namespace {

using namespace varmo::graphics;
using varmo::geometry::serialization::w8q::BufferSet;
using varmo::geometry::serialization::w8q::EntityData;
using varmo::geometry::serialization::w8q::FillChunkTag;
using varmo::geometry::serialization::w8q::RasterMeshData;
using varmo::geometry::serialization::w8q::RasterMeshShapeData;
using varmo::geometry::serialization::w8q::TextureData;
using varmo::geometry::serialization::w8q::RenderableData;
using varmo::geometry::serialization::w8q::TextureIndex;
using varmo::geometry::serialization::w8q::VectorData;
using varmo::geometry::serialization::w8q::VectorMeshData;
using varmo::geometry::serialization::w8q::VectorMeshShapeData;
using varmo::geometry::serialization::w8q::VectorShapeData;
using varmo::test::serialization::makeVectorStylesSet;
using Vector3 = varmo::math::algebra::Vector3T<double, double>;
using Vector4f = varmo::math::algebra::Vector4T<float, float>;

// Semantic used to look up a mesh's vertex buffer. The tests read vertex counts through it.
constexpr auto kPosition = buffer::VertexSemantic::Position;

// The id goes to its own property, while type, zone_info and zone_linking_info land in tag slots
// 0, 1 and 2. A key that is absent leaves its slot empty, and other keys such as entity or name
// are not carried over.
TEST(TileShape, FillChunkTagSetsWhatItFinds) {
    struct Case {
        std::map<std::string, std::string> tags;
        std::string id, type, zone, linking;
    };
    std::vector<Case> const cases{
        {{{"id", "7"}, {"type", "park"}, {"zone_info", "z"}, {"zone_linking_info", "l"}, {"entity", "e"}},
         "7", "park", "z", "l"},
        {{{"id", "8"}, {"type", "lake"}}, "8", "lake", "", ""},
        {{{"entity", "e"}, {"name", "n"}}, "", "", "", ""},
    };
    for (auto const& c : cases) {
        auto chunk = varmo::scene::factory::ShapeFactory::CreateChunk(2);
        FillChunkTag(chunk.get(), c.tags);
        EXPECT_EQ(chunk->getId(), c.id);
        EXPECT_EQ(chunk->getTagInfo(0), c.type);
        EXPECT_EQ(chunk->getTagInfo(1), c.zone);
        EXPECT_EQ(chunk->getTagInfo(2), c.linking);
    }
}

// Gives each test a live GL host, an initialized device, a tile scene that draws with it and a set
// of styles. Later members depend on earlier ones, so set-up runs from the host upwards and
// tear-down runs back the other way. The helpers build the smallest data that toShape accepts.
class TileShapeIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        // The host comes first because creating and initializing the device needs a GL context. If
        // set-up stops here, GoogleTest still calls TearDown, which is why the members are checked
        // for null there.
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        info_.deviceType = 0;
        info_.shaderPrefix = "precision highp float;";
        device_ = std::make_shared<device::GraphicsDevice>(info_, std::make_shared<varmo::content::asset::AssetManager>());
        device_->setViewSize({64, 64});
        device_->initialize();
        tiles_ = std::make_unique<varmo::scene::testing::TileFixture>();
        // The view receives a raw pointer, so the device has to outlive the tile fixture.
        tiles_->view.setGraphicsDevice(device_.get());
        styles_ = makeVectorStylesSet("tile");
    }
    void TearDown() override {
        if (styles_ && device_) {
            // The styles may hold palette textures made on this device, so they are released while
            // it still exists.
            styles_->release(device_.get());
        }
        // Goes before the device, since the view inside still points at it.
        tiles_.reset();
        if (device_) {
            device_->release();
            device_.reset();
        }
        if (host_) {
            // Has to run while the host still provides a context. A GL error left pending by the
            // test body or by the releases above makes the test fail here.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        host_.reset();
    }

    // A block of `vertices` zero vertices and `indices` zero indices.
    std::shared_ptr<VectorData> block(std::uint32_t vertices, std::uint32_t indices,
                                      std::string const& group = "road") const {
        // The requested sizes are passed on unclipped, so a test can ask for 70000 vertices and
        // watch the limit being applied later, when the mesh is made.
        auto data = std::make_shared<VectorData>(buffer::VertexComponentPreset::GetDFVertex(), vertices, indices);
        data->styles = styles_->getStyles(group);
        // 44 bytes is the size of one vertex in this layout and 2 the size of one index. The
        // position checks in the buffer test count in the same units.
        std::vector<unsigned char> zeros(std::size_t(vertices) * 44, 0);
        data->bufferSet.vertices->writeBuffer(zeros.data(), static_cast<unsigned>(zeros.size()));
        std::vector<unsigned char> none(std::size_t(indices) * 2, 0);
        data->bufferSet.indices->writeBuffer(none.data(), static_cast<unsigned>(none.size()));
        return data;
    }
    // Describes one draw with a palette parameter and a single texture reference. Offset and
    // length are 16-bit, so a range can reach beyond the indices that get uploaded, which the
    // clipping test makes use of.
    RenderableData renderable(std::uint16_t offset, std::uint16_t length, std::string const& group = "road") const {
        RenderableData r;
        r.indexOffset = offset;
        r.indexLength = length;
        // A raw pointer that owns nothing: the styles must be kept alive elsewhere for as long as
        // this draw description is used.
        r.styles = styles_->getStyles(group).get();
        r.parameters.push_back({effect::EffectParameterType::PaletteInfo, Vector4f(0.5f, 0.25f, 0, 1)});
        r.textures.push_back({0, 0});
        return r;
    }
    std::shared_ptr<VectorShapeData> tile(int level = 14) const {
        auto data = std::make_shared<VectorShapeData>();
        data->setTileKey({level, 3, 4});
        // Using the level's own scale makes tiles of different levels equally large in shape
        // units. The chunk test relies on this when it compares half widths.
        double const scale = tiles_->tiles->getTileInfoPerLevel(level).scale;
        data->setScale(Vector3(scale, scale, 1));
        return data;
    }
    // Runs the conversion under test against the fixture's scene. Depending on the data it is not
    // repeatable, because collision index lists are moved out of the entities.
    std::shared_ptr<varmo::scene::node::shape::IShape> shapeOf(VectorShapeData const& data) {
        return data.toShape(tiles_->view.getSceneManager().get(), nullptr, nullptr);
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    device::GraphicsDeviceInfo info_;
    std::shared_ptr<device::GraphicsDevice> device_;
    std::unique_ptr<varmo::scene::testing::TileFixture> tiles_;
    std::shared_ptr<varmo::geometry::style::IStylesSet> styles_;
};

TEST_F(TileShapeIntegration, MeshesFollowMapAndListOrderThenLabels) {
    auto data = tile();
    // Road is inserted before area on purpose: the result must follow the sorted keys, not the
    // order of insertion. Within one key the list order holds, so the block with 3 vertices comes
    // before the one with 5.
    data->getMeshes()["road"] = {block(3, 3), block(5, 6)};
    data->getMeshes()["area"] = {block(9, 9, "area")};
    // A key with an empty list adds no mesh. The total is therefore 1 for area, 2 for road and 1
    // for the labels.
    data->getMeshes()["empty"] = {};
    data->getLabels()["poi"] = std::make_shared<varmo::scene::label::Labels>();
    auto shape = shapeOf(*data);
    auto const& meshes = shape->getMeshes();
    ASSERT_EQ(meshes.size(), 4u);
    std::vector<std::string> names;
    for (auto const& m : meshes) {
        names.push_back(m->getName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"area", "road", "road", "poi"}));
    EXPECT_EQ(meshes[0]->getVertices(kPosition)->getCount(), 9u);
    EXPECT_EQ(meshes[1]->getVertices(kPosition)->getCount(), 3u);
    EXPECT_EQ(meshes[2]->getVertices(kPosition)->getCount(), 5u);
    EXPECT_EQ(meshes[2]->getVertices(kPosition)->getUsageType(), BufferUsageType::StaticDraw);
    EXPECT_EQ(meshes[2]->getIndices()->getDataType(), DataType::UInt16);
}

// A tile's buffers are written once: their stores hold what is uploaded, no
// more (a new store is cleared by the driver byte by byte).
TEST_F(TileShapeIntegration, BuffersHoldTheirDataAndUploadAtMost65534) {
    // Capacity and upload are listed separately because they differ when there is nothing to
    // upload: zero indices still get a buffer of one element.
    struct Case {
        std::uint32_t vertices, indices, vertexCapacity, indexCapacity, uploadedVertices, uploadedIndices;
    };
    // The first case is cut from 70000 to 65534 on both sides. The sizes 1025 and 1030 lie just
    // above a power of two and would expose a capacity that is rounded up.
    for (auto c : {Case{70000, 70000, 65534, 65534, 65534, 65534}, Case{1000, 1000, 1000, 1000, 1000, 1000},
                   Case{1025, 1030, 1025, 1030, 1025, 1030}, Case{3, 0, 3, 1, 3, 0}}) {
        SCOPED_TRACE(c.vertices);
        auto data = block(c.vertices, c.indices);
        // The scene manager hands out a const view while the mesh helper wants a mutable one. The
        // cast lets the test call the helper directly, without going through a whole shape.
        auto view = const_cast<varmo::view::IRenderView*>(tiles_->view.getSceneManager()->getRenderView());
        auto mesh = varmo::geometry::serialization::w8q::_MakeMeshWithVertexAndIndex(view, data->bufferSet, "m");
        EXPECT_EQ(mesh->getName(), "m");
        EXPECT_EQ(mesh->getVertices(kPosition)->getCount(), c.vertexCapacity);
        EXPECT_EQ(mesh->getIndices()->getCount(), c.indexCapacity);
        // The copies leave the arrays after what was uploaded.
        EXPECT_EQ(data->bufferSet.vertices->getPosition(), c.uploadedVertices * 44);
        // Shows how much was really copied, which the capacity alone cannot: in the last case the
        // index buffer has room for one entry but the position stays at 0. For the clipped case
        // the vertex position is 65534 * 44 = 2883496, short of the array's 3080000 bytes.
        EXPECT_EQ(data->bufferSet.indices->getPosition(), c.uploadedIndices * 2);
    }
}

// Every draw gets its range, its parameters, its solid-only mark, the palette
// of its styles on the diffuse layer and a white diffuse colour. Ranges past the uploaded indices
// are clipped, and a second palette reference is not bound twice.
TEST_F(TileShapeIntegration, RenderablesCarryRangesParametersAndThePalette) {
    auto data = tile();
    auto road = block(100, 70000);
    // With 65534 indices uploaded, the first range fits. The second would end at 30 + 65535 =
    // 65565 and is cut to 65504. The third starts exactly at the end, so nothing is left of it,
    // but it still yields a renderable with length 0.
    road->bufferSet.renderables = {renderable(0, 30), renderable(30, 65535), renderable(65534, 10)};
    // Repeats the palette reference the helper already added, and the next line adds a different
    // one. Neither may lead to a second binding, so the material must end up with one texture.
    road->bufferSet.renderables[0].textures.push_back({0, 0});
    road->bufferSet.renderables[0].textures.push_back({7, 3});
    road->bufferSet.renderables[1].solidOnly = true;
    data->getMeshes()["road"] = {road};
    // Declared outside the assertion because the macro runs its statement in an inner block, where
    // a new variable would be lost.
    std::shared_ptr<varmo::scene::node::shape::IShape> shape;
    ASSERT_NO_THROW(shape = shapeOf(*data));
    auto const& mesh = shape->getMeshes().at(0);
    auto const& rs = mesh->getRenderables();
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(rs[0]->getIndexOffset(), 0u);
    EXPECT_EQ(rs[0]->getIndexLength(), 30u);
    EXPECT_EQ(rs[1]->getIndexOffset(), 30u);
    EXPECT_EQ(rs[1]->getIndexLength(), 65534u - 30u);
    EXPECT_EQ(rs[2]->getIndexLength(), 0u);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ((std::vector<bool>{rs[0]->isSolidOnly(), rs[1]->isSolidOnly(), rs[2]->isSolidOnly()}),
              (std::vector<bool>{false, true, false}));
    // The palette is fetched again through the styles, and the loop compares pointers. The draws
    // must share that one texture instead of getting copies.
    auto const palette = styles_->getStyles("road")->getTexture(device_.get());
    ASSERT_NE(palette, nullptr);
    for (auto const& r : rs) {
        EXPECT_EQ(r->getPrimitiveType(), PrimitiveType::Triangles);
        EXPECT_EQ(r->getParameter(effect::EffectParameterType::PaletteInfo), Vector4f(0.5f, 0.25f, 0, 1));
        EXPECT_EQ(r->getMaterial()->getTexture(texture::TextureLayer::Diffuse), palette);
        EXPECT_EQ(r->getMaterial()->getTextures().size(), 1u);
        EXPECT_EQ(r->getMaterial()->getParameter(material::MaterialType::DiffuseColor), Vector4f(1, 1, 1, 1));
    }
    // Without entities one chunk covers the uploaded indices.
    ASSERT_EQ(mesh->getChunks().size(), 1u);
    // The chunk has to follow the clipped count, not the 70000 indices in the source, or it would
    // refer to indices that were never uploaded.
    EXPECT_EQ(mesh->getChunks()[0]->getIndexLength(), 65534u);
}

// Without entities the one chunk covers the tile square, whose half width in
// the shape's units is the same at every level for tiles at their level's
// scale.
TEST_F(TileShapeIntegration, SetWithoutEntitiesGetsOneChunkOverTheTileSquare) {
    // Half width found at the previous level. Zero marks the first round, when there is nothing to
    // compare with.
    double halfExtent = 0;
    for (int level : {5, 10, 14, 17}) {
        SCOPED_TRACE(level);
        auto data = tile(level);
        data->getMeshes()["road"] = {block(4, 6)};
        auto shape = shapeOf(*data);
        auto const& mesh = shape->getMeshes().at(0);
        ASSERT_EQ(mesh->getChunks().size(), 1u);
        auto const& chunk = mesh->getChunks()[0];
        EXPECT_EQ(chunk->getIndexOffset(), 0u);
        EXPECT_EQ(chunk->getIndexLength(), 6u);
        auto const& info = tiles_->tiles->getTileInfoPerLevel(level);
        // The tile edge is divided by the scale to get shape units and then halved, because the
        // box is centred on the origin. In z the box runs from 0 to 1.
        double const h = info.tileSize / (2 * info.scale);
        EXPECT_EQ(chunk->getBound()->getMin(), Vector3(-h, -h, 0));
        EXPECT_EQ(chunk->getBound()->getMax(), Vector3(h, h, 1));
        if (halfExtent != 0) {
            EXPECT_DOUBLE_EQ(h, halfExtent);
        }
        halfExtent = h;
        ASSERT_NE(mesh->getPhysicsModel(), nullptr);
    }
    // Another scale gives another box: h = edge / (2 scale x).
    auto data = tile(14);
    // Replaces the level's scale that tile() has set. With a scale of 4 the divisor is 2 * 4 = 8,
    // which is the 8 used for the expected half width below.
    data->setScale(Vector3(4, 4, 1));
    data->getMeshes()["road"] = {block(4, 6)};
    auto const shape = shapeOf(*data);
    auto const& chunk = shape->getMeshes().at(0)->getChunks()[0];
    double const h = tiles_->tiles->getTileInfoPerLevel(14).tileSize / 8;
    EXPECT_EQ(chunk->getBound()->getMax(), Vector3(h, h, 1));
}

TEST_F(TileShapeIntegration, EntitiesBecomeTaggedChunksThatTakeTheirCollisionLists) {
    auto data = tile();
    auto area = block(8, 12, "area");
    // Covers the first half of the block's 12 indices. Its collision list describes the rectangle
    // from (1, 2) to (3, 4) as two triangles over four corners.
    EntityData first;
    first.indexOffset = 0;
    first.indexLength = 6;
    first.boundMin = {1, 2, 0};
    first.boundMax = {3, 4, 0};
    first.collisionVertices = std::make_shared<EntityData::VertexList>(
        EntityData::VertexList{{1, 2, 0, 0}, {3, 2, 0, 0}, {3, 4, 0, 0}, {1, 4, 0, 0}});
    first.collisionIndices = {0, 1, 2, 0, 2, 3};
    first.tags = {{"id", "a"}, {"type", "park"}, {"entity", "x"}};
    // Copies the bounds and the index list but shares the collision vertices, which are held by
    // pointer. The offset moves it to indices 6 to 11, and the new tag map replaces the copied one
    // as a whole, so its type is gone.
    EntityData second = first;
    second.indexOffset = 6;
    second.tags = {{"id", "b"}, {"zone_info", "z"}};
    // The entities are copied into the block here. What the conversion takes away is therefore
    // visible in the block and not in the local variables.
    area->bufferSet.entities = {first, second};
    data->getMeshes()["area"] = {area};
    auto shape = shapeOf(*data);
    auto const& chunks = shape->getMeshes().at(0)->getChunks();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0]->getIndexOffset(), 0u);
    EXPECT_EQ(chunks[0]->getIndexLength(), 6u);
    EXPECT_EQ(chunks[1]->getIndexOffset(), 6u);
    EXPECT_EQ(chunks[0]->getId(), "a");
    EXPECT_EQ(chunks[0]->getTagInfo(0), "park");
    EXPECT_EQ(chunks[1]->getId(), "b");
    EXPECT_EQ(chunks[1]->getTagInfo(1), "z");
    EXPECT_EQ(chunks[0]->getBound()->getMin(), Vector3(1, 2, 0));
    EXPECT_EQ(chunks[0]->getBound()->getMax(), Vector3(3, 4, 0));
    EXPECT_EQ(chunks[0]->getIndices().size(), 6u);
    EXPECT_EQ(chunks[0]->getVertices().size(), 4u);
    // The conversion moves the index list into the chunk even though toShape can be called on
    // const data. Converting the same data a second time would start from empty lists.
    EXPECT_TRUE(area->bufferSet.entities[0].collisionIndices.empty()) << "taken over, not copied";
}

// A vector-mesh entry gives per batch its triangle mesh and then its outline
// mesh; an outline set without records still gives its (empty) mesh.
TEST_F(TileShapeIntegration, VectorMeshEntryGivesTrianglesThenOutlines) {
    auto data = std::make_shared<VectorMeshShapeData>();
    data->setTileKey({14, 3, 4});
    double const scale = tiles_->tiles->getTileInfoPerLevel(14).scale;
    data->setScale(Vector3(scale, scale, 1));
    auto const styles = styles_->getStyles("area");
    // Builds one batch with a fixed triangle of 3 vertices and 3 indices and an outline of the
    // given size. Passing zeros leaves the outline set without data and without draws.
    auto batch = [&](std::uint32_t outlineVertices, std::uint32_t outlineIndices) {
        auto mesh = std::make_shared<VectorMeshData>(buffer::VertexComponentPreset::GetVMVertex(), 3, 3,
                                                     buffer::VertexComponentPreset::GetVMOVertex(), outlineVertices,
                                                     outlineIndices);
        mesh->styles = styles;
        // One block of zeros serves as the source for the writes below. It holds 24 bytes for each
        // of the 3 triangle vertices and 20 for each outline vertex, so two outline vertices make
        // 72 + 40 = 112 bytes.
        std::vector<unsigned char> const zeros(24 * 3 + 20 * outlineVertices, 0);
        mesh->bufferSet.vertices->writeBuffer(zeros.data(), 24 * 3);
        // Three indices of two bytes each.
        mesh->bufferSet.indices->writeBuffer(zeros.data(), 6);
        mesh->bufferSet.renderables = {renderable(0, 3, "area")};
        if (outlineVertices != 0) {
            mesh->outlineBufferSet.vertices->writeBuffer(zeros.data(), 20 * outlineVertices);
            mesh->outlineBufferSet.indices->writeBuffer(zeros.data(), 2 * outlineIndices);
            mesh->outlineBufferSet.renderables = {renderable(0, static_cast<std::uint16_t>(outlineIndices), "area")};
        }
        return mesh;
    };
    // The second batch has no outline data, which must not change the pattern: two batches still
    // give four meshes, and the outline of batch n stays at position 2n + 1.
    data->getMeshes()["building"] = {batch(2, 2), batch(0, 0)};
    auto shape = data->toShape(tiles_->view.getSceneManager().get(), nullptr, nullptr);
    auto const& meshes = shape->getMeshes();
    ASSERT_EQ(meshes.size(), 4u);
    std::vector<std::string> names;
    for (auto const& m : meshes) {
        names.push_back(m->getName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"building", "building_outline", "building", "building_outline"}));
    EXPECT_EQ(meshes[0]->getRenderables().at(0)->getPrimitiveType(), PrimitiveType::Triangles);
    // The outline indices are drawn in pairs as lines, so the two indices of this batch make a
    // single segment.
    EXPECT_EQ(meshes[1]->getRenderables().at(0)->getPrimitiveType(), PrimitiveType::Lines);
    EXPECT_EQ(meshes[1]->getRenderables().at(0)->getIndexLength(), 2u);
    EXPECT_EQ(meshes[1]->getRenderables().at(0)->getMaterial()->getTexture(texture::TextureLayer::Diffuse),
              styles->getTexture(device_.get()));
    auto const& empty = *meshes[3];
    // Buffers never shrink to nothing: an empty set still gets room for one vertex and one index,
    // but it has no draws.
    EXPECT_EQ(empty.getVertices(kPosition)->getCount(), 1u);
    EXPECT_EQ(empty.getIndices()->getCount(), 1u);
    EXPECT_TRUE(empty.getRenderables().empty());
    // The rule of one chunk for a set without entities holds here as well, with a length of 0.
    ASSERT_EQ(empty.getChunks().size(), 1u);
    EXPECT_EQ(empty.getChunks()[0]->getIndexLength(), 0u);
}

// A raster mesh of `vertices` zero Ps4Ts2 records and `indices` zero
// indices, with the box (1, 2, 3) .. (4, 5, 6).
RasterMeshData rasterMesh(std::uint32_t vertices, std::uint32_t indices) {
    // One vertex takes 12 bytes in this layout. The arrays are sized exactly, so they hold no
    // spare vertices or indices.
    auto bytes = std::make_shared<varmo::base::container::ByteArray>(12 * vertices);
    // Large enough for either of the two copies, both of which start at its beginning.
    std::vector<unsigned char> const zeros(12 * vertices + 2 * indices, 0);
    bytes->writeBuffer(zeros.data(), 12 * vertices);
    auto indexBytes = std::make_shared<varmo::base::container::ByteArray>(2 * indices);
    indexBytes->writeBuffer(zeros.data(), 2 * indices);
    RasterMeshData mesh(BufferSet(buffer::VertexComponentPreset::GetPs4Ts2Vertex(), bytes, indexBytes));
    // This box differs from any tile square, which would be centred on the origin, so a test can
    // tell which of the two a chunk has used.
    mesh.boundMin = {1, 2, 3};
    mesh.boundMax = {4, 5, 6};
    return mesh;
}

// Makes a draw of one triangle that names textures by id. The order of the ids matters, because
// the first one that leads to a usable texture is bound.
RenderableData rasterDraw(std::vector<std::uint16_t> const& ids) {
    RenderableData r;
    r.indexLength = 3;
    for (auto id : ids) {
        r.textures.push_back({0, id});
    }
    return r;
}

std::shared_ptr<varmo::image::ImageData> rgb565(unsigned width, unsigned height) {
    auto image = std::make_shared<varmo::image::ImageData>(width, height, varmo::image::PixelFormat::RGB565);
    // Gives the pixels a defined content before upload. The tests look at size, format and
    // identity, not at the colour.
    std::memset(image->getBuffer(), 0x5A, image->getLength());
    return image;
}

// Each colour texture is made once and bound by every draw that names it; a
// draw naming other kinds, missing ids or images that did not decode has no
// texture of its own and is not drawn (it would sample whatever texture an
// earlier draw left bound), and a second texture for the layer is not bound.
TEST_F(TileShapeIntegration, RasterTexturesAreMadeOnceAndSharedByTheDrawsThatNameThem) {
    auto data = std::make_shared<RasterMeshShapeData>();
    data->setTileKey({14, 3, 4});
    data->setScale(Vector3(1, 1, 1));
    // Ids 1 and 2 are usable and differ in width, 8 against 4, so a bound texture can be
    // recognised by its width. Id 3 has a different kind and id 4 has no image, while id 9, named
    // by the draws below, is not in the map at all.
    data->getTextures()[1] = {rgb565(8, 4), 1, {0, 0, 0, 0}};
    data->getTextures()[2] = {rgb565(4, 4), 1, {0, 0, 0, 0}};
    data->getTextures()[3] = {rgb565(4, 4), 0, {0, 0, 0, 0}};
    data->getTextures()[4] = {nullptr, 1, {0, 0, 0, 0}};
    auto first = rasterMesh(3, 3);
    // Of these five draws only the first and the last survive. The last one skips the missing id
    // 9, binds id 2 and ignores id 1, because the layer is already taken.
    first.bufferSet.renderables = {rasterDraw({1}), rasterDraw({3}), rasterDraw({9}), rasterDraw({4}),
                                   rasterDraw({9, 2, 1})};
    auto second = rasterMesh(3, 3);
    // Names id 1 from a different mesh, to show that sharing reaches across the whole shape and
    // not just within one mesh.
    second.bufferSet.renderables = {rasterDraw({1})};
    data->getMeshes()["aerial"] = {first};
    data->getMeshes()["relief"] = {second};
    std::shared_ptr<varmo::scene::node::shape::IShape> shape;
    ASSERT_NO_THROW(shape = data->toShape(tiles_->view.getSceneManager().get(), nullptr, nullptr));
    auto const& meshes = shape->getMeshes();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->getName(), "aerial");
    // The draws naming id 3 (another kind), 9 (missing) and 4 (no image).
    auto const& draws = meshes[0]->getRenderables();
    // Dropped draws leave no gap, so draws[1] is the fifth record of the source list.
    ASSERT_EQ(draws.size(), 2u);
    auto textureOf = [](auto const& renderable) {
        return renderable->getMaterial()->getTexture(texture::TextureLayer::Diffuse);
    };
    auto const one = textureOf(draws[0]);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getWidth(), 8u);
    EXPECT_EQ(one->getPixelFormat(), varmo::image::PixelFormat::RGB565);
    EXPECT_EQ(textureOf(meshes[1]->getRenderables().at(0)), one) << "one texture for every draw naming id 1";
    // The first id with a texture binds.
    ASSERT_NE(textureOf(draws[1]), nullptr);
    // Width 4 identifies id 2. Id 1 would have given 8.
    EXPECT_EQ(textureOf(draws[1])->getWidth(), 4u);
    EXPECT_EQ(draws[1]->getMaterial()->getTextures().size(), 1u);
    for (auto const& draw : draws) {
        EXPECT_EQ(draw->getPrimitiveType(), PrimitiveType::Triangles);
        EXPECT_EQ(draw->getIndexLength(), 3u);
        EXPECT_EQ(draw->getMaterial()->getParameter(material::MaterialType::DiffuseColor), Vector4f(1, 1, 1, 1));
    }
}

TEST_F(TileShapeIntegration, RasterMeshChunksUseItsBoxOrShareItsCollisionVertices) {
    auto data = std::make_shared<RasterMeshShapeData>();
    data->setTileKey({14, 3, 4});
    data->setScale(Vector3(1, 1, 1));
    // Has no entities, so its single chunk must take the box stored with the mesh. The vector
    // tiles above use the tile square in that case.
    auto whole = rasterMesh(4, 6);
    auto picked = rasterMesh(4, 6);
    // One vertex list for both entities. Raster chunks must refer to this same list, which the
    // address checks at the end confirm.
    auto const vertices = std::make_shared<EntityData::VertexList>(
        EntityData::VertexList{{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}});
    // The two offsets split the 6 indices into two triangles. The offset also serves as the upper
    // z bound, so the second chunk can be recognised by its 3.
    for (std::uint16_t offset : {0, 3}) {
        EntityData entity;
        entity.indexOffset = offset;
        entity.indexLength = 3;
        entity.boundMin = {0, 0, 0};
        entity.boundMax = {1, 1, float(offset)};
        entity.collisionVertices = vertices;
        entity.collisionIndices = {0, 1, 2};
        picked.bufferSet.entities.push_back(entity);
    }
    data->getMeshes()["a"] = {whole};
    // Stores a copy of the mesh, including its entities. The local variable keeps its index lists,
    // so the final check has to look inside the map. The collision vertices stay shared because
    // they are held by pointer.
    data->getMeshes()["b"] = {picked};
    auto const shape = data->toShape(tiles_->view.getSceneManager().get(), nullptr, nullptr);
    auto const& single = shape->getMeshes().at(0)->getChunks();
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0]->getIndexLength(), 6u);
    EXPECT_EQ(single[0]->getBound()->getMin(), Vector3(1, 2, 3));
    EXPECT_EQ(single[0]->getBound()->getMax(), Vector3(4, 5, 6));
    auto const& chunks = shape->getMeshes().at(1)->getChunks();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1]->getIndexOffset(), 3u);
    EXPECT_EQ(chunks[1]->getBound()->getMax(), Vector3(1, 1, 3));
    // Comparing addresses is stricter than comparing contents: a copy with equal corners would
    // fail.
    EXPECT_EQ(&chunks[0]->getVertices(), vertices.get()) << "shared, not copied";
    EXPECT_EQ(&chunks[1]->getVertices(), vertices.get());
    EXPECT_EQ(chunks[0]->getIndices().size(), 3u);
    EXPECT_TRUE(data->getMeshes().at("b")[0].bufferSet.entities[0].collisionIndices.empty())
        << "the indices are taken over";
}

}  // namespace

// The m6g shape-data reader and the m6g and m6b shape readers on an OpenGL ES
// device (Mesa), with model files from the fixture writer imported on the
// content manager's worker.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "W8qReaderTestSupport.h"
#include "fixtures/M6g.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/base/command/Command.h"
#include "varmo/geometry/factory/ShapeReaderFactory.h"
#include "varmo/geometry/reader/M6gTypeReaderToShape.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::test {
namespace {

using content::reader::ITypeReader;
using geometry::reader::M6bTypeReaderToShape;
using geometry::reader::M6gTypeReaderToShape;
using geometry::reader::M6gTypeReaderToShapeData;
using ObjectPtr = std::shared_ptr<base::object::IObject>;
using Shape = scene::node::shape::IShape;

// These tests check at which body length each model reader stops answering inside the read call
// and starts importing on the content manager's worker, and what object it then hands back. Two
// helpers build the files, one with only skippable chunks and one with triangle meshes and their
// renderables. The fixture then reads them either without running a frame or by running frames
// until the callback fires. The callback writes through a raw pointer to its answer object, so
// that object must stay where it is until the answer has come.
struct ModelAnswer {
    int calls = 0;
    ObjectPtr result;
    std::shared_ptr<ITypeReader::Callback> callback() {
        return std::make_shared<ITypeReader::Callback>([this](ObjectPtr r) {
            ++calls;
            result = std::move(r);
        });
    }
};

// A header followed by chunk ids the importer skips, `length` bytes in all
// (an odd length ends in one stray byte).
std::shared_ptr<base::container::ByteArray> skippedChunksFile(std::size_t length) {
    // The count starts at the header size because the writer's bytes already include the header. A
    // length below the header size never enters the loop, and the resize then cuts the header
    // itself short.
    fixtures::M6gWriter writer;
    std::size_t size = fixtures::kM6gHeaderSize;
    while (size + 2 <= length) {
        writer.rawChunkId(0);
        size += 2;
    }
    auto bytes = writer.bytes();
    bytes.resize(length, 0);
    return serialization::byteArrayOf(bytes);
}

// One triangle mesh per entry, with that many renderables over it.
std::shared_ptr<base::container::ByteArray> modelFile(std::vector<int> const& renderablesPerMesh) {
    // The geometry number goes up before its renderables are added, so renderables refer to meshes
    // counting from 1. For {2, 1} the first mesh gets two renderables with number 1 and the second
    // gets one with number 2. An entry of 0 leaves a mesh without renderables.
    fixtures::M6gWriter writer;
    std::vector<fixtures::Ps4Nb4> const vertices{{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}};
    std::int16_t geometry = 0;
    for (int const count : renderablesPerMesh) {
        fixtures::M6gMesh mesh;
        mesh.setVertices(vertices);
        mesh.indices = {0, 1, 2};
        writer.add(mesh);
        ++geometry;
        for (int i = 0; i < count; ++i) {
            writer.add(fixtures::M6gRenderable{geometry, 0, 3, 0, 3});
        }
    }
    return serialization::byteArrayOf(writer.bytes());
}

class ModelReaderTest : public W8qReaderFixture {
protected:
    // Runs no frame after the read, so a call count of 1 means the callback fired inside read
    // itself.
    ModelAnswer readAtOnce(ITypeReader& reader, std::shared_ptr<base::container::ByteArray> const& bytes) {
        reader.setContentManager(rig->manager.get());
        ModelAnswer a;
        reader.read(bytes, std::make_shared<base::command::Command>(), a.callback());
        return a;
    }
    // The answer after the worker and a frame; fails when read answered at once.
    ObjectPtr readOnWorker(ITypeReader& reader, std::shared_ptr<base::container::ByteArray> const& bytes) {
        // The callback points at this local, which stays alive while the frames run. If the wait
        // runs out, the expectation fails and the result returned is null.
        ModelAnswer a;
        reader.setContentManager(rig->manager.get());
        reader.read(bytes, std::make_shared<base::command::Command>(), a.callback());
        EXPECT_EQ(a.calls, 0) << "answered without an import";
        EXPECT_TRUE(rig->framesUntil([&] { return a.calls > 0; }));
        return a.result;
    }
    std::shared_ptr<image::ImageData> buildingImage() {
        // The width of 8 is what the texture test later expects of the texture made from this
        // image.
        auto image = std::make_shared<image::ImageData>(8u, 8u, image::PixelFormat::RGBA8888);
        image->fillColor(image::Color(0x808080FFu));
        return image;
    }
};

// Each row of the table holds a length still answered at once and one that goes to the worker. For
// shape data the two are neighbours, 99 and 100, so a limit moved by a single byte fails the test;
// for the m6g shape they are 100 and 101.
TEST_F(ModelReaderTest, EachReaderAnswersItsShortBodiesAtOnceAndImportsTheRest) {
    M6gTypeReaderToShapeData data(true, false, content::ContentType("models"));
    auto const shapes = geometry::factory::ShapeReaderFactory::CreateM6gTypeReaderToShape(&view(), "models");
    auto const buildings = app::config::factory::MapReaderFactory::CreateM6bTypeReaderToShape(
        &view(), buildingImage(), "buildings");
    struct Case {
        const char* name;
        ITypeReader* reader;
        std::size_t answeredAtOnce;
        std::size_t imported;
    } const cases[] = {
        {"shape data", &data, 99, 100},
        {"m6g shape", shapes.get(), 100, 101},
        // The wrapped reader answers 50 bytes at once with its null data.
        {"m6b shape", buildings.get(), 50, 100},
        {"m6b shape, tiny", buildings.get(), 10, 100},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const a = readAtOnce(*c.reader, skippedChunksFile(c.answeredAtOnce));
        EXPECT_EQ(a.calls, 1);
        // An answer given at once is the reader's own null object, compared by pointer, and not a
        // new empty one.
        EXPECT_EQ(a.result, c.reader->getNullData());
        auto const result = readOnWorker(*c.reader, skippedChunksFile(c.imported));
        EXPECT_NE(result, nullptr);
    }
    // The empty model imported from 100 bytes is shape data of its own.
    auto const imported = readOnWorker(data, skippedChunksFile(100));
    // At exactly 100 bytes the file holds nothing but skipped chunks, yet the import must still
    // produce a separate object, so that an empty model can be told from the null answer.
    EXPECT_NE(imported, data.getNullData());
    EXPECT_NE(std::dynamic_pointer_cast<geometry::serialization::IShapeData>(imported), nullptr);
    data.release();
    shapes->release();
    buildings->release();
}

// The file {2, 1} must come back as two meshes with two and one renderables, in file order.
TEST_F(ModelReaderTest, ModelShapeHasAMeshPerGeometryAndItsCloneIsAnotherShapeReader) {
    M6gTypeReaderToShape reader(&view(), content::ContentType("models"));
    auto const shape = std::dynamic_pointer_cast<Shape>(readOnWorker(reader, modelFile({2, 1})));
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->getMeshes().size(), 2u);
    EXPECT_EQ(shape->getMeshes()[0]->getRenderableCount(), 2);
    EXPECT_EQ(shape->getMeshes()[1]->getRenderableCount(), 1);
    // A damaged file (a renderable of a geometry that is not there) is the null shape.
    fixtures::M6gWriter damaged;
    damaged.add(fixtures::M6gRenderable{3, 0, 3, 0, 3});
    // The sixty ids add 120 bytes, which takes the file past the 100 bytes this reader answers at
    // once. The null shape therefore comes from the failed import and not from the length check.
    for (int i = 0; i < 60; ++i) {
        damaged.rawChunkId(0);
    }
    EXPECT_EQ(readOnWorker(reader, serialization::byteArrayOf(damaged.bytes())), reader.getNullData());

    auto const clone = std::dynamic_pointer_cast<ITypeReader>(reader.memberwiseClone());
    ASSERT_NE(clone, nullptr);
    // Applied to a reference to a polymorphic object, typeid gives the dynamic type, so this sees
    // the class the clone really has and not the interface it was cast to.
    auto const& cloned = *clone;
    EXPECT_EQ(std::type_index(typeid(cloned)), std::type_index(typeid(M6gTypeReaderToShape)));
    // The clone's content type carries the original name with " ex" added, so the two readers have
    // different content type names.
    EXPECT_EQ(clone->getContentType().getName(), "models ex");
    clone->release();
    reader.release();
}

// The meshes have three, one and zero renderables, which covers more than the limit of two, fewer
// than it, and none.
TEST_F(ModelReaderTest, BuildingTextureGoesOnTheFirstTwoRenderablesOfEachMesh) {
    M6bTypeReaderToShape reader(&view(), buildingImage(), content::ContentType("buildings"));
    auto const& texture = reader.getBuildingTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 8u);
    auto const shape = std::dynamic_pointer_cast<Shape>(readOnWorker(reader, modelFile({3, 1, 0})));
    ASSERT_NE(shape, nullptr);
    // Rules out the null shape, the answer to a file that fails to import, before the meshes are
    // looked at.
    ASSERT_NE(ObjectPtr(shape), reader.getNullData());
    std::vector<std::vector<bool>> textured;
    for (auto const& mesh : shape->getMeshes()) {
        textured.emplace_back();
        for (auto const& renderable : mesh->getRenderables()) {
            // Compares pointers: a textured renderable must share the reader's one texture, and a
            // copy with the same pixels would count as false.
            textured.back().push_back(
                renderable->getMaterial()->getTexture(graphics::texture::TextureLayer::Diffuse) == texture);
        }
    }
    // In the mesh of three the third renderable stays without the texture, the single one gets it,
    // and the empty mesh gives an empty row. The limit therefore counts per mesh and not over the
    // whole shape.
    EXPECT_EQ(textured, (std::vector<std::vector<bool>>{{true, true, false}, {true}, {}}));
    reader.release();
}

}  // namespace
}  // namespace varmo::test

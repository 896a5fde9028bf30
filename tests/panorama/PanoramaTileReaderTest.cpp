// The panorama tile image reader on an OpenGL ES device (Mesa), decoding on
// the real content manager's worker, and the tile collector's z-order.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/Images.h"
#include "panorama/PanoramaDeviceSupport.h"
#include "scene/LayerTestSupport.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/scene/factory/PanoramaTileReaderFactory.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/reader/ImageTypeReaderToPanoramaTileShape.h"
#include "varmo/scene/traverser/PanoramaTileShapeCollector.h"

namespace varmo::test::panorama {
namespace {

using graphics::texture::TextureLayer;
using scene::reader::ImageTypeReaderToPanoramaTileShape;
using ObjectPtr = std::shared_ptr<base::object::IObject>;
using Vector4f = math::algebra::Vector4T<float, float>;

// Copies the bytes one by one into the array type that the reader takes; an empty body gives an
// empty array, not a null pointer.
std::shared_ptr<base::container::ByteArray> BytesOf(fixtures::Bytes const& bytes) {
    auto array = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(bytes.size()));
    for (auto const byte : bytes) {
        array->writeUint8(byte);
    }
    // Writing leaves the position at the end, where a reader would find nothing left to read.
    array->setPosition(0);
    return array;
}

// Three bytes for each pixel, row after row without padding: 64 by 32 gives 2048 pixels and 6144
// bytes. The single colour is enough, as the tests check size and format but no pixel.
fixtures::Image FlatRgb(std::uint32_t width, std::uint32_t height) {
    fixtures::Image image{width, height, 3, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) {
        image.pixels.insert(image.pixels.end(), {200, 40, 90});
    }
    return image;
}

class PanoramaTileReaderTest : public PanoramaDeviceTest {
protected:
    void SetUp() override {
        PanoramaDeviceTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function only. Without
        // this check the lines below would run without a device.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        reader = std::dynamic_pointer_cast<ImageTypeReaderToPanoramaTileShape>(
            scene::factory::PanoramaTileReaderFactory::CreateImageTypeReaderToPanoramaTileShape(
                &view, "tile_image_to_panorama_tile_shape", true));
        ASSERT_TRUE(reader);
        // The reader gets a plain pointer to a manager that belongs to the base fixture, so it
        // must not outlive it.
        reader->setContentManager(manager.get());
    }
    void TearDown() override {
        // The reader goes first, while the device and the content manager of the base fixture are
        // still there. It is null when SetUp was left early.
        if (reader) {
            reader->release();
        }
        PanoramaDeviceTest::TearDown();
    }
    // Every answer of one read, after the worker and a frame had their turn.
    // answerExpected false: a read that must deliver nothing is checked once
    // the work queued behind its completion has run, instead of waiting out
    // the whole time-out for an answer that never comes.
    std::vector<ObjectPtr> readAll(std::shared_ptr<base::container::ByteArray> const& bytes,
                                   bool answerExpected = true) {
        // The list is shared with the callback, so an answer that arrives after this function has
        // returned still has a place to go.
        auto answers = std::make_shared<std::vector<ObjectPtr>>();
        reader->read(bytes, std::make_shared<base::command::Command>(),
                     std::make_shared<content::reader::ITypeReader::Callback>(
                         [answers](ObjectPtr result) { answers->push_back(std::move(result)); }));
        // A marker queued behind the decode: once it ran, so did the decode's
        // completion.
        EXPECT_TRUE(markerRuns());
        // Waiting ends at the first answer, but the whole list is returned, so a caller can tell
        // one answer from two.
        if (answerExpected) {
            framesUntil([&] { return !answers->empty(); });
        } else {
            // And a second one behind whatever that completion queued.
            EXPECT_TRUE(markerRuns());
        }
        return *answers;
    }
    // Queues empty work whose completion sets a flag, then runs frames until the flag is set. As
    // it is queued after the work of interest, its completion shows that the earlier one had its
    // turn. The result is false if the frames run out first.
    bool markerRuns() {
        bool marker = false;
        manager->requestProcessing(std::make_shared<content::IContentManager::Work>([] {}),
                                   std::make_shared<content::IContentManager::Work>([&marker] { marker = true; }),
                                   base::invoke::PriorityNormal);
        return framesUntil([&] { return marker; });
    }
    // Expects the one mesh and the one renderable that a tile shape is made of. The reference
    // points into the shape, so the caller has to keep `object` alive while using it.
    static graphics::renderable::IRenderable& RenderableOf(ObjectPtr const& object) {
        auto const shape = std::dynamic_pointer_cast<scene::node::shape::IShape>(object);
        EXPECT_TRUE(shape);
        EXPECT_EQ(shape->getMeshes().size(), 1u);
        EXPECT_EQ(shape->getMeshes().front()->getRenderables().size(), 1u);
        return *shape->getMeshes().front()->getRenderables().front();
    }

    std::shared_ptr<ImageTypeReaderToPanoramaTileShape> reader;
};

TEST_F(PanoramaTileReaderTest, ImagesBecomeTexturedShapesAndTheRestPlaceholderShapes) {
    // The first three fifths of a good file, closed with the JPEG end marker: 500 bytes would
    // become 300 plus 2. Header and ending look right, and only the image data in between is
    // short, so the error shows up while decoding.
    auto cut = fixtures::encodeJpeg(FlatRgb(64, 32));
    cut.resize(cut.size() * 3 / 5);
    cut.insert(cut.end(), {0xFF, 0xD9});
    // `image` tells whether the body must decode. The single byte 0xFF is how a JPEG begins, but
    // no complete marker.
    struct Case {
        char const* what;
        fixtures::Bytes body;
        bool image;
    };
    std::vector<Case> const cases{
        {"empty", {}, false},
        {"one byte", {0xFF}, false},
        {"JPEG", fixtures::encodeJpeg(FlatRgb(64, 32)), true},
        {"corrupt JPEG", cut, false},
    };
    // Both outcomes must carry this same default depth texture, so a tile can be drawn before a
    // depth map of its own exists.
    auto const& depth = rig->terrain->getPanoramaSphere()->getDefaultDepthMapTexture();
    ASSERT_TRUE(depth);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const answers = readAll(BytesOf(c.body));
        // A failed decode must answer too, and exactly once; otherwise the tile that asked would
        // wait for good.
        ASSERT_EQ(answers.size(), 1u);
        auto& renderable = RenderableOf(answers.front());
        auto const& material = *renderable.getMaterial();
        EXPECT_EQ(renderable.getPrimitiveType(), graphics::PrimitiveType::Triangles);
        EXPECT_EQ(material.getTexture(TextureLayer::Depth), depth);
        EXPECT_EQ(renderable.getParameter(graphics::effect::EffectParameterType::DistanceMax),
                  Vector4f(300, 0, 0, 0));
        // The last component tells the two outcomes apart: 1 with an image, 0 with the
        // placeholder.
        EXPECT_EQ(material.getParameter(graphics::material::MaterialType::DiffuseColor),
                  Vector4f(0, 0, 0, c.image ? 1.0f : 0.0f));
        auto const& texture = material.getTexture(TextureLayer::Diffuse);
        ASSERT_TRUE(texture);
        if (!c.image) {
            // All failures share one texture and, as the next check shows, one shape: the null
            // data of the reader. Comparing with that object is enough to recognise a failed tile.
            EXPECT_EQ(texture, reader->getPlaceholderTexture());
            // Never cached as good.
            EXPECT_EQ(answers.front(), reader->getNullData());
            continue;
        }
        // Each image gets a shape of its own; writing it into the shared null data would change
        // every failed tile as well.
        EXPECT_NE(answers.front(), reader->getNullData());
        EXPECT_EQ(texture->getWidth(), 64u);
        EXPECT_EQ(texture->getHeight(), 32u);
        EXPECT_EQ(texture->getPixelFormat(), image::PixelFormat::RGB888);
        EXPECT_FALSE(texture->getUseMipmap());
        // The queries below read the texture bound to this target, not a handle, so the bind has
        // to come first. The variables start at 0, which equals none of the expected values.
        glBindTexture(GL_TEXTURE_2D, texture->getHandle());
        GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        // The default filter of OpenGL ES reads mipmaps. This texture has none and would count as
        // incomplete, so the filter has to be set to plain linear.
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        // Clamping keeps linear filtering at the border from mixing in the opposite edge, which
        // would show as a seam between neighbouring tiles.
        EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
    }
    // The null data built at construction: placeholder, no diffuse colour.
    auto const fresh = scene::factory::PanoramaTileReaderFactory::CreateImageTypeReaderToPanoramaTileShape(
        &view, "preview_image_to_panorama_prev_shape", true);
    EXPECT_EQ(fresh->getContentType().getName(), "preview_image_to_panorama_prev_shape");
    // This reader has read nothing and has no content manager, yet its null data can already be
    // drawn. Only the colour differs from a failed read above, which left (0, 0, 0, 0).
    auto& nullRenderable = RenderableOf(fresh->getNullData());
    EXPECT_EQ(nullRenderable.getMaterial()->getTexture(TextureLayer::Diffuse), device->getDefaultTexture());
    // Its diffuse colour is left as a new material has it.
    EXPECT_EQ(nullRenderable.getMaterial()->getParameter(graphics::material::MaterialType::DiffuseColor),
              scene::factory::ShapeFactory::CreateRenderable()->getMaterial()->getParameter(
                  graphics::material::MaterialType::DiffuseColor));
    // This second reader is not the fixture's, so TearDown would not release it.
    fresh->release();
}

TEST_F(PanoramaTileReaderTest, NothingIsDeliveredWhileTheViewIsReleasing) {
    auto const jpeg = BytesOf(fixtures::encodeJpeg(FlatRgb(16, 16)));
    // Decoding already under way when the release begins.
    auto answers = std::make_shared<std::vector<ObjectPtr>>();
    // Started without waiting, so that the flag changes between the request and its completion.
    reader->read(jpeg, std::make_shared<base::command::Command>(),
                 std::make_shared<content::reader::ITypeReader::Callback>(
                     [answers](ObjectPtr result) { answers->push_back(std::move(result)); }));
    // From here on both ways to an answer have to stay silent: the placeholder for the empty body
    // and the shape for a good image.
    view.releasing = true;
    EXPECT_TRUE(readAll(BytesOf({}), false).empty());
    EXPECT_TRUE(readAll(jpeg, false).empty());
    // The markers of the two reads above were queued later than the first decode and have run, so
    // an answer to it would be here by now.
    EXPECT_TRUE(answers->empty());
}

TEST(PanoramaTileShapeCollectorTest, SortingMovesEachShapesRenderablesWithIt) {
    scene::traverser::PanoramaTileShapeCollector collector;
    // The collector has no camera here; with the frustum check on, the shapes could be left out
    // before they are sorted.
    collector.checkFrustum(false);
    std::vector<scene::testing::Tile> tiles;
    // The first shape has two renderables and the others one. Shape and renderable indices
    // therefore differ, and a sort that paired them by index would fail.
    for (auto const& names : {std::vector<std::string>{"a1", "a2"}, {"b"}, {"c"}}) {
        tiles.emplace_back(names);
    }
    int const zOrders[] = {212, 0, 137};
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        tiles[i].shape->setZOrder(zOrders[i]);
        // Extraction gathers the renderables of a shape, and `addShapes` follows before the next
        // shape is extracted, so each group stays next to its own shape.
        ASSERT_TRUE(tiles[i].shape->extractScene(&collector));
        collector.addShapes(tiles[i].shape);
    }
    collector.sort();
    std::vector<int> sorted;
    for (auto const& shape : collector.getShapes()) {
        sorted.push_back(shape->getZOrder());
    }
    // The shapes were added as 212, 0, 137, so neither the order of adding nor its reverse would
    // pass.
    EXPECT_EQ(sorted, (std::vector<int>{0, 137, 212}));
    // What is drawn follows: b, c, then a's two renderables in their order.
    EXPECT_EQ(collector.getRenderables(),
              (scene::traverser::IShapeCollector::RenderableList{
                  tiles[1].renderables.at("b"), tiles[2].renderables.at("c"), tiles[0].renderables.at("a1"),
                  tiles[0].renderables.at("a2")}));
    EXPECT_EQ(collector.getShapeCount(), 3);
    EXPECT_EQ(collector.getRenderableCount(), 4);

    // Sorting again, or after a reset and a new frame, keeps the pairing.
    collector.sort();
    // The second sort starts from a list already in order; applying the first rearrangement again
    // would put another renderable in front.
    EXPECT_EQ(collector.getRenderables().front(), tiles[1].renderables.at("b"));
    collector.reset();
    ASSERT_TRUE(tiles[0].shape->extractScene(&collector));
    collector.addShapes(tiles[0].shape);
    collector.sort();
    // Only the first shape was added after the reset. A pairing left from the earlier frame would
    // bring back more than its two renderables.
    EXPECT_EQ(collector.getRenderables().size(), 2u);
}

}  // namespace
}  // namespace varmo::test::panorama

// The image, texture and raster tile readers on an OpenGL ES device (Mesa),
// fed with images from the libraries' own encoders through the content
// manager's worker.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "W8qReaderTestSupport.h"
#include "fixtures/Images.h"
#include "support/LogCapture.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/base/command/Command.h"
#include "varmo/content/reader/ImageTypeReaderToImageData.h"
#include "varmo/geometry/reader/ImageTypeReaderToTileShape.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/device/RenderTargetDescriptor.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/PixelFormatConverter.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/TextureReaderFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/reader/ImageTypeReaderToTexture2d.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::test {
namespace {

using content::reader::ImageTypeReaderToImageData;
using content::reader::ITypeReader;
using geometry::reader::ImageTypeReaderToOverlayTileShape;
using geometry::reader::ImageTypeReaderToTileShape;
using graphics::texture::TextureLayer;
using image::ImageData;
using image::PixelFormat;
using scene::reader::ImageTypeReaderToTexture2d;
using ObjectPtr = std::shared_ptr<base::object::IObject>;
using Shape = scene::node::shape::IShape;
using Vector3 = math::algebra::Vector3T<double, double>;

// A callback that records its calls.
struct ImageAnswer {
    // Counted and not just flagged, so that a missing answer and a second one both show.
    int calls = 0;
    ObjectPtr result;
    // The callback keeps a bare pointer to this object, which must therefore stay alive and in
    // place until the answer has come.
    std::shared_ptr<ITypeReader::Callback> callback() {
        return std::make_shared<ITypeReader::Callback>([this](ObjectPtr r) {
            ++calls;
            result = std::move(r);
        });
    }
};

std::shared_ptr<base::container::ByteArray> imageBytes(fixtures::Bytes const& bytes) {
    return serialization::byteArrayOf(bytes);
}

// The bare decoder's bitmap of the bytes, or null.
std::shared_ptr<ImageData> bareDecode(fixtures::Bytes const& encoded) {
    auto const bytes = imageBytes(encoded);
    image::ImageDecoder const decoder;
    // The header fixes the size and pixel format of the bitmap, which decode then fills. Callers
    // pass only bodies whose header describes a bitmap; the null result covers a failed decode.
    auto const header = decoder.decodeHeader(*bytes, bytes->getLength());
    auto image = std::make_shared<ImageData>(header);
    if (!decoder.decode(image.get(), *bytes, header.imageFormat, bytes->getLength())) {
        return nullptr;
    }
    return image;
}

// A copy, so the pixels of a temporary image can still be compared after it is gone.
std::vector<unsigned char> pixelsOf(ImageData const& image) {
    return {image.getConstBuffer(), image.getConstBuffer() + image.getLength()};
}

// A PNG whose pixel data is damaged after a sound header: the header reads,
// the decode fails.
fixtures::Bytes damagedPng() {
    auto png = fixtures::encodePng(fixtures::syntheticImage(32, 32, 4, 7));
    // The PNG signature and the IHDR chunk take the first 33 bytes and the closing IEND chunk the
    // last 12, so both survive. XOR with a value other than zero changes each byte in between.
    for (std::size_t i = 60; i < png.size() - 12; ++i) {
        png[i] = static_cast<std::uint8_t>(png[i] ^ 0x5A);
    }
    return png;
}

// A colour JPEG whose scan data stops halfway, its end marker kept so that
// the header still reads as a JPEG.
fixtures::Bytes cutJpeg() {
    auto jpeg = fixtures::encodeJpeg(fixtures::syntheticImage(32, 32, 3, 8));
    // Multiplying before dividing keeps the fraction in whole numbers: 1000 bytes become 600, and
    // 602 with the end marker.
    jpeg.resize(jpeg.size() * 3 / 5);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// Offers two ways to read. readThrough runs frames until the worker's result is delivered,
// readAtOnce runs none and so shows whether the reader answered within the call itself. The tests
// use the second for bodies that must be refused before any work is queued.
class ImageReaderTest : public W8qReaderFixture {
protected:
    // Runs one read through the content manager's worker to its answer.
    ObjectPtr readThrough(ITypeReader& reader, std::shared_ptr<base::container::ByteArray> const& bytes) {
        // The reader hands its decoding to this manager's worker, so it has to know the manager
        // before read is called.
        reader.setContentManager(rig->manager.get());
        ImageAnswer a;
        reader.read(bytes, std::make_shared<base::command::Command>(), a.callback());
        // The answer lives on this stack frame, so the frames run here until it has been filled.
        // The count after the wait catches a reader that answers twice.
        EXPECT_TRUE(rig->framesUntil([&] { return a.calls > 0; }));
        EXPECT_EQ(a.calls, 1);
        return a.result;
    }
    // What read answered before returning; nothing when it queued work.
    static ImageAnswer readAtOnce(ITypeReader& reader,
                                  std::shared_ptr<base::container::ByteArray> const& bytes) {
        // No frame is run, so a reader that queued its work leaves calls at 0.
        ImageAnswer a;
        reader.read(bytes, std::make_shared<base::command::Command>(), a.callback());
        return a;
    }
    // Draws nothing: the texture itself becomes the colour attachment and is read as RGBA. The
    // rows come back in the order they were uploaded, so the result can be compared with a
    // decoder's buffer without turning it over.
    std::vector<unsigned char> readBack(std::shared_ptr<graphics::texture::ITexture> const& texture) {
        graphics::device::RenderTargetDescriptor d;
        d.colorAttachment = graphics::device::kTextureAttachment;
        auto target = device_->createRenderTarget2D(texture, d);
        device_->getRenderingContext()->bindRenderTarget(target);
        // Four bytes a texel, whatever the texture's own format: 16 by 8 texels make 512 bytes.
        std::vector<unsigned char> texels(std::size_t(texture->getWidth()) * texture->getHeight() * 4);
        glReadPixels(0, 0, static_cast<GLsizei>(texture->getWidth()),
                     static_cast<GLsizei>(texture->getHeight()), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // The default target is bound again before the temporary one is released, so that later
        // drawing does not go to a target that is gone.
        device_->getRenderingContext()->bindDefaultRenderTarget();
        target->release();
        return texels;
    }
};

// Covers a body of one byte, too short for an image, and one of 400 bytes that is long enough but
// in no known format. Both are answered within read, with no frame run.
TEST_F(ImageReaderTest, ShortAndUnknownBodiesAreTheNullImageAtOnce) {
    auto const notAnImage = countingBytes(400);
    for (bool const pack : {false, true}) {
        SCOPED_TRACE(pack ? "packing" : "not packing");
        ImageTypeReaderToImageData reader(pack);
        reader.setContentManager(rig->manager.get());
        auto const null = std::dynamic_pointer_cast<ImageData>(reader.getNullData());
        ASSERT_NE(null, nullptr);
        EXPECT_EQ(null->getWidth(), 1u);
        EXPECT_EQ(null->getHeight(), 1u);
        // The null image follows the packing option, so a caller that asked for packed pixels gets
        // a 16-bit format here as well.
        EXPECT_EQ(null->getPixelFormat(), pack ? PixelFormat::RGBA4444 : PixelFormat::RGBA8888);
        for (auto const& bytes : {countingBytes(1), notAnImage}) {
            auto const a = readAtOnce(reader, bytes);
            EXPECT_EQ(a.calls, 1) << bytes->getLength();
            // Pointers are compared: the answer must be the shared null object and not an equal
            // copy, since that identity is how a refused body is told from a real one.
            EXPECT_EQ(a.result, reader.getNullData()) << bytes->getLength();
        }
    }
}

// Checks the reader against the decoder used alone, followed by the converter where packing
// changes the format. RGBA becomes RGBA4444 and RGB becomes RGB565, while grey keeps its single
// channel with or without packing.
TEST_F(ImageReaderTest, DecodedImagesEqualTheBareDecoderAndConverter) {
    auto const rgba = fixtures::syntheticImage(24, 20, 4, 1);
    auto const rgb = fixtures::syntheticImage(24, 20, 3, 2);
    auto const grey = fixtures::syntheticImage(24, 20, 1, 3);
    struct Case {
        const char* name;
        fixtures::Bytes encoded;
        bool pack;
        PixelFormat format;
    } const cases[] = {
        {"RGBA PNG packed", fixtures::encodePng(rgba), true, PixelFormat::RGBA4444},
        {"RGBA PNG", fixtures::encodePng(rgba), false, PixelFormat::RGBA8888},
        {"grey PNG packed", fixtures::encodePng(grey), true, PixelFormat::Gray},
        {"grey PNG", fixtures::encodePng(grey), false, PixelFormat::Gray},
        {"RGB JPEG packed", fixtures::encodeJpeg(rgb), true, PixelFormat::RGB565},
        {"RGB JPEG", fixtures::encodeJpeg(rgb), false, PixelFormat::RGB888},
        {"RGBA WebP packed", fixtures::encodeWebpLossless(rgba), true, PixelFormat::RGBA4444},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ImageTypeReaderToImageData reader(c.pack);
        auto const image = std::dynamic_pointer_cast<ImageData>(readThrough(reader, imageBytes(c.encoded)));
        ASSERT_NE(image, nullptr);
        // The null image is a valid ImageData too, so the cast alone does not show that the body
        // was decoded.
        ASSERT_NE(ObjectPtr(image), reader.getNullData());
        EXPECT_EQ(image->getPixelFormat(), c.format);
        // The expected pixels come from the decoder and not from the source image, because JPEG
        // does not give back the pixels it was made from.
        auto expected = bareDecode(c.encoded);
        ASSERT_NE(expected, nullptr);
        // Conversion is needed only where packing changed the format. RGB565 is made from three
        // channels and everything else here from four, so a case with another packed format needs
        // a branch of its own.
        if (expected->getPixelFormat() != c.format) {
            auto packed = std::make_shared<ImageData>(expected->getWidth(), expected->getHeight(), c.format);
            if (c.format == PixelFormat::RGB565) {
                image::PixelFormatConverter::RGBtoRGB565(packed.get(), *expected);
            } else {
                image::PixelFormatConverter::RGBAtoRGBA4444(packed.get(), *expected);
            }
            expected = packed;
        }
        // The sides differ, so swapped width and height would show.
        EXPECT_EQ(image->getWidth(), 24u);
        EXPECT_EQ(image->getHeight(), 20u);
        EXPECT_EQ(pixelsOf(*image), pixelsOf(*expected));
    }
}

// A body whose decode fails was delivered as a good bitmap of unwritten
// pixels, memory-cached and confirmed to the disk cache.
TEST_F(ImageReaderTest, FailedDecodeIsTheNullImageAndNeverConfirmed) {
    // Both bodies go through the whole load path, with and without packing: delivered to the
    // manager, queued, refused after the worker, answered with the null image and reported as not
    // to be cached.
    struct Body {
        const char* name;
        fixtures::Bytes bytes;
        image::ImageFormat format;
    } const bodies[] = {
        {"damaged PNG", damagedPng(), image::ImageFormat::PNG},
        {"cut JPEG", cutJpeg(), image::ImageFormat::JPEG},
    };
    for (auto const& [name, bytes, format] : bodies) {
        for (bool const pack : {false, true}) {
            SCOPED_TRACE(std::string(name) + (pack ? ", packing" : ", not packing"));
            image::ImageDecoder const decoder;
            // Shows that the header is sound, so the refusal tested below comes from the decode
            // and not from the earlier header check.
            ASSERT_EQ(
                decoder.decodeHeader(*imageBytes(bytes), static_cast<unsigned>(bytes.size())).imageFormat,
                format);
            // Each round gets a rig of its own, so no reader, cached result or confirmation from
            // the round before can count in this one.
            rig = std::make_unique<ReaderRig>();
            auto reader = std::make_shared<ImageTypeReaderToImageData>(pack, content::ContentType("photo"));
            rig->manager->addTypeReader(reader);
            // Capturing starts once the rig and its reader are in place, so the single line
            // expected below belongs to the load.
            LogCapture log;
            auto request = rig->load("photo");
            rig->deliver(request, imageBytes(bytes));
            ASSERT_TRUE(rig->framesUntilDelivered(request));
            EXPECT_EQ(request.delivery->result, reader->getNullData());
            // Exactly one confirmation, and a negative one: a missing entry or a second one would
            // fail as well.
            EXPECT_EQ(rig->confirmsOf(request), std::vector<bool>{false});
            // One line, the content manager's, naming the body's address and
            // the decoder's reason: the decoder wrote one of its own beside
            // it, without the address.
            auto const lines = log.lines();
            ASSERT_EQ(lines.size(), 1u) << lines.back().text;
            EXPECT_NE(lines[0].text.find("refused the body from the network, not cached: an image of"),
                      std::string::npos)
                << lines[0].text;
            EXPECT_NE(lines[0].text.find(" did not decode: "), std::string::npos) << lines[0].text;
            reader->release();
        }
    }
}

// Headers no bitmap can hold (pixel format 0, or beyond the size cap) threw
// on the render thread; with packing they were delivered as RGB888 bitmaps
// whose pixels were never written.
TEST_F(ImageReaderTest, HeadersWithoutABitmapAreTheNullImageAtOnce) {
    // The four channels serve as cyan, magenta, yellow and black in the JPEG case below.
    auto const cmyk = fixtures::syntheticImage(16, 16, 4, 4);
    struct Case {
        const char* name;
        fixtures::Bytes encoded;
    } const cases[] = {
        {"CMYK JPEG", fixtures::encodeJpegCmyk(cmyk)},
        {"16-bit PNG", fixtures::encodePng16(fixtures::syntheticImage(16, 16, 4, 5))},
        {"PNG past the size cap",
         fixtures::patchPngSize(fixtures::encodePng(fixtures::syntheticImage(16, 16, 4, 6)), 40000, 40000)},
    };
    // Each body is a well-formed start of an image that the reader cannot give a bitmap. At 40000
    // by 40000 pixels and four bytes each, the patched PNG would need 6.4 billion bytes, more than
    // a 32-bit length can hold, so it has to be refused from the header alone.
    for (auto const& c : cases) {
        for (bool const pack : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pack ? ", packing" : ""));
            ImageTypeReaderToImageData reader(pack);
            reader.setContentManager(rig->manager.get());
            // Declared outside the macro so that the answer can be checked after the statement
            // that must not throw.
            ImageAnswer a;
            EXPECT_NO_THROW(a = readAtOnce(reader, imageBytes(c.encoded)));
            EXPECT_EQ(a.calls, 1);
            EXPECT_EQ(a.result, reader.getNullData());
        }
    }
}

// The texture reader answers refused bodies with the device's default texture, where the image
// reader has a bitmap of its own. A short body gets it at once, a damaged one only after the
// worker.
TEST_F(ImageReaderTest, TextureReaderUploadsTheImageAndAnswersShortBodiesWithTheDefaultTexture) {
    auto const texturesReader =
        scene::factory::TextureReaderFactory::CreateImageTypeReaderToTexture2d(&view(), false);
    // The cast to a reference throws when the factory makes another type, which ends the test
    // here.
    auto& reader = dynamic_cast<ImageTypeReaderToTexture2d&>(*texturesReader);
    EXPECT_EQ(reader.getContentType().getName(), "imageTexture2d");
    EXPECT_EQ(reader.getNullData(), ObjectPtr(device_->getDefaultTexture()));
    reader.setContentManager(rig->manager.get());
    auto const a = readAtOnce(reader, countingBytes(1));
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.result, reader.getNullData());
    // A damaged body ends as the default texture as well.
    EXPECT_EQ(readThrough(reader, imageBytes(damagedPng())), reader.getNullData());

    // Width and height differ so that a swap would show, and four channels let the RGBA read back
    // be compared byte for byte with the decoder's output.
    auto const png = fixtures::encodePng(fixtures::syntheticImage(16, 8, 4, 9));
    auto const texture =
        std::dynamic_pointer_cast<graphics::texture::ITexture>(readThrough(reader, imageBytes(png)));
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(ObjectPtr(texture), reader.getNullData());
    ASSERT_EQ(texture->getWidth(), 16u);
    ASSERT_EQ(texture->getHeight(), 8u);
    EXPECT_EQ(readBack(texture), pixelsOf(*bareDecode(png)));
    // Released while the fixture's device still exists, since the reader works with textures of
    // that device.
    reader.release();
}

// Adds what the raster tile tests need: an empty-colour image, the expected place of a tile taken
// from the terrain rather than from the reader, and access to the textures on the shape that was
// delivered.
class RasterTileReaderTest : public ImageReaderTest {
protected:
    // One opaque pixel is enough, as the tile is a single colour.
    std::shared_ptr<ImageData> emptyImage() {
        auto image = std::make_shared<ImageData>(1u, 1u, PixelFormat::RGBA8888);
        image->fillColor(image::Color(0x336699FFu));
        return image;
    }
    Vector3 tileCentre(scene::terrain::TileKey const& k) const {
        return view_.getSceneManager()->getTerrain()->getTileSystem()->getTileCenter(k);
    }
    // The edge of the level 0 tile; a tile of level n measures this divided by 2 to the power n.
    double rootSize() const { return view_.getSceneManager()->getTerrain()->getOption().rootSize; }
    static std::shared_ptr<graphics::texture::ITexture> diffuseOf(
        Shape const& shape, TextureLayer layer = TextureLayer::Diffuse) {
        // at() throws on a shape without a mesh or renderable, so an incomplete tile fails the
        // test instead of reading past the end.
        return shape.getMeshes().at(0)->getRenderables().at(0)->getMaterial()->getTexture(layer);
    }
    // A direct read carries no request, so the reader learns from this option which tile the next
    // body belongs to. It has to be called before read; loads through the rig pass their key to
    // load instead.
    void place(ITypeReader& reader, scene::terrain::TileKey const& k) {
        auto o = std::make_shared<content::LoadingOption>();
        o->tileKey = k;
        reader.setOption(o);
    }
};

TEST_F(RasterTileReaderTest, ShortBodyIsAnEmptyColourTileOnItsTileAndTheNullData) {
    auto const made = app::config::factory::MapReaderFactory::CreateImageTypeReaderToTerrainTileShape(
        &view(), emptyImage(), content::ContentType("raster"), true);
    auto& reader = dynamic_cast<ImageTypeReaderToTileShape&>(*made);
    reader.setContentManager(rig->manager.get());
    // This reader starts without null data, since an empty tile depends on the tile's place. It
    // exists once a body has been refused.
    EXPECT_EQ(reader.getNullData(), nullptr);
    place(reader, key());
    auto const a = readAtOnce(reader, countingBytes(68));
    ASSERT_EQ(a.calls, 1);
    auto const shape = std::dynamic_pointer_cast<Shape>(a.result);
    ASSERT_NE(shape, nullptr);
    // The empty tile just made is kept as the null data, which lets the receiver recognise the
    // answer as a refusal.
    EXPECT_EQ(a.result, reader.getNullData());
    EXPECT_EQ(diffuseOf(*shape), reader.getEmptyTexture());
    // The tile is of level 5, and 2 to the power 5 is 32. The flat shape is scaled by this size in
    // x and y and by 1 in z.
    double const size = rootSize() / 32.0;
    EXPECT_EQ(shape->getAbsolutePosition(), tileCentre(key()));
    EXPECT_EQ(shape->getAbsoluteScale(), Vector3(size, size, 1.0));
    reader.release();
}

// Three loads share one reader, and their order matters because the null data follows the last
// answer: the short body sets it to an empty tile, the good tile clears it, and the damaged body
// sets it to a new empty tile.
TEST_F(RasterTileReaderTest, DecodedTileIsTexturedCachedAndClearsTheNullData) {
    auto reader = std::make_shared<ImageTypeReaderToTileShape>(&view(), emptyImage(), false,
                                                               content::ContentType("raster"));
    rig->manager->addTypeReader(reader);
    auto const png = fixtures::encodePng(fixtures::syntheticImage(32, 32, 3, 11));

    // Each load has a key of its own, so none can be answered with the result of another.
    auto empty = rig->load("raster", key(4));
    rig->deliver(empty, countingBytes(68));
    ASSERT_TRUE(rig->framesUntilDelivered(empty));
    // Has to be checked before the next load, whose decoded tile clears the null data.
    EXPECT_EQ(empty.delivery->result, reader->getNullData());
    EXPECT_EQ(rig->confirmsOf(empty), std::vector<bool>{false});

    auto tile = rig->load("raster", key(5));
    rig->deliver(tile, imageBytes(png));
    ASSERT_TRUE(rig->framesUntilDelivered(tile));
    auto const shape = std::dynamic_pointer_cast<Shape>(tile.delivery->result);
    ASSERT_NE(shape, nullptr);
    // If the earlier empty tile were still the null data, it would outlast the refusal it stands
    // for.
    EXPECT_EQ(reader->getNullData(), nullptr);
    auto const texture = diffuseOf(*shape);
    ASSERT_NE(texture, nullptr);
    // A shape was delivered for the short body too, so only its texture shows that this one
    // carries the picture.
    EXPECT_NE(texture, reader->getEmptyTexture());
    EXPECT_EQ(texture->getWidth(), 32u);
    EXPECT_EQ(shape->getAbsolutePosition(), tileCentre(key(5)));
    EXPECT_EQ(rig->confirmsOf(tile), std::vector<bool>{true});

    // A body that does not decode is an empty-colour tile, made after the worker.
    auto damaged = rig->load("raster", key(6));
    rig->deliver(damaged, imageBytes(damagedPng()));
    ASSERT_TRUE(rig->framesUntilDelivered(damaged));
    // Checked before the comparison below, which would also hold if the result and the null data
    // were both null.
    ASSERT_NE(damaged.delivery->result, nullptr);
    EXPECT_EQ(damaged.delivery->result, reader->getNullData());
    EXPECT_EQ(rig->confirmsOf(damaged), std::vector<bool>{false});
    reader->release();
}

// Servers and writers pad JPEGs past their end marker; such a tile was
// refused by the header check and drawn in the empty colour.
TEST_F(RasterTileReaderTest, JpegTilesWithBytesAfterTheirEndAreTextured) {
    auto reader = std::make_shared<ImageTypeReaderToTileShape>(&view(), emptyImage(), false,
                                                               content::ContentType("raster"));
    rig->manager->addTypeReader(reader);
    auto jpeg = fixtures::encodeJpeg(fixtures::syntheticImage(32, 32, 3, 12));
    // The encoder's output ends with the marker FF D9. The body now ends with 00 00, so a check
    // that looks only at the last two bytes would not find the marker.
    jpeg.insert(jpeg.end(), {0x00, 0x00});
    auto tile = rig->load("raster", key(5));
    rig->deliver(tile, imageBytes(jpeg));
    ASSERT_TRUE(rig->framesUntilDelivered(tile));
    auto const shape = std::dynamic_pointer_cast<Shape>(tile.delivery->result);
    ASSERT_NE(shape, nullptr);
    auto const texture = diffuseOf(*shape);
    ASSERT_NE(texture, nullptr);
    // A refused body would also give a shape, but with the empty texture. The positive
    // confirmation below shows that the padded body may be cached.
    EXPECT_NE(texture, reader->getEmptyTexture());
    EXPECT_EQ(texture->getWidth(), 32u);
    EXPECT_EQ(rig->confirmsOf(tile), std::vector<bool>{true});
    reader->release();
}

// Levels past the table read beyond its end.
TEST_F(RasterTileReaderTest, TileSizeHalvesPerLevelPastTheTable) {
    ImageTypeReaderToTileShape reader(&view(), emptyImage(), false, content::ContentType("raster"));
    // The size is the root size divided by 2 to the power of the level: level 5 gives a 32nd, and
    // level 31 still has to follow the same rule.
    for (int const level : {0, 1, 5, 23, 24, 25, 31}) {
        EXPECT_DOUBLE_EQ(reader.getTileSize(level), std::ldexp(rootSize(), -level)) << level;
    }
    reader.setContentManager(rig->manager.get());
    // Takes a level past the table through read itself, not just through getTileSize. Three bytes
    // are refused at once, so the shape is an empty tile.
    place(reader, {26, 0, 0});
    auto const a = readAtOnce(reader, countingBytes(3));
    auto const shape = std::dynamic_pointer_cast<Shape>(a.result);
    ASSERT_NE(shape, nullptr);
    double const size = std::ldexp(rootSize(), -26);
    // Halving changes only the exponent of a double, so the comparison can be exact even at level
    // 26.
    EXPECT_EQ(shape->getAbsoluteScale(), Vector3(size, size, 1.0));
    reader.release();
}

// Unlike the plain tile reader, this one answers a short body with a square that carries two
// textures: the transparent empty one as Diffuse and the overlay as Diffuse2.
TEST_F(RasterTileReaderTest, OverlayReaderAnswersShortBodiesWithTheOverlayOnATransparentSquare) {
    auto overlay = std::make_shared<ImageData>(4u, 4u, PixelFormat::RGBA8888);
    overlay->fillColor(image::Color(0xFF0000FFu));
    auto const made = app::config::factory::MapReaderFactory::CreateImageTypeReaderToOverlayTileShape(
        &view(), emptyImage(), overlay, content::ContentType("overlay"));
    auto& reader = dynamic_cast<ImageTypeReaderToOverlayTileShape&>(*made);
    reader.setContentManager(rig->manager.get());
    // The reader was given the 1 by 1 colour image but holds a transparent one of 2 by 2 texels,
    // so the overlay is not laid on the empty colour.
    auto const& empty = reader.getEmptyImage();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getWidth(), 2u);
    EXPECT_EQ(empty->getPixelFormat(), PixelFormat::RGBA4444);
    ImageData transparent(2u, 2u, PixelFormat::RGBA4444);
    // White with alpha 0; the comparison covers the packed bytes, so the colour beneath the
    // transparency has to match as well.
    transparent.fillColor(image::Color(0xFFFFFF00u));
    EXPECT_EQ(pixelsOf(*empty), pixelsOf(transparent));

    // A tile key is set and yet the shape is expected at the origin with scale 1: for a short body
    // this reader does not place the square on its tile.
    place(reader, key());
    auto const a = readAtOnce(reader, countingBytes(10));
    ASSERT_EQ(a.calls, 1);
    auto const shape = std::dynamic_pointer_cast<Shape>(a.result);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(diffuseOf(*shape), reader.getEmptyTexture());
    EXPECT_EQ(diffuseOf(*shape, TextureLayer::Diffuse2), reader.getOverlayTexture());
    // The overlay image is 4 texels wide and the empty one 2, so the width tells the two textures
    // apart.
    EXPECT_EQ(reader.getOverlayTexture()->getWidth(), 4u);
    EXPECT_EQ(shape->getAbsolutePosition(), Vector3(0, 0, 0));
    EXPECT_EQ(shape->getAbsoluteScale(), Vector3(1, 1, 1));

    auto const clone = reader.memberwiseClone();
    ASSERT_NE(clone, nullptr);
    auto const& cloned = *clone;
    // typeid compares the exact type, where a cast would also accept a derived class. The clone of
    // the overlay reader has to be a plain tile reader.
    EXPECT_EQ(std::type_index(typeid(cloned)), std::type_index(typeid(ImageTypeReaderToTileShape)));
    // The clone's content type is the source's name with " ex" added, so the two readers can be
    // told apart by name.
    EXPECT_EQ(std::dynamic_pointer_cast<ITypeReader>(clone)->getContentType().getName(), "overlay ex");
    // The clone is a reader in its own right and is released separately from its source.
    std::dynamic_pointer_cast<ITypeReader>(clone)->release();
    reader.release();
}

}  // namespace
}  // namespace varmo::test

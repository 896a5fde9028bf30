// The reader keys of layer descriptions through the configuration's
// selection, with the rows the reader factories register, and the factory
// operations that ignore their content type.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeindex>

#include "PoiReaderSupport.h"
#include "support/OutsideService.h"
#include "varmo/app/config/LayerData.h"
#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/content/factory/ReaderFactory.h"
#include "varmo/content/reader/TypeReaderToByteArray.h"
#include "varmo/geometry/factory/ShapeReaderFactory.h"
#include "varmo/geometry/reader/ImageTypeReaderToTileShape.h"
#include "varmo/geometry/reader/M6gTypeReaderToShape.h"
#include "varmo/geometry/reader/W8qTypeReaderToTileShape.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/factory/LayerFactory.h"

namespace varmo::test::poi {
namespace {

using app::config::LayerData;
using app::config::builder::MapSceneInfoMaker;
using geometry::reader::JsonTypeReaderToLabelsShape;
using geometry::reader::W8qTypeReaderToTileShape;

// Fixture for tests that ask the configuration for a reader by its key. Readers made in a test are
// collected so that TearDown can release them while the world they were built with still exists.
class ReaderKeyTest : public ::testing::Test {
protected:
    // A failed start leaves its reason in why, which is reported together with the service the
    // world needs.
    void SetUp() override {
        std::string why;
        if (!world.start(why)) {
            VARMO_SERVICE_MISSING("OpenGL ES", why);
        }
    }

    // Passes true as MakeReader's last argument, the value the ground-key test calls notSimulator.
    // A key without a reader gives null, which is returned but not stored, so TearDown can call
    // release on each entry without a check.
    std::shared_ptr<content::reader::ITypeReader> make(std::string const& key, LayerData const& data,
                                                       std::shared_ptr<scene::layer::ILayer> const& layer) {
        auto reader = MapSceneInfoMaker::MakeReader(&world.tiles.view, key, data, layer, true);
        if (reader) {
            made.push_back(reader);
        }
        return reader;
    }
    // Runs before the fixture's members are destroyed, so the view passed to the readers is still
    // there when they are released.
    void TearDown() override {
        for (auto const& reader : made) {
            reader->release();
        }
    }

    // The colour is packed as red, green, blue and alpha from the highest byte down: 0x336699ff is
    // red 0x33, green 0x66, blue 0x99 and alpha 0xff, fully opaque. Fields not set here keep the
    // defaults of LayerData.
    static LayerData layerData(std::string const& id, std::string const& type, std::uint32_t emptyColor) {
        LayerData data;
        data.id = id;
        data.type = type;
        data.emptyColor = image::Color(emptyColor);
        return data;
    }

    PoiWorld world;
    // Declared after world, so it is destroyed first and the last references to the readers held
    // here go before the world does.
    std::vector<std::shared_ptr<content::reader::ITypeReader>> made;
};

TEST_F(ReaderKeyTest, W8qKeyMakesTheTileReaderOfTheLayer) {
    using scene::factory::LayerFactory;
    // The two flags are separate because a layer can have a name for its empty tiles without
    // having data to draw them: the building row expects the first and not the second.
    struct Case {
        const char* name;
        LayerData data;
        std::shared_ptr<scene::layer::ILayer> layer;
        bool emptyTiles;     // the layer is its tile-geometry layer
        bool emptyTileData;  // ... and draws empty tiles in the "vector" passes
    } const cases[] = {
        {"vector layer", layerData("roads", "vector", 0x336699ffu), LayerFactory::CreateW8qLayer("roads"),
         true, true},
        {"building layer", layerData("houses", "building", 0x336699ffu),
         LayerFactory::CreateW8qLayer("houses"), true, false},
        // Not a tile-geometry layer, or none: no layer, so no empty tiles.
        {"plain layer", layerData("plain", "vector", 0x336699ffu), LayerFactory::CreateLayer("plain"), false,
         false},
        {"no layer", layerData("none", "vector", 0x336699ffu), nullptr, false, false},
        // The default empty colour is transparent.
        {"transparent", layerData("clear", "vector", 0xffffff00u), LayerFactory::CreateW8qLayer("clear"),
         false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast gives null both when no reader was made and when one of another class was made,
        // so the one assertion below covers both failures.
        auto const reader =
            std::dynamic_pointer_cast<W8qTypeReaderToTileShape>(make("w8q_to_shape", c.data, c.layer));
        ASSERT_NE(reader, nullptr);
        // The reader is named after the layer's id and not its type; several rows share the type
        // "vector" and still get different content types.
        EXPECT_EQ(reader->getContentType().getName(), c.data.id);
        EXPECT_EQ(!reader->getEmptyTileName().empty(), c.emptyTiles);
        EXPECT_EQ(reader->hasEmptyTileData(), c.emptyTileData);
        if (c.emptyTileData) {
            // One palette entry per level of the view's terrain.
            EXPECT_EQ(reader->getPaletteEntryCount(), 25u);
        }
    }
}

// Unlike the tile readers, label readers have the fixed content type "label" whatever the layer's
// id, so both readers compete for one place in the manager.
TEST_F(ReaderKeyTest, PoiKeyMakesOneLabelReaderPerLayerAndTheManagerKeepsTheFirst) {
    auto const first = make("json_to_poi_shape", layerData("pois", "label", 0), nullptr);
    auto const second = make("json_to_poi_shape", layerData("more-pois", "label", 0), nullptr);
    ASSERT_NE(std::dynamic_pointer_cast<JsonTypeReaderToLabelsShape>(first), nullptr);
    ASSERT_NE(std::dynamic_pointer_cast<JsonTypeReaderToLabelsShape>(second), nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getContentType().getName(), "label");
    EXPECT_EQ(second->getContentType().getName(), "label");
    // The order matters: the reader added first keeps the name, and adding the second does not
    // replace it.
    world.rig.manager->addTypeReader(first);
    world.rig.manager->addTypeReader(second);
    EXPECT_EQ(world.rig.manager->getTypeReader(content::ContentType("label")), first);
}

TEST_F(ReaderKeyTest, KeysMatchExactlyAndKeysWithoutAReaderMakeNone) {
    auto const data = layerData("roads", "vector", 0x336699ffu);
    auto const layer = scene::factory::LayerFactory::CreateW8qLayer("roads");
    // The list changes the case, adds a trailing blank, gives an empty key and names keys that
    // have no reader. No trimming or case folding may turn one of them into a match.
    for (const char* key : {"W8Q_TO_SHAPE", "W8q_to_shape", "JSON_TO_POI_SHAPE", "w8q_to_shape ", "",
                            "png_to_shape", "M6K_TO_SHAPE", "m6k_to_shape ", "IMAGE_TO_WTM_2D_TERRAIN_SHAPE",
                            "image_to_wtm_3d_terrain_shape", "tile_image_to_panorama_tile_shape"}) {
        EXPECT_EQ(make(key, data, layer), nullptr) << key;
    }
    // Registering again changes nothing.
    app::config::factory::MapReaderFactory::RegisterReaderKeys();
    // The same data and layer do give readers under the exact keys, so the nulls above come from
    // the key alone.
    EXPECT_NE(make("w8q_to_shape", data, layer), nullptr);
    EXPECT_NE(make("json_to_poi_shape", data, layer), nullptr);
}

TEST_F(ReaderKeyTest, ModelKeysMakeModelReadersAndM6kReadsAsM6g) {
    using geometry::reader::M6bTypeReaderToShape;
    using geometry::reader::M6gTypeReaderToShape;
    struct Case {
        const char* key;
        // A type_info cannot be copied, so the row holds a reference; the object lives until the
        // program ends.
        std::type_info const& readerClass;
    } const cases[] = {
        {"m6g_to_shape", typeid(M6gTypeReaderToShape)},
        {"m6k_to_shape", typeid(M6gTypeReaderToShape)},
        // Without an asset manager there is no building image: the reader
        // draws its models untextured.
        {"m6b_to_shape", typeid(M6bTypeReaderToShape)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key);
        auto const reader = make(c.key, layerData("models", "model", 0), nullptr);
        ASSERT_NE(reader, nullptr);
        // Applied to a reference to a polymorphic object, typeid gives the class of the object
        // itself. This local name hides the fixture's list, in which make has already stored the
        // reader.
        auto const& made = *reader;
        // Compares the exact class, where a cast would also accept a derived one.
        EXPECT_EQ(std::type_index(typeid(made)), std::type_index(c.readerClass));
        EXPECT_EQ(reader->getContentType().getName(), "models");
    }
}

TEST_F(ReaderKeyTest, GroundKeysMakeTileReadersWithThePlaceholderInTheEmptyColour) {
    using geometry::reader::ImageTypeReaderToTileShape;
    // The colour is left unset, and the rows expect the default to come out as 0xFFFFFF00, white
    // with alpha zero.
    LayerData withoutColour;  // as a layer entry without "emptyColor" reads
    withoutColour.id = "ground";
    withoutColour.type = "wtm_terrain";
    struct Case {
        const char* key;
        LayerData data;
        // Handed to MakeReader as its last argument. For the image key packing follows it, while
        // the normal-map rows expect no packing with either value.
        bool notSimulator;
        image::PixelFormat format;
        std::uint32_t colour;
        bool packing;
    } const cases[] = {
        // Transparent: a tile with nothing to show lets what lies under it
        // show.
        {"image_to_wtm_2d_terrain_shape", withoutColour, true, image::PixelFormat::RGBA8888, 0xFFFFFF00u,
         true},
        {"image_to_wtm_2d_terrain_shape", withoutColour, false, image::PixelFormat::RGBA8888, 0xFFFFFF00u,
         false},
        {"normal_map_to_wtm_2d_terrain_shape", layerData("normals", "wtm_terrain", 0x8080FFFFu), true,
         image::PixelFormat::RGBA8888, 0x8080FFFFu, false},
        {"normal_map_to_wtm_2d_terrain_shape", layerData("normals", "wtm_terrain", 0x8080FFFFu), false,
         image::PixelFormat::RGBA8888, 0x8080FFFFu, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.notSimulator ? "" : ", simulator"));
        // Calls MakeReader directly because make always passes true for the last argument. The
        // reader therefore has to be added to the list by hand, after the null check.
        auto const reader = std::dynamic_pointer_cast<ImageTypeReaderToTileShape>(
            MapSceneInfoMaker::MakeReader(&world.tiles.view, c.key, c.data, nullptr, c.notSimulator));
        ASSERT_NE(reader, nullptr);
        made.push_back(reader);
        EXPECT_EQ(reader->getContentType().getName(), c.data.id);
        EXPECT_EQ(reader->isPacking(), c.packing);
        auto const& image = reader->getEmptyImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getWidth(), 1u);
        EXPECT_EQ(image->getHeight(), 1u);
        EXPECT_EQ(image->getPixelFormat(), c.format);
        // The expected pixel is filled through the same image class and format, so the test need
        // not spell out the byte order. One RGBA8888 pixel is four bytes, the length compared
        // below.
        image::ImageData expected(1u, 1u, c.format);
        expected.fillColor(image::Color(c.colour));
        // The one pixel, alpha included; rows may be padded past it.
        EXPECT_EQ(std::memcmp(image->getConstBuffer(), expected.getConstBuffer(), 4u), 0);
        EXPECT_NE(reader->getEmptyTexture(), nullptr);
    }
}

TEST_F(ReaderKeyTest, FixedTypeReadersIgnoreTheirContentTypeArgument) {
    using content::factory::ReaderFactory;
    auto const bytes = ReaderFactory::CreateReaderToByteArray(content::ContentType("whatever"));
    ASSERT_NE(std::dynamic_pointer_cast<content::reader::TypeReaderToByteArray>(bytes), nullptr);
    // The expected name is taken from a default-built reader, so the test does not depend on its
    // spelling. The next check rules out that the argument was used.
    EXPECT_EQ(bytes->getContentType().getName(),
              content::reader::TypeReaderToByteArray().getContentType().getName());
    EXPECT_NE(bytes->getContentType().getName(), "whatever");

    auto const poi = geometry::factory::ShapeReaderFactory::CreatePoiTypeReaderToShape(
        &world.tiles.view, content::ContentType("whatever"));
    ASSERT_NE(std::dynamic_pointer_cast<JsonTypeReaderToLabelsShape>(poi), nullptr);
    EXPECT_EQ(poi->getContentType().getName(), "label");
    // This reader came straight from the factory and not through make, so it is added here for
    // TearDown to release.
    made.push_back(poi);
}

}  // namespace
}  // namespace varmo::test::poi

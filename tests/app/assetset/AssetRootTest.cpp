// The asset root assembled in the build tree: text assets copied unchanged,
// images drawn by the asset tool, the two default fonts loadable by id as
// FreeType faces, the map terrain through the real terrain builder, and the
// grid image as the OpenGL ES device's default texture.

#include <GLES2/gl2.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

// Before the test doubles, whose namespace hides the engine's graphics one.
#include "graphics/gles/GlesTestSupport.h"

#include "DataPaths.h"
#include "graphics/core/GraphicsDoubles.h"
#include "support/NginxServer.h"
#include "support/OutsideService.h"
#include "support/TestRenderView.h"
#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/builder/SceneInfoMaker.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/geometry/reader/ImageTypeReaderToTileShape.h"
#include "varmo/geometry/reader/JsonTypeReaderToLabelsShape.h"
#include "varmo/geometry/reader/M6gTypeReaderToShape.h"
#include "varmo/geometry/reader/W8qTypeReaderToTileShape.h"
#include "varmo/graphics/gles/GlesRenderTarget2D.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/LabelLayer.h"
#include "varmo/scene/layer/Layer.h"
#include "varmo/scene/layer/W8qLayer.h"
#include "varmo/scene/layer/WtmTerrain2dLayer.h"
#include "varmo/scene/layer/policy/KeepingVisibleNode.h"
#include "varmo/scene/layer/policy/animation/EmptyShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/FadeInShapeAnimator.h"
#include "varmo/scene/terrain/FlatTerrain.h"

namespace {

namespace fs = std::filesystem;
using varmo::content::asset::AssetManager;

// Reads the whole file in binary mode, so sizes and contents compare byte for byte. A file that
// cannot be opened gives an empty string rather than an error, so callers check that the path is a
// regular file before they trust a comparison.
std::string readText(fs::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An asset manager over the assembled root, as the demo and the engine set
// it up (the root gets its trailing "/").
std::shared_ptr<AssetManager> assembledAssets() {
    // Each call makes a new manager, so a test shares no manager state with another one.
    auto assets = std::make_shared<AssetManager>();
    assets->setAssetAccessor(std::make_shared<varmo::content::asset::FileAssetAccessor>());
    assets->setRootPath(VARMO_ASSET_ROOT);
    return assets;
}

// Walks the source tree and looks up each file in the assembled root, not the other way round.
// Files that exist only in the root, such as drawn images, are therefore not reported by the walk;
// the table further down covers the drawn images it names.
TEST(AssetRootTest, TextAssetsAreCopiedUnchangedAndImagesAreDrawn) {
    fs::path const source = fs::path(VARMO_SOURCE_ASSETS) / "svc";
    fs::path const root = fs::path(VARMO_ASSET_ROOT);
    int files = 0;
    for (auto const& entry : fs::recursive_directory_iterator(source)) {
        // The recursive iterator also yields the directories themselves, which have no bytes to
        // compare.
        if (!entry.is_regular_file()) {
            continue;
        }
        // Taken relative to the parent of "svc", so the "svc/" prefix stays on: the source file
        // svc/config/terrains/map gives exactly that relative path, which can be appended to the
        // root as it is.
        auto const relative = fs::relative(entry.path(), source.parent_path());
        SCOPED_TRACE(relative.string());
        // Fatal on purpose: for a missing copy readText would give an empty string, and an empty
        // source file would then compare equal to it.
        ASSERT_TRUE(fs::is_regular_file(root / relative));
        EXPECT_EQ(readText(root / relative), readText(entry.path()));
        ++files;
    }
    // An empty or misplaced source directory would let the loop pass without a single comparison.
    // At least 11 files must have been compared.
    EXPECT_GT(files, 10);

    auto const assets = assembledAssets();
    // The sizes the asset tool lists.
    struct Image {
        // Relative to the asset root, in the form the asset manager takes.
        const char* path;
        unsigned width;
        unsigned height;
    } const images[] = {{"svc/images/grid_32x32.png", 32, 32},
                        {"svc/images/building.png", 64, 64},
                        {"svc/images/gui/bitmap/map_ico_compass.png", 48, 48},
                        {"svc/images/gui/bitmap/scalebar_body.png", 8, 8},
                        {"svc/images/gui/bitmap/scalebar_left.png", 4, 8},
                        {"svc/images/gui/bitmap/scalebar_right.png", 4, 8},
                        {"svc/images/ci.png", 96, 32}};
    for (auto const& image : images) {
        SCOPED_TRACE(image.path);
        auto const decoded = assets->getImageDataResource(image.path, false);
        // A failed load can show as a null pointer or as the manager's null-data object, so both
        // are ruled out before the size is read.
        ASSERT_NE(decoded, nullptr);
        ASSERT_FALSE(assets->isNullData(decoded));
        EXPECT_EQ(decoded->getWidth(), image.width);
        EXPECT_EQ(decoded->getHeight(), image.height);
    }
}

// What the GUI images must show to serve: a compass whose red half points to
// the top, a scale-bar body that stretches sideways without changing, caps
// that mirror each other, and a wordmark that was really set.
TEST(AssetRootTest, GuiImagesShowWhatTheirWidgetsNeed) {
    auto const assets = assembledAssets();
    // The lambda returns a value, and the fatal ASSERT macros work only where the function returns
    // void. It therefore records a failure with the path and still hands back what the manager
    // gave.
    auto image = [&](const char* path) {
        auto decoded = assets->getImageDataResource(path, false);
        EXPECT_FALSE(decoded == nullptr || assets->isNullData(decoded)) << path;
        return decoded;
    };
    using varmo::test::gles::pixelAt;
    auto const compass = image("svc/images/gui/bitmap/map_ico_compass.png");
    // The channel indexes used below read 0 as red, 1 as green, 2 as blue and 3 as alpha, which
    // holds only for this pixel format.
    ASSERT_EQ(compass->getPixelFormat(), varmo::image::PixelFormat::RGBA8888);
    // The compass is 48 x 48, so column 24 is its middle; row 12 lies halfway down the upper half
    // and row 36 halfway down the lower half.
    auto const north = pixelAt(*compass, 24, 12);
    auto const south = pixelAt(*compass, 24, 36);
    EXPECT_GT(north[0], 200);
    EXPECT_LT(north[1], 80);
    // Equal red and green tell the lower needle from the red one without fixing its exact shade.
    EXPECT_EQ(south[0], south[1]);
    EXPECT_EQ(north[3], 255);
    EXPECT_EQ(pixelAt(*compass, 0, 0)[3], 0);

    auto const body = image("svc/images/gui/bitmap/scalebar_body.png");
    for (int y = 0; y < 8; ++y) {
        // Column 0 is the reference, so the loop starts at 1. When each row has one colour over
        // its whole width, stretching the image sideways cannot change how it looks.
        for (int x = 1; x < 8; ++x) {
            EXPECT_EQ(pixelAt(*body, x, y), pixelAt(*body, 0, y)) << x << ", " << y;
        }
    }
    auto const left = image("svc/images/gui/bitmap/scalebar_left.png");
    auto const right = image("svc/images/gui/bitmap/scalebar_right.png");
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) {
            // The caps are 4 pixels wide, so column 0 of the left one pairs with column 3 of the
            // right one, and column 1 with column 2.
            EXPECT_EQ(pixelAt(*left, x, y), pixelAt(*right, 3 - x, y)) << x << ", " << y;
        }
        // The caps continue the body's line.
        EXPECT_EQ(pixelAt(*left, 3, y), pixelAt(*body, 0, y)) << y;
    }

    auto const logo = image("svc/images/ci.png");
    // Two separate counts: ink is fully opaque and dark in red, clear is fully transparent.
    // Half-covered edge pixels of the letters fall in neither, so the two need not add up to the
    // image's 3072 pixels.
    int ink = 0;
    int clear = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 96; ++x) {
            auto const p = pixelAt(*logo, x, y);
            ink += p[3] == 255 && p[0] < 100 ? 1 : 0;
            clear += p[3] == 0 ? 1 : 0;
        }
    }
    // Five bold letters cover a few hundred pixels and leave the margins
    // clear.
    EXPECT_GT(ink, 200);
    // A third of the image, 1024 of 3072 pixels, must be fully transparent. A solid background
    // would fail here even if the letters were drawn well.
    EXPECT_GT(clear, 96 * 32 / 3);
    // The first and last columns must be empty over the full height, so a wordmark that is too
    // wide and gets cut off at the sides is noticed.
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(pixelAt(*logo, 0, y)[3], 0);
        EXPECT_EQ(pixelAt(*logo, 95, y)[3], 0);
    }
}

// The packages the fonts come from; the build leaves a font out when its
// package is missing, and so does this check.
struct Font {
    // The number the asset manager loads the font by; it also selects which set of checks the test
    // runs.
    int id;
    // File name inside VARMO_FONT_DIR, used both to see whether the font is installed and to
    // compare its size with the asset.
    const char* source;
    // Used only in the report of what is missing.
    const char* package;
};

// Each installed font is loaded by id, opened from memory and asked for glyphs. Fonts that are not
// installed are collected by package name and reported once at the end, so one absent package does
// not hide a fault in the other font.
TEST(AssetRootTest, DefaultFontsLoadByIdAsFreeTypeFaces) {
    auto const assets = assembledAssets();
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    // Packages whose font the build left out; the fonts present are still
    // checked.
    std::string missing;
    Font const fonts[] = {{1, "NotoSans-Regular.ttf", "fonts-noto-core"},
                          {2, "NotoColorEmoji.ttf", "fonts-noto-color-emoji"}};
    for (auto const& font : fonts) {
        SCOPED_TRACE(font.id);
        if (!fs::is_regular_file(fs::path(VARMO_FONT_DIR) / font.source)) {
            // Joins the names with a comma from the second one on: with both fonts absent the text
            // is "fonts-noto-core, fonts-noto-color-emoji".
            missing += std::string(missing.empty() ? "" : ", ") + font.package;
            continue;
        }
        auto const bytes = assets->getBinaryResource(font.id, false);
        ASSERT_NE(bytes, nullptr);
        ASSERT_GT(bytes->getLength(), 1000u);
        // Only the length is compared with the installed file, not the content; the FreeType
        // checks below show that the bytes are a usable font.
        EXPECT_EQ(readText(fs::path(VARMO_FONT_DIR) / font.source).size(), bytes->getLength());
        FT_Face face = nullptr;
        // FreeType does not copy the buffer it is given, so bytes must outlive the face. It does,
        // because the face is closed before the end of the loop body where bytes goes out of
        // scope.
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<FT_Byte const*>(bytes->getConstBuffer()),
                                     static_cast<FT_Long>(bytes->getLength()), 0, &face),
                  0);
        if (font.id == 1) {
            // Latin, Greek and Cyrillic; Hangul is left to the replacement
            // glyph.
            for (FT_ULong const c : {FT_ULong('A'), FT_ULong(0x03A9), FT_ULong(0x0416)}) {
                // FreeType answers 0, the index of the missing-glyph shape, for a character the
                // font does not have.
                EXPECT_NE(FT_Get_Char_Index(face, c), 0u) << c;
            }
            // A width of 0 means the same as the height, so this asks for 32 pixels both ways. A
            // scalable face needs a size before a glyph can be rendered.
            EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
            EXPECT_EQ(FT_Load_Char(face, 'A', FT_LOAD_RENDER), 0);
            EXPECT_GT(face->glyph->bitmap.width, 0u);
        } else {
            EXPECT_TRUE(FT_HAS_COLOR(face));
            EXPECT_NE(FT_Get_Char_Index(face, 0x1F600), 0u);
            // FT_Select_Size takes an index into the face's fixed bitmap sizes, so index 0 is
            // valid only when there is at least one.
            ASSERT_GT(face->num_fixed_sizes, 0);
            EXPECT_EQ(FT_Select_Size(face, 0), 0);
            // FT_LOAD_COLOR is what makes FreeType hand out the colour bitmap; the BGRA pixel mode
            // checked next depends on it.
            EXPECT_EQ(FT_Load_Char(face, 0x1F600, FT_LOAD_RENDER | FT_LOAD_COLOR), 0);
            EXPECT_EQ(face->glyph->bitmap.pixel_mode, FT_PIXEL_MODE_BGRA);
        }
        // Closed inside the loop, while the bytes are still alive and before the library that owns
        // the face is shut down.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    // Reported last, after the installed fonts have been checked and FreeType has been shut down.
    if (!missing.empty()) {
        VARMO_SERVICE_MISSING("the font packages", missing);
    }
}

// A JSON asset of the assembled root.
Json::Value parseAsset(AssetManager& assets, std::string const& path) {
    // Reports a missing asset or a syntax error as a non-fatal failure, since a function that
    // returns a value cannot use ASSERT. The caller then gets a JSON null for a missing asset and
    // goes on, so its own checks may fail as well.
    auto const text = assets.getStringResource(path, false);
    Json::Value value;
    if (!text) {
        ADD_FAILURE() << "no asset " << path;
        return value;
    }
    std::string errors;
    Json::CharReaderBuilder builder;
    // newCharReader gives the caller ownership of a raw pointer, which the unique_ptr takes over.
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text->data(), text->data() + text->size(), &value, &errors)) << path << errors;
    return value;
}

// A render view with a device whose display ratio is 1.
class TerrainView : public varmo::test::TestRenderView {
public:
    // Members are constructed before the constructor's body runs, so the address handed over is
    // that of a finished device. The view only borrows it; the device lives and dies with this
    // object.
    TerrainView() { setGraphicsDevice(&device); }
    // Public, so that a test can set the density ratio before it builds a terrain or layers.
    varmo::test::graphics::FakeGraphicsDevice device;
};

// Takes the map terrain description from the assembled root through the same builder call the
// layer tests use, then checks every option by value. An option lost or misspelt in the file shows
// up as a wrong number here.
TEST(AssetRootTest, MapTerrainGivesTheFlatVarmoTerrainWithEveryOption) {
    auto const assets = assembledAssets();
    auto const text = assets->getStringResource("svc/config/terrains/map", false);
    ASSERT_NE(text, nullptr);
    Json::Value description;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    // Fatal, because a description that did not parse would make each check below fail for the
    // same reason.
    ASSERT_TRUE(reader->parse(text->data(), text->data() + text->size(), &description, &errors)) << errors;

    TerrainView view;
    // Fixed before the terrain is built, so the tile resolutions checked below are the ones for a
    // ratio of 1.
    view.device.info.densityRatio = 1.0f;
    auto const terrain =
        varmo::app::config::builder::MapSceneInfoMaker::MakeTerrainSysytem(&view, description);
    ASSERT_NE(std::dynamic_pointer_cast<varmo::scene::terrain::FlatTerrain>(terrain), nullptr);
    auto const& option = terrain->getOption();
    // Half of rootSize. The area runs from -half to half on both axes, which makes it exactly
    // rootSize wide, while the origin lies at (half, half).
    double const half = 20037508.342789244;
    double const rootSize = 40075016.68557849;
    EXPECT_EQ(option.type, "flat");
    EXPECT_EQ(option.tileSystem, "varmo");
    EXPECT_DOUBLE_EQ(option.origin.x, half);
    EXPECT_DOUBLE_EQ(option.origin.y, half);
    EXPECT_DOUBLE_EQ(option.origin.z, 0.0);
    // Level 0 up: palettes are sized by this range, styles start at 0.
    EXPECT_EQ(option.minLevel, 0);
    EXPECT_EQ(option.maxLevel, 20);
    EXPECT_EQ(option.cameraMinLevel, 0);
    EXPECT_EQ(option.cameraMaxLevel, 20);
    EXPECT_EQ(option.baseLevel, 0);
    EXPECT_DOUBLE_EQ(option.rootSize, rootSize);
    // The tile extent is 4096 tile units.
    EXPECT_DOUBLE_EQ(option.rootScale, rootSize / 4096.0);
    // Absent keys would read 0, not 512.
    EXPECT_DOUBLE_EQ(option.visibleTileResolution, 256.0);
    EXPECT_DOUBLE_EQ(option.unvisibleTileResolution, 1024.0);
    auto const area = terrain->getArea();
    ASSERT_NE(area, nullptr);
    EXPECT_DOUBLE_EQ(area->getMin().x, -half);
    EXPECT_DOUBLE_EQ(area->getMin().y, -half);
    EXPECT_DOUBLE_EQ(area->getMax().x, half);
    EXPECT_DOUBLE_EQ(area->getMax().y, half);
}

TEST(AssetRootTest, LayerDescriptionsGiveTheirLevelsAndPoliciesThroughTheBuilders) {
    using varmo::app::config::builder::MapSceneInfoMaker;
    using varmo::app::config::builder::SceneInfoMaker;
    namespace policy = varmo::scene::layer::policy;
    auto const assets = assembledAssets();
    // Binds the asset manager, so the rows below need only a path.
    auto parse = [&](std::string const& path) { return parseAsset(*assets, path); };
    TerrainView view;
    view.device.info.densityRatio = 1.0f;
    // The view has its terrain before a layer, reader or policy is made for it; the device test
    // further down keeps the same order.
    view.getSceneManager()->setTerrain(
        MapSceneInfoMaker::MakeTerrainSysytem(&view, parse("svc/config/terrains/map")));

    struct Row {
        // Serves as file name under svc/config/layers and as id, config name and type of the layer
        // data.
        const char* name;
        const char* type;
        const char* reader;
        // The number GetLoadingPriority must give for the word in the description.
        varmo::content::LoadingPriority priority;
        // Picks the animator to expect: the fade-in one with its timing, or the empty one.
        bool fadeIn;
        // Compared as an exact class, so a subclass or a sibling layer does not pass.
        std::type_info const& layerClass;
        // The reader the key selects, with its content type; the raster
        // reader makes textures, so it is made on a real device below.
        std::type_info const* readerClass;
        // Null together with readerClass for the raster row, and read only when that is set.
        const char* contentType;
    } const rows[] = {
        {"vector", "w8q", "w8q_to_shape", 1, true, typeid(varmo::scene::layer::W8qLayer),
         &typeid(varmo::geometry::reader::W8qTypeReaderToTileShape), "vector"},
        {"building", "w8q", "w8q_to_shape", 1, true, typeid(varmo::scene::layer::W8qLayer),
         &typeid(varmo::geometry::reader::W8qTypeReaderToTileShape), "building"},
        {"label", "label", "json_to_poi_shape", 0, false, typeid(varmo::scene::layer::LabelLayer),
         &typeid(varmo::geometry::reader::JsonTypeReaderToLabelsShape), "label"},
        {"raster", "wtm_terrain", "image_to_wtm_2d_terrain_shape", 2, false,
         typeid(varmo::scene::layer::WtmTerrain2dLayer), nullptr, nullptr},
    };
    // The reader keys as the map reader factory fills them.
    varmo::app::config::factory::MapReaderFactory::RegisterReaderKeys();
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const entries = parse(std::string("svc/config/layers/") + row.name);
        // The file holds an array with one layer entry; the fatal check keeps the access to
        // element 0 valid.
        ASSERT_EQ(entries.size(), 1u);
        auto const& entry = entries[0];
        EXPECT_EQ(entry["type"].asString(), row.type);
        EXPECT_EQ(entry["content"]["reader"].asString(), row.reader);
        EXPECT_TRUE(entry["content"]["memory_cache"].asBool());
        EXPECT_TRUE(entry["content"]["disk_cache"].asBool());
        EXPECT_EQ(SceneInfoMaker::GetLoadingPriority(entry["content"]["priority"].asString()), row.priority);

        varmo::app::config::LayerData data;
        data.id = row.name;
        data.configName = row.name;
        data.type = row.name;
        auto const layer = MapSceneInfoMaker::MakeLayer(&view, data, entry);
        ASSERT_NE(layer, nullptr);
        // Through a reference to a polymorphic object typeid gives the class of the object itself,
        // not the declared type of the pointer. The named reference also keeps the operand free of
        // calls.
        auto const& madeLayer = *layer;
        EXPECT_EQ(std::type_index(typeid(madeLayer)), std::type_index(row.layerClass));

        if (row.readerClass != nullptr) {
            auto const reader =
                MapSceneInfoMaker::MakeReader(&view, entry["content"]["reader"].asString(), data, layer, true);
            ASSERT_NE(reader, nullptr);
            auto const& madeReader = *reader;
            EXPECT_EQ(std::type_index(typeid(madeReader)), std::type_index(*row.readerClass));
            EXPECT_EQ(reader->getContentType().getName(), row.contentType);
            if (auto const tiles =
                    std::dynamic_pointer_cast<varmo::geometry::reader::W8qTypeReaderToTileShape>(reader)) {
                // The layer is the reader's tile-geometry layer; the view's
                // empty colour is transparent, so no empty tiles are drawn.
                EXPECT_FALSE(tiles->hasEmptyTileData());
            }
            reader->release();
        }
        EXPECT_EQ(layer->getMinLevel(), 0);
        EXPECT_EQ(layer->getMaxLevel(), 20);
        EXPECT_TRUE(layer->getCollisionable());

        auto const made = SceneInfoMaker::MakeLayerPolicy(&view, entry["policy"], 0, true);
        ASSERT_NE(std::dynamic_pointer_cast<policy::KeepingVisibleNode>(made), nullptr);
        auto const& option = made->getOption();
        EXPECT_FALSE(option.zoomInOut);
        EXPECT_FALSE(option.keepMaxLevel);
        ASSERT_NE(option.shapeAnimator, nullptr);
        // The duration and the alpha range belong to the fade-in animator only, so the cast is a
        // fatal check before they are read.
        if (row.fadeIn) {
            ASSERT_NE(std::dynamic_pointer_cast<policy::animation::FadeInShapeAnimator>(option.shapeAnimator),
                      nullptr);
            EXPECT_EQ(option.shapeAnimator->getOption().duration, 250);
            // 0 and 1 have exact float values, so a plain equality is enough.
            EXPECT_EQ(option.shapeAnimator->getOption().startAlpha, 0.0f);
            EXPECT_EQ(option.shapeAnimator->getOption().endAlpha, 1.0f);
        } else {
            EXPECT_NE(std::dynamic_pointer_cast<policy::animation::EmptyShapeAnimator>(option.shapeAnimator),
                      nullptr);
        }
    }
}

class AssetRootIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        // Reached only with a host; the macro above brings in the local that is moved here, and
        // the member then keeps it alive until TearDown.
        host_ = std::move(host);
    }
    // Runs after a skipped SetUp or a fatal failure too, so the device may not exist. The device
    // goes before the host because releasing its GL objects needs the context the host provides.
    void TearDown() override {
        if (device_) {
            device_->release();
            device_.reset();
        }
        host_.reset();
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    std::shared_ptr<varmo::graphics::device::GraphicsDevice> device_;
};

// Checks the default texture in two ways: its sampling state through GL queries, and its pixels by
// reading them back and comparing them with the decoded asset.
TEST_F(AssetRootIntegration, DefaultTextureIsTheGridNearestAndRepeating) {
    using namespace varmo::graphics;
    varmo::graphics::device::GraphicsDeviceInfo info;
    info.deviceType = 0;
    info.shaderPrefix = "precision highp float;";
    auto const assets = assembledAssets();
    device_ = std::make_shared<varmo::graphics::device::GraphicsDevice>(info, assets);
    device_->setViewSize({64, 64});
    device_->initialize();

    auto const& texture = device_->getDefaultTexture();
    ASSERT_NE(texture, nullptr);
    // The buffer and the glReadPixels call below are laid out for 32 x 32, so another size must
    // stop the test here.
    ASSERT_EQ(texture->getWidth(), 32u);
    ASSERT_EQ(texture->getHeight(), 32u);
    GLint value = 0;
    // glGetTexParameteriv asks about the texture bound to the target, not about a handle.
    glBindTexture(GL_TEXTURE_2D, texture->getHandle());
    for (GLenum const filter : {GLenum(GL_TEXTURE_MIN_FILTER), GLenum(GL_TEXTURE_MAG_FILTER)}) {
        glGetTexParameteriv(GL_TEXTURE_2D, filter, &value);
        EXPECT_EQ(value, GL_NEAREST);
    }
    for (GLenum const wrap : {GLenum(GL_TEXTURE_WRAP_S), GLenum(GL_TEXTURE_WRAP_T)}) {
        glGetTexParameteriv(GL_TEXTURE_2D, wrap, &value);
        EXPECT_EQ(value, GL_REPEAT);
    }

    // Read back through a framebuffer: lines every 8 texels on a light ground.
    varmo::graphics::device::RenderTargetDescriptor d;
    d.colorAttachment = varmo::graphics::device::kTextureAttachment;
    auto target = device_->createRenderTarget2D(texture, d);
    device_->getRenderingContext()->bindRenderTarget(target);
    // Four bytes a texel, 4096 in all. A row is 128 bytes, a multiple of GL's default pack
    // alignment of 4, so no padding gets between rows.
    std::vector<unsigned char> texels(32 * 32 * 4);
    glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The default target is bound again before the temporary one is released, so the context does
    // not keep drawing to a target that is gone.
    device_->getRenderingContext()->bindDefaultRenderTarget();
    target->release();
    auto const decoded = assets->getImageDataResource("svc/images/grid_32x32.png", false);
    ASSERT_EQ(decoded->getLength(), texels.size());
    // The first row read is the first row uploaded, so the two buffers match without a flip.
    EXPECT_EQ(0, std::memcmp(texels.data(), decoded->getConstBuffer(), texels.size()));
    // Gives the red byte of a texel: (8, 3) is at (3 * 32 + 8) * 4 = 416.
    auto texel = [&](int x, int y) { return texels[(std::size_t(y) * 32 + std::size_t(x)) * 4]; };
    // Column 8 lies on a vertical line and row 16 on a horizontal one, while (3, 3) is open
    // ground; both lines must be darker than the ground.
    EXPECT_LT(texel(8, 3), texel(3, 3));
    EXPECT_LT(texel(3, 16), texel(3, 3));
    EXPECT_GT(texel(3, 3), 200);
    EXPECT_EQ(texels[3], 255);
    // Errors in GL stay recorded until they are asked for, so this also covers the calls made
    // before it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A render view that finds its assets in the assembled root.
class AssetRootView : public varmo::test::TestRenderView {
public:
    explicit AssetRootView(std::shared_ptr<AssetManager> assets) : _assets(std::move(assets)) {}
    // The readers made for this view ask it for their assets, so the override makes them read the
    // assembled root.
    std::shared_ptr<AssetManager> getAssetManager() const override { return _assets; }

private:
    std::shared_ptr<AssetManager> _assets;
};

// Covers the two readers that need textures and therefore a real device: the raster one and the
// one that loads the building image.
TEST_F(AssetRootIntegration, RasterAndBuildingKeysMakeTheirReadersFromTheAssetSet) {
    using varmo::app::config::builder::MapSceneInfoMaker;
    varmo::graphics::device::GraphicsDeviceInfo info;
    info.deviceType = 0;
    info.shaderPrefix = "precision highp float;";
    auto const assets = assembledAssets();
    device_ = std::make_shared<varmo::graphics::device::GraphicsDevice>(info, assets);
    device_->setViewSize({64, 64});
    device_->initialize();
    AssetRootView view(assets);
    view.setGraphicsDevice(device_.get());
    view.getSceneManager()->setTerrain(
        MapSceneInfoMaker::MakeTerrainSysytem(&view, parseAsset(*assets, "svc/config/terrains/map")));
    varmo::app::config::factory::MapReaderFactory::RegisterReaderKeys();

    // The subscript refers into a temporary, but entry is declared without a reference and so
    // copies the element before the temporary is gone.
    auto const entry = parseAsset(*assets, "svc/config/layers/raster")[0];
    varmo::app::config::LayerData data;
    data.id = "raster";
    data.configName = "raster";
    data.type = "raster";
    auto const layer = MapSceneInfoMaker::MakeLayer(&view, data, entry);
    auto const raster = std::dynamic_pointer_cast<varmo::geometry::reader::ImageTypeReaderToTileShape>(
        MapSceneInfoMaker::MakeReader(&view, entry["content"]["reader"].asString(), data, layer, true));
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->getContentType().getName(), "raster");
    EXPECT_DOUBLE_EQ(raster->getTileSize(0), 40075016.68557849);
    // The tile size halves with each level: at level 10 the root is split into 2^10 = 1024 tiles a
    // side, about 39135.76 units each.
    EXPECT_DOUBLE_EQ(raster->getTileSize(10), 40075016.68557849 / 1024.0);
    raster->release();

    // The building image drawn by the asset tool is the building texture.
    data.id = "buildings";
    auto const buildings = std::dynamic_pointer_cast<varmo::geometry::reader::M6bTypeReaderToShape>(
        MapSceneInfoMaker::MakeReader(&view, "m6b_to_shape", data, nullptr, true));
    ASSERT_NE(buildings, nullptr);
    auto const& texture = buildings->getBuildingTexture();
    ASSERT_NE(texture, nullptr);
    // 64 x 64 is the size of svc/images/building.png in the image table of the first test.
    EXPECT_EQ(texture->getWidth(), 64u);
    EXPECT_EQ(texture->getHeight(), 64u);
    buildings->release();
    // The view only borrowed the device. It lets go of it here, before TearDown releases the
    // device.
    view.setGraphicsDevice(nullptr);
}

}  // namespace

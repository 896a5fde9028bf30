// The panorama configuration over a real render view on Mesa: layer entries
// of the view document, the sphere terrain from its file, layers from layer
// files and what enabling, disabling and releasing do to the scene and the
// technique's passes, hostile layer files and the panorama view info.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "panorama/PanoramaConfigSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/config/PanoramaLayerData.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/scene/layer/ContentOption.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/PanoramaLayer.h"
#include "varmo/scene/layer/policy/PanoramaLayerPolicy.h"
#include "varmo/scene/reader/ImageTypeReaderToPanoramaTileShape.h"

namespace varmo::test::panorama {
namespace {

using app::config::LayerData;
using app::config::builder::PanoramaSceneInfoMaker;

// One plain layer whose content names no panorama reader.
constexpr const char* kPlainLayerFile = R"([{"type": "plain", "min_level": 0, "max_level": 2}])";

class PanoramaConfigTest : public PanoramaViewFixture {
protected:
    std::vector<std::string> entriesOf(std::shared_ptr<graphics::effect::IEffectPass> const& pass) const {
        std::vector<std::string> names;
        for (auto const& info : pass->getLayerInfos()) {
            names.push_back(info.layerName + ":" + std::to_string(info.zOrder));
        }
        return names;
    }
};

TEST(PanoramaLayerDataTest, EntriesAreReadLenientlyAndOnlyLabelSetsTheLabelFlag) {
    struct Case {
        const char* entry;
        const char* id;
        const char* layerFile;
        const char* effect;
        bool terrain;
        int kind;
        int minLevel;
        int maxLevel;
        const char* tile;
    };
    for (auto const& c : std::vector<Case>{
             {R"({"name": "tile", "tile": "https://pano.test/[z]/[y]/[x].jpg", "layer": "pano_tile",
                  "effect": "sphere", "terrain": true, "type": "image", "min_level": 1, "max_level": 2})",
              "tile", "pano_tile", "sphere", true, 0, 1, 2, "https://pano.test/[z]/[y]/[x].jpg"},
             {R"({"name": "names", "type": "label"})", "names", "", "", false, 1, 0, 0, ""},
             {R"({"type": "Label"})", "", "", "", false, 0, 0, 0, ""},
             {"{}", "", "", "", false, 0, 0, 0, ""},
         }) {
        SCOPED_TRACE(c.entry);
        LayerData const data = app::config::MakePanoramaLayerData(parseJson(c.entry));
        EXPECT_EQ(data.id, c.id);
        EXPECT_EQ(data.configName, c.layerFile);
        EXPECT_EQ(data.type, c.effect);
        EXPECT_EQ(data.terrain, c.terrain);
        EXPECT_EQ(data.kind, c.kind);
        EXPECT_EQ(data.minLevel, c.minLevel);
        EXPECT_EQ(data.maxLevel, c.maxLevel);
        EXPECT_EQ(data.tileUriData.url, c.tile);
    }
}

TEST_F(PanoramaConfigTest, TerrainFileStoresEveryKeyScaledByTheScreenScaleAndMissingKeysAsEmpty) {
    ASSERT_FLOAT_EQ(rig.device->getInfo().density, 2.0f);
    auto const full = PanoramaSceneInfoMaker::MakeTerrainSysytem(
        rig.view.get(), parseJson(R"({"type": "panorama_sphere", "tile_system": "panorama_sphere",
            "origin": [3.5, -4.0, 9.0], "max_level": 2, "root_size": 32.0, "root_scale": 1.5,
            "visible_tile_resolution": 256, "unvisible_tile_resolution": 1024, "base_level": 1,
            "min_level": 1, "min_coord": [-1, -1], "max_coord": [1, 1]})"));
    ASSERT_TRUE(full);
    auto const& option = full->getOption();
    EXPECT_EQ(option.type, "panorama_sphere");
    EXPECT_EQ(option.tileSystem, "panorama_sphere");
    EXPECT_DOUBLE_EQ(option.origin.x, 3.5);
    EXPECT_DOUBLE_EQ(option.origin.y, -4.0);
    EXPECT_DOUBLE_EQ(option.origin.z, 0.0);
    EXPECT_EQ(option.maxLevel, 2);
    EXPECT_EQ(option.minLevel, 0) << "the file's minimum level does not reach the option";
    EXPECT_DOUBLE_EQ(option.minCoord.x, 0.0);
    EXPECT_DOUBLE_EQ(option.rootSize, 32.0);
    EXPECT_DOUBLE_EQ(option.rootScale, 1.5);
    EXPECT_DOUBLE_EQ(option.visibleTileResolution, 512.0);
    EXPECT_DOUBLE_EQ(option.unvisibleTileResolution, 2048.0);
    EXPECT_EQ(option.baseLevel, 1);

    auto const empty = PanoramaSceneInfoMaker::MakeTerrainSysytem(rig.view.get(), parseJson("{}"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getOption().type, "");
    EXPECT_EQ(empty->getOption().tileSystem, "");
    EXPECT_DOUBLE_EQ(empty->getOption().visibleTileResolution, 0.0) << "not the record's default of 512";
    EXPECT_DOUBLE_EQ(empty->getOption().unvisibleTileResolution, 0.0);
    EXPECT_EQ(empty->getOption().maxLevel, 0);
}

TEST_F(PanoramaConfigTest, LayersAreMadeByTypeWithTheEntryLevelsAgainstTheTerrain) {
    using namespace scene::layer;
    struct Case {
        const char* type;
        bool (*is)(ILayer*);
    };
    for (auto const& c : std::vector<Case>{
             {"panorama_tile", [](ILayer* l) { return dynamic_cast<PanoramaSphereTileLayer*>(l) != nullptr; }},
             {"panorama_preview", [](ILayer* l) { return dynamic_cast<PanoramaSpherePreviewLayer*>(l) != nullptr; }},
             {"panorama_masking", [](ILayer* l) { return dynamic_cast<PanoramaSphereMaskingLayer*>(l) != nullptr; }},
             {"Panorama_tile", [](ILayer* l) { return dynamic_cast<PanoramaLayer*>(l) == nullptr; }},
             {"", [](ILayer* l) { return dynamic_cast<PanoramaLayer*>(l) == nullptr; }},
         }) {
        SCOPED_TRACE(c.type);
        auto const entry =
            parseJson(std::string(R"({"min_level": -1, "max_level": 5, "check_frustum": true, "type": ")") +
                      c.type + "\"}");
        auto const layer = PanoramaSceneInfoMaker::MakeLayer(rig.view.get(), "pano", entry);
        ASSERT_TRUE(layer);
        EXPECT_TRUE(c.is(layer.get()));
        EXPECT_EQ(layer->getId(), "pano");
        EXPECT_EQ(layer->getMinLevel(), 0);
        EXPECT_EQ(layer->getMaxLevel(), 2) << "the sphere terrain's deepest level";
        EXPECT_TRUE(layer->getCollisionable());
    }
}

TEST_F(PanoramaConfigTest, ReadersAreMadeOnlyForThePanoramaKeysWhichAreTheirContentTypes) {
    for (const char* key : {"tile_image_to_panorama_tile_shape", "preview_image_to_panorama_prev_shape"}) {
        auto const reader = PanoramaSceneInfoMaker::MakeReader(rig.view.get(), "tile", key, true);
        EXPECT_TRUE(std::dynamic_pointer_cast<scene::reader::ImageTypeReaderToPanoramaTileShape>(reader))
            << key;
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->getContentType().getName(), key);
        reader->release();
    }
    for (const char* key : {"", "w8q_to_shape", "image_to_tile_shape", "tile_image_to_panorama_tile_shapes"}) {
        EXPECT_EQ(PanoramaSceneInfoMaker::MakeReader(rig.view.get(), "tile", key, true), nullptr) << key;
    }
}

// The content words of a layer-file entry, each on a layer of its own.
TEST_F(PanoramaConfigTest, ContentWordsSetPriorityCachesTypeGroupAndTheDescriptionLevels) {
    struct Case {
        const char* name;
        const char* content;
        content::LoadingPriority priority;
        int diskCache;
        bool memoryCache;
    };
    std::vector<Case> const cases{
        {"high", R"("priority": "high", "disk_cache": true, "memory_cache": true)", 0, 0, true},
        {"low", R"("priority": "low", "disk_cache": false)", 2, -1, false},
        {"normal", R"("priority": "normal")", 1, -1, false},
        {"none", R"("priority": "HIGH")", 1, -1, false},
    };
    std::vector<LayerData> descriptions;
    for (auto const& c : cases) {
        writeLayerFile(c.name, std::string(R"([{"type": "panorama_tile", "min_level": 0, "max_level": 2,
            "content": {"reader": "tile_image_to_panorama_tile_shape", )") + c.content + R"(},
            "policy": {"type": "panorama_tile"}}])");
        auto data = description(c.name, c.name);
        data.minLevel = 1;
        data.maxLevel = 1;
        descriptions.push_back(data);
    }
    auto const config = make(descriptions);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const layer = scene()->getLayer(c.name);
        ASSERT_TRUE(layer);
        auto const& option = layer->getContentOption();
        EXPECT_EQ(option.priority, c.priority);
        EXPECT_EQ(option.diskCacheType, c.diskCache);
        EXPECT_EQ(option.memoryCache, c.memoryCache);
        EXPECT_EQ(option.contentType, "tile_image_to_panorama_tile_shape");
        EXPECT_EQ(option.group, c.name);
        EXPECT_EQ(layer->getMinLevel(), 1) << "the description's levels replace the entry's";
        EXPECT_EQ(layer->getMaxLevel(), 1);
        EXPECT_TRUE(std::dynamic_pointer_cast<scene::layer::policy::PanoramaTileLayerPolicy>(layer->getPolicy()));
    }
    EXPECT_EQ(contents->added.size(), cases.size());
    config->release();
    EXPECT_EQ(contents->removed.size(), cases.size());
    EXPECT_EQ(contents->removed.front(), "tile_image_to_panorama_tile_shape");
}

TEST_F(PanoramaConfigTest, AMaskDescriptionIsSkippedAndEveryOtherGetsItsTileAddress) {
    writeLayerFile("plain", kPlainLayerFile);
    auto const config = make({description("mask", "plain"), description("names", "plain"),
                              description("empty", "no_such_file")});
    EXPECT_EQ(scene()->getLayer("mask"), nullptr);
    EXPECT_EQ(config->getTileUriTable().count("mask"), 0u);
    ASSERT_EQ(config->getTileUriTable().count("names"), 1u);
    EXPECT_EQ(config->getTileUriTable().at("names")->getData().url, "https://pano.test/names/[z]/[y]/[x].jpg");
    EXPECT_NE(scene()->getLayer("names"), nullptr);
    // A missing layer file: a tile address, no layer.
    EXPECT_EQ(config->getTileUriTable().count("empty"), 1u);
    EXPECT_EQ(config->getLayerTable().count("empty"), 0u);
    EXPECT_EQ(config->getEffectNameTable().count("empty"), 0u);
}

TEST_F(PanoramaConfigTest, EffectNamesTakeTheEntrySuffixAndASecondEntryOnlyItsEffect) {
    writeLayerFile("suffixed", R"([{"type": "plain", "suffix_name": "hd"}])");
    writeLayerFile("unsuffixed", R"([{"type": "plain", "suffix_name": ""}])");
    writeLayerFile("twice", R"([{"type": "plain", "max_level": 1}, {"type": "plain", "max_level": 2,
                               "suffix_name": "second"}])");
    varmo::test::LogCapture log;
    auto const config = make({description("a", "suffixed"), description("b", "unsuffixed"),
                              description("c", "twice", "shape")});
    auto const& effects = config->getEffectNameTable();
    EXPECT_EQ(effects.at("a"), "sphere_hd");
    EXPECT_EQ(effects.at("b"), "sphere");
    EXPECT_EQ(effects.at("c"), "shape_second");

    // The first layer of "twice" stays, in the table and in the scene; the
    // second is never made, so nothing of it is left behind by release.
    ASSERT_EQ(config->getLayerTable().count("c"), 1u);
    auto const first = config->getLayerTable().at("c");
    EXPECT_EQ(first->getMaxLevel(), 1);
    EXPECT_EQ(scene()->getLayer("c"), first);
    EXPECT_EQ(log.count("makes no second layer"), 1u);
    config->release();
    EXPECT_EQ(scene()->getLayer("c"), nullptr);
}

TEST_F(PanoramaConfigTest, EnablingListsEachLayerAfterThePassEntriesAndDisablingTakesThemOut) {
    writeLayerFile("plain", kPlainLayerFile);
    auto const held = addPass("sphere");
    held->addLayerInfo({"older", 100});
    held->addLayerInfo({"old", 110});
    auto const empty = addPass("sphere_hd");
    auto const config = make({description("preview", "plain"), description("tiles", "plain", "sphere_hd")});
    auto const preview = scene()->getLayer("preview");
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->getVisible());

    config->enable();
    EXPECT_EQ(entriesOf(held), (std::vector<std::string>{"older:100", "old:110", "preview:120"}));
    EXPECT_EQ(entriesOf(empty), (std::vector<std::string>{"tiles:100"}));
    EXPECT_TRUE(preview->getVisible());
    EXPECT_TRUE(preview->getEnable());

    config->disable();
    EXPECT_EQ(entriesOf(held), (std::vector<std::string>{"older:100", "old:110"}));
    EXPECT_TRUE(entriesOf(empty).empty());
    EXPECT_FALSE(preview->getVisible());
    EXPECT_FALSE(preview->getEnable());

    config->enable();
    config->release();
    EXPECT_EQ(entriesOf(held), (std::vector<std::string>{"older:100", "old:110"})) << "release disables first";
    EXPECT_EQ(scene()->getLayer("preview"), nullptr);
    EXPECT_EQ(scene()->getLayer("tiles"), nullptr);
    EXPECT_TRUE(config->getLayerTable().empty());
    EXPECT_EQ(config->getEffectNameTable().size(), 2u) << "the effect and tile tables stay";
    EXPECT_EQ(config->getTileUriTable().size(), 2u);
}

// An entry whose reader key is not a panorama one gets no content: no
// reader, no content option and no policy, and one line says why.
TEST_F(PanoramaConfigTest, AnUnknownReaderKeySkipsTheContentSetupWithALogLine) {
    writeLayerFile("foreign", R"([{"type": "plain", "min_level": 0, "max_level": 2,
        "content": {"reader": "w8q_to_shape", "priority": "high", "disk_cache": true},
        "policy": {"type": "panorama_tile"}}])");
    varmo::test::LogCapture log;
    auto const config = make({description("foreign", "foreign")});
    auto const layer = scene()->getLayer("foreign");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->getContentOption().contentType, "unknown");
    EXPECT_EQ(layer->getContentOption().diskCacheType, -1);
    EXPECT_TRUE(contents->added.empty());
    EXPECT_EQ(log.count("no reader for the key \"w8q_to_shape\""), 1u);
    config->release();
    EXPECT_TRUE(contents->removed.empty()) << "no reader was registered for it";
}

// Layer files are asset files: a value of the wrong JSON type in one makes
// no layer (or no content) of that entry instead of an exception, and a
// name leaving the asset root reads nothing.
TEST_F(PanoramaConfigTest, HostileLayerFilesBuildNothingFromTheUnusableParts) {
    writeLayerFile("typed", R"([
        {"type": "plain", "min_level": "low"},
        {"type": "plain", "check_frustum": "yes"},
        7,
        {"type": "plain", "content": "tile_image_to_panorama_tile_shape"}])");
    writeLayerFile("object", R"({"first": {"type": "plain", "max_level": 1}})");
    writeAsset("../outside_layers", kPlainLayerFile);
    varmo::test::LogCapture log;
    auto const config = make({description("typed", "typed"), description("object", "object"),
                              description("outside", "../../../../outside_layers")});
    // Only the last entry of "typed" is a usable layer; its content is not.
    ASSERT_EQ(config->getLayerTable().count("typed"), 1u);
    EXPECT_EQ(scene()->getLayer("typed")->getContentOption().contentType, "unknown");
    EXPECT_EQ(log.count("unusable layer-file entry"), 3u);
    EXPECT_EQ(log.count("a layer-file entry is not an object"), 1u);
    // The entries of an object are its values.
    ASSERT_TRUE(scene()->getLayer("object"));
    EXPECT_EQ(scene()->getLayer("object")->getMaxLevel(), 1);
    EXPECT_EQ(scene()->getLayer("outside"), nullptr);
    EXPECT_EQ(config->getLayerTable().count("outside"), 0u);
    EXPECT_EQ(log.count("asset path outside the asset root"), 1u);
}

class PackagedPanoramaConfigTest : public PanoramaConfigTest {
protected:
    PackagedPanoramaConfigTest() { packagedRoot = VARMO_ASSET_ROOT; }
};

// The packaged layer files as a panorama view document names them.
TEST_F(PackagedPanoramaConfigTest, PackagedLayerFilesMakeTheThreeSphereLayersWithReadersAndPolicies) {
    using namespace scene::layer;
    auto const sphere = addPass("sphere");
    auto const config = make({description("preview", "pano_preview"), description("tile", "pano_tile"),
                              description("masking", "pano_masking")});
    auto const preview = scene()->getLayer("preview");
    auto const tile = scene()->getLayer("tile");
    auto const masking = scene()->getLayer("masking");
    ASSERT_TRUE(std::dynamic_pointer_cast<PanoramaSpherePreviewLayer>(preview));
    ASSERT_TRUE(std::dynamic_pointer_cast<PanoramaSphereTileLayer>(tile));
    ASSERT_TRUE(std::dynamic_pointer_cast<PanoramaSphereMaskingLayer>(masking));
    EXPECT_TRUE(std::dynamic_pointer_cast<policy::PanoramaPreviewLayerPolicy>(preview->getPolicy()));
    EXPECT_TRUE(std::dynamic_pointer_cast<policy::PanoramaTileLayerPolicy>(tile->getPolicy()));
    EXPECT_TRUE(std::dynamic_pointer_cast<policy::PanoramaMaskingLayerPolicy>(masking->getPolicy()));
    EXPECT_EQ(preview->getContentOption().contentType, "preview_image_to_panorama_prev_shape");
    EXPECT_EQ(preview->getContentOption().priority, 0);
    EXPECT_EQ(tile->getContentOption().contentType, "tile_image_to_panorama_tile_shape");
    EXPECT_EQ(tile->getContentOption().priority, 1);
    EXPECT_EQ(masking->getContentOption().priority, 2);
    EXPECT_EQ(masking->getContentOption().diskCacheType, 0);
    EXPECT_EQ(contents->added, (std::vector<std::string>{"preview_image_to_panorama_prev_shape",
                                                         "tile_image_to_panorama_tile_shape",
                                                         "tile_image_to_panorama_tile_shape"}));
    config->enable();
    EXPECT_EQ(entriesOf(sphere), (std::vector<std::string>{"masking:100", "preview:110", "tile:120"}));
}

}  // namespace
}  // namespace varmo::test::panorama

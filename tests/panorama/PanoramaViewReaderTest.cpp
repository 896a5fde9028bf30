// The panorama view document reader of OpenGL ES views on a real render
// view (Mesa): the length and usability gates, the defaults and overrides of
// the document's keys, the technique it builds from the technique and effect
// files, the Vulkan device, hostile documents and asset files, names leaving
// the asset root, and the packaged asset set.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "panorama/PanoramaConfigSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/config/builder/PanoramaViewResult.h"
#include "varmo/app/config/factory/PanoramaViewReaderFactory.h"
#include "varmo/app/config/reader/JsonTypeReaderToPanoramaViewResult.h"
#include "varmo/graphics/effect/IGraphicsCommand.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/view/RenderTargetManager.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"

namespace varmo::test::panorama {
namespace {

using app::config::builder::PanoramaViewResult;
using base::object::IObject;

// A `max_level` of 2 lets the tests tell where a level came from: 2 means this file was used, 1
// means the document's own `max_level` replaced it.
constexpr const char* kTerrainFile = R"({"type": "panorama_sphere", "tile_system": "panorama_sphere",
    "origin": [0.0, 0.0], "max_level": 2, "root_size": 32.0, "root_scale": 1.0,
    "visible_tile_resolution": 512, "unvisible_tile_resolution": 2048, "base_level": 0})";

// Two commands, then the effect "fx" (two command elements) at `z`.
std::string techniqueWithEffectAt(int z) {
    // The top-level clear depth and stencil (0.25 and 3) differ from the render pass's (0.9 and
    // 7), so a test can tell which pair the reader took. The operation of type "unknown" must
    // leave no trace, neither an operation nor a gap in the z-orders.
    return R"({"clear_depth": 0.25, "clear_stencil": 3,
      "render_targets": [{"type": "screen", "name": "s"},
                         {"type": "texture", "name": "a", "minFilter": "linear", "magFilter": "linear",
                          "wrapS": "clamp", "wrapT": "clamp"},
                         {"type": "texture", "name": "b", "minFilter": "nearest", "magFilter": "nearest",
                          "wrapS": "repeat", "wrapT": "repeat"}],
      "render_pass": [{"render_target": 0, "clear_color": "#336699FF", "clear_depth": 0.9, "clear_stencil": 7,
        "operations": [
          {"type": "command", "command": "clear_depth_buffer", "depth": 1.0},
          {"type": "command", "command": "clear_stencil_buffer", "stencil": 0},
          {"type": "unknown", "name": "ignored"},
          {"type": "effect", "name": "fx", "effect": "fx", "z_order": )" +
           std::to_string(z) + R"(}]}]})";
}

// A usable document; `extra` goes in front of its other keys.
std::string document(std::string const& extra = "", std::string const& terrain = R"({"system": "sphere_t"})",
                     std::string const& technique = "t") {
    // `extra` and `terrain` are pasted in as raw JSON, while `technique` is put between quotes. So
    // `extra` must end with a comma when it isn't empty, and a caller can pass a `terrain` of the
    // wrong JSON type, such as a bare string.
    return "{" + extra + R"("terrain": )" + terrain + R"(, "technique": ")" + technique + R"(",
      "request_uris": [{"type": "wayscope_info", "uri": "https://pano.test/info"},
                       {"type": "depthmap", "uri": "https://pano.test/depth/"}],
      "panorama": {
        "basepanorama": {"name": "base", "layers": [
          {"name": "preview", "layer": "pano_preview", "effect": "sphere", "min_level": 0, "max_level": 0},
          {"name": "tile", "layer": "pano_tile", "effect": "sphere", "min_level": 1, "max_level": 2}]},
        "overlaypanorama": [{"name": "names", "layers": [{"name": "roads", "type": "label"}]}]}})";
}

// Each test gets its own reader on a fresh set of small asset files. Tests hand a document to
// `read` for the usable result or to `readObject` for whatever was delivered, and may write
// further asset files before reading.
class PanoramaViewReaderTest : public PanoramaViewFixture {
protected:
    // Set in the constructor because gtest runs SetUp only afterwards, so the ratio is in place
    // before the base fixture sets anything up. The tile resolution test counts on it: 256
    // document pixels times 2.0 give 512.
    PanoramaViewReaderTest() { rig.densityRatio = 2.0f; }

    void SetUp() override {
        PanoramaViewFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function. Without this
        // check the lines below would go on to use a rig that may not be complete.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        writeAsset("svc/config/terrains/sphere_t", kTerrainFile);
        writeAsset("svc/config/techniques/t", techniqueWithEffectAt(5));
        // The middle command is one the reader doesn't know, so "fx" adds two operations, not
        // three. They take neighbouring z-orders: 12 and 13 in technique "t", with nothing left
        // free for the unknown one.
        writeAsset("svc/config/effects/fx/effect", R"([
            {"type": "command", "command": "clear_color_buffer", "color": "#000000FF"},
            {"type": "command", "command": "no_such_command"},
            {"type": "command", "command": "clear_depth_buffer", "depth": 1.0}])");
        reader = app::config::factory::PanoramaViewReaderFactory::CreateJsonTypeReaderToPanoramaViewResult(
            rig.view.get(), "wayscope");
    }
    void TearDown() override {
        // The reader is empty when SetUp returned early. It was made with a raw pointer to the
        // rig's view, so it is released before the base fixture is torn down.
        if (reader) {
            reader->release();
        }
        PanoramaViewFixture::TearDown();
    }

    // What the completion gets, which is called exactly once.
    std::shared_ptr<IObject> readObject(std::string const& text) {
        // Collecting every delivery, rather than keeping the last, lets the count below catch a
        // completion called twice as well as one never called.
        std::vector<std::shared_ptr<IObject>> delivered;
        auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
            [&delivered](std::shared_ptr<IObject> object) { delivered.push_back(std::move(object)); });
        // The completion has to run before `read` returns: the count is checked straight
        // afterwards, and the lambda refers to a local vector that ends with this function.
        reader->read(config::bytesOf(text), nullptr, callback);
        EXPECT_EQ(delivered.size(), 1u);
        return delivered.empty() ? nullptr : delivered.front();
    }
    // The result when the document is usable, else an empty pointer.
    std::shared_ptr<PanoramaViewResult> read(std::string const& text) {
        auto const object = readObject(text);
        EXPECT_TRUE(object);
        // A refused document is delivered as the reader's shared null object, not as an empty
        // pointer, so it is recognised by identity. An object of another type also comes back
        // empty, through the cast.
        return object == reader->getNullData() ? nullptr : std::dynamic_pointer_cast<PanoramaViewResult>(object);
    }

    // Looks at render pass 0 only, so the technique needs at least one pass. Plain commands and
    // the commands inside effects are listed together, and sorting makes the comparison
    // independent of the order in which the operations are stored.
    static std::vector<std::int32_t> zOrders(graphics::effect::IEffectTechnique& technique) {
        std::vector<std::int32_t> orders;
        for (auto const& operation : technique.getOperations(0)) {
            orders.push_back(operation->getZOrder());
        }
        std::sort(orders.begin(), orders.end());
        return orders;
    }

    std::shared_ptr<content::reader::ITypeReader> reader;
};

TEST_F(PanoramaViewReaderTest, UnusableDocumentsGiveTheNullResult) {
    // The null object is itself a PanoramaViewResult. It has no terrain but carries the default
    // ranges 100 and 400, so the ranges can't be used to tell a refusal from a usable result; the
    // missing terrain can.
    auto const null = std::dynamic_pointer_cast<PanoramaViewResult>(reader->getNullData());
    ASSERT_TRUE(null);
    EXPECT_FALSE(null->terrain);
    EXPECT_EQ(null->defaultSearchRange, 100);
    EXPECT_EQ(null->extendedSearchRange, 400);
    // The cases go from text that is no JSON object, through a base panorama that is absent, null
    // or without layers, to a terrain that is unknown or has a tile resolution out of range. One
    // such defect is enough to refuse the whole document.
    for (std::string const& text : std::vector<std::string>{
             "",
             R"({"a":"b"})",  // 9 bytes of JSON
             "not json at all",
             "[1, 2, 3, 4, 5]",
             R"({"terrain": {"system": "sphere_t"}, "technique": "t", "panorama": {}})",
             R"({"terrain": {"system": "sphere_t"}, "technique": "t", "panorama": {"basepanorama": null}})",
             R"({"terrain": {"system": "sphere_t"}, "technique": "t",
                 "panorama": {"basepanorama": {"name": "base", "layers": []}}})",
             document("", R"({"system": "no_such_terrain"})"),
             document("", R"({"system": "sphere_t", "tile_resolution": 100000})"),
         }) {
        EXPECT_EQ(read(text), nullptr) << text.substr(0, 60);
    }
    // The control: the same reader accepts the default document after all those refusals, so they
    // came from the texts and not from the fixture, and a refusal leaves nothing behind in the
    // reader.
    EXPECT_NE(read(document()), nullptr);
}

TEST_F(PanoramaViewReaderTest, UsableDocumentGivesTerrainRangesAddressesAndPanoramas) {
    auto const result = read(document());
    ASSERT_TRUE(result);
    auto const sphere = std::dynamic_pointer_cast<scene::terrain::PanoramaSphereTerrain>(result->terrain);
    ASSERT_TRUE(sphere);
    // The document names no maximum level, so this 2 comes from the terrain file.
    EXPECT_EQ(sphere->getOption().maxLevel, 2);
    EXPECT_TRUE(result->technique);
    EXPECT_EQ(result->defaultSearchRange, 100);
    EXPECT_EQ(result->extendedSearchRange, 400);
    // The document has no key for either flag, so these are the defaults: clickable, and no logo.
    EXPECT_TRUE(result->clickable);
    EXPECT_FALSE(result->displayLogo);
    ASSERT_EQ(result->requestUris.size(), 2u);
    EXPECT_EQ(result->requestUris.at("depthmap").url, "https://pano.test/depth/");
    EXPECT_EQ(result->basePanorama.name, "base");
    ASSERT_EQ(result->basePanorama.layers.size(), 2u);
    // The field names differ from the keys: "name" becomes `id`, "layer" becomes `configName` and
    // "effect" becomes `type`.
    EXPECT_EQ(result->basePanorama.layers[1].id, "tile");
    EXPECT_EQ(result->basePanorama.layers[1].configName, "pano_tile");
    EXPECT_EQ(result->basePanorama.layers[1].type, "sphere");
    EXPECT_EQ(result->basePanorama.layers[1].maxLevel, 2);
    ASSERT_EQ(result->overlayPanoramas.size(), 1u);
    EXPECT_EQ(result->overlayPanoramas[0].name, "names");
    ASSERT_EQ(result->overlayPanoramas[0].layers.size(), 1u);
    EXPECT_EQ(result->overlayPanoramas[0].layers[0].kind, 1);
}

TEST_F(PanoramaViewReaderTest, SearchRangesTileResolutionsAndMaxLevel) {
    struct Case {
        const char* extra;
        int defaultRange;
        int extendedRange;
    };
    // Each range falls back on its own, so giving one leaves the other at its default. A null
    // counts as an absent key, not as a wrong type: the last case still reads 100 beside its 900.
    for (auto const& c : std::vector<Case>{
             {R"("extended_search_range": 250, )", 100, 250},
             {R"("default_search_range": 30, )", 30, 400},
             {R"("default_search_range": null, "extended_search_range": 900, )", 100, 900},
         }) {
        auto const result = read(document(c.extra));
        ASSERT_TRUE(result) << c.extra;
        EXPECT_EQ(result->defaultSearchRange, c.defaultRange) << c.extra;
        EXPECT_EQ(result->extendedSearchRange, c.extendedRange) << c.extra;
    }

    // Display scale 2.0: the document's 256 pixels become 512, the
    // invisible resolution four times that; its maximum level wins.
    auto const result = read(document("", R"({"system": "sphere_t", "tile_resolution": 256, "max_level": 1})"));
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->terrain->getOption().visibleTileResolution, 512.0);
    EXPECT_DOUBLE_EQ(result->terrain->getOption().unvisibleTileResolution, 2048.0);
    EXPECT_EQ(result->terrain->getOption().maxLevel, 1);
}

TEST_F(PanoramaViewReaderTest, RepeatedAddressTypeKeepsTheLaterAddress) {
    // The base panorama here is about the least that is accepted: one layer with nothing but a
    // name. The wrong-type test reuses this form, so its refusals can't be blamed on missing layer
    // keys.
    auto const result = read(R"({"request_uris": [{"type": "depthmap", "uri": "https://first.test/"},
                                                  {"type": "depthmap", "uri": "https://second.test/"}],
        "terrain": {"system": "sphere_t"}, "technique": "t",
        "panorama": {"basepanorama": {"name": "base", "layers": [{"name": "tile"}]}}})");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->requestUris.size(), 1u);
    EXPECT_EQ(result->requestUris.at("depthmap").url, "https://second.test/");
}

TEST_F(PanoramaViewReaderTest, TechniqueZOrdersTargetsAndTopLevelClearValues) {
    auto const targets = rig.view->getRenderTargetManager();
    ASSERT_TRUE(targets);
    // Reading a document adds the technique's targets to the view's own manager, which may already
    // hold some, so the test compares the growth and not the total.
    std::size_t const before = targets->getScreenRenderTargetCount();
    auto const result = read(document());
    ASSERT_TRUE(result);
    auto& technique = *result->technique;
    ASSERT_EQ(technique.getRenderPassCount(), 1u);
    // Commands at 10 and 11; the effect starts at 12, above its z-order 5,
    // and the element no command is made of takes no z-order.
    EXPECT_EQ(zOrders(technique), (std::vector<std::int32_t>{10, 11, 12, 13}));
    EXPECT_EQ(targets->getScreenRenderTargetCount(), before + 2) << "the two textures, not the screen";

    auto const* gles = dynamic_cast<graphics::effect::EffectTechnique*>(&technique);
    ASSERT_NE(gles, nullptr);
    auto const& clear = gles->getRenderPass(0)->getClearBufferElements();
    // The colour string is read as red, green, blue, alpha: "#336699FF" becomes 0x336699FF, and
    // its last byte FF becomes 1.0 in the vector's w. Unlike depth and stencil, the colour does
    // come from the render pass.
    EXPECT_EQ(clear.color.getRGBAColor(), 0x336699FFu);
    EXPECT_FLOAT_EQ(clear.colorVector.w, 1.0f);
    EXPECT_FLOAT_EQ(clear.depth, 0.25f) << "the top-level value, not the render pass's";
    EXPECT_FLOAT_EQ(clear.stencil, 3.0f);

    // The other side of the z-order rule. An effect starts at its own z-order or at the next free
    // one, whichever is higher: after commands at 10 and 11, a 5 is raised to 12, while 40 stays
    // and its second command gets 41.
    writeAsset("svc/config/techniques/t40", techniqueWithEffectAt(40));
    // With no clear values at either level and no list of render targets, the pass is still built,
    // and its depth and stencil clear values are 0.
    writeAsset("svc/config/techniques/bare", R"({"render_pass": [{"render_target": 0, "operations": []}]})");
    auto const high = read(document("", R"({"system": "sphere_t"})", "t40"));
    ASSERT_TRUE(high);
    EXPECT_EQ(zOrders(*high->technique), (std::vector<std::int32_t>{10, 11, 40, 41}));
    auto const bare = read(document("", R"({"system": "sphere_t"})", "bare"));
    ASSERT_TRUE(bare);
    auto const& bareClear =
        dynamic_cast<graphics::effect::EffectTechnique&>(*bare->technique).getRenderPass(0)->getClearBufferElements();
    EXPECT_FLOAT_EQ(bareClear.depth, 0.0f);
    EXPECT_FLOAT_EQ(bareClear.stencil, 0.0f);
}

// The document and the asset files it names come from outside the engine's
// code: a value of the wrong JSON type anywhere gives the null result, with
// one line, instead of an exception out of read.
TEST_F(PanoramaViewReaderTest, ValuesOfTheWrongJsonTypeGiveTheNullResult) {
    writeAsset("svc/config/terrains/typed", R"({"max_level": "two"})");
    writeAsset("svc/config/techniques/typed", R"({"render_pass": [{"render_target": "first"}]})");
    // This technique is well formed; the wrong type sits one file deeper, in the effect it names.
    // The refusal must therefore also cover files reached through another file.
    writeAsset("svc/config/techniques/typed_effect",
               R"({"render_pass": [{"operations": [{"type": "effect", "effect": "typed"}]}]})");
    writeAsset("svc/config/effects/typed/effect", R"([{"type": "command", "command": ["clear_depth_buffer"]}])");
    varmo::test::LogCapture log;
    // Each document has a single wrong type, in the document itself or in an asset file it names,
    // and is otherwise usable. That way each entry tests one place where a value is read.
    std::vector<std::string> const documents{
        document("", R"("sphere_t")"),
        document("", R"({"system": ["sphere_t"]})"),
        document("", R"({"system": "typed"})"),
        document(R"("default_search_range": "far", )"),
        document(R"("extended_search_range": {"metres": 400}, )"),
        R"({"terrain": {"system": "sphere_t"}, "technique": "t",
            "request_uris": [{"type": "depthmap", "uri": {"host": "x"}}],
            "panorama": {"basepanorama": {"name": "base", "layers": [{"name": "tile"}]}}})",
        R"({"terrain": {"system": "sphere_t"}, "technique": "t", "request_uris": [7],
            "panorama": {"basepanorama": {"name": "base", "layers": [{"name": "tile"}]}}})",
        document("", R"({"system": "sphere_t"})", "typed"),
        document("", R"({"system": "sphere_t"})", "typed_effect"),
        R"({"terrain": {"system": "sphere_t"}, "technique": "t", "panorama": "base"})",
        R"({"terrain": {"system": "sphere_t"}, "technique": "t",
            "panorama": {"basepanorama": {"name": "base", "layers": [{"name": ["tile"]}]}}})",
        R"({"terrain": {"system": "sphere_t"}, "technique": "t",
            "panorama": {"basepanorama": {"name": "base", "layers": [{"name": "tile"}]},
                         "overlaypanorama": [{"name": {}}]}})",
    };
    for (auto const& text : documents) {
        EXPECT_EQ(read(text), nullptr) << text.substr(0, 80);
    }
    // An exact count: a refusal that logged nothing, or logged twice, would break it.
    EXPECT_EQ(log.count("panorama view document"), documents.size());
}

TEST_F(PanoramaViewReaderTest, NamesLeavingTheAssetRootReadNothingOutsideIt) {
    // The files outside the root hold valid content, so a failed read can't be put down to what is
    // in them. The log count at the end separates a refused path from a file that merely wasn't
    // found.
    writeAsset("../outside_terrain", kTerrainFile);
    writeAsset("../outside_technique", techniqueWithEffectAt(5));
    writeAsset("svc/config/techniques/outside_effect",
               R"({"render_pass": [{"operations": [{"type": "effect", "effect": "../../../../outside_fx"}]}]})");
    writeAsset("../outside_fx/effect", R"([{"type": "command", "command": "clear_depth_buffer"}])");
    varmo::test::LogCapture log;
    EXPECT_EQ(read(document("", R"({"system": "../../../outside_terrain"})")), nullptr);
    // A bad terrain name refuses the document, but a bad technique name doesn't: the result is
    // usable and its technique has no render passes.
    auto const result = read(document("", R"({"system": "sphere_t"})", "../../../outside_technique"));
    ASSERT_TRUE(result) << "a technique file that cannot be read gives an empty technique";
    EXPECT_EQ(result->technique->getRenderPassCount(), 0u);
    auto const effect = read(document("", R"({"system": "sphere_t"})", "outside_effect"));
    ASSERT_TRUE(effect);
    // Here the technique file itself is inside the root, so its render pass exists and only the
    // effect's operations are missing.
    EXPECT_TRUE(zOrders(*effect->technique).empty());
    EXPECT_EQ(log.count("asset path outside the asset root"), 3u);
}

TEST_F(PanoramaViewReaderTest, TheVulkanDeviceGetsNoTechniqueSoEveryDocumentIsUnusable) {
    // The OpenGL ES device cannot be made as type 2; it reads its
    // description by reference, so the type is changed under it.
    rig.info.deviceType = 2;
    // The reader was made in SetUp, before the type changed, so the device type is looked at on
    // each read and not once at creation.
    EXPECT_EQ(read(document()), nullptr);
    auto const refusing = std::dynamic_pointer_cast<app::config::reader::JsonTypeReaderToViewResultBase>(reader);
    ASSERT_NE(refusing, nullptr);
    EXPECT_EQ(refusing->getLastRefusal(),
              "the Vulkan device (device type 2) builds no technique for a map or panorama view: nothing is drawn "
              "on it");
    rig.info.deviceType = 0;
    // The same reader works again once the type is back, so the refusal isn't remembered.
    EXPECT_NE(read(document()), nullptr);
}

// Only the set-up and helpers are inherited. gtest ties each TEST_F to the fixture it names, so
// the tests above don't run again with the packaged assets.
class PackagedPanoramaViewReaderTest : public PanoramaViewReaderTest {
protected:
    PackagedPanoramaViewReaderTest() { packagedRoot = VARMO_ASSET_ROOT; }
};

// The packaged terrain "sphere" and technique "pano" through the reader.
TEST_F(PackagedPanoramaViewReaderTest, PackagedSphereAndPanoBuildTheViewOfThreePasses) {
    auto const result = read(R"({"terrain": {"system": "sphere"}, "technique": "pano",
        "panorama": {"basepanorama": {"name": "base", "layers": [
          {"name": "preview", "layer": "pano_preview", "effect": "sphere"}]}}})");
    ASSERT_TRUE(result);
    auto const& option = result->terrain->getOption();
    EXPECT_EQ(option.type, "panorama_sphere");
    EXPECT_EQ(option.tileSystem, "panorama_sphere");
    EXPECT_EQ(option.maxLevel, 2);
    EXPECT_DOUBLE_EQ(option.rootSize, 32.0);
    // The expected value is worked out from the device's density instead of being written as a
    // number, so it follows the ratio the fixture sets.
    EXPECT_DOUBLE_EQ(option.visibleTileResolution, 512.0 * rig.device->getInfo().density);

    auto& technique = dynamic_cast<graphics::effect::EffectTechnique&>(*result->technique);
    ASSERT_EQ(technique.getRenderPassCount(), 1u);
    // The three passes are effect passes inside the one render pass, looked up by effect name.
    // Their z-orders lie 100 apart, and the size is checked before the first element is used.
    for (auto const& [name, z] : std::vector<std::pair<std::string, std::int32_t>>{
             {"sphere", 100}, {"shape", 200}, {"sprite", 300}}) {
        auto const& passes = technique.getPasses(name);
        ASSERT_EQ(passes.size(), 1u) << name;
        EXPECT_EQ(passes[0]->getZOrder(), z) << name;
    }
    auto const& clear = technique.getRenderPass(0)->getClearBufferElements();
    EXPECT_EQ(clear.color.getRGBAColor(), 0x000000FFu);
    // 1.0 is the far end of OpenGL ES's default depth range. The packaged technique has to supply
    // it, since a technique without clear values gets 0.
    EXPECT_FLOAT_EQ(clear.depth, 1.0f);
    EXPECT_FLOAT_EQ(clear.stencil, 0.0f);
}

}  // namespace
}  // namespace varmo::test::panorama

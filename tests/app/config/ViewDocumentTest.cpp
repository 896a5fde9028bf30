// Reading view-information documents: the length and parse gates, the
// defaults of each key, terrain option overrides, the usability rule, the
// device on which no technique is made, hostile documents whose values have
// the wrong JSON types, and names that try to leave the asset root.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "ConfigTestSupport.h"
#include "graphics/core/GraphicsDoubles.h"
#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/scene/terrain/DefaultTerrain.h"
#include "varmo/scene/terrain/FlatTerrain.h"
#include "DataPaths.h"

namespace {

using varmo::app::config::builder::MapViewDocumentMakers;
using varmo::app::config::builder::ReadViewDocument;
using varmo::app::config::builder::ViewDocumentMakers;
using varmo::base::container::ByteArray;
using varmo::content::asset::AssetManager;
using varmo::scene::terrain::ITerrain;

// Stands in for the parsed layer entry.
struct TestLayer {
    std::string id;
};

using Result = varmo::app::config::builder::ViewResultT<TestLayer>;

// Lets each test change the device and the assets a read depends on. The asset manager starts
// without an accessor or root path, so SetUp has to supply both. The member is public and
// non-const because one test swaps in a manager with a different root.
class DocumentView : public varmo::test::graphics::FakeRenderView {
public:
    std::shared_ptr<AssetManager> getAssetManager() const override { return assets; }
    std::shared_ptr<AssetManager> assets = std::make_shared<AssetManager>();
};

// Turns text into the byte form that ReadViewDocument takes. The position is put back to 0 after
// the write, so the buffer is handed over at its first byte.
std::shared_ptr<ByteArray> bytesOf(std::string const& text) {
    auto bytes = std::make_shared<ByteArray>(static_cast<unsigned>(text.size()));
    bytes->writeBuffer(text.data(), static_cast<unsigned>(text.size()));
    bytes->setPosition(0);
    return bytes;
}

// A usable document; `extra` goes in front of its other keys.
std::string document(std::string const& extra = "") {
    // The extra text is pasted straight after the opening brace, so a non-empty value must end
    // with its own comma, as in "clickable": false, followed by the terrain key. An empty string
    // leaves the document valid.
    return R"({)" + extra + R"(
      "terrain": {"system": "plain"},
      "technique": "stencil_test",
      "maps": {
        "basemap": {"name": "base", "layers": [{"id": "ground"}, {"id": "roads"}]},
        "overlays": [{"name": "traffic", "layers": [{"id": "flow"}]},
                     {"name": "bike", "layers": []}]
      }
    })";
}

// The makers note what they are given before they decide anything, so a test can tell whether a
// step ran even when the read gives null. The notes are not cleared between reads, and a test that
// reads several documents sees the entries of all of them.
class ViewDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.device->info.deviceType = 0;
        view.assets->setAssetAccessor(std::make_shared<varmo::content::asset::FileAssetAccessor>());
        view.assets->setRootPath(VARMO_TEST_ASSETS);

        // What the terrain builder would make: a terrain whose option comes
        // from the description (the test's own keys); none without one.
        makers.terrain = [this](varmo::view::IRenderView*, Json::Value const& description) {
            // Recorded before the object check on purpose: a null description still adds an entry,
            // which is how the tests tell a terrain step that found nothing from one that never
            // ran.
            descriptions.push_back(description);
            std::shared_ptr<ITerrain> terrain;
            if (description.isObject()) {
                terrain = std::make_shared<varmo::scene::terrain::DefaultTerrain>();
                varmo::scene::terrain::TerrainOption option;
                // Subscripting a const jsoncpp object with an absent key yields null, and null
                // converts to 0. A description that names only max_level therefore still makes a
                // terrain, with zeros in the other fields.
                option.minLevel = description["min_level"].asInt();
                option.maxLevel = description["max_level"].asInt();
                option.cameraMaxLevel = description["camera_max_level"].asInt();
                option.visibleTileResolution = description["visible_tile_resolution"].asDouble();
                option.unvisibleTileResolution = description["unvisible_tile_resolution"].asDouble();
                terrain->setOption(option);
            }
            return terrain;
        };
        // A technique built in code once its description file is found.
        makers.technique = [this](varmo::view::IRenderView* target, std::string const& name) {
            techniqueNames.push_back(name);
            // The manager is looked up through the view at call time, not captured, so a test that
            // replaces view.assets after SetUp has its own files read here.
            auto const text = view.assets->getStringResource("svc/config/techniques/" + name, true);
            // A missing resource is stored as an empty string, which keeps this list in step with
            // techniqueNames: entry n of both belongs to the same call.
            techniqueTexts.push_back(text ? *text : std::string());
            // Only the presence of some text matters. The text is not parsed here, so the
            // description file can hold any non-empty content. An absent or empty file gives no
            // technique.
            return text && !text->empty() ? varmo::graphics::factory::EffectFactory::CreateEffectTechnique(target)
                                          : nullptr;
        };
        makers.layer = [](Json::Value const& entry) { return TestLayer{entry["id"].asString()}; };
    }

    // The view and the makers are used as they stand at the moment of the call, so device settings
    // changed between two reads affect only the later one. Tests that need the reason for a
    // refusal call ReadViewDocument themselves.
    std::shared_ptr<Result> read(std::string const& text) {
        return ReadViewDocument(*bytesOf(text), &view, makers);
    }

    DocumentView view;
    ViewDocumentMakers<TestLayer> makers;
    std::vector<Json::Value> descriptions;
    std::vector<std::string> techniqueNames;
    std::vector<std::string> techniqueTexts;
};

TEST_F(ViewDocumentTest, UsableDocumentGivesEveryPart) {
    auto result = read(document(R"("languages": ["ko", "en"], "clickable": false, "display_logo": true,)"));
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->terrain, nullptr);
    // The document names no max_level, so this 19 comes from the terrain description in the test
    // assets and shows that the description reached the maker.
    EXPECT_EQ(result->terrain->getOption().maxLevel, 19);
    EXPECT_NE(std::dynamic_pointer_cast<varmo::graphics::effect::EffectTechnique>(result->technique), nullptr);
    EXPECT_EQ(techniqueNames, std::vector<std::string>{"stencil_test"});
    EXPECT_EQ(result->baseMap.name, "base");
    ASSERT_EQ(result->baseMap.layers.size(), 2u);
    EXPECT_EQ(result->baseMap.layers[0].id, "ground");
    EXPECT_EQ(result->baseMap.layers[1].id, "roads");
    ASSERT_EQ(result->overlays.size(), 2u);
    EXPECT_EQ(result->overlays[0].name, "traffic");
    ASSERT_EQ(result->overlays[0].layers.size(), 1u);
    EXPECT_EQ(result->overlays[0].layers[0].id, "flow");
    EXPECT_EQ(result->overlays[1].name, "bike");
    // An overlay without layers is kept with its name. Only the base map has to have layers for
    // the document to be usable.
    EXPECT_TRUE(result->overlays[1].layers.empty());
    EXPECT_EQ(result->languages, (std::set<std::string>{"en", "ko"}));
    EXPECT_FALSE(result->clickable);
    EXPECT_TRUE(result->displayLogo);

    // The result travels as an IObject and comes back by type.
    std::shared_ptr<varmo::base::object::IObject> object = result;
    // ToViewResult goes by the type of the object behind the pointer. It gives back the same
    // result, not a copy of it, and null for another kind of IObject such as a ByteArray.
    EXPECT_EQ(Result::ToViewResult(object), result);
    EXPECT_EQ(Result::ToViewResult(std::make_shared<ByteArray>()), nullptr);
}

TEST_F(ViewDocumentTest, NineBytesAreUnusableEvenAsValidJsonAndTenAreParsed) {
    std::string const nine = R"({"a": 12})";
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_EQ(read(nine), nullptr);
    // Shows that the length gate comes before the terrain step: with nine bytes the maker is not
    // called at all. The ten-byte document below is just as useless, yet it gets as far as the
    // terrain maker.
    EXPECT_TRUE(descriptions.empty());

    std::string const ten = R"({"a": 123})";
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(read(ten), nullptr);
    // Parsed: the terrain step ran, with no description to read.
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_TRUE(descriptions[0].isNull());
}

TEST_F(ViewDocumentTest, DefaultsOfLanguagesAndSwitches) {
    // The last field has a default, so a row with four values expects "ko" as the language shown.
    // Rows that list other languages must give it themselves.
    struct Case {
        std::string keys;
        std::set<std::string> languages;
        bool clickable;
        bool displayLogo;
        // The language shown when the host chooses none: the first listed.
        std::string language = "ko";
    };
    // The set drops repeats and order, so the language shown has to be checked separately. With
    // ["de", "en", "ko"] it is "de". With ["", "en"] the empty string stays in the set but is
    // passed over, and "en" is shown. An empty list and a null both fall back to "ko".
    std::vector<Case> const cases{
        {"", {"ko"}, true, false},
        {R"("languages": [],)", {"ko"}, true, false},
        {R"("languages": ["en", "en"],)", {"en"}, true, false, "en"},
        {R"("languages": ["de", "en", "ko"],)", {"de", "en", "ko"}, true, false, "de"},
        {R"("languages": ["", "en"],)", {"", "en"}, true, false, "en"},
        {R"("languages": null, "clickable": null, "display_logo": null,)", {"ko"}, true, false},
        {R"("clickable": false, "display_logo": false,)", {"ko"}, false, false},
        {R"("clickable": true, "display_logo": true,)", {"ko"}, true, true},
        // jsoncpp's own conversion of numbers to switches.
        {R"("clickable": 0, "display_logo": 1,)", {"ko"}, false, true},
    };
    for (auto const& c : cases) {
        auto result = read(document(c.keys));
        ASSERT_NE(result, nullptr) << c.keys;
        EXPECT_EQ(result->languages, c.languages) << c.keys;
        EXPECT_EQ(result->language, c.language) << c.keys;
        EXPECT_EQ(result->clickable, c.clickable) << c.keys;
        EXPECT_EQ(result->displayLogo, c.displayLogo) << c.keys;
    }
}

TEST_F(ViewDocumentTest, TerrainResolutionScalesByTheDisplayRatioAndMaxLevelLeavesTheCamera) {
    view.device->info.densityRatio = 2.0f;
    auto result = read(R"({
      "terrain": {"system": "plain", "tile_resolution": 256, "max_level": 17},
      "technique": "stencil_test",
      "maps": {"basemap": {"name": "base", "layers": [{"id": "ground"}]}}
    })");
    ASSERT_NE(result, nullptr);
    auto const& option = result->terrain->getOption();
    // The document asks for 256 and the display ratio is 2, so 256 * 2 = 512. The resolution for
    // unseen tiles keeps the description's proportion of 1 to 4 (256 to 1024) and ends at 2048.
    EXPECT_DOUBLE_EQ(option.visibleTileResolution, 512.0);
    EXPECT_DOUBLE_EQ(option.unvisibleTileResolution, 2048.0);
    EXPECT_EQ(option.maxLevel, 17);
    // The document's 17 lowers only the terrain's own maximum. The camera limit keeps the
    // description's 21, so the camera may still go closer than the deepest tile level.
    EXPECT_EQ(option.cameraMaxLevel, 21);
    EXPECT_EQ(option.minLevel, 6);

    // Without the keys the description's values stay.
    auto plain = read(document());
    ASSERT_NE(plain, nullptr);
    // The display ratio is still 2 here. The 256 stays unscaled because the reader applies the
    // ratio to a tile_resolution given in the document, not to what this fixture's terrain maker
    // has set.
    EXPECT_DOUBLE_EQ(plain->terrain->getOption().visibleTileResolution, 256.0);
    EXPECT_DOUBLE_EQ(plain->terrain->getOption().unvisibleTileResolution, 1024.0);
    EXPECT_EQ(plain->terrain->getOption().maxLevel, 19);
}

// Numbers that size the tile system's tables and the view's loops are
// bounded before anything is given them: a document past a bound gives the
// null result and names the key and its value.
TEST_F(ViewDocumentTest, NumbersAndListsOutOfBoundsGiveTheNullResultWithTheReason) {
    // Builds a JSON array that repeats one element, to reach a limit exactly or pass it by one.
    // The element "en" with a count of 2 gives ["en", "en"], and a count of 0 gives an empty
    // array.
    auto list = [](const char* element, int count) {
        std::string text = "[";
        for (int i = 0; i < count; ++i) {
            text += (i ? ", " : "") + std::string(element);
        }
        return text + "]";
    };
    // The keys go after "system" and are the last in the object, so unlike the text given to
    // document() they must not end with a comma.
    auto terrain = [](std::string const& keys) {
        return R"({"terrain": {"system": "plain", )" + keys + R"(}, "technique": "stencil_test",
                   "maps": {"basemap": {"name": "base", "layers": [{"id": "ground"}]}}})";
    };
    // Both arguments must be complete JSON arrays, brackets included. The base map always gets a
    // layer list from the caller, so the layer limit and the overlay limit can be tried apart.
    auto map = [](std::string const& layers, std::string const& overlays) {
        return R"({"terrain": {"system": "plain"}, "technique": "stencil_test",
                   "maps": {"basemap": {"name": "base", "layers": )" +
               layers + R"(}, "overlays": )" + overlays + "}}";
    };
    std::string const layer = R"({"id": "x"})";
    std::string const overlay = R"({"name": "o", "layers": [{"id": "y"}]})";
    struct Case {
        std::string text;
        // Empty for a document within the bounds.
        std::string refusal;
    };
    // Both ends of each range are tried on either side. 4294967302 is 2^32 + 6: cut to 32 bits it
    // would become 6 and pass, so the check has to see the whole number. 17.0 counts as the
    // integer 17, while 17.5 is refused. The row with 300 layers inside an overlay shows that the
    // layer limit is not just for the base map.
    std::vector<Case> const cases{
        // The description's minimum level is 6.
        {terrain(R"("max_level": 6)"), ""},
        {terrain(R"("max_level": 28)"), ""},
        {terrain(R"("max_level": 5)"), R"("max_level" 5 is outside [6, 28])"},
        {terrain(R"("max_level": 29)"), R"("max_level" 29 is outside [6, 28])"},
        {terrain(R"("max_level": -1)"), R"("max_level" -1 is outside [6, 28])"},
        {terrain(R"("max_level": 2000000)"), R"("max_level" 2000000 is outside [6, 28])"},
        {terrain(R"("max_level": 4294967302)"), R"("max_level" 4294967302 is outside [6, 28])"},
        {terrain(R"("max_level": 18446744073709551615)"),
         R"("max_level" 18446744073709551615 is outside [6, 28])"},
        {terrain(R"("max_level": 17.5)"), R"("max_level" 17.5 is outside [6, 28])"},
        {terrain(R"("max_level": 17.0)"), ""},
        {terrain(R"("tile_resolution": 32)"), ""},
        {terrain(R"("tile_resolution": 4096)"), ""},
        {terrain(R"("tile_resolution": 31)"), R"("tile_resolution" 31 is outside [32, 4096])"},
        {terrain(R"("tile_resolution": 4097)"), R"("tile_resolution" 4097 is outside [32, 4096])"},
        {terrain(R"("tile_resolution": -256)"), R"("tile_resolution" -256 is outside [32, 4096])"},
        {terrain(R"("tile_resolution": 1e300)"), R"("tile_resolution" 1e+300 is outside [32, 4096])"},
        {map(list(layer.c_str(), 256), "[]"), ""},
        {map(list(layer.c_str(), 257), "[]"), R"("layers" lists 257 entries, more than 256)"},
        {map(R"([{"id": "x"}])", list(overlay.c_str(), 64)), ""},
        {map(R"([{"id": "x"}])", list(overlay.c_str(), 65)), R"("overlays" lists 65 entries, more than 64)"},
        {map(R"([{"id": "x"}])", "[" + overlay + R"(, {"name": "p", "layers": )" + list(layer.c_str(), 300) + "}]"),
         R"("layers" lists 300 entries, more than 256)"},
        {document(R"("languages": )" + list(R"("en")", 64) + ","), ""},
        {document(R"("languages": )" + list(R"("en")", 65) + ","), R"("languages" lists 65 entries, more than 64)"},
    };
    for (auto const& c : cases) {
        // Declared inside the loop so that each case starts with an empty reason. Otherwise the
        // text of a refused document could show up under the usable one after it.
        std::string refusal;
        auto const result = ReadViewDocument(*bytesOf(c.text), &view, makers, &refusal);
        // Ties the two outputs together: the result must be null exactly when a reason is
        // expected. The printed text is cut to 120 characters because some of these documents hold
        // hundreds of entries.
        EXPECT_EQ(result == nullptr, !c.refusal.empty()) << c.text.substr(0, 120);
        EXPECT_EQ(refusal, c.refusal) << c.text.substr(0, 120);
    }
}

TEST_F(ViewDocumentTest, UsableOnlyWithTerrainTechniqueAndABaseMapWithLayers) {
    std::vector<std::string> const unusable{
        // A base map without layers, with terrain and technique made.
        R"({"terrain": {"system": "plain"}, "technique": "stencil_test",
            "maps": {"basemap": {"name": "base", "layers": []}}})",
        R"({"terrain": {"system": "plain"}, "technique": "stencil_test",
            "maps": {"basemap": null, "overlays": [{"name": "o", "layers": [{"id": "x"}]}]}})",
        R"({"terrain": {"system": "plain"}, "technique": "stencil_test"})",
        // No terrain description of that name, or no technique file.
        R"({"terrain": {"system": "absent"}, "technique": "stencil_test",
            "maps": {"basemap": {"name": "base", "layers": [{"id": "x"}]}}})",
        R"({"terrain": {"system": "plain"}, "technique": "absent",
            "maps": {"basemap": {"name": "base", "layers": [{"id": "x"}]}}})",
        R"({"technique": "stencil_test", "maps": {"basemap": {"name": "base", "layers": [{"id": "x"}]}}})",
    };
    for (auto const& text : unusable) {
        EXPECT_EQ(read(text), nullptr) << text;
    }
    // Each of these documents names a technique, and the technique maker ran once for each. The
    // reader therefore goes on to the technique even when the terrain is missing or the base map
    // has no layers, and usability is judged on all the parts.
    EXPECT_EQ(techniqueNames.size(), unusable.size());
}

TEST_F(ViewDocumentTest, DeviceTypeTwoMakesNoTechniqueSoEveryDocumentIsUnusable) {
    view.device->info.deviceType = 2;
    EXPECT_EQ(read(document()), nullptr);
    // The document is refused because the technique maker is not called at all for device type 2,
    // not because it failed. With type 3, set on the same view just below, the same document is
    // usable again.
    EXPECT_TRUE(techniqueNames.empty());
    view.device->info.deviceType = 3;
    EXPECT_NE(read(document()), nullptr);
}

TEST_F(ViewDocumentTest, ValuesOfTheWrongJsonTypeGiveTheNullResult) {
    // Each entry is only a fragment. The loop below lays it over a usable document, so that the
    // wrong type is what spoils the read and not a missing terrain, technique or base map.
    std::vector<std::string> const hostile{
        R"({"terrain": "plain", "technique": "stencil_test"})",
        R"({"terrain": {"system": {"name": "plain"}}})",
        R"({"terrain": {"system": "plain", "tile_resolution": "big"}})",
        R"({"terrain": {"system": "plain", "max_level": [19]}})",
        R"({"technique": {"name": "stencil_test"}})",
        R"({"display_logo": "yes"})",
        R"({"clickable": {}})",
        R"({"languages": [{"code": "en"}]})",
        R"({"maps": "basemap"})",
        R"({"maps": {"basemap": ["base"]}})",
        R"({"maps": {"basemap": {"name": {}, "layers": [{"id": "x"}]}}})",
        R"({"maps": {"basemap": {"name": "base", "layers": "x"}}})",
        R"({"maps": {"basemap": {"name": "base", "layers": ["ground"]}}})",
        R"({"maps": {"basemap": {"name": "base", "layers": [{"id": "x"}]}, "overlays": [7]}})",
    };
    for (auto const& keys : hostile) {
        // Each malformed part on top of an otherwise usable document.
        auto const merged = [&] {
            Json::Value base = varmo::test::config::json(document());
            Json::Value const bad = varmo::test::config::json(keys);
            for (auto const& name : bad.getMemberNames()) {
                if (name == "terrain" || name == "maps") {
                    // Merging key by key needs an object on both sides, since jsoncpp raises an
                    // error when member names are asked of a string. For "terrain": "plain" the
                    // whole value is replaced instead.
                    if (!bad[name].isObject() || !base[name].isObject()) {
                        base[name] = bad[name];
                        continue;
                    }
                    for (auto const& inner : bad[name].getMemberNames()) {
                        // Merges one level deep. A fragment with "maps": {"basemap": ["base"]}
                        // replaces the base map but keeps the usable overlays, and one with
                        // max_level [19] keeps the valid "system" beside it.
                        base[name][inner] = bad[name][inner];
                    }
                } else {
                    base[name] = bad[name];
                }
            }
            // Written back to text so that the merged document takes the same way through bytes
            // and parser as an ordinary one.
            return Json::writeString(Json::StreamWriterBuilder(), base);
        }();
        // Starts as null and would stay null if the read threw, so the null check alone could not
        // tell a refusal from an exception. The no-throw check is what separates the two.
        std::shared_ptr<Result> result;
        EXPECT_NO_THROW(result = read(merged)) << merged;
        EXPECT_EQ(result, nullptr) << merged;
    }
}

// The reason names what the parser found, the nesting past its limit too
// (which it throws for instead of failing).
TEST_F(ViewDocumentTest, UnparsableAndNonObjectDocumentsGiveTheNullResultWithTheReason) {
    std::string const notJson = "not a usable view document: not JSON (";
    std::string const notObject = "not a usable view document: its root is not an object";
    struct Case {
        std::string text;
        std::string refusal;
    };
    std::vector<Case> const broken{
        {R"(["terrain", "technique"])", notObject},
        {R"("just a text value")", notObject},
        {document().substr(0, 60), notJson + "* Line 3, Column 20 Syntax error"},
        {std::string(5000, '[') + std::string(5000, ']'), notJson + "Exceeded stackLimit in readValue().)"},
        // The parser stops after the object; what it holds is not enough.
        {R"({"terrain": {"system": "plain"}} trailing)", ""},
    };
    for (auto const& c : broken) {
        std::shared_ptr<Result> result;
        std::string refusal;
        EXPECT_NO_THROW(result = ReadViewDocument(*bytesOf(c.text), &view, makers, &refusal))
            << c.text.substr(0, 40);
        EXPECT_EQ(result, nullptr) << c.text.substr(0, 40);
        // Compares only the beginning, because the parser's own text may go on after it. When no
        // reason is expected this compares two empty strings and proves nothing, so the next check
        // is needed to make sure that none was given.
        EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal);
        EXPECT_EQ(refusal.empty(), c.refusal.empty()) << refusal;
    }
    // Comments are allowed.
    EXPECT_NE(read("// a view\n" + document()), nullptr);
}

TEST_F(ViewDocumentTest, NamesLeavingTheAssetRootReadNothingOutsideIt) {
    varmo::test::ScopedTempDir dir("view-document");
    // The parent folders are made first, since an output file stream does not create them. The
    // stream is a temporary that closes at the end of its statement, so the file is complete
    // before anything reads it.
    auto write = [&](std::string const& relative, std::string const& text) {
        auto const path = dir.file(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    };
    write("assets/svc/config/terrains/plain", R"({"max_level": 19})");
    write("assets/svc/config/techniques/stencil_test", R"({"render_pass": []})");
    // These two files really exist where the names lead. From assets/svc/config/terrains, four
    // steps up reach the temporary folder itself, so a lookup that left the root would find a
    // description and text, and the checks below would fail.
    write("outside_terrain", R"({"max_level": 3})");
    write("outside_technique", R"({"render_pass": []})");
    view.assets = std::make_shared<AssetManager>();
    view.assets->setAssetAccessor(std::make_shared<varmo::content::asset::FileAssetAccessor>());
    view.assets->setRootPath(dir.file("assets"));

    varmo::test::LogCapture log;
    auto result = read(R"({
      "terrain": {"system": "../../../../outside_terrain"},
      "technique": "../../../../outside_technique",
      "maps": {"basemap": {"name": "base", "layers": [{"id": "ground"}]}}
    })");
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_TRUE(descriptions[0].isNull());
    ASSERT_EQ(techniqueTexts.size(), 1u);
    EXPECT_TRUE(techniqueTexts[0].empty());
    // One message for the terrain name and one for the technique name. The capture is made before
    // the read so that both fall within it.
    EXPECT_EQ(log.count("asset path outside the asset root"), 2u);

    // The same files inside the root are read.
    EXPECT_NE(read(document()), nullptr);
}

// The map view's makers: the real terrain builder and layer entries.
TEST_F(ViewDocumentTest, MapViewMakersBuildTheTerrainAndTheLayerEntries) {
    view.device->info.densityRatio = 2.0f;
    // The fixture's technique maker is passed on, so only the terrain and layer steps are the real
    // ones and the technique still depends on the test's asset files.
    auto const mapMakers = MapViewDocumentMakers(makers.technique);
    auto const result = ReadViewDocument(*bytesOf(R"({
      "terrain": {"system": "flat_varmo", "max_level": 17},
      "technique": "stencil_test",
      "maps": {
        "basemap": {"name": "base", "layers": [
          {"id": "ground", "type": "zone", "terrain": true, "tile": "http://t|4|.example/[z]/[x]/[y]",
           "minLevel": 6, "maxLevel": 19, "emptyColor": "#00000080"},
          {"id": "poi", "type": "label", "styles": [{"key": "day", "url": "http://s.example/day"}]}
        ]},
        "overlays": [{"name": "traffic", "layers": [{"id": "flow", "type": "w8q"}]}]
      }
    })"),
                                         &view, mapMakers);
    // Checked at compile time: these makers give the result type that the map view uses, with
    // ConfigData maps in place of the test layer. The const belongs to the local variable.
    static_assert(
        std::is_same_v<decltype(result), std::shared_ptr<varmo::app::config::builder::ViewResult> const>);
    static_assert(std::is_same_v<decltype(result->baseMap), varmo::app::config::ConfigData>);
    ASSERT_NE(result, nullptr);

    auto const terrain = std::dynamic_pointer_cast<varmo::scene::terrain::FlatTerrain>(result->terrain);
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<varmo::scene::terrain::FlatTerrain3d>(result->terrain), nullptr);
    auto const& option = terrain->getOption();
    EXPECT_EQ(option.tileSystem, "varmo");
    EXPECT_EQ(option.minLevel, 6);
    EXPECT_EQ(option.maxLevel, 17);
    EXPECT_EQ(option.cameraMaxLevel, 19);
    EXPECT_DOUBLE_EQ(option.visibleTileResolution, 512.0);
    EXPECT_DOUBLE_EQ(option.unvisibleTileResolution, 2048.0);
    EXPECT_DOUBLE_EQ(option.rootSize, 40075016.68);

    ASSERT_EQ(result->baseMap.layers.size(), 2u);
    auto const& ground = result->baseMap.layers[0];
    EXPECT_EQ(ground.id, "ground");
    // The entry says "zone" with "terrain" true. It is stored as type "vector", and the zone part
    // goes into the config name "terrain_zone".
    EXPECT_EQ(ground.type, "vector");
    EXPECT_EQ(ground.configName, "terrain_zone");
    EXPECT_TRUE(ground.terrain);
    // The address is already secure here, but the host marker is still in it. Spreading over four
    // hosts happens later, when a TileUri is given this data.
    EXPECT_EQ(ground.tileUriData.url, "https://t|4|.example/[z]/[x]/[y]");
    // The digits are read in the order red, green, blue, alpha: "#00000080" is black with an alpha
    // of 0x80, which is 128 of 255.
    EXPECT_EQ(ground.emptyColor.getRGBAColor(), 0x00000080u);
    EXPECT_EQ(ground.maxLevel, 19);
    auto const& poi = result->baseMap.layers[1];
    EXPECT_EQ(poi.kind, 1);
    EXPECT_EQ(poi.styles.at("day"), "https://s.example/day");
    ASSERT_EQ(result->overlays.size(), 1u);
    ASSERT_EQ(result->overlays[0].layers.size(), 1u);
    // A type name such as "w8q" is passed on unchanged, unlike "zone" above.
    EXPECT_EQ(result->overlays[0].layers[0].type, "w8q");
}

TEST_F(ViewDocumentTest, MapViewMakersRefuseMissingTerrainsAndHostileLayerEntries) {
    auto const mapMakers = MapViewDocumentMakers(makers.technique);
    // Hides the fixture's read of the same name and uses the map view's makers. The layers
    // argument must be a complete JSON array, while the terrain is a bare name put between quotes.
    auto const read = [&](std::string const& terrain, std::string const& layers) {
        std::string const text =
            R"({"terrain": {"system": ")" + terrain +
            R"("}, "technique": "stencil_test", "maps": {"basemap": {"name": "base", "layers": )" + layers +
            "}}}";
        std::shared_ptr<varmo::app::config::builder::ViewResult> result;
        EXPECT_NO_THROW(result = ReadViewDocument(*bytesOf(text), &view, mapMakers)) << text;
        return result;
    };
    std::string const usable = R"([{"id": "ground"}])";
    // Proves that the surrounding document is usable, so that each null below comes from the
    // terrain name or the layer entry that was changed.
    EXPECT_NE(read("flat_varmo", usable), nullptr);
    // A terrain of zeros is no terrain.
    EXPECT_EQ(read("absent", usable), nullptr);
    EXPECT_EQ(read("not_an_object", usable), nullptr);
    EXPECT_EQ(read("", usable), nullptr);
    // Each list holds one value of the wrong type at a different depth, from the entry itself down
    // to the key of a style. The level "19" is refused as well, because jsoncpp does not turn a
    // string into a number.
    for (std::string const layers :
         {R"(["ground"])", R"([{"id": ["ground"]}])", R"([{"styles": [7]}])", R"([{"emptyColor": {"r": 1}}])",
          R"([{"maxLevel": "19"}])", R"([{"styles": [{"key": {}, "url": "x"}]}])"}) {
        EXPECT_EQ(read("flat_varmo", layers), nullptr) << layers;
    }
}

// A tile address the address parser cannot take would fail every tile
// request of its layer, frame after frame: the document is refused when it
// is read, with the key and the value.
TEST_F(ViewDocumentTest, MapViewMakersRefuseTileAddressesThatAreNoAddress) {
    auto const mapMakers = MapViewDocumentMakers(makers.technique);
    struct Case {
        char const* name;
        std::string tile;
        // Where the layer sits: the base map or an overlay.
        bool overlay;
        bool usable;
    };
    std::vector<Case> const cases{
        {"path after the host", "https://127.0.0.1:8443/tiles/[z]/[x]/[y].w8q", false, true},
        {"spread over four hosts", "https://t|4|.example/[z]/[x]/[y]", false, true},
        {"no tile address at all", "", false, true},
        {"query straight after the port", "https://127.0.0.1:8443?z=[z]&x=[x]&y=[y]", false, false},
        {"host alone", "https://tiles.example", false, false},
        {"plain scheme made secure, no path", "http://tiles.example?z=[z]", false, false},
        {"four hosts, no path", "https://t|4|.example?z=[z]", false, false},
        {"in an overlay", "https://127.0.0.1:8443?z=[z]&x=[x]&y=[y]", true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const layer = R"({"id": "roads", "type": "vector", "tile": ")" + c.tile + R"("})";
        // A plain layer for whichever place the tested one does not take. When the tested layer
        // sits in the overlay, the base map still has a layer, so the document cannot be refused
        // for an empty base map.
        std::string const ground = R"({"id": "ground"})";
        std::string const text = R"({"terrain": {"system": "flat_varmo"}, "technique": "stencil_test",
            "maps": {"basemap": {"name": "base", "layers": [)" +
                                 (c.overlay ? ground : layer) + R"(]}, "overlays": [{"name": "o", "layers": [)" +
                                 (c.overlay ? layer : ground) + "]}]}}";
        std::string refusal;
        std::shared_ptr<varmo::app::config::builder::ViewResult> result;
        ASSERT_NO_THROW(result = ReadViewDocument(*bytesOf(text), &view, mapMakers, &refusal));
        EXPECT_EQ(result != nullptr, c.usable) << refusal;
        if (!c.usable) {
            std::string const shown = c.tile.rfind("http://", 0) == 0 ? "https://" + c.tile.substr(7) : c.tile;
            EXPECT_NE(refusal.find("\"tile\" \"" + shown + "\" is no address"), std::string::npos) << refusal;
        }
    }
}

}  // namespace

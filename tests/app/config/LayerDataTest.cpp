// Layer entries of the view-information document, and label-policy words.

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/config/LayerData.h"
#include "varmo/app/config/builder/LabelInfoMaker.h"

namespace {

using varmo::app::config::LayerData;
using varmo::app::config::builder::LabelInfoMaker;
using varmo::test::config::json;

// An entry with no keys must come out like a default-made record, so a reader change that leaves a
// field unset shows up here. An absent colour is white with alpha zero, 0xffffff00, which differs
// from the plain 0 that an empty colour text gives in EmptyColourText.
TEST(LayerDataTest, EmptyEntryGivesTheDefaults) {
    auto const data = LayerData::MakeLayerData(json("{}"));
    EXPECT_EQ(data.id, "");
    EXPECT_EQ(data.kind, 0);
    EXPECT_TRUE(data.styles.empty());
    EXPECT_EQ(data.type, "");
    EXPECT_EQ(data.configName, "");
    EXPECT_EQ(data.minLevel, 0);
    EXPECT_EQ(data.maxLevel, 0);
    EXPECT_EQ(data.emptyColor.getRGBAColor(), 0xffffff00u);
    EXPECT_EQ(data.relatedLayer, "");
    EXPECT_FALSE(data.terrain);
    EXPECT_EQ(data.tileUriData.url, "");
    // No address goes with a search offset of -1; a real template address gives a position, as
    // FullEntry shows.
    EXPECT_EQ(data.tileUriData.searchOffset, -1);
    // The same as a default-made record.
    EXPECT_EQ(LayerData().emptyColor.getRGBAColor(), 0xffffff00u);
}

TEST(LayerDataTest, FullEntry) {
    auto const data = LayerData::MakeLayerData(json(R"({
      "id": "roads", "relatedLayer": "zone_a", "type": "w8q",
      "tile": "http://tile|4|.example/[z]/[x]/[y]",
      "minLevel": 6, "maxLevel": 19, "emptyColor": "#f0e0d0ff",
      "styles": [{"key": "day", "url": "http://style.example/day"},
                 {"key": "night", "url": "https://style.example/night?from=http://x"}]
    })"));
    EXPECT_EQ(data.id, "roads");
    EXPECT_EQ(data.relatedLayer, "zone_a");
    EXPECT_EQ(data.type, "w8q");
    // Without a terrain flag and without a zone word, the type and the configuration name are the
    // same word.
    EXPECT_EQ(data.configName, "w8q");
    EXPECT_EQ(data.kind, 0);
    EXPECT_EQ(data.tileUriData.url, "https://tile|4|.example/[z]/[x]/[y]");
    EXPECT_EQ(data.tileUriData.searchOffset, 24);
    EXPECT_EQ(data.minLevel, 6);
    EXPECT_EQ(data.maxLevel, 19);
    // The digits are read in red, green, blue, alpha order, so the last pair, ff, lands in the
    // lowest byte.
    EXPECT_EQ(data.emptyColor.getRGBAColor(), 0xf0e0d0ffu);
    ASSERT_EQ(data.styles.size(), 2u);
    EXPECT_EQ(data.styles.at("day"), "https://style.example/day");
    EXPECT_EQ(data.styles.at("night"), "https://style.example/night?from=http://x");

    // Copies are memberwise.
    LayerData const copy(data);
    EXPECT_EQ(copy.styles, data.styles);
    EXPECT_EQ(copy.tileUriData.url, data.tileUriData.url);
    EXPECT_EQ(copy.emptyColor.getRGBAColor(), data.emptyColor.getRGBAColor());
}

// A type word containing lower-case "zone" becomes "vector", while the configuration name keeps
// the original word, prefixed with "terrain_" when the entry is marked as terrain. Kind is 1 for
// exactly "label" and 0 for the other words here.
TEST(LayerDataTest, TypeWordsFoldZonesAndChooseTheKind) {
    struct Case {
        std::string entry;
        std::string type;
        std::string configName;
        int kind;
    };
    // The first row traces both rules: "zone" with terrain gives type "vector" and name
    // "terrain_zone". The capitalised rows show that matching is case-sensitive, and the last row
    // that the prefix is added even to an empty type.
    std::vector<Case> const cases{
        {R"({"type": "zone", "terrain": true})", "vector", "terrain_zone", 0},
        {R"({"type": "zone"})", "vector", "zone", 0},
        {R"({"type": "zone-detail"})", "vector", "zone-detail", 0},
        {R"({"type": "detail-zone"})", "vector", "detail-zone", 0},
        {R"({"type": "Zone"})", "Zone", "Zone", 0},
        {R"({"type": "label"})", "label", "label", 1},
        {R"({"type": "Label"})", "Label", "Label", 0},
        {R"({"type": "label", "terrain": true})", "label", "terrain_label", 1},
        {R"({"terrain": true})", "", "terrain_", 0},
    };
    for (auto const& c : cases) {
        auto const data = LayerData::MakeLayerData(json(c.entry));
        EXPECT_EQ(data.type, c.type) << c.entry;
        EXPECT_EQ(data.configName, c.configName) << c.entry;
        EXPECT_EQ(data.kind, c.kind) << c.entry;
    }
}

TEST(LayerDataTest, EmptyColourText) {
    struct Case {
        std::string entry;
        unsigned colour;
    };
    // The text is read as hexadecimal up to the first character that is no digit, without padding:
    // "ff" is 0x000000ff and "12zz" is 0x12. Empty text and a lone "#" give 0, but a JSON null
    // counts as absent and leaves the default.
    std::vector<Case> const cases{
        {R"({"emptyColor": "#00000080"})", 0x00000080u},
        {R"({"emptyColor": "ff"})", 0x000000ffu},
        {R"({"emptyColor": ""})", 0u},
        {R"({"emptyColor": "#"})", 0u},
        {R"({"emptyColor": "12zz"})", 0x12u},
        {R"({"emptyColor": null})", 0xffffff00u},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(LayerData::MakeLayerData(json(c.entry)).emptyColor.getRGBAColor(), c.colour) << c.entry;
    }
}

TEST(LayerDataTest, StyleUrlsFollowTheSecureRuleAndTheLaterKeyWins) {
    auto const data = LayerData::MakeLayerData(json(R"({"styles": [
      {"key": "a", "url": "http://one.example/s"},
      {"key": "b", "url": "ftp://plain.example/s"},
      {"key": "a", "url": "http://two.example/s"}
    ]})"));
    // Three entries with two distinct keys leave two styles: the second "a" replaces the first.
    // The ftp address passes through unchanged, since the rewriting touches http alone.
    ASSERT_EQ(data.styles.size(), 2u);
    EXPECT_EQ(data.styles.at("a"), "https://two.example/s");
    EXPECT_EQ(data.styles.at("b"), "ftp://plain.example/s");
}

TEST(LayerDataTest, ValuesOfTheWrongJsonTypeRaiseTheLibrarysError) {
    // The document reading contains these; the entry reader itself has no
    // failure result.
    std::vector<std::string> const hostile{
        R"("roads")",
        R"({"id": {"name": "roads"}})",
        R"({"styles": [{"key": "a", "url": ["http://x"]}]})",
        R"({"styles": ["http://x"]})",
        R"({"emptyColor": {}})",
        R"({"minLevel": "six"})",
    };
    // Each text is valid JSON with a value of the wrong kind in one place, so the throw comes from
    // converting the value and not from parsing it.
    for (auto const& text : hostile) {
        EXPECT_THROW(LayerData::MakeLayerData(json(text)), Json::LogicError) << text;
    }
}

TEST(LabelInfoMakerTest, PolicyDataFromADescription) {
    auto const empty = LabelInfoMaker::MakePolicyData(nullptr, json("{}"));
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(empty.competitionType, 0u);
    EXPECT_EQ(empty.competitionUnit, 0);
    // The collection type is the one numeric field here whose default is 1; the others start at 0.
    EXPECT_EQ(empty.collectionType, 1);
    EXPECT_EQ(empty.sorterType, 0);
    EXPECT_EQ(empty.zOrder, 0);
    EXPECT_FALSE(empty.clickable);
    EXPECT_FALSE(empty.secondGroup);

    auto const full = LabelInfoMaker::MakePolicyData(nullptr, json(R"({
      "type": "poi", "clickable": true, "collection": "internal", "competition": "upper-same",
      "competition_unit": "icon_first", "sorter": 1, "sorter_type": 1, "z_order": 30
    })"));
    EXPECT_EQ(full.name, "poi");
    EXPECT_TRUE(full.clickable);
    EXPECT_EQ(full.collectionType, 0);
    EXPECT_EQ(full.competitionType, 4u);
    EXPECT_EQ(full.competitionUnit, 1);
    // Whatever the description holds.
    EXPECT_EQ(full.sorterType, 0);
    // The description asks for 30, yet the record holds 0. A policy built from an arriving style
    // does carry its category's z_order, as the shape style test in MapConfigTest checks.
    EXPECT_EQ(full.zOrder, 0);
}

TEST(LabelInfoMakerTest, WordTables) {
    struct Case {
        std::string word;
        int competition;
        int unit;
        int collection;
    };
    // Every word goes through all three tables, so a row also proves that the other tables do not
    // know it. The fallbacks are 0, 0 and 1. "text_first" and "external" give the same numbers as
    // an unknown word, so only the warning test below can tell them apart.
    std::vector<Case> const cases{
        {"", 0, 0, 1},
        {"all", 1, 0, 1},
        {"upper", 2, 0, 1},
        {"upper-lower", 3, 0, 1},
        {"upper_lower", 0, 0, 1},
        {"upper-same", 4, 0, 1},
        {"same", 5, 0, 1},
        {"same-lower", 6, 0, 1},
        {"lower", 7, 0, 1},
        {"Lower", 0, 0, 1},
        {"icon_first", 0, 1, 1},
        {"text_first", 0, 0, 1},
        {"internal", 0, 0, 0},
        {"Internal", 0, 0, 1},
        {"external", 0, 0, 1},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(LabelInfoMaker::GetPoiCompetitionType(c.word), c.competition) << c.word;
        EXPECT_EQ(LabelInfoMaker::GetPoiCompetitionUnit(c.word), c.unit) << c.word;
        EXPECT_EQ(LabelInfoMaker::GetPoiCollectionType(c.word), c.collection) << c.word;
    }
}

// A word a table does not know falls back as before, but says so once,
// naming the category: "normal" once turned a whole map's competition off
// without a trace.
TEST(LabelInfoMakerTest, AnUnknownWordWarnsOnceNamingTheCategory) {
    struct Case {
        char const* description;
        char const* warned;  // the word warned about; null when nothing is
        char const* table;
    };
    std::vector<Case> const cases{
        {R"({"type": "place", "competition": "normal"})", "normal", "competition"},
        {R"({"type": "place", "competition": "All"})", "All", "competition"},
        {R"({"type": "place", "competition_unit": "icon-first"})", "icon-first", "competition_unit"},
        {R"({"type": "place", "collection": "Internal"})", "Internal", "collection"},
        {R"({"type": "place", "competition": "all", "competition_unit": "text_first", "collection": "external"})",
         nullptr, nullptr},
        {R"({"type": "place", "competition": "", "competition_unit": "icon_first", "collection": "internal"})",
         nullptr, nullptr},
        {R"({"type": "place"})", nullptr, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.description);
        // Made anew for each row, so that the line count below covers a single call.
        varmo::test::LogCapture log;
        LabelInfoMaker::MakePolicyData(nullptr, json(c.description));
        auto const lines = log.lines();
        // Rows without a warning must leave the loop here: the checks below build a string from
        // the word, and a null pointer there is undefined behaviour. The streamed front() is
        // evaluated only if the check fails, when there is a line to show.
        if (c.warned == nullptr) {
            EXPECT_TRUE(lines.empty()) << lines.front().text;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, varmo::common::LogLevel::Warning);
        EXPECT_NE(lines[0].text.find("\"place\""), std::string::npos) << lines[0].text;
        // The word is searched with its quotes, so a longer word containing it does not match.
        EXPECT_NE(lines[0].text.find(std::string("\"") + c.warned + "\""), std::string::npos) << lines[0].text;
        EXPECT_NE(lines[0].text.find(c.table), std::string::npos) << lines[0].text;
    }
}

}  // namespace

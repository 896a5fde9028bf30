// The style document reader over a real render view: font names, categories
// and their tables, the map's tilt visibility, the scale the styles are built
// with, its null data, and a hostile document downloaded through the view's
// content manager.

#include <gtest/gtest.h>

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "ReaderTestSupport.h"
#include "net/SharedServer.h"
#include "support/LogCapture.h"
#include "varmo/app/config/builder/StyleResult.h"
#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/app/config/reader/JsonTypeReaderToStyleResult.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/builder/StyleBuilder.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStylesSet.h"

namespace varmo::test::readers {
namespace {

using app::config::builder::StyleResult;
using app::config::reader::JsonTypeReaderToStyleResult;

// One per-level label style: its text size follows the build scale.
constexpr const char* kStyleSet = R"("style_set": [
    {"category_id": "names", "type": "LOD_set", "category_type": "label",
     "styles": {"1": [{"level": 0, "size": 10}]}}])";

// Joins the entries into category_list and appends kStyleSet after them, so documents with
// different categories still carry the same label style. With no entries the list is empty, but
// the style set is there for textSize to read.
std::string categories(std::vector<std::string> const& entries) {
    std::string text = R"({"category_list": [)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += (i > 0 ? ", " : "") + entries[i];
    }
    return text + "], " + kStyleSet + "}";
}

// Follows the path kStyleSet lays down: category names, style 1, first data entry, first text
// format. It needs a result read from a document with that set, and at(0) throws if the style came
// out without a text format.
std::uint32_t textSize(StyleResult const& result) {
    return result.labelStyles->getStyles("names")->getStyle(1)->getData(0).text.formats.at(0).size;
}

class StyleReaderTest : public ReaderViewFixture {
protected:
    std::shared_ptr<JsonTypeReaderToStyleResult> make(app::DeviceType deviceType) {
        return std::make_shared<JsonTypeReaderToStyleResult>(rig.view.get(), "styleReader", deviceType);
    }
    // Makes a new reader for each call, so one read cannot influence the next. The null data has
    // to come from that same reader, because the comparison is by pointer. Callers still check the
    // returned pointer themselves before using it.
    std::shared_ptr<StyleResult> read(std::string const& text, app::DeviceType deviceType = 0) {
        auto reader = make(deviceType);
        Answer const answer = readNow(*reader, text);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_TRUE(answer.insideRead);
        EXPECT_NE(answer.result, reader->getNullData());
        return StyleResult::ToStyleResult(answer.result);
    }
};

TEST_F(StyleReaderTest, FontNamesGoByKeyAndAWatchKeepsTheFirst) {
    // The key b stands before a in the text, yet First Serif is expected in front. A reader that
    // kept the order of the text would give Second Sans first and fail both checks below.
    std::string const text = R"({"font_set": {"b": "Second Sans", "a": "First Serif"}})";
    auto const phone = read(text, 0);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->fontNames, (std::vector<std::string>{"First Serif", "Second Sans"}));
    auto const watch = read(text, 1);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->fontNames, (std::vector<std::string>{"First Serif"}));
    // With device type 1 the list is cut to its first name, so an empty font_set is the case where
    // there is no first name to keep.
    EXPECT_TRUE(read(R"({"font_set": {}, "x": 1})", 1)->fontNames.empty());
}

TEST_F(StyleReaderTest, CategoriesFollowTheNameTables) {
    // The entries mix known words with absent, misspelt and out-of-range ones, so one document
    // covers both the table lookups and their fallbacks. Six entries must give six categories: an
    // unknown type word does not drop its entry.
    auto const result = read(categories({
        R"({"id": "road", "type": "vector-mesh", "group": "L9", "competition": "c", "semantics": "s",
            "name": "Roads", "z_order": 7, "visible_on_tilt": "top-view-only", "clickable": true})",
        R"({"id": "poi", "type": "label", "group": "L0"})",
        R"({"type": "raster-mesh", "group": "L4", "visible_on_tilt": "tilt-only"})",
        R"({"type": "raster-normal", "group": "L2", "visible_on_tilt": "sometimes"})",
        R"({"type": "raster", "group": "l1"})",
        R"({"type": "Label"})",
    }));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->categories.size(), 6u);
    auto const& road = result->categories[0];
    EXPECT_EQ(road.id, "road");
    EXPECT_EQ(road.competition, "c");
    EXPECT_EQ(road.semantics, "s");
    EXPECT_EQ(road.name, "Roads");
    EXPECT_EQ(road.zOrder, 7);
    EXPECT_TRUE(road.clickable);
    EXPECT_FALSE(result->categories[1].clickable);
    EXPECT_EQ(result->categories[1].id, "poi");

    struct Expected {
        std::int16_t type;
        std::int32_t group;
        std::int32_t tilt;
    };
    // Rows are type, group and tilt in document order. The first entry gives 2 for vector-mesh, 1
    // because L9 is beyond the known groups, and 1 for top-view-only. The last gives type 0, since
    // Label with a capital is not label, and a missing group gives 1. An unknown or absent tilt
    // word gives 0.
    std::vector<Expected> const expected{{2, 1, 1}, {1, 0, 0}, {3, 4, 2}, {4, 2, 0}, {5, 1, 0}, {0, 1, 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result->categories[i].type, expected[i].type) << i;
        EXPECT_EQ(result->categories[i].groupLevel, expected[i].group) << i;
        EXPECT_EQ(result->categories[i].visibleOnTilt, expected[i].tilt) << i;
    }
    // L3 does not occur in the document above, so the helper is asked directly.
    EXPECT_EQ(JsonTypeReaderToStyleResult::_getGroupLevel("L3"), 3);
    EXPECT_EQ(JsonTypeReaderToStyleResult::_getGroupLevel(""), 1);
}

TEST_F(StyleReaderTest, TiltVisibilityOfTheMap) {
    struct Case {
        std::vector<std::string> tilts;
        std::int32_t visibility;
    };
    // The map takes a restriction only when its categories agree on it: two tilt-only give 2, two
    // top-view-only give 1. One category that differs, or has no known word, brings the result to
    // 0. No categories at all count as 1, not 0.
    std::vector<Case> const cases{
        {{"tilt-only", "tilt-only"}, 2},
        {{"top-view-only", "top-view-only"}, 1},
        {{"tilt-only", "top-view-only"}, 0},
        {{"tilt-only", ""}, 0},
        {{}, 1},
    };
    for (auto const& c : cases) {
        std::vector<std::string> entries;
        for (auto const& tilt : c.tilts) {
            entries.push_back(R"({"type": "label", "visible_on_tilt": ")" + tilt + R"("})");
        }
        auto const result = read(categories(entries));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->visibleOnTilt, c.visibility) << c.tilts.size();
    }
}

TEST_F(StyleReaderTest, OnlyLabelCategoriesBuildAtScaleOneOthersAtTheExtraStyleScale) {
    auto const& labels = rig.view->getGeometryManager()->getLabelStyleManager();
    ASSERT_NE(labels, nullptr);
    // With the extra scale at 2 the two scales the reader can choose between give different text
    // sizes, so the size in a result tells which one was used.
    labels->setExtraStyleScale(2.0f);
    Json::Value document;
    std::string const text = categories({});
    ASSERT_TRUE(app::config::builder::detail::ParseJson(text.data(), text.data() + text.size(), document));
    // The reference sizes come straight from the style builder, without the reader, at each of the
    // two scales. The document has no categories, but its style set is the one every read below
    // gets too.
    auto const atOne = geometry::builder::StyleBuilder::BuildStylesSet(*rig.view, document, 1.0f);
    auto const atTwo = geometry::builder::StyleBuilder::BuildStylesSet(*rig.view, document, 2.0f);
    auto const sizeAt = [](geometry::builder::StylesSetPair const& sets) {
        return sets.second->getStyles("names")->getStyle(1)->getData(0).text.formats.at(0).size;
    };
    // If both scales gave the same size, the comparisons below would hold whatever the reader did,
    // so the test stops here.
    ASSERT_NE(sizeAt(atOne), sizeAt(atTwo));

    auto const allLabels = read(categories({R"({"type": "label"})", R"({"type": "label"})"}));
    ASSERT_NE(allLabels, nullptr);
    EXPECT_EQ(textSize(*allLabels), sizeAt(atOne));
    // An empty category list has no category of another type in it, so it builds at scale one like
    // a list of labels only.
    auto const none = read(categories({}));
    EXPECT_EQ(textSize(*none), sizeAt(atOne));
    // A single raster entry changes the scale for the whole document: the label style is now built
    // at 2 as well, although a label category is still present.
    auto const withRaster = read(categories({R"({"type": "label"})", R"({"type": "raster"})"}));
    ASSERT_NE(withRaster, nullptr);
    EXPECT_EQ(textSize(*withRaster), sizeAt(atTwo));
    EXPECT_NE(withRaster->styles, nullptr);
}

TEST_F(StyleReaderTest, ShortAndUnparsableBodiesGiveTheNullDataAndAnEmptyDocumentDoesNot) {
    // One reader serves the whole test, because every unusable body must give the very object its
    // getNullData returns, not just an equal one.
    auto reader = make(0);
    auto const null = StyleResult::ToStyleResult(reader->getNullData());
    ASSERT_NE(null, nullptr);
    EXPECT_TRUE(null->categories.empty());
    EXPECT_TRUE(null->fontNames.empty());
    // The null data has 0 here while an empty but valid document gives 1 further down, so the two
    // can also be told apart by value.
    EXPECT_EQ(null->visibleOnTilt, 0);
    ASSERT_NE(null->styles, nullptr);
    ASSERT_NE(null->labelStyles, nullptr);
    EXPECT_TRUE(null->labelStyles->isValid());
    EXPECT_EQ(null->labelStyles->getStyles("default")->getName(), "default");
    // The reader takes the address for its log line from this option. readNow passes only the
    // text, so it has to be set before the bodies below are read.
    auto option = std::make_shared<content::LoadingOption>();
    option->uri = base::io::Uri("https://styles.test/map/default@2x-2x.json");
    reader->setOption(option);

    {
        LogCapture log;
        // This body is valid JSON of nine bytes. The null data can therefore only come from the
        // length check, which answers before the parser runs and logs nothing.
        Answer const nine = readNow(*reader, R"({"a": 12})");
        EXPECT_TRUE(nine.insideRead);
        EXPECT_EQ(nine.result, reader->getNullData());
        EXPECT_TRUE(log.lines().empty()) << "too short to be judged";
    }

    // What servers send in place of a style: answered at once with the null
    // data, which the content manager neither keeps nor confirms, and one
    // line with the address and the parser's reason.
    struct Case {
        const char* what;
        std::string body;
        const char* reason;
    };
    std::string const whole = categories({R"({"type": "label"})"});
    // The shortest body, "not a json", has ten bytes, one more than the silent case above, and
    // already reaches the parser. The last two parse as JSON values but have the wrong root. For
    // the cut document only the start of the position is expected, since the exact message depends
    // on where the cut falls.
    std::vector<Case> const cases{
        {"text", "not a json", "Syntax error"},
        {"html page", "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>", "Syntax error"},
        {"cut in half", whole.substr(0, whole.size() / 2), "Line "},
        {"array root", R"([{"category_list": []}])", "the root is not an object"},
        {"number root", "12345678901", "neither an array nor an object"},
    };
    for (auto const& c : cases) {
        LogCapture log;
        Answer const answer = readNow(*reader, c.body);
        EXPECT_TRUE(answer.insideRead) << c.what;
        EXPECT_EQ(answer.result, reader->getNullData()) << c.what;
        // Stops the test unless there is exactly one line, because the checks below index the
        // first one.
        ASSERT_EQ(log.lines().size(), 1u) << c.what;
        EXPECT_EQ(log.lines()[0].level, common::LogLevel::Error) << c.what;
        EXPECT_NE(log.lines()[0].text.find("https://styles.test/map/default@2x-2x.json"), std::string::npos)
            << log.lines()[0].text;
        EXPECT_NE(log.lines()[0].text.find(c.reason), std::string::npos) << log.lines()[0].text;
    }

    // A document without categories is still a document.
    LogCapture log;
    Answer const empty = readNow(*reader, R"({"category_list": []})");
    // Must differ from the null data: the content manager keeps a real result but not the null
    // data, so an empty document must not be taken for a failed one.
    ASSERT_NE(empty.result, reader->getNullData());
    auto const result = StyleResult::ToStyleResult(empty.result);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->categories.empty());
    EXPECT_TRUE(result->fontNames.empty());
    EXPECT_EQ(result->visibleOnTilt, 1);
    EXPECT_NE(result->styles, nullptr);
    EXPECT_NE(result->labelStyles, nullptr);
    EXPECT_TRUE(log.lines().empty());
}

// A downloaded document with an object where a name is read: the reader's
// failure stays inside the content manager's frame and ends in the null data.
class StyleReaderIntegration : public StyleReaderTest {};

TEST_F(StyleReaderIntegration, AHostileDownloadedDocumentEndsInTheNullData) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    server->writeFile("styles/hostile.json", R"({"font_set": {"a": {"name": "First Serif"}}})");
    // The second document has an array where the category's type word is read, so the failure
    // comes from another part of the reader than the font names.
    server->writeFile("styles/wrong_category.json", R"({"category_list": [{"type": ["label"]}]})");
    server->writeFile("styles/good.json", categories({R"({"type": "label"})"}));
    auto reader = app::config::factory::MapReaderFactory::CreateJsonTypeReaderToStyleResult(rig.view.get(),
                                                                                            "styleReader", 0);
    ASSERT_NE(std::dynamic_pointer_cast<JsonTypeReaderToStyleResult>(reader), nullptr);
    // The reader is found by its content type, so the name given to the factory above and the type
    // passed to load below must be the same word.
    rig.view->getContentManager()->addTypeReader(reader);

    LogCapture log;
    for (std::string const path : {"/styles/hostile.json", "/styles/wrong_category.json"}) {
        int calls = 0;
        std::shared_ptr<base::object::IObject> result;
        // load runs the content manager's frames on this thread, so an exception that got out of
        // the reader would surface here.
        EXPECT_NO_THROW(result = load(server->httpUrl(path), "styleReader", false, &calls)) << path;
        // One call proves that the requester was answered. After a timeout the count would be 0
        // and the result a plain null pointer, not the null data.
        EXPECT_EQ(calls, 1) << path;
        EXPECT_EQ(result, reader->getNullData()) << path;
    }
    // One line for each of the two documents: the second failure is logged as well.
    EXPECT_EQ(log.count("reader of styleReader failed"), 2u);

    // The same registered reader now gets a proper document, which shows that the two failures
    // left it and the content manager working.
    auto const good =
        StyleResult::ToStyleResult(load(server->httpUrl("/styles/good.json"), "styleReader", false));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->categories.size(), 1u);
}

}  // namespace
}  // namespace varmo::test::readers

// The records of the panorama service's documents: how members are read
// whatever JSON kind the service chose, what a malformed member leaves, the
// order and form of the past shots, and the record of the panorama on the
// sphere.

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "varmo/math/MathConstants.h"
#include "varmo/panorama/data/WayscopeRangeSearchResult.h"
#include "varmo/panorama/data/WayscopeResult.h"
#include "varmo/scene/panorama/PanoramaInfo.h"

namespace varmo::test::panorama {
namespace {

using varmo::panorama::data::PanoramaResultBase;
using varmo::panorama::data::WayscopeRangeSearchResult;
using varmo::panorama::data::WayscopeResult;

// A parse failure is recorded with the parser's own messages but does not stop the caller, since a
// fatal ASSERT cannot be used in a function that returns a value. A mistyped literal therefore
// shows up here first, and then in whatever the test checks next.
Json::Value parsed(std::string const& text) {
    Json::Value value;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << errors;
    return value;
}

// Each call fills a fresh record with one update, so a member the text leaves out still has its
// default and nothing carries over from an earlier document.
WayscopeResult resultOf(std::string const& text) {
    WayscopeResult result;
    result.updateWithJsonValue(parsed(text));
    return result;
}

TEST(PanoramaRecord, ScalarsReadAlikeAsTextsOrNumbers) {
    // The two documents carry the same values and differ just in the quotes around the numbers. A
    // value changed in one must be changed in the other, because both go through the same checks
    // below.
    auto const texts = resultOf(
        R"({"id": "42", "wtmx": "200000.5", "wtmy": "500000", "angle": "-12.5", "shot_tool": "200",
            "spot": [{"id": "43", "pan": "90", "wtmx": "200010", "wtmy": "500000"}],
            "past": [{"id": "41", "angle": "3", "wtmx": "1", "wtmy": "2", "shot_tool": "102"}]})");
    auto const numbers = resultOf(
        R"({"id": 42, "wtmx": 200000.5, "wtmy": 500000, "angle": -12.5, "shot_tool": 200,
            "spot": [{"id": 43, "pan": 90, "wtmx": 200010, "wtmy": 500000}],
            "past": [{"id": 41, "angle": 3, "wtmx": 1, "wtmy": 2, "shot_tool": 102}]})");
    // The id is a text in the record, so the number 42 has to come out as "42", while coordinates
    // and angles are doubles whichever way they were written.
    for (auto const* result : {&texts, &numbers}) {
        EXPECT_EQ(result->getPanoId(), "42");
        EXPECT_DOUBLE_EQ(result->getPhotoX(), 200000.5);
        EXPECT_DOUBLE_EQ(result->getPhotoY(), 500000.0);
        EXPECT_DOUBLE_EQ(result->getAngle(), -12.5);
        EXPECT_EQ(result->getShotTool(), "200");
        ASSERT_EQ(result->getSpots().size(), 1u);
        EXPECT_EQ(result->getSpots()[0]->getPanoId(), "43");
        EXPECT_DOUBLE_EQ(result->getSpots()[0]->getAngle(), 90.0);
        ASSERT_EQ(result->getPastStreets().size(), 1u);
        EXPECT_EQ(result->getPastStreets()[0]->getPanoId(), "41");
        EXPECT_DOUBLE_EQ(result->getPastStreets()[0]->getAngle(), 3.0);
        EXPECT_EQ(result->getPastStreets()[0]->getShotTool(), "102");
    }
}

TEST(PanoramaRecord, PositionsArePhotoCoordinatesOnTheMap) {
    // The origin of the EPSG:5181 grid (false easting and northing) is
    // 127° E, 38° N.
    double const radius = 6378137.0;
    // Web Mercator x is the radius times the longitude in radians, here about 14137575 m.
    double const x = radius * 127.0 * math::DegToRad;
    // Mercator y is R * ln(tan(45° + latitude / 2)). Half of 38° is the 19° in the formula, which
    // gives about 4579426 m.
    double const y = radius * std::log(std::tan(math::PI / 4.0 + 19.0 * math::DegToRad));
    auto const result = resultOf(R"({"wtmx": 200000, "wtmy": 500000,
                                     "spot": [{"wtmx": "200000", "wtmy": "500000"}],
                                     "past": [{"wtmx": "200000", "wtmy": "500000"}]})");
    // The panorama itself, its spot and its past shot must convert alike, so one loop holds the
    // three records to the same point, to a millimetre.
    for (auto const& position : {result.getPosition(), result.getSpots()[0]->getPosition(),
                                 result.getPastStreets()[0]->getPosition()}) {
        EXPECT_NEAR(position.x, x, 1e-3);
        EXPECT_NEAR(position.y, y, 1e-3);
        EXPECT_EQ(position.z, 0.0);
    }
    // A kilometre east on the grid is about a kilometre east on the map
    // (scaled by 1 / cos 38°).
    auto const east = resultOf(R"({"wtmx": 201000, "wtmy": 500000})");
    // 1000 / cos 38° is about 1269.0 m on the sphere. The grid's ellipsoid makes the real step
    // about 1.6 m shorter, so the tolerance of 2 is nearly used up and cannot be tightened much.
    EXPECT_NEAR(east.getPosition().x - x, 1000.0 / std::cos(38.0 * math::DegToRad), 2.0);
}

TEST(PanoramaRecord, MissingMembersKeepTheirDefaults) {
    auto const result = resultOf("{}");
    EXPECT_EQ(result.getPanoId(), "");
    EXPECT_EQ(result.getAddress(), "");
    EXPECT_EQ(result.getDate(), "");
    EXPECT_EQ(result.getImagePath(), "");
    // An absent area type stays an empty string. That differs from the one-character string
    // holding '\0' which a false flag leaves.
    EXPECT_EQ(result.getAreaType(), "");
    EXPECT_EQ(result.getPhotoX(), 0.0);
    EXPECT_EQ(result.getAngle(), 0.0);
    EXPECT_TRUE(result.getSpots().empty());
    EXPECT_TRUE(result.getPastStreets().empty());
    EXPECT_EQ(result.getErrorCode(), 0);
    // The position is made from the defaults all the same.
    EXPECT_EQ(result.getPosition(), PanoramaResultBase::photoXYto3857(0.0, 0.0));
}

// A peer's document with an array or an object where a text or a number
// belongs, or a number that is no finite value: the member is taken as
// missing, the rest of the panorama is read.
TEST(PanoramaRecord, MalformedMembersCountAsMissing) {
    // The value is raw JSON, spliced into the document as it stands, so a text case has to bring
    // its own quotes.
    struct Case {
        const char* name;
        const char* value;
    };
    for (auto const& c : std::vector<Case>{{"array", "[1]"},
                                           {"object", R"({"a": 1})"},
                                           {"empty array", "[]"},
                                           {"too large", R"("1e999")"},
                                           {"not a number", R"("nan")"},
                                           {"infinite", R"("-inf")"}}) {
        SCOPED_TRACE(c.name);
        std::string const v = c.value;
        // The bad value stands in several members at once, at the top level and inside both lists.
        // The address and the ids "s" and "p" between them stay well formed, to show that reading
        // goes on past each bad member.
        auto const result = resultOf(R"({"id": )" + v + R"(, "wtmx": )" + v + R"(, "wtmy": )" + v +
                                     R"(, "angle": )" + v + R"(, "addr": "kept", "st_name": )" + v +
                                     R"(, "shot_date": )" + v + R"(, "spot": [{"id": "s", "pan": )" + v +
                                     R"(}], "past": [{"id": "p", "shot_date": )" + v + "}]}");
        // The quoted cases are malformed as numbers but are perfectly good texts, so the id keeps
        // them. For "1e999" in quotes, seven characters long, substr(1, 5) strips the quotes and
        // leaves 1e999.
        bool const text = v.front() == '"';
        EXPECT_EQ(result.getPanoId(), text ? v.substr(1, v.size() - 2) : "");
        EXPECT_EQ(result.getPhotoX(), 0.0);
        EXPECT_EQ(result.getAngle(), 0.0);
        EXPECT_EQ(result.getAddress(), "kept");
        // Both coordinates fell back to 0, so the projection has finite input. An infinity or NaN
        // let through from the text would surface here.
        EXPECT_TRUE(std::isfinite(result.getPosition().x));
        ASSERT_EQ(result.getSpots().size(), 1u);
        EXPECT_EQ(result.getSpots()[0]->getPanoId(), "s");
        EXPECT_EQ(result.getSpots()[0]->getAngle(), 0.0);
        ASSERT_EQ(result.getPastStreets().size(), 1u);
        EXPECT_EQ(result.getPastStreets()[0]->getPanoId(), "p");
    }
}

TEST(PanoramaRecord, ListsThatAreNoArraysAreAbsentAndNonObjectEntriesAreSkipped) {
    // A text, a number, a bare object and null each stand in for the list. The object even looks
    // like a valid entry, yet it must not be taken as a list of one.
    for (const char* list : {R"("x")", "7", R"({"id": "9"})", "null"}) {
        SCOPED_TRACE(list);
        auto const result = resultOf(std::string(R"({"spot": )") + list + R"(, "past": )" + list + "}");
        EXPECT_TRUE(result.getSpots().empty());
        EXPECT_TRUE(result.getPastStreets().empty());
        WayscopeRangeSearchResult search;
        // The range search reads its list by the same rule as the two lists of a panorama.
        search.updateWithJsonValue(parsed(std::string(R"({"streetList": )") + list + "}"));
        EXPECT_EQ(search.getCount(), 0);
    }
    // Skipped entries leave no gap or placeholder: the object with id "4" is fourth in the
    // document but ends up at index 0. The past list has its stray entry last instead.
    auto const mixed = resultOf(R"({"spot": [1, "two", [3], {"id": "4"}, null], "past": [{"id": "5"}, 6]})");
    ASSERT_EQ(mixed.getSpots().size(), 1u);
    EXPECT_EQ(mixed.getSpots()[0]->getPanoId(), "4");
    ASSERT_EQ(mixed.getPastStreets().size(), 1u);
}

TEST(PanoramaRecord, PastShotsComeNewestFirstWithYearAndMonth) {
    // The document's order, old, new, mid, is neither ascending nor descending, so keeping it or
    // merely reversing it would fail. The dates also mix separators and lengths, which the sorting
    // has to cope with.
    auto const result = resultOf(R"({"shot_date": "2021-09-30 08:00:00", "past": [
        {"id": "old", "shot_date": "2015-06-01"},
        {"id": "new", "shot_date": "2019-05-13 11:20:31"},
        {"id": "mid", "shot_date": "2017.11.02"}]})");
    EXPECT_EQ(result.getDate(), "2021.09");
    // Ids and dates are gathered into lists and compared whole, so a failure prints the complete
    // order.
    std::vector<std::string> ids;
    std::vector<std::string> dates;
    for (auto const& past : result.getPastStreets()) {
        ids.push_back(past->getPanoId());
        dates.push_back(past->getDate());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"new", "mid", "old"}));
    EXPECT_EQ(dates, (std::vector<std::string>{"2019.05", "2017.11", "2015.06"}));
}

TEST(PanoramaRecord, ShotDateForms) {
    struct Case {
        const char* written;
        const char* shown;
    };
    // Dashes, dots, blanks and colons part the text, and the first two parts are joined with a
    // dot. A run of separators makes no empty part, so "--2019--05--" gives 2019 and 05. A text of
    // separators alone has no parts and comes back unchanged.
    for (auto const& c : std::vector<Case>{{"2019-05-13 11:20:31", "2019.05"},
                                           {"2019.05", "2019.05"},
                                           {"2019 05", "2019.05"},
                                           {"--2019--05--", "2019.05"},
                                           // Fewer than two parts: left as written.
                                           {"2019", "2019"},
                                           {"", ""},
                                           {" - . ", " - . "}}) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(PanoramaResultBase::FormatShotDate(c.written), c.shown);
        // The same form must come out through the record's own date and through a past shot's, not
        // just from the static function.
        auto const result = resultOf(std::string(R"({"shot_date": ")") + c.written + R"(", "past": [{"shot_date": ")" +
                                     c.written + R"("}]})");
        EXPECT_EQ(result.getDate(), c.shown);
        EXPECT_EQ(result.getPastStreets()[0]->getDate(), c.shown);
    }
}

TEST(PanoramaRecord, SpotDirectionComesFromPanOnly) {
    // Spot "a" has an angle but no pan and must stay at 0, and "b" has both, where pan's 270 must
    // win over 45.
    auto const result = resultOf(R"({"spot": [{"id": "a", "st_name": "Main", "angle": 45},
                                              {"id": "b", "pan": 270, "angle": 45}]})");
    ASSERT_EQ(result.getSpots().size(), 2u);
    EXPECT_EQ(result.getSpots()[0]->getAngle(), 0.0);
    EXPECT_EQ(result.getSpots()[0]->getStreetName(), "Main");
    EXPECT_EQ(result.getSpots()[1]->getAngle(), 270.0);
}

TEST(PanoramaRecord, AreaTypeIsKeptAsAFlagCharacter) {
    // The first of each pair is raw JSON, so quoted texts and the bare boolean true are different
    // cases. The number 1 does not count as true, and an empty text gives '\0' rather than an
    // empty string.
    for (auto const& [written, flag] : std::vector<std::pair<std::string, char>>{
             {R"("true")", '\1'}, {R"("Y")", '\1'}, {R"("t")", '\1'}, {R"("f")", '\0'}, {"true", '\1'},
             {"1", '\0'}, {R"("")", '\0'}}) {
        SCOPED_TRACE(written);
        // The expected string is built with an explicit length of one, because a string made from
        // the literal "\0" would end at the NUL and be empty.
        EXPECT_EQ(resultOf(R"({"area_type": )" + written + "}").getAreaType(), std::string(1, flag));
    }
}

// A panorama's own empty image path is the document reader's refusal, told
// once with the document; a past shot's is told here.
TEST(PanoramaRecord, AnEmptyPastImagePathIsLoggedWithItsRecordKind) {
    LogCapture log;
    // The past shots have an empty path, a real one and none at all. A count of exactly one shows
    // that a missing path is not reported like an empty one.
    auto const result = resultOf(R"({"img_path": "", "past": [{"img_path": ""}, {"img_path": "p/q"}, {}]})");
    EXPECT_EQ(result.getImagePath(), "");
    EXPECT_EQ(log.count("panorama/content/data/WayscopeResult"), 0u);
    EXPECT_EQ(log.count("panorama/content/data/WayscopePast error imagePath is null"), 1u);
    log.clear();
    resultOf(R"({"img_path": "a/b"})");
    resultOf("{}");
    // The shorter search text matches the message whatever record kind precedes it, so this covers
    // both documents parsed since the log was cleared.
    EXPECT_EQ(log.count("imagePath is null"), 0u);
}

TEST(PanoramaRecord, RangeSearchKeepsTheServiceOrder) {
    WayscopeRangeSearchResult search;
    // The ids 3, 1, 2 are in no sorted order, so any sorting by id would show.
    search.updateWithJsonValue(parsed(R"({"streetList": [{"id": "3"}, {"id": "1"}, {"id": "2"}]})"));
    ASSERT_EQ(search.getCount(), 3);
    EXPECT_EQ(search.getResult(0)->getPanoId(), "3");
    EXPECT_EQ(search.getResult(1)->getPanoId(), "1");
    EXPECT_EQ(search.getResult(2)->getPanoId(), "2");
    // An added result joins the ones read from the document, making four.
    search.addResult(std::make_shared<WayscopeResult>());
    EXPECT_EQ(search.getResults().size(), 4u);
}

TEST(PanoramaInfoRecord, ShotToolFlag) {
    scene::panorama::PanoramaInfo info;
    EXPECT_EQ(info.getPanoId(), scene::panorama::INVALID_PANOID);
    EXPECT_EQ(info.getPanoId(), "0");
    EXPECT_FALSE(info.getShotTool());
    // The tool is compared as exact text, so "0102" and "102 " do not match 102. One object goes
    // through the whole table, which also shows the flag being cleared after a true and set again
    // at the end.
    for (auto const& [tool, flag] : std::vector<std::pair<std::string, bool>>{
             {"102", true}, {"200", true}, {"202", true}, {"201", false}, {"", false}, {"0102", false},
             {"102 ", false}, {"200", true}}) {
        SCOPED_TRACE(tool);
        info.setShotTool(tool);
        EXPECT_EQ(info.getShotTool(), flag);
    }
}

}  // namespace
}  // namespace varmo::test::panorama

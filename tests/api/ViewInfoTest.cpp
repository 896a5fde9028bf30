// View information objects: fixed kinds, the default position converted once
// at construction, a given position kept as the very instance.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "api/SdkTestDoubles.h"
#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ViewInfo.h"

namespace varmo::sdk {
namespace {

// Made only through create(), and a subclass offers no typed base form.
static_assert(!std::is_default_constructible_v<ViewInfo>);
static_assert(!std::is_default_constructible_v<MapviewInfo>);
static_assert(!std::is_default_constructible_v<WayscopeInfo>);
// Asks only whether the call compiles; it is never run. The arguments follow the base's create(),
// with the kind in third place. A create() declared in a subclass hides the base's overloads, so
// the subclasses are expected to fail this.
template <class T>
concept OffersTypedCreate = requires {
    T::create("a", "v", ViewInfoType::Map, "i", true, false);
};
static_assert(OffersTypedCreate<ViewInfo>);
static_assert(!OffersTypedCreate<MapviewInfo>);
static_assert(!OffersTypedCreate<WayscopeInfo>);

class ViewInfoTest : public ::testing::Test {
protected:
    // Runs before each test, and gtest builds a new fixture every time, so each test starts with
    // an empty call list. The member below is already initialised by then.
    void SetUp() override { PublicCoordConverter::registerType(converter); }

    std::shared_ptr<doubles::RecordingConverter> converter = std::make_shared<doubles::RecordingConverter>();
};

TEST_F(ViewInfoTest, AMapViewWithoutAPositionStartsAtTheConvertedDefaultConvertedOnce) {
    // Set before create(), because the conversion takes place during construction and a later
    // change would come too late.
    converter->wtmToWgs = {126.97, 37.56};
    auto const info = MapviewInfo::create("map", "app", "base", nullptr, 12, true);
    // An ASSERT, since the lines below index the first entry and must not run on an empty list.
    ASSERT_EQ(converter->calls.size(), 1u);
    EXPECT_EQ(converter->calls[0].operation, "fromWTMToWGS84");
    EXPECT_EQ(converter->calls[0].first, 198084);
    EXPECT_EQ(converter->calls[0].second, 451902);

    ASSERT_TRUE(info->defaultPosition());
    EXPECT_TRUE(info->defaultPosition()->hasWgsCoord());
    EXPECT_EQ(info->defaultPosition()->wgsCoord(), (GeoCoordinate{126.97, 37.56}));
    // Reading it again converts nothing more; each construction converts once.
    EXPECT_EQ(info->defaultPosition(), info->defaultPosition());
    // The result is dropped on purpose: constructing it is enough to raise the count from 1 to 2,
    // while the reads above added nothing.
    MapviewInfo::create("map", "app", "base", nullptr, 12, true, true, true);
    EXPECT_EQ(converter->calls.size(), 2u);
}

TEST_F(ViewInfoTest, AGivenPositionIsKeptAsTheVeryInstance) {
    auto const position = MapPoint::create(127, 37);
    auto const info = MapviewInfo::create("map", "app", "base", position, 5, false);
    // Compares the pointers, so a copy with equal coordinates would fail.
    EXPECT_EQ(info->defaultPosition(), position);
    EXPECT_TRUE(converter->calls.empty());
    // The controller reads what the point holds when the view is added.
    position->setWgsCoord({128, 36});
    EXPECT_EQ(info->defaultPosition()->wgsCoord(), (GeoCoordinate{128, 36}));
    // A point without a coordinate is given, so it is kept as it is.
    auto const empty = MapPoint::create();
    // Only a null pointer brings in the default position; a point that merely lacks a coordinate
    // does not.
    EXPECT_EQ(MapviewInfo::create("map", "app", "base", empty, 5, false)->defaultPosition(), empty);
}

TEST_F(ViewInfoTest, TheKindIsFixedByTheClassAndTheFlagsOnlyByTheirArguments) {
    auto const position = MapPoint::create(1, 2);
    // Goes through all eight combinations, so a constructor that mixed up two flags would fail
    // wherever those two differ.
    for (bool const enabled : {false, true}) {
        for (bool const dev : {false, true}) {
            for (bool const dummy : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "enabled " << enabled << " dev " << dev << " dummy " << dummy);
                // A given position keeps the default and its conversion out of this test.
                auto const map = MapviewInfo::create("m", "a", "i", position, -1, enabled, dev, dummy);
                auto const pano = WayscopeInfo::create("w", "a", "i", enabled, dev, dummy);
                EXPECT_EQ(map->viewInfoType(), ViewInfoType::Map);
                EXPECT_EQ(pano->viewInfoType(), ViewInfoType::Panorama);
                EXPECT_EQ(map->enabledInitially(), enabled);
                EXPECT_EQ(pano->enabledInitially(), enabled);
            }
        }
    }
    // The base takes the app name first and the kind as given.
    auto const base = ViewInfo::create("app", "view", ViewInfoType{9}, "doc", true, true);
    // The strings all differ, so swapped arguments are caught. Mind the order: the base takes app
    // then view, while the subclasses take view then app.
    EXPECT_EQ(base->appName(), "app");
    EXPECT_EQ(base->viewName(), "view");
    EXPECT_EQ(base->viewInfoName(), "doc");
    EXPECT_EQ(base->viewInfoType(), ViewInfoType{9});
    EXPECT_TRUE(base->enabledInitially());
}

TEST_F(ViewInfoTest, TheShortFormsEqualTheLongFormsFieldByField) {
    // Covers only what the base class offers; level and position are compared separately for map
    // views.
    auto expectSameView = [](ViewInfo const& a, ViewInfo const& b) {
        EXPECT_EQ(a.viewName(), b.viewName());
        EXPECT_EQ(a.appName(), b.appName());
        EXPECT_EQ(a.viewInfoName(), b.viewInfoName());
        EXPECT_EQ(a.enabledInitially(), b.enabledInitially());
        EXPECT_EQ(a.viewInfoType(), b.viewInfoType());
    };
    auto const position = MapPoint::create(127.1, 37.2);
    // The second round passes null, so both forms must also agree when they fall back to the
    // default.
    for (auto const& given : {position, std::shared_ptr<MapPoint>()}) {
        SCOPED_TRACE(given ? "given position" : "default position");
        auto const shortForm = MapviewInfo::create("view", "app", "doc", given, 14, true);
        auto const longForm = MapviewInfo::create("view", "app", "doc", given, 14, true, false, false);
        expectSameView(*shortForm, *longForm);
        // Checked against the literal as well, because two forms that swapped the names in the
        // same way would still equal each other.
        EXPECT_EQ(shortForm->viewName(), "view");
        EXPECT_EQ(shortForm->appName(), "app");
        EXPECT_EQ(shortForm->defaultLevel(), longForm->defaultLevel());
        EXPECT_EQ(shortForm->defaultLevel(), 14);
        // Compares coordinates and not pointers: in the null round each construction makes its own
        // converted point.
        EXPECT_EQ(shortForm->defaultPosition()->wgsCoord(), longForm->defaultPosition()->wgsCoord());
        EXPECT_EQ(shortForm->defaultPosition()->hasWgsCoord(), longForm->defaultPosition()->hasWgsCoord());
    }
    // Uses false for the enabled flag where the map case used true, so the short forms are tried
    // with both values.
    expectSameView(*WayscopeInfo::create("pano", "app", "doc", false),
                   *WayscopeInfo::create("pano", "app", "doc", false, false, false));
}

}  // namespace
}  // namespace varmo::sdk

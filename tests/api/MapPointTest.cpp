// Positions, the conversions forwarded to the registered converter, and the
// public logger.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "api/SdkTestDoubles.h"
#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"

namespace varmo::sdk {
namespace {

using doubles::RecordingConverter;
using doubles::RecordingLogger;

// Checks how MapPoint stores a coordinate and whether it has one, how MapCoordConverter forwards
// to the registered converter, and how PublicLogger passes warnings on. Converter and logger sit
// in process-wide slots filled by registerType, so a test registers a recording double first,
// makes the calls, then reads what the double heard. A null converter does not clear its slot, so
// the unfilled state is tested in a child process instead. Where NaN or the sign of zero matters,
// values go through sameBits, because == calls NaN unequal to itself and -0.0 equal to 0.0.
bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(MapPointTest, PresenceFollowsWritesAndCopies) {
    auto const plain = MapPoint::create();
    EXPECT_EQ(plain->wgsCoord(), (GeoCoordinate{0, 0}));
    // The value alone cannot tell an absent coordinate from a stored zero, so callers have to ask
    // hasWgsCoord.
    EXPECT_FALSE(plain->hasWgsCoord());

    auto const copy = MapPoint::create(plain);
    EXPECT_EQ(copy->wgsCoord(), (GeoCoordinate{0, 0}));
    // Copying has to carry the absence over. Storing what wgsCoord() returned would turn "none"
    // into a present (0, 0).
    EXPECT_FALSE(copy->hasWgsCoord());

    copy->setWgsCoord({127.5, 37.25});
    EXPECT_TRUE(copy->hasWgsCoord());
    EXPECT_EQ(copy->wgsCoord(), (GeoCoordinate{127.5, 37.25}));
    EXPECT_FALSE(plain->hasWgsCoord()) << "made from it, not sharing with it";

    // Copying a point without a coordinate removes this one's.
    copy->setValueFrom(plain);
    EXPECT_FALSE(copy->hasWgsCoord());
    // The old (127.5, 37.25) must not stay readable once the coordinate is gone.
    EXPECT_EQ(copy->wgsCoord(), (GeoCoordinate{0, 0}));

    // A stored (0, 0) is present, unlike none.
    copy->setWgsCoord({0, 0});
    EXPECT_TRUE(copy->hasWgsCoord());
    auto const fromZero = MapPoint::create(copy);
    // Presence is copied as such, not worked out by comparing the value with zero.
    EXPECT_TRUE(fromZero->hasWgsCoord());

    // Nothing to copy from changes nothing and does not fail.
    fromZero->setValueFrom(nullptr);
    EXPECT_TRUE(fromZero->hasWgsCoord());
    // The typed empty pointer names the overload that copies from a point. Its result is
    // dereferenced at once, so it has to be a point without a coordinate, not null.
    EXPECT_FALSE(MapPoint::create(std::shared_ptr<MapPoint const>())->hasWgsCoord());
}

TEST(MapPointTest, TwoHoldersOfOnePointSeeAWrite) {
    auto const point = MapPoint::create(1, 2);
    std::shared_ptr<MapPoint> const first = point;
    std::shared_ptr<MapPoint const> const second = point;
    // The const in the second holder limits what that holder may do, not what it sees. Both point
    // at one object, unlike MapPoint::create(point), which makes a separate one.
    first->setWgsCoord({3, 4});
    EXPECT_EQ(second->wgsCoord(), (GeoCoordinate{3, 4}));
}

TEST(MapPointTest, OutOfRangeAndNonFiniteValuesAreStoredUnchanged) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        double longitude;
        double latitude;
    } const cases[] = {{0, 91}, {0, -90.5}, {540, -1e9}, {nan, 45}, {10, nan}, {-inf, inf}, {-0.0, -0.0}};
    for (auto const& c : cases) {
        auto const point = MapPoint::create(c.longitude, c.latitude);
        // Neither clamping nor wrapping is allowed: latitude 91 stays 91 and longitude 540 does
        // not become 180. A NaN in one half leaves the other half intact.
        EXPECT_TRUE(sameBits(point->wgsCoord().longitude, c.longitude)) << c.longitude;
        EXPECT_TRUE(sameBits(point->wgsCoord().latitude, c.latitude)) << c.latitude;
    }
}

// Each of the twelve operations reaches exactly its own operation of the
// registered converter once, with the argument's bits unchanged, and answers
// what the converter answered.
TEST(MapCoordConverterTest, EachOperationReachesItsOwnOperationOnce) {
    auto const converter = std::make_shared<RecordingConverter>();
    PublicCoordConverter::registerType(converter);

    double const nan = std::numeric_limits<double>::quiet_NaN();
    // These values expose any arithmetic on the way: adding 0.0 to -0.0 loses the sign, and 1e300
    // does not fit a float. The halves also differ, so a swap would show.
    GeoCoordinate const geo{-0.0, nan};
    CartesianCoordinate const planar{1e300, -123.456};
    // Brings geographic and planar results to one pair type so that a single table can hold both.
    // The if constexpr is needed because the branch not taken names members that the type lacks.
    auto pairOf = [](auto c) {
        if constexpr (std::is_same_v<decltype(c), GeoCoordinate>) {
            return std::pair<double, double>{c.longitude, c.latitude};
        } else {
            return std::pair<double, double>{c.x, c.y};
        }
    };
    struct Case {
        char const* operation;
        std::size_t index;  // in the protocol, which fixes the recorder's answer
        bool geographicArgument;
        std::function<std::pair<double, double>()> call;
    };
    // A conversion wired to its neighbour fails twice here, on the recorded name and on the answer
    // for its index. The argument is geographic for the three conversions from WGS84, at 0, 2 and
    // 10.
    Case const cases[] = {
        {"fromWGS84ToVarmo", 0, true, [&] { return pairOf(MapCoordConverter::fromWGS84ToVarmo(geo)); }},
        {"fromVarmoToWGS84", 1, false, [&] { return pairOf(MapCoordConverter::fromVarmoToWGS84(planar)); }},
        {"fromWGS84ToWTM", 2, true, [&] { return pairOf(MapCoordConverter::fromWGS84ToWTM(geo)); }},
        {"fromWTMToWGS84", 3, false, [&] { return pairOf(MapCoordConverter::fromWTMToWGS84(planar)); }},
        {"fromWTMToVarmo", 4, false, [&] { return pairOf(MapCoordConverter::fromWTMToVarmo(planar)); }},
        {"fromVarmoToWTM", 5, false, [&] { return pairOf(MapCoordConverter::fromVarmoToWTM(planar)); }},
        {"fromWTMToQuarn", 6, false, [&] { return pairOf(MapCoordConverter::fromWTMToQuarn(planar)); }},
        {"fromQuarnToWTM", 7, false, [&] { return pairOf(MapCoordConverter::fromQuarnToWTM(planar)); }},
        {"fromQuarnToWGS84", 8, false, [&] { return pairOf(MapCoordConverter::fromQuarnToWGS84(planar)); }},
        {"fromQuarnToVarmo", 9, false, [&] { return pairOf(MapCoordConverter::fromQuarnToVarmo(planar)); }},
        {"fromWGS84ToQuarn", 10, true, [&] { return pairOf(MapCoordConverter::fromWGS84ToQuarn(geo)); }},
        {"fromVarmoToQuarn", 11, false, [&] { return pairOf(MapCoordConverter::fromVarmoToQuarn(planar)); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.operation);
        converter->calls.clear();
        auto const answer = c.call();
        // Fatal on purpose, since calls[0] is read next and does not exist if nothing arrived.
        ASSERT_EQ(converter->calls.size(), 1u);
        EXPECT_EQ(converter->calls[0].operation, c.operation);
        auto const argument = c.geographicArgument ? pairOf(geo) : pairOf(planar);
        EXPECT_TRUE(sameBits(converter->calls[0].first, argument.first));
        EXPECT_TRUE(sameBits(converter->calls[0].second, argument.second));
        EXPECT_EQ(answer, RecordingConverter::answerOf(c.index));
    }

    // A later registration replaces the earlier converter.
    auto const replacement = std::make_shared<RecordingConverter>();
    PublicCoordConverter::registerType(replacement);
    converter->calls.clear();
    MapCoordConverter::fromWTMToQuarn({1, 2});
    EXPECT_TRUE(converter->calls.empty());
    EXPECT_EQ(replacement->calls.size(), 1u);

    // An empty registration leaves the slot filled.
    PublicCoordConverter::registerType(nullptr);
    MapCoordConverter::fromWTMToQuarn({1, 2});
    // One call from before the null registration and one after it. Had the slot been emptied, the
    // second conversion would have thrown.
    EXPECT_EQ(replacement->calls.size(), 2u);
}

TEST(PublicLoggerTest, AWarningReachesTheRegisteredLoggerUnchanged) {
    auto const logger = std::make_shared<RecordingLogger>();
    PublicLogger::registerType(logger);
    // The percent signs show that the text is not used as a format string, where %s would ask for
    // an argument that was not passed.
    PublicLogger::logWarn("100% done %s");
    PublicLogger::logWarn("");
    EXPECT_EQ(logger->warnings, (std::vector<std::string>{"100% done %s", ""}));
}

// The slots start empty in a fresh process only: these run in a re-executed
// child of their own (the threadsafe death-test style), never after a
// registration made by another test.
class EmptySlotTest : public ::testing::Test {
protected:
    // Has to be set before EXPECT_EXIT runs, which reads the style then. A plain fork would
    // inherit slots filled by earlier tests.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EmptySlotTest, AConversionWithoutAConverterThrowsALogicError) {
    // The parent sees just the exit status, so the child encodes the outcome: 0 for the expected
    // exception and text, 2 for a logic_error with another text, 1 if nothing was thrown.
    EXPECT_EXIT(
        {
            try {
                MapCoordConverter::fromWGS84ToVarmo({127, 37});
            } catch (std::logic_error const& error) {
                std::exit(std::string(error.what()) == "coordinate converter not registered" ? 0 : 2);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EmptySlotTest, AWarningWithoutALoggerIsDropped) {
    // Reaching exit(0) is the proof: a crash in either call would end the child with another
    // status.
    EXPECT_EXIT(
        {
            PublicLogger::registerType(nullptr);
            PublicLogger::logWarn("nobody listens");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varmo::sdk

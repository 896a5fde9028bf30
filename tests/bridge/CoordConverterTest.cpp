/*
 * Checks the coordinate conversions and the logger of the bridge twice: called directly, and
 * through the public SDK classes after registerPublicServices has connected them. The direct tests
 * need no setup, while the fixture registers before each test and puts the debug console settings
 * back afterwards. Registration lasts for the whole process, so the test that replaces the
 * converter does it in a child process and answers through the exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "api/SdkTestDoubles.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"
#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/bridge/PublicServices.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/QMLogger.h"
#include "varmo/common/Log.h"

namespace {

using namespace varmo;
using bridge::QMCoordConverter;
using sdk::CartesianCoordinate;
using sdk::GeoCoordinate;
using sdk::MapCoordConverter;

// The expected numbers are spherical Mercator metres: ten degrees of longitude are 10 * pi / 180 *
// 6378137 = 1113194.91.
TEST(QMCoordConverterTest, KnownPointsAndRoundTrips) {
    auto const origin = QMCoordConverter::to3857(0.0, 0.0);
    EXPECT_NEAR(origin.x, 0.0, 1e-9);
    EXPECT_NEAR(origin.y, 0.0, 1e-9);
    auto const p = QMCoordConverter::fromWGS84ToVarmo({10.0, 50.0});
    EXPECT_NEAR(p.x, 1113194.91, 0.01);
    EXPECT_NEAR(p.y, 6446275.84, 0.01);

    // The samples take both signs of longitude and latitude. The last one lies close to the
    // antimeridian and to the latitude limit of Web Mercator, about 85.05 degrees.
    for (GeoCoordinate const start :
         {GeoCoordinate{127.0, 37.5}, GeoCoordinate{-73.98, 40.75}, GeoCoordinate{179.9, -84.0}}) {
        SCOPED_TRACE(start.longitude);
        GeoCoordinate const back =
            QMCoordConverter::fromVarmoToWGS84(QMCoordConverter::fromWGS84ToVarmo(start));
        EXPECT_NEAR(back.longitude, start.longitude, 1e-9);
        EXPECT_NEAR(back.latitude, start.latitude, 1e-9);
    }
    // The transverse projection holds near its own meridian only.
    GeoCoordinate const korea{127.3, 37.5};
    // The tolerance is a hundred times wider than above; 1e-7 degrees of latitude is still only
    // about a centimetre.
    GeoCoordinate const viaWtm = QMCoordConverter::fromWTMToWGS84(QMCoordConverter::fromWGS84ToWTM(korea));
    EXPECT_NEAR(viaWtm.longitude, korea.longitude, 1e-7);
    EXPECT_NEAR(viaWtm.latitude, korea.latitude, 1e-7);
}

// The scale is 2.5 both ways: 200000 * 2.5 = 500000 and 500000 * 2.5 = 1250000. The composites are
// compared with exact equality, so each must give the very same doubles as its steps run one after
// another; a shortcut formula that rounds differently fails here.
TEST(QMCoordConverterTest, QuarnIsWtmScaledAndCompositesAreTheirSteps) {
    EXPECT_EQ(QMCoordConverter::fromWTMToQuarn({200000, 500000}), (CartesianCoordinate{500000, 1250000}));
    EXPECT_EQ(QMCoordConverter::fromQuarnToWTM({500000, 1250000}), (CartesianCoordinate{200000, 500000}));

    CartesianCoordinate const varmo{14135000.0, 4511000.0};
    CartesianCoordinate const quarn{500000.0, 1200000.0};
    EXPECT_EQ(QMCoordConverter::fromVarmoToQuarn(varmo),
              QMCoordConverter::fromWTMToQuarn(
                  QMCoordConverter::fromWGS84ToWTM(QMCoordConverter::fromVarmoToWGS84(varmo))));
    EXPECT_EQ(QMCoordConverter::fromQuarnToVarmo(quarn),
              QMCoordConverter::fromWTMToVarmo(QMCoordConverter::fromQuarnToWTM(quarn)));
    EXPECT_EQ(QMCoordConverter::fromQuarnToWGS84(quarn),
              QMCoordConverter::fromWTMToWGS84(QMCoordConverter::fromQuarnToWTM(quarn)));
    EXPECT_EQ(QMCoordConverter::fromWGS84ToQuarn({127.0, 38.0}),
              QMCoordConverter::fromWTMToQuarn(QMCoordConverter::fromWGS84ToWTM({127.0, 38.0})));
}

// A message used as a printf format would read arguments that were never passed, and %n would even
// write through one. The debug line must leave no trace, hence three lines for four calls.
TEST(QMLoggerTest, PercentSignsAreWrittenUnchanged) {
    test::LogCapture log;
    bridge::QMLogger::logWarn("100% %d %s");
    bridge::QMLogger::logError("%n%n");
    bridge::QMLogger::logInfo("50%");
    bridge::QMLogger::logDebug("never %s");
    auto const lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "[W][VAVEV] 100% %d %s");
    EXPECT_EQ(lines[1].text, "[E][VAVEV] %n%n");
    EXPECT_EQ(lines[2].text, "[I][VAVEV] 50%");
}

// The public layer's own checks, with the bridge's converter and logger in
// its slots.
class PublicServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The second call must change nothing, so every test of this fixture also runs on a
        // repeated registration.
        bridge::registerPublicServices();
        bridge::registerPublicServices();
    }
    // The environment variable and the console flag belong to the process and would otherwise
    // reach the tests that run later.
    void TearDown() override {
        unsetenv("DEBUG_CONSOLE");
        common::setUseDebugConsole(false);
    }
};

// The point 127, 38 must land on the round offsets 200000 and 500000, which a converter missing
// from the slot could not answer.
TEST_F(PublicServicesTest, ThePublicConversionsReachTheBridge) {
    CartesianCoordinate const wtm = MapCoordConverter::fromWGS84ToWTM({127.0, 38.0});
    EXPECT_NEAR(wtm.x, 200000.0, 1e-6);
    EXPECT_NEAR(wtm.y, 500000.0, 1e-6);
    EXPECT_EQ(MapCoordConverter::fromWTMToQuarn({1, 2}), (CartesianCoordinate{2.5, 5}));
    EXPECT_EQ(MapCoordConverter::fromQuarnToWTM({2.5, 5}), (CartesianCoordinate{1, 2}));
    CartesianCoordinate const zero = MapCoordConverter::fromWGS84ToVarmo({0, 0});
    EXPECT_NEAR(zero.x, 0.0, 1e-9);
    EXPECT_NEAR(zero.y, 0.0, 1e-9);
    GeoCoordinate const back = MapCoordConverter::fromVarmoToWGS84({0, 0});
    EXPECT_NEAR(back.longitude, 0.0, 1e-12);
    EXPECT_NEAR(back.latitude, 0.0, 1e-12);
    CartesianCoordinate const varmo{14135000.0, 4511000.0};
    EXPECT_EQ(MapCoordConverter::fromVarmoToQuarn(varmo),
              MapCoordConverter::fromWGS84ToQuarn(MapCoordConverter::fromVarmoToWGS84(varmo)));
}

TEST_F(PublicServicesTest, APublicWarningIsPrintedAsText) {
    setenv("DEBUG_CONSOLE", "1", 1);
    common::setUseDebugConsole(true);
    test::StdoutCapture out;
    sdk::PublicLogger::logWarn("100% done %s");
    EXPECT_EQ(out.stop(), "[W][VAVEV] 100% done %s\n");
}

// A converter registered after the bridge's stays in the slot when the
// bridge registers again: the bridge registers once per process, not once
// per call. Run in a child, since the slot has no way back.
TEST_F(PublicServicesTest, RegisteringAgainRegistersNothing) {
    // The threadsafe style starts the test program again for the child, so SetUp has already
    // registered the bridge's converter there before the recording one replaces it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sdk::PublicCoordConverter::registerType(std::make_shared<sdk::doubles::RecordingConverter>());
            bridge::registerPublicServices();
            auto const answer = sdk::doubles::RecordingConverter::answerOf(0);
            std::exit(MapCoordConverter::fromWGS84ToVarmo({0, 0}) ==
                              CartesianCoordinate{answer.first, answer.second}
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

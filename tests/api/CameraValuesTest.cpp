// The camera values: the two forms of a position and its copy, the area
// rectangle's box, centre and union, and what each update factory reads
// from the view's camera and puts into the update.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/SdkTestDoubles.h"
#include "varmo/api/QMException.h"
#include "varmo/api/protocol/MapCameraManagerProtocol.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk {
namespace {

// Degrees times 1000 as the engine's metres, so that a round trip is exact
// and a corner shows which metres it was made from.
class ThousandConverter : public doubles::RecordingConverter {
public:
    // Longitude 127.0 becomes x 127000. The input is recorded in degrees, before the conversion,
    // in the order longitude then latitude.
    CartesianCoordinate fromWGS84ToVarmo(GeoCoordinate c) override {
        calls.push_back({"fromWGS84ToVarmo", c.longitude, c.latitude});
        return {c.longitude * 1000.0, c.latitude * 1000.0};
    }
    // The inverse of the function above: x 99999999 comes back as longitude 99999.999, which is
    // the corner the area test expects when no points are given. The record holds the metres that
    // came in, not the degrees that go out.
    GeoCoordinate fromVarmoToWGS84(CartesianCoordinate c) override {
        calls.push_back({"fromVarmoToWGS84", c.x, c.y});
        return {c.x / 1000.0, c.y / 1000.0};
    }
};

// Answers fixed camera readings and records which getter was asked, for
// which view.
class RecordingCamera : public MapCameraManagerProtocol {
public:
    // The getters are const as the protocol has them; the record is the
    // test's, not the camera's state.
    mutable std::vector<std::string> reads;
    // While this is set, a getter that goes through record() throws instead of answering. It is
    // off by default, so only a test that sets it sees the exception.
    bool notInitialized = false;

    // The z here differs from that of kPosition, so the height in an update tells which vector it
    // was taken from: 350 means the target point, 777 the camera position.
    static constexpr Vector3 kTarget{1000.0, 2000.0, 350.0};
    // Its x and y would convert to (0.01, 0.02) degrees, so a factory that took its target from
    // this vector would not match the expected (1, 2).
    static constexpr Vector3 kPosition{10.0, 20.0, 777.0};
    // The getters below return y as the tilt and z as the rotation. The two values differ, so an
    // update that swapped them would fail the comparison.
    static constexpr EulerAngle kOrientation{0.0, 0.3, 1.2};

    // The calls that would change the camera do nothing, because the tests look only at what is
    // read while an update is being made, not at its effect.
    void moveCameraWithCameraUpdate(std::shared_ptr<CameraUpdate>, std::string const&, bool) override {}
    void animateCameraWithCameraUpdate(std::shared_ptr<CameraUpdate>, CameraAnimationOptions const&,
                                       std::string const&, bool) override {}
    void resetOrientation(std::string const&, bool) override {}
    void enableBackToNorthDuringAutoElevationAnimation(bool, std::string const&) override {}
    void setAnimationEnabled(bool, std::string const&) override {}
    void setCameraMinLevel(std::int64_t, std::string const&) override {}
    void setCameraMaxLevel(std::int64_t, std::string const&) override {}

    Vector3 getCameraPosition(std::string const& viewName) const override {
        record("getCameraPosition", viewName);
        return kPosition;
    }
    EulerAngle getCameraOrientation(std::string const& viewName) const override {
        record("getCameraOrientation", viewName);
        return kOrientation;
    }
    // This gives the same number as the z of getCameraOrientation but is recorded under its own
    // name. A factory that changed from one getter to the other would still produce the right
    // rotation, and only the comparison of the reads would show it.
    double getRotationAngle(std::string const& viewName) const override {
        record("getRotationAngle", viewName);
        return kOrientation.z;
    }
    double getTiltAngle(std::string const& viewName) const override {
        record("getTiltAngle", viewName);
        return kOrientation.y;
    }
    std::int64_t getZoomLevelofMapView(std::string const& viewName) const override {
        record("getZoomLevelofMapView", viewName);
        return 0;
    }
    // These two, like the other overrides that skip record(), leave no trace in the reads and do
    // not throw when notInitialized is set. A test that has to see such a call must add the record
    // first.
    std::int64_t getCameraMinLevel(std::string const&) const override { return 0; }
    std::int64_t getCameraMaxLevel(std::string const&) const override { return 0; }
    Vector3 unproject(double, double, std::string const&) const override { return {}; }
    Vector3 getTargetPoint(std::string const& viewName) const override {
        record("getTargetPoint", viewName);
        return kTarget;
    }
    std::shared_ptr<MapPoint> getMapPoint(std::string const&, std::int64_t, std::int64_t) const override {
        return MapPoint::create();
    }
    double getHeightAtLevel(std::int64_t, bool, std::string const&) const override { return 0.0; }
    std::shared_ptr<CameraPosition> calculateCameraPositionWithArea(std::shared_ptr<CameraUpdate> const&,
                                                                    std::string const&) const override {
        return nullptr;
    }
    bool canShowArea(std::shared_ptr<AreaRect> const&, platform::Rect, std::int64_t, double, float,
                     std::string const&) const override {
        return false;
    }

private:
    // Each recording getter calls this before it returns its value. The entry joins getter and
    // view name, as in "getTargetPoint(camera-view)". The check comes first, so a getter that
    // throws adds nothing to the reads.
    void record(char const* getter, std::string const& viewName) const {
        if (notInitialized) {
            throw QMInitializeException("Not initialized");
        }
        reads.push_back(std::string(getter) + "(" + viewName + ")");
    }
};

// Hands out its camera, or refuses the name as the bridge does for a
// protocol it does not know.
class CameraTestEngine : public EngineInterfaceProtocol {
public:
    std::shared_ptr<RecordingCamera> camera = std::make_shared<RecordingCamera>();
    bool hasCamera = true;

    // With hasCamera off, even the camera's own name falls through to the throw, so the caller
    // gets an exception and never a null manager.
    std::shared_ptr<ManagerProtocol> getManagerProtocol(std::string const& name) override {
        if (hasCamera && name == MapCameraManagerProtocol::kName) {
            return camera;
        }
        throw QMUnavailableException("No matching manager found");
    }
};

// A minimal concrete view. Its name is fixed to "camera-view", which is the text the expected
// reads contain, so changing it here means changing the table of cases too.
class CameraTestView : public ViewBase {
public:
    // The constructor is private, so std::make_shared could not call it; the new expression works
    // because it stands inside the class. The engine may be null, and one test passes it so.
    static std::shared_ptr<CameraTestView> create(std::shared_ptr<EngineInterfaceProtocol> engine) {
        return std::shared_ptr<CameraTestView>(new CameraTestView(std::move(engine)));
    }
    void setViewport(platform::Rect) override {}

private:
    explicit CameraTestView(std::shared_ptr<EngineInterfaceProtocol> engine)
        : ViewBase(MapType::Map, "camera-view", platform::Rect{{0, 0}, {100, 50}}, std::move(engine)) {}
};

// GoogleTest builds a new fixture for each test, so the converter's calls, the camera's reads and
// the engine's flags start fresh and a test may change them without putting them back.
class CameraValuesTest : public ::testing::Test {
protected:
    // The converter is registered before the test body runs, since the code under test takes no
    // converter as an argument. Registering this fixture's own instance is what lets a test
    // inspect its calls.
    void SetUp() override { PublicCoordConverter::registerType(converter); }

    std::shared_ptr<ThousandConverter> converter = std::make_shared<ThousandConverter>();
    std::shared_ptr<CameraTestEngine> engine = std::make_shared<CameraTestEngine>();
    // Declared after the engine because members are initialised in order of declaration and this
    // one is built from the engine.
    std::shared_ptr<CameraTestView> view = CameraTestView::create(engine);
};

// The assertion on a null point returns from this helper only; the calling test carries on with
// its next line. The comparison allows the few units of rounding that a conversion such as
// 99999999 / 1000 may leave.
void expectAt(std::shared_ptr<MapPoint> const& point, double longitude, double latitude) {
    ASSERT_TRUE(point);
    EXPECT_DOUBLE_EQ(point->wgsCoord().longitude, longitude);
    EXPECT_DOUBLE_EQ(point->wgsCoord().latitude, latitude);
}

// Each form marks the value it does not use with -1: the height form has zoom level -1, and the
// level form has height -1.0. The copies must preserve that along with the flag.
TEST_F(CameraValuesTest, PositionFormsAndCopy) {
    auto const target = MapPoint::create(127.0, 37.5);
    auto const byHeight = CameraPosition::createWithHeight(target, 500.0, 0.0, 0.0);
    EXPECT_EQ(byHeight->zoomLevel(), -1);
    EXPECT_FALSE(byHeight->byLevel());
    EXPECT_EQ(byHeight->height(), 500.0);

    auto const byLevel = CameraPosition::createWithZoomLevel(target, 15, 0.25, 0.5);
    EXPECT_EQ(byLevel->height(), -1.0);
    EXPECT_TRUE(byLevel->byLevel());
    EXPECT_EQ(byLevel->zoomLevel(), 15);

    // A copy of a position whose height was since written keeps both the
    // written height and the level form.
    byLevel->setHeight(1234.5);
    // Height 1234.5 and level 15 are both set at this point. A copy rebuilt through
    // createWithZoomLevel alone would come back with height -1.0, which the checks below would
    // catch.
    auto const copy = byLevel->copy();
    EXPECT_NE(copy, byLevel);
    EXPECT_EQ(copy->targetPoint(), target) << "the very point, not a new one";
    EXPECT_EQ(copy->height(), 1234.5);
    EXPECT_EQ(copy->rotation(), 0.25);
    EXPECT_EQ(copy->tilt(), 0.5);
    EXPECT_EQ(copy->zoomLevel(), 15);
    EXPECT_TRUE(copy->byLevel());
    // Writing to the original target shows that the copy is shallow: position and copy hold one
    // shared point, so both must now report (10, 20).
    target->setWgsCoord({10.0, 20.0});
    expectAt(copy->targetPoint(), 10.0, 20.0);
    expectAt(byLevel->targetPoint(), 10.0, 20.0);

    auto const heightCopy = byHeight->copy();
    EXPECT_EQ(heightCopy->zoomLevel(), -1);
    EXPECT_FALSE(heightCopy->byLevel());
    EXPECT_EQ(heightCopy->height(), 500.0);

    auto const transform = CameraTransform::create();
    EXPECT_EQ(transform->deltaPos(), CameraTransformDelta{});
    EXPECT_EQ(transform->deltaHeight() + transform->deltaRotation() + transform->deltaTilt(), 0.0);
    // The fields get different values, two of them negative, so a copy that mixed up two fields or
    // lost a sign could not pass.
    auto const given = CameraTransform::create({1.5, -2.5}, 3.0, 0.5, -0.25);
    auto const transformCopy = given->copy();
    EXPECT_EQ(transformCopy->deltaPos(), (CameraTransformDelta{1.5, -2.5}));
    EXPECT_EQ(transformCopy->deltaHeight(), 3.0);
    EXPECT_EQ(transformCopy->deltaRotation(), 0.5);
    EXPECT_EQ(transformCopy->deltaTilt(), -0.25);
}

// Corners are compared in two ways here: expectAt checks the coordinates, while comparing the
// shared pointers checks whether a corner is a new point or the one passed in.
TEST_F(CameraValuesTest, AreaBoxCentreAndUnion) {
    // No points: the far bounds, converted, as an inverted rectangle.
    auto const none = AreaRect::create(std::vector<std::shared_ptr<MapPoint>>{});
    expectAt(none->southWest(), 99999.999, 99999.999);
    expectAt(none->northEast(), -99999.999, -99999.999);
    // The size is asserted first because the next lines index the record. The order matters as
    // well: the south-west corner is converted first, from the positive bound.
    ASSERT_EQ(converter->calls.size(), 2U);
    EXPECT_EQ(converter->calls[0].first, 99999999.0);
    EXPECT_EQ(converter->calls[1].first, -99999999.0);

    // One point: two new corners equal to it.
    auto const only = MapPoint::create(126.5, 37.25);
    // Both corners must be points of their own, so that writing to one of them later changes
    // neither the other corner nor the caller's point.
    auto const single = AreaRect::create({only});
    EXPECT_NE(single->southWest(), only);
    EXPECT_NE(single->northEast(), single->southWest());
    expectAt(single->southWest(), 126.5, 37.25);
    expectAt(single->northEast(), 126.5, 37.25);

    // Points without a coordinate count as (0, 0); the box spans the rest.
    auto const box = AreaRect::create({MapPoint::create(128.0, -5.0), MapPoint::create(), nullptr,
                                       MapPoint::create(-3.0, 39.0)});
    // Longitudes 128, 0, 0 and -3 give -3 to 128, and latitudes -5, 0, 0 and 39 give -5 to 39. The
    // extremes come from different points, so no single input point equals a corner.
    expectAt(box->southWest(), -3.0, -5.0);
    expectAt(box->northEast(), 128.0, 39.0);

    // The given corners are kept, unordered.
    auto const sw = MapPoint::create(128.0, 39.0);
    // This point lies south-west of the one named sw, so a factory that sorted its corners would
    // return them exchanged.
    auto const ne = MapPoint::create(126.0, 37.0);
    auto const kept = AreaRect::create(sw, ne);
    EXPECT_EQ(kept->southWest(), sw);
    EXPECT_EQ(kept->northEast(), ne);

    expectAt(AreaRect::create(MapPoint::create(126, 37), MapPoint::create(128, 39))->center(), 127.0, 38.0);
    // No wrapping at the antimeridian: halfway in plain degrees.
    expectAt(AreaRect::create(MapPoint::create(170, 0), MapPoint::create(-170, 10))->center(), 0.0, 5.0);
    expectAt(AreaRect::create(MapPoint::create(), MapPoint::create(4, 8))->center(), 2.0, 4.0);

    auto const a = AreaRect::create(MapPoint::create(126, 37), MapPoint::create(127, 38));
    auto const b = AreaRect::create(MapPoint::create(126.5, 36), MapPoint::create(128, 37.5));
    // The smallest longitude, 126, comes from a and the smallest latitude, 36, from b; the largest
    // are 128 from b and 38 from a. Each corner therefore needs both rectangles, and returning
    // either input would fail.
    auto const joined = AreaRect::unionOf(a, b);
    expectAt(joined->southWest(), 126.0, 36.0);
    expectAt(joined->northEast(), 128.0, 38.0);
    EXPECT_NE(joined->southWest(), a->southWest()) << "new corners";
    // A corner without a coordinate takes part as (0, 0).
    auto const withEmpty = AreaRect::unionOf(a, AreaRect::create(MapPoint::create(), MapPoint::create(130, 40)));
    // The empty corner pulls the box down to the origin: min(126, 0) is 0 and min(37, 0) is 0,
    // although the other three corners all lie far from it.
    expectAt(withEmpty->southWest(), 0.0, 0.0);
    expectAt(withEmpty->northEast(), 130.0, 40.0);
}

// The values one update's camera position must hold. In the height form zoomLevel is -1 and
// byLevel false; in the level form height is -1.0 and byLevel true.
struct ExpectedPosition {
    double longitude;
    double latitude;
    double height;
    double rotation;
    double tilt;
    std::int64_t zoomLevel;
    bool byLevel;
};

// Runs the factories through one table and checks the update, the getters asked and the identity
// of the objects passed in. A new factory needs only a new row.
TEST_F(CameraValuesTest, FactoriesReadOnlyWhatTheyNeed) {
    auto const given = MapPoint::create(126.25, 35.5);
    auto const position = CameraPosition::createWithHeight(given, 42.0, 0.1, 0.2);
    auto const area = AreaRect::create(MapPoint::create(1, 2), MapPoint::create(3, 4));
    auto const transform = CameraTransform::create();
    // The camera answers target (1, 2) degrees at height 350, position z
    // 777, rotation 1.2 and tilt 0.3.
    struct Case {
        char const* name;
        // The call is deferred so that it happens after the reads have been cleared. The lambdas
        // capture this test's locals by reference, which holds because the table does not outlive
        // them.
        std::function<std::shared_ptr<CameraUpdate>()> make;
        CameraUpdateType type;
        std::int64_t levelLimit;
        // Empty for updates that carry an area or a transform; for these the loop requires the
        // camera position to be null.
        std::optional<ExpectedPosition> position;
        // Whether the position must hold the caller's own point; if false, its target must be a
        // different object.
        bool givenTarget;
        // The getters expected, in the order of the calls. An empty list means that the camera
        // must not be asked at all.
        std::vector<std::string> reads;
    };
    // Where the height comes from depends on the factory. The map view row takes 350 from the
    // target point, while the target row keeps the given point and takes 777 from the camera
    // position. Rows with a level need no height, so it stays -1.0 and the target and level row
    // reads only the orientation.
    std::vector<Case> const cases{
        {"position", [&] { return CameraUpdate::makeWithCameraPosition(position); }, CameraUpdateType::Position,
         -1, ExpectedPosition{126.25, 35.5, 42.0, 0.1, 0.2, -1, false}, true, {}},
        {"map view", [&] { return CameraUpdate::makeWithMapView(view); }, CameraUpdateType::Position, -1,
         ExpectedPosition{1.0, 2.0, 350.0, 1.2, 0.3, -1, false}, false,
         {"getTargetPoint(camera-view)", "getCameraOrientation(camera-view)"}},
        {"target", [&] { return CameraUpdate::makeWithTarget(given, view); }, CameraUpdateType::Position, -1,
         ExpectedPosition{126.25, 35.5, 777.0, 1.2, 0.3, -1, false}, true,
         {"getCameraPosition(camera-view)", "getCameraOrientation(camera-view)"}},
        {"rotation", [&] { return CameraUpdate::makeWithRotation(0.7, 0.1, view); }, CameraUpdateType::Orientation,
         -1, ExpectedPosition{1.0, 2.0, 350.0, 0.7, 0.1, -1, false}, false, {"getTargetPoint(camera-view)"}},
        {"target and level", [&] { return CameraUpdate::makeWithTarget(given, 14, view); },
         CameraUpdateType::Position, -1, ExpectedPosition{126.25, 35.5, -1.0, 1.2, 0.3, 14, true}, true,
         {"getCameraOrientation(camera-view)"}},
        {"target, level and angles", [&] { return CameraUpdate::makeWithTarget(given, 14, 0.7, 0.1, view); },
         CameraUpdateType::Position, -1, ExpectedPosition{126.25, 35.5, -1.0, 0.7, 0.1, 14, true}, true, {}},
        {"level", [&] { return CameraUpdate::makeWithZoomLevel(9, view); }, CameraUpdateType::Position, -1,
         ExpectedPosition{1.0, 2.0, -1.0, 1.2, 0.3, 9, true}, false,
         {"getTargetPoint(camera-view)", "getCameraOrientation(camera-view)"}},
        {"area", [&] { return CameraUpdate::makeWithArea(area, 12); }, CameraUpdateType::Area, 12, std::nullopt,
         false, {}},
        {"transform", [&] { return CameraUpdate::makeWithTransform(transform); }, CameraUpdateType::Transform, -1,
         std::nullopt, false, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one camera, so without this the reads of earlier rows would still be in
        // the list.
        engine->camera->reads.clear();
        auto const update = c.make();
        ASSERT_TRUE(update);
        EXPECT_EQ(update->type(), c.type);
        EXPECT_EQ(update->levelLimit(), c.levelLimit);
        EXPECT_EQ(engine->camera->reads, c.reads);
        // The same line checks both directions: the area must be the very object passed for an
        // area update, and null for the other types.
        EXPECT_EQ(update->area(), c.type == CameraUpdateType::Area ? area : nullptr);
        EXPECT_EQ(update->cameraTransform(), c.type == CameraUpdateType::Transform ? transform : nullptr);
        if (!c.position) {
            EXPECT_FALSE(update->cameraPosition());
            // The checks below dereference the expected position, which this row does not have.
            continue;
        }
        auto const& p = update->cameraPosition();
        ASSERT_TRUE(p);
        expectAt(p->targetPoint(), c.position->longitude, c.position->latitude);
        EXPECT_EQ(p->targetPoint() == given, c.givenTarget);
        EXPECT_EQ(p->height(), c.position->height);
        EXPECT_EQ(p->rotation(), c.position->rotation);
        EXPECT_EQ(p->tilt(), c.position->tilt);
        EXPECT_EQ(p->zoomLevel(), c.position->zoomLevel);
        EXPECT_EQ(p->byLevel(), c.position->byLevel);
    }
    EXPECT_EQ(CameraUpdate::makeWithCameraPosition(position)->cameraPosition(), position) << "the very position";
}

TEST_F(CameraValuesTest, TheViewIsReadOnlyWhenTheFactoryNeedsIt) {
    // The five-argument form makes the same update whatever view it gets.
    auto const target = MapPoint::create(126, 37);
    // From here the engine refuses the camera, so a factory that tried to read from this view
    // would throw.
    engine->hasCamera = false;
    // Three views from which no camera can be had: none at all, one whose engine refuses the name,
    // and one without an engine.
    for (auto const& anyView : {std::shared_ptr<ViewBase>(), std::shared_ptr<ViewBase>(view),
                                std::shared_ptr<ViewBase>(CameraTestView::create(nullptr))}) {
        auto const update = CameraUpdate::makeWithTarget(target, 11, 0.5, 0.25, anyView);
        ASSERT_TRUE(update->cameraPosition());
        EXPECT_EQ(update->cameraPosition()->targetPoint(), target);
        EXPECT_EQ(update->cameraPosition()->zoomLevel(), 11);
        EXPECT_EQ(update->cameraPosition()->rotation(), 0.5);
    }
    // A factory that reads fails without a camera, and with a camera whose
    // engine is not initialised the getter's exception reaches the caller.
    EXPECT_THROW(CameraUpdate::makeWithZoomLevel(3, view), QMUnavailableException);
    // A missing view is reported with the same exception type as a missing camera, so a caller can
    // handle both in one place.
    EXPECT_THROW(CameraUpdate::makeWithMapView(nullptr), QMUnavailableException);
    engine->hasCamera = true;
    // The engine now hands the camera out again, so the lookup succeeds and the exception comes
    // from the getter itself. The two calls below reach it through different getters,
    // getTargetPoint and getCameraPosition.
    engine->camera->notInitialized = true;
    EXPECT_THROW(CameraUpdate::makeWithRotation(0, 0, view), QMInitializeException);
    EXPECT_THROW(CameraUpdate::makeWithTarget(target, view), QMInitializeException);
}

}  // namespace
}  // namespace varmo::sdk

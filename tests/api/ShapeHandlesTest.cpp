// The four shape handles against recording shape bridges: which bridge each
// member talks to, the message with its arguments in order, engine-backed
// reads, what happens without a view or bridge, a POI sharing its transform
// with a shape, and what dropping them frees.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/RecordingShapeManagers.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"

namespace varmo::sdk {
namespace {

using doubles::ShapeMessage;
using ShapeArgs = std::vector<std::string>;

// Layer ID given to every layer-bound handle in this test file except the shapes of the sharing
// test, which use "shapes" so that their layer differs from the POI's.
constexpr char kShapeLayer[] = "layer-1";
// Name of the fixture's view and of the short-lived ones. The expected messages end with it, so it
// shows that a handle sent its view's name along.
constexpr char kShapeView[] = "map-s";

// Which bridge a kind of handle talks to.
enum class Home { Layer, DimScreen };

// A kind of handle as the creators make it; "T" in a table stands for the
// kind's shape type.
struct HandleKind {
    // Shown in the failure trace only; no message carries it.
    char const* name;
    Home home;
    // The text a layer message carries for "T": "0" for the two polygon kinds, "1" for the two
    // polyline kinds. It is empty for the dimming-screen kinds, where shapeMessage drops the
    // placeholder before reading this field.
    char const* shapeType;
    // Makes a new handle at each call and sets no view on it. A test has to pass the handle
    // through onView, or call setView itself, before a message can be expected.
    std::function<std::shared_ptr<detail::ShapeHandleBase>(std::string shapeID)> make;
};

// Six kinds: four with a layer and the two polygon kinds once more without one. Passing
// std::nullopt as the layer ID is what turns a polygon handle into a dimming-screen one.
std::vector<HandleKind> handleKinds() {
    // The makers capture this lambda by value, so they stay usable after handleKinds returns, and
    // each handle made gets options of its own.
    auto const options = [] { return PolygonShapeOptions::create("s", 0); };
    return {
        {"PolygonShape", Home::Layer, "0",
         [=](std::string id) { return PolygonShape::create(std::string(kShapeLayer), std::move(id), options()); }},
        {"MapPolygonShape", Home::Layer, "0",
         [](std::string id) { return MapPolygonShape::create(std::string(kShapeLayer), std::move(id)); }},
        {"PolylineShape", Home::Layer, "1",
         [](std::string id) {
             return PolylineShape::create(kShapeLayer, std::move(id), PolylineShapeOptions::create("s", 0));
         }},
        {"MapPolylineShape", Home::Layer, "1",
         [](std::string id) { return MapPolylineShape::create(kShapeLayer, std::move(id)); }},
        {"dimming-screen PolygonShape", Home::DimScreen, "",
         [=](std::string id) { return PolygonShape::create(std::nullopt, std::move(id), options()); }},
        {"dimming-screen MapPolygonShape", Home::DimScreen, "",
         [](std::string id) { return MapPolygonShape::create(std::nullopt, std::move(id)); }},
    };
}

// The message a kind sends: the vector form carries the shape type where
// the table says "T" and the layer ID where it says "L"; the dimming-screen
// form drops both. The view name is appended.
ShapeMessage shapeMessage(HandleKind const& kind, std::string name, ShapeArgs args) {
    // For example {"[s1]", "T", "L"} becomes {"[s1]", "0", "layer-1", "map-s"} for a layer polygon
    // and {"[s1]", "map-s"} for a dimming-screen one.
    ShapeArgs result;
    for (auto const& arg : args) {
        // Placeholders are matched as whole strings, so a case cannot use a plain "T" or "L" as a
        // real argument, for instance as a shape ID.
        if (arg == "T" || arg == "L") {
            if (kind.home == Home::Layer) {
                result.push_back(arg == "T" ? kind.shapeType : kShapeLayer);
            }
        } else {
            result.push_back(arg);
        }
    }
    result.push_back(kShapeView);
    // The object list is left empty here. Tests that care which objects travelled compare the
    // recorded list separately.
    return {std::move(name), std::move(result), {}};
}

// A Shape of the host's own, not one of the SDK's classes.
class HostShape : public Shape {
public:
    std::string const& shapeID() const override { return shapeID_; }
    std::optional<std::string> const& layerID() const override { return layerID_; }
    double orientation() const override { return 0.0; }
    void setOrientation(double) override {}
    bool isShow() const override { return false; }
    std::any const& userObject() const override { return userObject_; }
    void setUserObject(std::any userObject) override { userObject_ = std::move(userObject); }
    void show() override {}
    void hide() override {}

private:
    std::string shapeID_ = "host";
    // A layer is set, so when sharing with this shape sends nothing, the missing layer cannot be
    // the reason; only the class is left as the difference.
    std::optional<std::string> layerID_ = kShapeLayer;
    std::any userObject_;
};

// GoogleTest builds a new fixture for each test, so recorded messages, scripted answers and the
// answersBridges switch do not leak from one test to the next. Within a test they do carry over,
// which is why the loops call forget.
class ShapeHandlesTest : public ::testing::Test {
protected:
    // Returns the live log rather than a copy: what is sent or forgotten later shows through the
    // same reference.
    std::vector<ShapeMessage>& sentTo(Home home) {
        return home == Home::Layer ? engine->vectorShapes->messages : engine->dimScreen->messages;
    }
    // The log of the other bridge, which has to stay empty when a handle picks its bridge
    // correctly.
    std::vector<ShapeMessage>& sentElsewhere(Home home) {
        return home == Home::Layer ? engine->dimScreen->messages : engine->vectorShapes->messages;
    }
    // Sets the fixture's view and hands the same handle back, so it can be used in one expression.
    // A handle made inline lives until the end of that full expression, which is long enough for
    // the call made on it.
    template <class Handle>
    std::shared_ptr<Handle> onView(std::shared_ptr<Handle> handle) {
        handle->setView(view);
        return handle;
    }

    // Has to be declared before the view: members are initialized in declaration order, and the
    // view is created with this engine.
    std::shared_ptr<doubles::ShapeEngine> engine = std::make_shared<doubles::ShapeEngine>();
    // The strong reference that keeps the view alive for the handles, which hold it weakly.
    std::shared_ptr<doubles::LabelTestView> view = doubles::LabelTestView::create(kShapeView, engine);
};

// The members every kind has: one message each, to the bridge the layer ID
// chooses, getters included; nothing once the view is gone, before the
// creator set it, or while the engine interface answers another manager.
TEST_F(ShapeHandlesTest, EveryMemberSendsOneMessageToTheBridgeItsLayerIdChooses) {
    // Arguments are written once for all kinds; shapeMessage fills in or drops "T" and "L". Note
    // that their order differs by message: the orientation write puts the type before the shape
    // ID, the reads put it after.
    struct Case {
        char const* what;
        std::function<void(Shape&)> act;
        char const* message;
        ShapeArgs args;
    } const cases[] = {
        {"show", [](Shape& s) { s.show(); }, "showShapes", {"[s1]", "T", "L"}},
        {"hide", [](Shape& s) { s.hide(); }, "hideShapes", {"[s1]", "T", "L"}},
        {"write orientation", [](Shape& s) { s.setOrientation(-1.5); }, "setShapeOrientation",
         {"-1.5", "T", "s1", "L"}},
        {"read orientation", [](Shape& s) { (void)s.orientation(); }, "getShapeOrientation", {"s1", "T", "L"}},
        {"read isShow", [](Shape& s) { (void)s.isShow(); }, "getShapeIsShow", {"s1", "T", "L"}},
    };
    // Six kinds times five members give thirty combinations, each starting from an emptied log.
    for (auto const& kind : handleKinds()) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            engine->forget();
            c.act(*onView(kind.make("s1")));
            // Compares the whole log with a one-element vector, so a second, superfluous message
            // fails as surely as a missing one.
            EXPECT_EQ(sentTo(kind.home), std::vector{shapeMessage(kind, c.message, c.args)});
            EXPECT_TRUE(sentElsewhere(kind.home).empty());
            EXPECT_TRUE(engine->labels->messages.empty());

            engine->forget();
            // From here three ways of having no bridge run one after the other, and the single
            // silent() check below covers them all.
            c.act(*kind.make("s1"));  // no view set yet
            auto gone = kind.make("s1");
            {
                // The local pointer is the strong reference to this view, so leaving the block
                // lets the view go while the handle still remembers it weakly.
                auto const shortLived = doubles::LabelTestView::create(kShapeView, engine);
                gone->setView(shortLived);
            }
            c.act(*gone);
            // This time view and engine both exist and only the lookup of the bridge fails. The
            // switch has to be turned back on afterwards, or the next combination would find no
            // bridge for its positive check.
            engine->answersBridges = false;
            c.act(*onView(kind.make("s1")));
            engine->answersBridges = true;
            EXPECT_TRUE(engine->silent());
        }
    }
}

// The members of one class: changeStyleAndData passes the very list and no
// position; writing position sends the caller's point object.
TEST_F(ShapeHandlesTest, ClassMembersSendTheirMessagesWithTheCallersObjects) {
    auto const point = MapPoint::create(126.9, 37.5);
    // The last number shows up in the recorded text, here as "[polygon/2,polygon/0]", which makes
    // the order of the list visible. The second polygon has no points and is still expected to
    // travel with the list.
    std::vector const polygons = {Polygon::create({{0, 0}, {1, 0}, {0, 1}}, std::nullopt, 2),
                                  Polygon::create({}, std::nullopt, 0)};
    std::vector const mapPolygons = {MapPolygon::create({point}, std::nullopt, 1)};
    // Both lines render as "polyline/3", so the text cannot reveal a swap; the comparison of
    // object addresses can.
    std::vector const lines = {Polyline::create({{0, 0}, {1, 1}}, 3), Polyline::create({}, 3)};
    std::vector const mapLines = {MapPolyline::create({point, point}, 4)};
    auto const polygonOptions = PolygonShapeOptions::create("s", 0);
    auto const lineOptions = PolylineShapeOptions::create("s", 0);
    // The polygon creators take an optional layer ID, while the polyline creators are given the
    // plain string.
    std::optional<std::string> const layer = kShapeLayer;

    struct Case {
        char const* what;
        Home home;
        std::function<void()> act;
        ShapeMessage message;
        // Addresses the bridge should have received, in order. The vectors and the point above own
        // these objects for the whole test, so an equal address means the caller's own object and
        // not a copy.
        std::vector<void const*> objects;
    } const cases[] = {
        {"PolygonShape changeStyleAndData", Home::Layer,
         [&] { onView(PolygonShape::create(layer, "s1", polygonOptions))->changeStyleAndData("fills", polygons); },
         {"changePolygonStyle", {"fills", "[polygon/2,polygon/0]", "s1", kShapeLayer, kShapeView}, {}},
         {polygons[0].get(), polygons[1].get()}},
        {"dimming-screen PolygonShape changeStyleAndData", Home::DimScreen,
         [&] {
             onView(PolygonShape::create(std::nullopt, "s1", polygonOptions))->changeStyleAndData("dim", polygons);
         },
         {"changePolygonStyle", {"dim", "[polygon/2,polygon/0]", "s1", kShapeView}, {}},
         {polygons[0].get(), polygons[1].get()}},
        {"MapPolygonShape changeStyleAndData", Home::Layer,
         [&] { onView(MapPolygonShape::create(layer, "s1"))->changeStyleAndData("fills", mapPolygons); },
         {"changeMapPolygonStyle", {"fills", "[map polygon/1]", "s1", kShapeLayer, kShapeView}, {}},
         {mapPolygons[0].get()}},
        {"dimming-screen MapPolygonShape changeStyleAndData", Home::DimScreen,
         [&] { onView(MapPolygonShape::create(std::nullopt, "s1"))->changeStyleAndData("dim", {}); },
         {"changeMapPolygonStyle", {"dim", "[]", "s1", kShapeView}, {}},
         {}},
        {"PolylineShape changeStyleAndData", Home::Layer,
         [&] { onView(PolylineShape::create(kShapeLayer, "s1", lineOptions))->changeStyleAndData("roads", lines); },
         {"changePolylineStyle", {"roads", "[polyline/3,polyline/3]", "s1", kShapeLayer, kShapeView}, {}},
         {lines[0].get(), lines[1].get()}},
        {"MapPolylineShape changeStyleAndData", Home::Layer,
         [&] { onView(MapPolylineShape::create(kShapeLayer, "s1"))->changeStyleAndData("roads", mapLines); },
         {"changeMapPolylineStyle", {"roads", "[map polyline/4]", "s1", kShapeLayer, kShapeView}, {}},
         {mapLines[0].get()}},
        {"PolygonShape write position", Home::Layer,
         [&] { onView(PolygonShape::create(layer, "s1", polygonOptions))->setPosition(point); },
         {"setShapePosition", {"point(126.9,37.5)", "0", "s1", kShapeLayer, kShapeView}, {}},
         {point.get()}},
        {"dimming-screen PolygonShape write position", Home::DimScreen,
         [&] { onView(PolygonShape::create(std::nullopt, "s1", polygonOptions))->setPosition(point); },
         {"setShapePosition", {"point(126.9,37.5)", "s1", kShapeView}, {}},
         {point.get()}},
        {"PolylineShape write position", Home::Layer,
         [&] { onView(PolylineShape::create(kShapeLayer, "s1", lineOptions))->setPosition(point); },
         {"setShapePosition", {"point(126.9,37.5)", "1", "s1", kShapeLayer, kShapeView}, {}},
         {point.get()}},
        {"PolygonShape read position", Home::Layer,
         [&] { (void)onView(PolygonShape::create(layer, "s1", polygonOptions))->position(); },
         {"getShapePosition", {"s1", "0", kShapeLayer, kShapeView}, {}},
         {}},
        {"dimming-screen PolygonShape read position", Home::DimScreen,
         [&] { (void)onView(PolygonShape::create(std::nullopt, "s1", polygonOptions))->position(); },
         {"getShapePosition", {"s1", kShapeView}, {}},
         {}},
        {"PolylineShape read position", Home::Layer,
         [&] { (void)onView(PolylineShape::create(kShapeLayer, "s1", lineOptions))->position(); },
         {"getShapePosition", {"s1", "1", kShapeLayer, kShapeView}, {}},
         {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        engine->forget();
        c.act();
        // ASSERT rather than EXPECT, because the next line reads element 0 and an empty log would
        // make that access invalid.
        ASSERT_EQ(sentTo(c.home), std::vector{c.message});
        EXPECT_EQ(sentTo(c.home)[0].objects, c.objects);
        EXPECT_TRUE(sentElsewhere(c.home).empty());
    }

    // An empty point has no coordinate to hand over; a coordinate not finite
    // or off the globe, or a turn not finite, is refused before the bridge.
    engine->forget();
    // The five calls up to the silent() check run on handles with a live view and an answering
    // bridge, so the silence has to come from the values themselves.
    onView(PolygonShape::create(layer, "s1", polygonOptions))->setPosition(nullptr);
    onView(PolylineShape::create(kShapeLayer, "s1", lineOptions))->setPosition(nullptr);
    onView(PolygonShape::create(layer, "s1", polygonOptions))
        ->setPosition(MapPoint::create(std::numeric_limits<double>::quiet_NaN(), 0.0));
    // Points are given as longitude, then latitude: longitude 0 is valid, but latitude 100 lies
    // beyond the pole at 90.
    onView(PolylineShape::create(kShapeLayer, "s1", lineOptions))->setPosition(MapPoint::create(0.0, 100.0));
    onView(PolygonShape::create(layer, "s1", polygonOptions))
        ->setOrientation(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(engine->silent());
}

// Getters ask the bridge at every read, so a read right after a write still
// sees the engine's old state; writing position leaves basePosition alone.
TEST_F(ShapeHandlesTest, ReadsAskTheBridgeWhichHasNotRunTheWriteYet) {
    auto const options = PolygonShapeOptions::create("s", 0);
    // The same coordinate as the first scripted position. The two are told apart further down,
    // when the position answer changes to (9, 8) and basePosition has to stay at (1, 2).
    options->setBasePosition(MapPoint::create(1.0, 2.0));
    auto const shape = onView(PolygonShape::create(std::string(kShapeLayer), "s1", options));
    // The recording bridge answers reads from these fields and does not apply the writes it
    // records, so it plays an engine that has yet to run them.
    auto& bridge = *engine->vectorShapes;
    bridge.positionAnswer = GeoCoordinate{1.0, 2.0};
    bridge.orientationAnswer = 0.25;
    bridge.isShowAnswer = false;

    shape->setPosition(MapPoint::create(9.0, 8.0));
    shape->setOrientation(1.0);
    shape->show();
    // Reads (1, 2) although (9, 8) was written just before; a handle that cached its own write
    // would fail here.
    auto const first = shape->position();
    EXPECT_EQ(first->wgsCoord(), (GeoCoordinate{1.0, 2.0}));
    EXPECT_EQ(shape->orientation(), 0.25);
    EXPECT_FALSE(shape->isShow());
    EXPECT_EQ(shape->basePosition()->wgsCoord(), (GeoCoordinate{1.0, 2.0}));
    // Compares pointers, so the shape has to hand out the very point its options hold, not an
    // equal one.
    EXPECT_EQ(shape->basePosition(), options->basePosition());

    // Once the engine has moved the shape, the next read says so, in a new
    // point.
    bridge.positionAnswer = GeoCoordinate{9.0, 8.0};
    bridge.isShowAnswer = true;
    auto const second = shape->position();
    // A pointer comparison again: a point handed out earlier is not reused or updated by a later
    // read.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->wgsCoord(), (GeoCoordinate{9.0, 8.0}));
    EXPECT_TRUE(shape->isShow());
    EXPECT_EQ(shape->basePosition()->wgsCoord(), (GeoCoordinate{1.0, 2.0}));
    // Three writes, three reads and then two more reads make eight. The basePosition calls add
    // none, since they are answered without the bridge.
    EXPECT_EQ(bridge.messages.size(), 8u);
}

// Without an answer the reads still give a value of their type: a point
// without a coordinate, 0 and false.
TEST_F(ShapeHandlesTest, UnansweredReadsAreAnUnsetPointZeroAndFalse) {
    auto const polygonOptions = PolygonShapeOptions::create("s", 0);
    auto const lineOptions = PolylineShapeOptions::create("s", 0);
    // Generic because it takes handles of two classes, PolygonShape and PolylineShape. A failing
    // ASSERT inside leaves only this lambda, so the checks after it still run.
    auto const check = [&](auto const& shape, char const* what) {
        SCOPED_TRACE(what);
        auto const position = shape->position();
        ASSERT_NE(position, nullptr);
        EXPECT_FALSE(position->hasWgsCoord());
        EXPECT_EQ(shape->orientation(), 0.0);
        EXPECT_FALSE(shape->isShow());
    };
    // The answers differ from the defaults on purpose of the check: a read that reached a bridge
    // after all would give 2.0 or true instead of 0 and false.
    engine->vectorShapes->orientationAnswer = 2.0;
    engine->vectorShapes->isShowAnswer = true;
    engine->dimScreen->orientationAnswer = 2.0;
    engine->dimScreen->isShowAnswer = true;

    auto const layerShape = onView(PolygonShape::create(std::string(kShapeLayer), "a", polygonOptions));
    auto const dimShape = onView(PolygonShape::create(std::nullopt, "b", polygonOptions));
    auto const line = onView(PolylineShape::create(kShapeLayer, "c", lineOptions));
    // The handles got their view beforehand, so the lookup of the bridge is the one thing missing
    // in the next three checks.
    engine->answersBridges = false;
    check(layerShape, "no vector bridge");
    check(dimShape, "no dimming-screen bridge");
    check(line, "no vector bridge for a polyline");
    engine->answersBridges = true;

    // Used for two checks: first with no view at all, then with a view that has already ended.
    auto const orphan = PolygonShape::create(std::string(kShapeLayer), "d", polygonOptions);
    check(orphan, "no view set");
    {
        auto const shortLived = doubles::LabelTestView::create(kShapeView, engine);
        orphan->setView(shortLived);
    }
    check(orphan, "view gone");
    // Covers all five checks above: none of their reads may have left a message.
    EXPECT_TRUE(engine->silent());

    // The bridge itself has no point for a shape it does not hold.
    auto const position = layerShape->position();
    // Bridges answer again here and positionAnswer was not set in this test, so the point without
    // a coordinate now stems from the bridge's reply instead of a missing bridge.
    ASSERT_NE(position, nullptr);
    EXPECT_FALSE(position->hasWgsCoord());
}

// Layer ID, shape ID, view and user object live in the handle itself. They can be read before a
// view is set, and reading or writing them sends nothing.
TEST_F(ShapeHandlesTest, StoredFieldsAnswerWithoutTheBridge) {
    auto const options = PolygonShapeOptions::create("s", 0);
    auto const dim = PolygonShape::create(std::nullopt, "d1", options);
    EXPECT_EQ(dim->layerID(), std::nullopt);
    EXPECT_EQ(dim->shapeID(), "d1");
    EXPECT_EQ(dim->view(), nullptr);
    EXPECT_FALSE(dim->userObject().has_value());
    // Wrapped in std::string because std::any keeps the exact type: a bare literal would be stored
    // as a char pointer and the cast below would throw.
    dim->setUserObject(std::string("mine"));
    EXPECT_EQ(std::any_cast<std::string>(dim->userObject()), "mine");
    dim->setView(view);
    EXPECT_EQ(dim->view(), view);

    auto const line = MapPolylineShape::create(kShapeLayer, "l1");
    EXPECT_EQ(line->layerID(), std::optional<std::string>(kShapeLayer));
    EXPECT_EQ(line->shapeID(), "l1");
    EXPECT_TRUE(engine->silent());
}

// Sharing: the shape type comes from the shape's class; a host's own Shape,
// a dimming-screen shape and an empty one send nothing. Removal sends the
// shape ID only, for every kind.
TEST_F(ShapeHandlesTest, APoiSharesItsTransformWithTheShapesOfALayer) {
    // The POI brings the view; the shapes below get none. Its layer "labels" differs from theirs,
    // so the expected "shapes" shows that the message names the shape's layer.
    auto const poi = Poi::create("labels", "poi-1", true, view);
    auto const polygonOptions = PolygonShapeOptions::create("s", 0);
    struct Case {
        char const* what;
        std::shared_ptr<Shape> shape;
        std::optional<ShapeArgs> share;  // none: nothing is sent
    } const cases[] = {
        {"PolygonShape", PolygonShape::create(std::string("shapes"), "a", polygonOptions),
         ShapeArgs{"poi:poi-1", "a", "0", "shapes", kShapeView}},
        {"MapPolygonShape", MapPolygonShape::create(std::string("shapes"), "b"),
         ShapeArgs{"poi:poi-1", "b", "0", "shapes", kShapeView}},
        {"PolylineShape", PolylineShape::create("shapes", "c", PolylineShapeOptions::create("s", 0)),
         ShapeArgs{"poi:poi-1", "c", "1", "shapes", kShapeView}},
        {"MapPolylineShape", MapPolylineShape::create("shapes", "d"),
         ShapeArgs{"poi:poi-1", "d", "1", "shapes", kShapeView}},
        {"dimming-screen PolygonShape", PolygonShape::create(std::nullopt, "e", polygonOptions), std::nullopt},
        {"dimming-screen MapPolygonShape", MapPolygonShape::create(std::nullopt, "f"), std::nullopt},
        {"host's own Shape", std::make_shared<HostShape>(), std::nullopt},
    };
    auto& sent = engine->labels->messages;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        engine->forget();
        // For the first case this should record poi:poi-1, a, 0, shapes, map-s: the POI, the
        // shape's ID, type and layer, then the view.
        poi->shareTransformWithShape(c.shape);
        if (c.share) {
            ASSERT_EQ(sent, (std::vector<ShapeMessage>{{"addPoiTransformShareWithShape", *c.share, {}}}));
            EXPECT_EQ(sent[0].objects, std::vector<void const*>{poi.get()});
        } else {
            EXPECT_TRUE(sent.empty());
        }

        engine->forget();
        // Runs for the shapes that could not be shared too, and a message is expected each time,
        // because removal needs neither a layer nor a known class.
        poi->removeShareTransformWithShape(c.shape);
        ASSERT_EQ(sent, (std::vector<ShapeMessage>{
                            {"removePoiTransformShareWithShape", {"poi:poi-1", c.shape->shapeID(), kShapeView}, {}}}));
        EXPECT_EQ(sent[0].objects, std::vector<void const*>{poi.get()});
        EXPECT_TRUE(engine->vectorShapes->messages.empty());
        EXPECT_TRUE(engine->dimScreen->messages.empty());
    }

    engine->forget();
    poi->shareTransformWithShape(nullptr);
    poi->removeShareTransformWithShape(nullptr);
    // An empty weak pointer stands for a view that is gone. The shape used with it is the first
    // case, which did send a message with a live view, so the silence is due to the POI.
    auto const gonePoi = Poi::create("labels", "poi-2", true, std::weak_ptr<ViewBase>());
    gonePoi->shareTransformWithShape(cases[0].shape);
    gonePoi->removeShareTransformWithShape(cases[0].shape);
    EXPECT_TRUE(engine->silent());
}

TEST_F(ShapeHandlesTest, DroppingTheHostsReferencesFreesHandlesAndOptions) {
    std::weak_ptr<PolygonShape> polygon;
    std::weak_ptr<PolygonShapeOptions> polygonOptions;
    std::weak_ptr<MapPoint> basePosition;
    std::weak_ptr<PolylineShape> line;
    std::weak_ptr<MapPolylineShape> mapLine;
    {
        auto const options = PolygonShapeOptions::create("s", 0);
        auto const shape = onView(PolygonShape::create(std::string(kShapeLayer), "s1", options));
        shape->setUserObject(options);  // the host may keep anything there
        auto const lineShape = onView(PolylineShape::create(kShapeLayer, "l1", PolylineShapeOptions::create("s", 0)));
        auto const mapLineShape = onView(MapPolylineShape::create(kShapeLayer, "m1"));
        polygon = shape;
        polygonOptions = options;
        basePosition = options->basePosition();
        line = lineShape;
        mapLine = mapLineShape;
        // An empty std::any replaces the stored options and releases the reference the shape held
        // through it.
        shape->setUserObject({});
    }
    // The fixture's view and engine are still alive at this point, so expiry also shows that
    // neither keeps a handle that was set on the view.
    EXPECT_TRUE(polygon.expired());
    EXPECT_TRUE(polygonOptions.expired());
    EXPECT_TRUE(basePosition.expired());
    EXPECT_TRUE(line.expired());
    EXPECT_TRUE(mapLine.expired());

    // A handle holds its view weakly.
    auto const shape = onView(MapPolygonShape::create(std::nullopt, "d1"));
    std::weak_ptr<ViewBase> const weakView = view;
    // Drops the fixture's own reference while the handle lives on; if the handle or the engine
    // owned the view, the next check would fail.
    view.reset();
    EXPECT_TRUE(weakView.expired());
    EXPECT_EQ(shape->view(), nullptr);
}

}  // namespace
}  // namespace varmo::sdk

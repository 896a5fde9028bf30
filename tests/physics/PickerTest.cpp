/*
 * Checks how the pickers choose a hit among layers, send pick events and treat the shared far
 * limit, and how Collisions stores, compares and copies its hits. A picker test adds layers, puts
 * shapes in them and calls frame, which fills the collectors that the pickers search; a shape
 * added afterwards needs another frame. Rays made by downAt start at z = 1000, so a square at
 * height z is 1000 - z away and the higher square is the nearer one. The Collisions tests work
 * without a scene.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "physics/PhysicsTestSupport.h"
#include "support/SceneDoubles.h"
#include "support/TestRenderView.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/pick/Collisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/pick/NearestAndLayerOrderPicker.h"
#include "varmo/scene/pick/NearestPicker.h"

namespace varmo::physics::pick {
namespace {

using physics::testing::MakeChunk;
using physics::testing::MakeGroundSquare;
using physics::testing::MakePickableShape;
using physics::testing::MakeRay;
using physics::testing::PickableShape;
using physics::testing::Vector3;
using Intersection = math::intersection::IntersectionT<double, double>;
using Rectangle = base::toolkit::RectangleT<int>;
using Vector2 = math::algebra::Vector2T<double, double>;
using Names = std::vector<std::string>;
using scene::pick::NearestAndLayerOrderPicker;
using scene::pick::NearestPicker;
using scene::pick::PickerBase;

// The value the shared far limit must have after a pick, which amounts to no limit.
constexpr double kLargest = std::numeric_limits<double>::max();

// Counts what a dispatcher's two-argument listeners of event type 0 hear.
struct PickListener {
    explicit PickListener(base::event::IEventDispatcher& source) {
        // The member initialiser of listener has run before this body, so a complete delegate is
        // registered.
        source.addEventListener(0u, listener);
    }

    int count = 0;
    // Starts at a value other than the event type 0, so that reading 0 proves an event came in.
    std::uint32_t type = 99;
    std::uint32_t code = 0;
    std::shared_ptr<base::object::IObject> object;
    // The delegate captures this, so a PickListener has to stay at its address while its
    // dispatcher can still send events.
    base::event::EventObjectListenerPtr listener =
        base::functional::MakeDelegate<void(base::event::Event const&, std::shared_ptr<base::object::IObject> const&)>(
            [this](base::event::Event const& event, std::shared_ptr<base::object::IObject> const& result) {
                ++count;
                type = event.type;
                code = event.actionType;
                object = result;
            });
};

// A scene of recording layers on the test render view, each holding real
// pickable shapes that a frame hands to the layer's collector.
class PickerTest : public ::testing::Test {
protected:
    // The order of calls numbers the layers from 0. Both lists grow together, and that number is
    // the index the other helpers expect, so a layer must be added before its shapes.
    std::shared_ptr<test::RecordingLayer> addLayer(std::string const& id, bool collisionable = true) {
        auto layer = std::make_shared<test::RecordingLayer>(id);
        layer->setCollisionable(collisionable);
        view.getSceneManager()->addLayer(layer, false);
        _layers.push_back(layer);
        _shapes.emplace_back();
        return layer;
    }
    // A ground square around (x, y) at height z in the layer.
    PickableShape addSquare(std::size_t layer, double x, double y, double z, std::string const& id) {
        // The height and place are in the vertices, so the shape itself stays at the origin. The
        // square has half size 1 and faces up, towards the rays of downAt.
        auto made = MakePickableShape({MakeGroundSquare(x, y, z, 1, id)});
        _shapes[layer].push_back(made.shape);
        return made;
    }
    void addShape(std::size_t layer, std::shared_ptr<scene::node::shape::IShape> const& shape) {
        _shapes[layer].push_back(shape);
    }
    // What a drawn frame leaves behind for picking.
    void frame() {
        // The shapes are handed over after the view's own pass, each to the collector of the layer
        // with the same index.
        view.extractScene();
        for (std::size_t i = 0; i < _layers.size(); ++i) {
            for (auto const& shape : _shapes[i]) {
                shape->extractScene(_layers[i]->getShapeCollector());
            }
        }
    }
    static math::intersection::RayT<double, double> downAt(double x, double y) {
        // The direction has length 1, so hit distances are in world units. The screen point is
        // arbitrary and lets a test see it arrive in the result.
        auto ray = MakeRay(Vector3(x, y, 1000), Vector3(0, 0, -1));
        ray.screenPoint = {12, 34};
        return ray;
    }

    test::TestRenderView view;

private:
    std::vector<std::shared_ptr<test::RecordingLayer>> _layers;
    std::vector<std::vector<std::shared_ptr<scene::node::shape::IShape>>> _shapes;
};

TEST_F(PickerTest, NearestPickerComparesLayersUnlessTold) {
    addLayer("A");
    addLayer("B");
    addLayer("C");
    addSquare(0, 0, 0, 10, "a");
    addSquare(1, 0, 0, 50, "b");
    addSquare(2, 0, 0, 50, "c");
    frame();
    NearestPicker picker(view);
    // Square a is 990 away, b and c are both 950 away. The nearest hit wins across layers, and on
    // a tie the layer named earlier keeps it. The point (0.5, 0.5) lies on the diagonal shared by
    // the square's two triangles and still counts as one hit.
    auto const& result = picker.pickRay(downAt(0.5, 0.5), Names{"A", "B", "C"}, 0);
    ASSERT_EQ(result->getCollisionCount(), 1u);
    EXPECT_EQ(result->getLayer(), "B");
    EXPECT_EQ(result->getCollision(0)->id, "b");
    EXPECT_DOUBLE_EQ(result->getCollision(0)->distance, 950.0);
    EXPECT_EQ(result->getCollision(0)->position, Vector3(0.5, 0.5, 50));
    EXPECT_EQ(result->getScreenPoint(), Vector2(12, 34));

    // Without the comparison the first named layer with a hit ends the search, so a wins although
    // b is nearer.
    picker.setComareLayer(false);
    // The picker hands out the same result object again, so a caller who needs an earlier pick
    // must copy it before the next one.
    auto const& first = picker.pickRay(downAt(0.5, 0.5), Names{"A", "B", "C"}, 0);
    EXPECT_EQ(&first, &result);
    EXPECT_EQ(first->getLayer(), "A");
    EXPECT_EQ(first->getCollision(0)->id, "a");
}

TEST_F(PickerTest, NearestAndLayerOrderPickerTakesTheFirstLayerWithAHit) {
    addLayer("A");
    addLayer("B");
    addLayer("C");
    addSquare(0, 40, 40, 900, "a, elsewhere");
    addSquare(1, 0, 0, 10, "b far");
    addSquare(1, 0, 0, 20, "b near");
    addSquare(1, 0, 0, 20, "b near too");
    addSquare(2, 0, 0, 500, "c nearest");
    frame();
    NearestAndLayerOrderPicker picker(view);
    // Layer A has a shape but no hit under the ray, so the search goes on to B. There both near
    // squares are 980 away and the one collected first is kept. Square c is only 500 away but is
    // not considered, since B already answered.
    auto const& result = picker.pickRay(downAt(0, 0.5), Names{"A", "B", "C"}, 0);
    ASSERT_EQ(result->getCollisionCount(), 1u);
    EXPECT_EQ(result->getLayer(), "B");
    EXPECT_EQ(result->getCollision(0)->id, "b near");
}

TEST_F(PickerTest, MissingAndNonCollisionableLayersAreSkipped) {
    addLayer("solid");
    addLayer("ghost", false);
    addSquare(0, 0, 0, 10, "solid");
    // The ghost square lies in front of the solid one, so a picker that ignored the collisionable
    // flag would report it.
    addSquare(1, 0, 0, 500, "ghost");
    frame();
    NearestAndLayerOrderPicker ordered(view);
    NearestPicker nearest(view);
    // Both pickers are cast to their base because the braced list needs a single element type.
    for (PickerBase* picker : {static_cast<PickerBase*>(&ordered), static_cast<PickerBase*>(&nearest)}) {
        // The unusable layers come first, which shows that they are passed over and do not end the
        // search.
        auto const& result = picker->pickRay(downAt(0, 0.5), Names{"missing", "ghost", "solid"}, 0);
        ASSERT_EQ(result->getCollisionCount(), 1u);
        EXPECT_EQ(result->getLayer(), "solid");
        EXPECT_EQ(picker->pickRay(downAt(0, 0.5), Names{"missing", "ghost"}, 0)->getCollisionCount(), 0u);
    }
}

TEST_F(PickerTest, MeshWithoutAPhysicsModelIsSkipped) {
    addLayer("A");
    // Its renderable is collected in front of the real hit.
    auto const bare = scene::factory::ShapeFactory::CreateShape();
    // The mesh has something to draw but no physics model, so it reaches the collector with
    // nothing to ask about the ray.
    auto const mesh = scene::factory::ShapeFactory::CreateMesh();
    mesh->addRenderable(scene::factory::ShapeFactory::CreateRenderable());
    bare->addMesh(mesh);
    addShape(0, bare);
    addSquare(0, 0, 0, 10, "real");
    frame();
    // Makes sure that the bare mesh was really collected; otherwise the pick below would prove
    // nothing about skipping it.
    ASSERT_EQ(view.getShapeCollector("A")->getRenderableCount(), 2);
    NearestAndLayerOrderPicker picker(view);
    EXPECT_EQ(picker.pickRay(downAt(0, 0.5), "A", 0)->getCollision(0)->id, "real");
}

TEST_F(PickerTest, PickEventReachesOnlyTheHitLayer) {
    auto const a = addLayer("A");
    auto const b = addLayer("B");
    addSquare(1, 0, 0, 10, "b");
    frame();
    PickListener onA(*a);
    PickListener onB(*b);
    NearestAndLayerOrderPicker picker(view);
    PickListener onPicker(picker);
    int plainCalls = 0;
    // A listener taking the event alone, registered on both the picker and the hit layer. It stays
    // at zero calls because the pick event goes out with its result to two-argument listeners.
    auto const plain = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&plainCalls](base::event::Event const&) { ++plainCalls; });
    picker.addEventListener(0u, plain);
    b->addEventListener(0u, plain);

    auto const& result = picker.pickRay(downAt(0, 0.5), Names{"A", "B"}, 42);
    EXPECT_EQ(onB.count, 1);
    EXPECT_EQ(onB.type, 0u);
    // The code given to pickRay arrives as the event's action type, and the object sent along is
    // the very result that the picker returns.
    EXPECT_EQ(onB.code, 42u);
    EXPECT_EQ(onB.object, result);
    EXPECT_EQ(onA.count, 0);
    EXPECT_EQ(onPicker.count, 0);
    EXPECT_EQ(plainCalls, 0);
    EXPECT_EQ(picker.getEventCode(), 42);

    // No hit names no layer, so nothing is sent.
    picker.pickRay(downAt(50, 50), Names{"A", "B"}, 7);
    EXPECT_EQ(onB.count, 1);
    EXPECT_EQ(onA.count, 0);

    // Switching events off silences the layer, but the pick still runs and stores its event code.
    picker.setFireEvent(false);
    picker.pickRay(downAt(0, 0.5), Names{"A", "B"}, 8);
    EXPECT_EQ(onB.count, 1);
    EXPECT_EQ(picker.getEventCode(), 8);
}

TEST_F(PickerTest, ClippingFarIsTheLargestDoubleAfterEveryPick) {
    addLayer("A");
    addSquare(0, 0, 0, 10, "square");
    // Two indices are one short of a triangle, so testing this chunk throws std::out_of_range. The
    // shape is not in a layer yet and leaves the first pick undisturbed.
    auto broken = MakePickableShape({MakeChunk({{-1, -1, 5, 0}, {1, -1, 5, 0}, {0, 1, 5, 0}}, {0, 1}, "broken")});
    frame();
    NearestPicker picker(view);
    // A far limit left low by someone else does not cut the pick short.
    Intersection::ClippingFar = 5.0;
    EXPECT_EQ(picker.pickRay(downAt(0, 0.5), "A", 0)->getCollisionCount(), 1u);
    EXPECT_EQ(Intersection::ClippingFar, kLargest);

    // Exceptions of the hierarchies reach the caller, and the limit is
    // restored all the same.
    addShape(0, broken.shape);
    // The broken shape reaches the collector only through a new frame.
    frame();
    // The limit is a static member shared by all users of this intersection type. Setting it to 5
    // again shows that the pick restores the largest value on the way out of an exception, not
    // just on a normal return.
    Intersection::ClippingFar = 5.0;
    EXPECT_THROW(picker.pickRay(downAt(0, 0.5), "A", 0), std::out_of_range);
    EXPECT_EQ(Intersection::ClippingFar, kLargest);
}

TEST_F(PickerTest, ScreenPointIsPickedThroughTheViewRay) {
    // The point (150, 200) is the middle of this viewport, so its ray runs along the camera's axis
    // and meets the square at 1000 - 10 = 990. The point (5, 5) near a corner passes far beside
    // it.
    view.setViewport(Rectangle(0, 0, 300, 400));
    auto const& camera = view.getSceneManager()->getCamera();
    camera->setPosition(Vector3(0, 0, 1000));
    // The new camera position has to be applied before a view ray is built from it.
    camera->updateTransform();
    addLayer("A");
    addSquare(0, 0, 0, 10, "centre");
    frame();
    NearestPicker picker(view);
    auto const& result = picker.pickScreenPoint(Vector2(150, 200), "A", 3);
    ASSERT_EQ(result->getCollisionCount(), 1u);
    EXPECT_EQ(result->getCollision(0)->id, "centre");
    EXPECT_NEAR(result->getCollision(0)->distance, 990.0, 1e-6);
    EXPECT_EQ(result->getScreenPoint(), Vector2(150, 200));
    EXPECT_EQ(picker.getRay().origin, Vector3(0, 0, 1000));
    EXPECT_EQ(picker.getRay().screenPoint, Vector2(150, 200));
    EXPECT_EQ(picker.pickScreenPoint(Vector2(5, 5), Names{"A"}, 3)->getCollisionCount(), 0u);
}

TEST(CollisionsTest, CountAboveTheSlotsThrowsAndIsKept) {
    Collisions result(1);
    try {
        // The count is stored although the call throws, so a caller who catches the exception
        // finds a count of 2 over a single slot. Reading the second slot then throws as well.
        result.setCollisionCount(2);
        ADD_FAILURE() << "no exception";
    } catch (std::logic_error const& error) {
        EXPECT_STREQ(error.what(), "Out of range!");
    }
    EXPECT_EQ(result.getCollisionCount(), 2u);
    EXPECT_THROW(result.getCollision(1), std::out_of_range);
}

TEST(CollisionsTest, CompareNeedsHitsWithTheSameIdsAndLayer) {
    auto const a = std::make_shared<Collisions>(2);
    auto const b = std::make_shared<Collisions>(2);
    // Two results without hits do not count as equal, even though nothing in them differs.
    EXPECT_FALSE(a->compare(b));
    for (auto const& r : {a, b}) {
        r->setCollisionCount(2);
        r->getCollision(0)->id = "x";
        r->getCollision(1)->id = "y";
        r->setLayer("L");
    }
    // Distances play no part in the comparison; the number of hits, their ids and the layer do.
    b->getCollision(0)->distance = 99;
    EXPECT_TRUE(a->compare(b));
    b->getCollision(1)->id = "z";
    EXPECT_FALSE(a->compare(b));
    b->getCollision(1)->id = "y";
    b->setLayer("M");
    EXPECT_FALSE(a->compare(b));
    b->setLayer("L");
    b->setCollisionCount(1);
    EXPECT_FALSE(a->compare(b));
}

TEST(CollisionsTest, CopyFromTakesOnlyTheListedFields) {
    auto const from = std::make_shared<Collisions>(2);
    from->setCollisionCount(2);
    auto const chunk = scene::factory::ShapeFactory::CreateChunk(2);
    Collision& hit = *from->getCollision(1);
    hit.chunk = chunk;
    hit.id = "id";
    hit.distance = 5;
    hit.position = Vector3(1, 2, 3);
    hit.triangle = {3, 4, 5};
    hit.pixelOffset = {9, 9};
    hit.type = "type";
    hit.groupId = "group";
    from->setLayer("layer");
    from->setScreenPoint(Vector2(7, 8));

    auto const to = std::make_shared<Collisions>(2);
    // Marks a field that copyFrom leaves alone. The type must survive, and pixelOffset and groupId
    // must keep the target's defaults instead of taking over (9, 9) and "group".
    to->getCollision(1)->type = "mine";
    to->copyFrom(from);
    EXPECT_EQ(to->getCollisionCount(), 2u);
    Collision const& copy = *to->getCollision(1);
    EXPECT_EQ(copy.chunk, chunk);
    EXPECT_EQ(copy.id, "id");
    EXPECT_EQ(copy.distance, 5);
    EXPECT_EQ(copy.position, Vector3(1, 2, 3));
    EXPECT_EQ(copy.triangle, (std::array<std::uint32_t, 3>{3, 4, 5}));
    EXPECT_EQ(copy.pixelOffset, (math::algebra::Vector2T<float, float>(0, 0)));
    EXPECT_EQ(copy.type, "mine");
    EXPECT_EQ(copy.groupId, "");
    EXPECT_EQ(to->getLayer(), "layer");
    EXPECT_EQ(to->getScreenPoint(), Vector2(7, 8));
    EXPECT_TRUE(to->compare(from));

    // More hits than slots: the slots that fit are copied, then it throws.
    auto const small = std::make_shared<Collisions>(1);
    from->getCollision(0)->id = "zero";
    // The first slot is written before the second one fails, so after the exception the target
    // holds a partial copy.
    EXPECT_THROW(small->copyFrom(from), std::out_of_range);
    EXPECT_EQ(small->getCollision(0)->id, "zero");
}

TEST(CollisionsTest, ResetEmptiesChunksIdsCountAndLayerOnly) {
    Collisions result(1);
    result.setCollisionCount(1);
    result.getCollision(0)->chunk = scene::factory::ShapeFactory::CreateChunk(2);
    result.getCollision(0)->id = "id";
    result.getCollision(0)->distance = 3;
    result.setLayer("layer");
    result.setScreenPoint(Vector2(1, 1));
    // Distance and screen point keep their old values. Slots stay readable while the count is 0,
    // so the count has to be checked before a slot's content is used.
    result.reset();
    EXPECT_EQ(result.getCollisionCount(), 0u);
    EXPECT_EQ(result.getLayer(), "");
    EXPECT_EQ(result.getCollision(0)->chunk, nullptr);
    EXPECT_EQ(result.getCollision(0)->id, "");
    EXPECT_EQ(result.getCollision(0)->distance, 3);
    EXPECT_EQ(result.getScreenPoint(), Vector2(1, 1));
}

}  // namespace
}  // namespace varmo::physics::pick

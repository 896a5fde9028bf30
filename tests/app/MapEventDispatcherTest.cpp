#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "geometry/PlacementTestSupport.h"
#include "physics/PhysicsTestSupport.h"
#include "scene/ZoneTestSupport.h"
#include "support/SceneDoubles.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestLabelPolicy.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/app/event/MapLabelAppEvent.h"
#include "varmo/app/event/MapLabelEventDispatcher.h"
#include "varmo/app/event/MapObjectAppEvent.h"
#include "varmo/app/event/MapObjectEventDispatcher.h"
#include "varmo/app/event/MapTerrainEventDispatcher.h"
#include "varmo/app/event/MapZoneAppEvent.h"
#include "varmo/app/event/MapZoneEventDispatcher.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/physics/PixelPhysicsModel.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/physics/pick/Collisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/IZoneDetail.h"
#include "varmo/scene/layer/IZoneLayer.h"
#include "varmo/scene/layer/event/ZoneLayerEvent.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/pick/NearestAndLayerOrderPicker.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "view/RenderViewRig.h"

namespace varmo::test::appevent {
namespace {

using base::event::Event;
using varmo::app::event::MapLabelAppEvent;
using varmo::app::event::MapTerrainAppEvent;
using varmo::app::event::MapZoneAppEvent;
using Vector2 = math::algebra::Vector2T<double, double>;
using Vector3 = math::algebra::Vector3T<double, double>;

// Copies the records it hears (they are reused by their dispatcher).
template <class Record>
struct Heard {
    std::vector<Record> records;
    base::event::EventListenerPtr listener =
        base::functional::MakeDelegate<void(Event const&)>([this](Event const& event) {
            auto const* record = dynamic_cast<Record const*>(&event);
            ASSERT_NE(record, nullptr);
            records.push_back(*record);
        });
};

// A map view on a real render view (OpenGL ES device on Mesa) with a label
// layer named after the view's label manager, whose screen tree holds one
// placed label, a terrain whose layer holds a ground square, and a real
// picker.
class MapEventDispatcherTest : public ::testing::Test {
protected:
    static constexpr char kLabelLayer[] = "labels-of-map";

    MapEventDispatcherTest() : engine(dir.path(), dir.path()) {}

    void SetUp() override {
        VARMO_APP_START_RIG(rig);
        view = rig.view;
        engine.addRenderView(view);
        view->setViewport({0, 0, 1024, 768});
        picker = std::make_unique<scene::pick::NearestAndLayerOrderPicker>(*view);

        // The view's own label manager names the label layer.
        auto const& labelManager = view->getGeometryManager()->getLabelManager();
        ASSERT_TRUE(labelManager);
        labelManager->setId(kLabelLayer);

        labelLayer = addLayer(kLabelLayer);
        info.screenBvh = std::make_shared<physics::bvh::LabelBVHNode>(view.get(), &info.clickablePolicyNames);
        info.screenBvh->build();
        labelShape = scene::factory::ShapeFactory::CreateShape();
        auto const mesh = scene::factory::ShapeFactory::CreateMesh();
        mesh->addRenderable(scene::factory::ShapeFactory::CreateRenderable());
        auto const model = physics::factory::PhysicsFactory::CreatePhysicsModel(1, 2);
        model->setRoot(info.screenBvh);
        mesh->setPhysicsModel(model);
        labelShape->addMesh(mesh);

        groundLayer = addLayer("ground");
        auto const terrain = scene::factory::MapTerrainFactory::CreateFlatTerrain(
            *view, Vector3(-1000, -1000, 0), Vector3(1000, 1000, 0));
        terrain->setTerrainLayer(groundLayer);
        view->getSceneManager()->setTerrain(terrain);
        auto const chunk = physics::testing::MakeGroundSquare(5, 6, 0, 2, "tile-7-8-9");
        chunk->setName("road");
        groundShape = physics::testing::MakePickableShape({chunk}).shape;
    }

    std::shared_ptr<RecordingLayer> addLayer(std::string const& id) {
        auto layer = std::make_shared<RecordingLayer>(id);
        view->getSceneManager()->addLayer(layer, false);
        return layer;
    }

    // A label of the policy "pois" placed at (100, 100, 40, 40) on screen.
    void placeLabel() {
        policy.setPolicyData([] {
            physics::label::policy::PolicyData data;
            data.name = "pois";
            return data;
        }());
        auto data = label.label->getData();
        data.type = "cafe";
        data.name = "Seven Beans";
        label.label->setData(data);
        label.label->setPixelOffset(placement::Vector2f(3, -4));
        label.label->setPosition(Vector2(10, 20));
        label.label->setPolicy(&policy);
        ASSERT_TRUE(info.screenBvh->registChunk(label.iconChunk, {}, "pois"));
        info.clickablePolicyNames = {"pois"};
    }

    // What a drawn frame leaves for picking: the view's collector table
    // rebuilt by the draw, and the layers' collectors filled.
    void frame() {
        view->draw(false);
        labelShape->extractScene(labelLayer->getShapeCollector());
        groundShape->extractScene(groundLayer->getShapeCollector());
    }

    static physics::testing::Ray downAt(double x, double y) {
        auto ray = physics::testing::MakeRay(Vector3(x, y, 1000), Vector3(0, 0, -1));
        ray.screenPoint = Vector2(12, 34);
        return ray;
    }

    ScopedTempDir dir;
    TestEngine engine;
    view::RenderViewRig rig;
    std::shared_ptr<varmo::view::RenderView> view;
    geometry::label::CompetitionInformation info;
    std::shared_ptr<RecordingLayer> labelLayer;
    std::shared_ptr<RecordingLayer> groundLayer;
    std::shared_ptr<scene::node::shape::IShape> labelShape;
    std::shared_ptr<scene::node::shape::IShape> groundShape;
    RecordingLabelPolicy policy;
    placement::BoxLabel label{placement::box(100, 100, 40, 40), "poi-7"};
    std::unique_ptr<scene::pick::NearestAndLayerOrderPicker> picker;
};

TEST_F(MapEventDispatcherTest, LabelPickBecomesOneLabelClick) {
    placeLabel();
    frame();
    varmo::app::event::MapLabelEventDispatcher dispatcher(&engine, view.get());
    Heard<MapLabelAppEvent> heard;
    dispatcher.addEventListener(0, heard.listener);

    auto const& result = picker->pickScreenPoint(Vector2(120, 120), kLabelLayer, 3);
    ASSERT_EQ(result->getCollisionCount(), 1u);
    picker->pickScreenPoint(Vector2(118, 125), kLabelLayer, 4);
    ASSERT_EQ(heard.records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        auto const& click = heard.records[i];
        ASSERT_EQ(click.getCount(), 1u);
        EXPECT_EQ(click.type, 0u);
        EXPECT_EQ(click.sender, &dispatcher);
        EXPECT_EQ(click.getType(0), "cafe");
        EXPECT_EQ(click.getId(0), "poi-7");
        EXPECT_EQ(click.getGroupId(0), "pois");
        EXPECT_EQ(click.getName(0), "Seven Beans");
        EXPECT_DOUBLE_EQ(click.getPosition(0).x, 10.0);
        EXPECT_DOUBLE_EQ(click.getPosition(0).y, 20.0);
        EXPECT_FLOAT_EQ(click.getPixelOffset(0).x, 3.0f);
        EXPECT_FLOAT_EQ(click.getPixelOffset(0).y, -4.0f);
    }
    EXPECT_EQ(heard.records[0].actionType, 3u);
    EXPECT_EQ(heard.records[0].getScreenPoint(), Vector2(120, 120));
    EXPECT_EQ(heard.records[1].actionType, 4u);
    EXPECT_EQ(heard.records[1].getScreenPoint(), Vector2(118, 125));

    // A miss names no layer, so nothing is dispatched.
    picker->pickScreenPoint(Vector2(600, 600), kLabelLayer, 3);
    EXPECT_EQ(heard.records.size(), 2u);
}

// A document whose labels are all of the second group draws them in the
// label manager's background layer alone: its picks are clicks too.
TEST_F(MapEventDispatcherTest, ALabelPickOfTheBackgroundLayerBecomesALabelClick) {
    auto const ids = view->getGeometryManager()->getLabelManager()->getLayerIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], kLabelLayer);
    auto const background = addLayer(ids[1]);
    placeLabel();
    view->draw(false);
    labelShape->extractScene(background->getShapeCollector());
    varmo::app::event::MapLabelEventDispatcher dispatcher(&engine, view.get());
    Heard<MapLabelAppEvent> heard;
    dispatcher.addEventListener(0, heard.listener);

    EXPECT_EQ(picker->pickScreenPoint(Vector2(120, 120), kLabelLayer, 3)->getCollisionCount(), 0u);
    ASSERT_EQ(picker->pickScreenPoint(Vector2(120, 120), ids[1], 3)->getCollisionCount(), 1u);
    ASSERT_EQ(heard.records.size(), 1u);
    EXPECT_EQ(heard.records[0].getId(0), "poi-7");
    EXPECT_EQ(heard.records[0].actionType, 3u);
}

TEST_F(MapEventDispatcherTest, ResultWithoutCollisionOrOfAnotherClassDispatchesNothing) {
    varmo::app::event::MapLabelEventDispatcher labels(&engine, view.get());
    varmo::app::event::MapTerrainEventDispatcher terrain(&engine, view.get());
    Heard<MapLabelAppEvent> labelClicks;
    Heard<MapTerrainAppEvent> terrainClicks;
    labels.addEventListener(0, labelClicks.listener);
    terrain.addEventListener(0, terrainClicks.listener);

    auto const empty = std::make_shared<physics::pick::Collisions>(1);
    Event const pick(nullptr, 0, 1);
    labels.onPicked(pick, empty);
    terrain.onPicked(pick, empty);
    labels.onPicked(pick, std::make_shared<Event>());
    terrain.onPicked(pick, nullptr);
    EXPECT_TRUE(labelClicks.records.empty());
    EXPECT_TRUE(terrainClicks.records.empty());
}

TEST_F(MapEventDispatcherTest, EachCollisionIsReportedOnItsOwn) {
    varmo::app::event::MapLabelEventDispatcher labels(&engine, view.get());
    varmo::app::event::MapTerrainEventDispatcher terrain(&engine, view.get());
    Heard<MapLabelAppEvent> labelClicks;
    Heard<MapTerrainAppEvent> terrainClicks;
    labels.addEventListener(0, labelClicks.listener);
    terrain.addEventListener(0, terrainClicks.listener);

    auto const result = std::make_shared<physics::pick::Collisions>(3);
    result->setCollisionCount(3);
    result->setLayer("ground");
    for (std::uint32_t i = 0; i < 3; ++i) {
        auto& collision = *result->getCollision(i);
        collision.id = "label-" + std::to_string(i);
        collision.chunk = physics::testing::MakeGroundSquare(0, 0, 0, 1, "chunk-" + std::to_string(i));
        collision.position = Vector3(i, 0, 0);
    }
    labels.onPicked(Event(nullptr, 0, 2), result);
    terrain.onPicked(Event(nullptr, 0, 2), result);
    ASSERT_EQ(labelClicks.records.size(), 3u);
    ASSERT_EQ(terrainClicks.records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(labelClicks.records[i].getCount(), 1u);
        EXPECT_EQ(labelClicks.records[i].getId(0), "label-" + std::to_string(i));
        EXPECT_EQ(terrainClicks.records[i].getCount(), 1u);
        EXPECT_EQ(terrainClicks.records[i].getId(0), "chunk-" + std::to_string(i));
        EXPECT_EQ(terrainClicks.records[i].getImpactPosition(0), Vector3(static_cast<double>(i), 0, 0));
    }
}

TEST_F(MapEventDispatcherTest, TerrainPickBecomesATerrainClick) {
    frame();
    varmo::app::event::MapTerrainEventDispatcher dispatcher(&engine, view.get());
    Heard<MapTerrainAppEvent> heard;
    dispatcher.addEventListener(0, heard.listener);

    picker->pickRay(downAt(5.5, 6.5), "ground", 5);
    ASSERT_EQ(heard.records.size(), 1u);
    auto const& click = heard.records[0];
    ASSERT_EQ(click.getCount(), 1u);
    EXPECT_EQ(click.getImpactPosition(0), Vector3(5.5, 6.5, 0));
    EXPECT_EQ(click.getId(0), "tile-7-8-9");
    EXPECT_EQ(click.getName(0), "road");
    EXPECT_EQ(click.getLayerName(), "ground");
    EXPECT_EQ(click.actionType, 5u);
    EXPECT_EQ(click.getScreenPoint(), Vector2(12, 34));
}

TEST_F(MapEventDispatcherTest, AfterClearTheTerrainDispatcherStopsListeningAndTheLabelOneGoesOn) {
    placeLabel();
    frame();
    varmo::app::event::MapLabelEventDispatcher labels(&engine, view.get());
    varmo::app::event::MapTerrainEventDispatcher terrain(&engine, view.get());
    Heard<MapLabelAppEvent> labelClicks;
    Heard<MapTerrainAppEvent> terrainClicks;
    labels.addEventListener(0, labelClicks.listener);
    terrain.addEventListener(0, terrainClicks.listener);

    labels.clear();
    terrain.clear();
    picker->pickScreenPoint(Vector2(120, 120), kLabelLayer, 3);
    picker->pickRay(downAt(5.5, 6.5), "ground", 5);
    EXPECT_TRUE(labelClicks.records.empty());
    EXPECT_TRUE(terrainClicks.records.empty());

    // Listeners added afterwards show which of the two still translates.
    labels.addEventListener(0, labelClicks.listener);
    terrain.addEventListener(0, terrainClicks.listener);
    picker->pickScreenPoint(Vector2(120, 120), kLabelLayer, 3);
    picker->pickRay(downAt(5.5, 6.5), "ground", 5);
    EXPECT_EQ(labelClicks.records.size(), 1u);
    EXPECT_TRUE(terrainClicks.records.empty());
}

TEST_F(MapEventDispatcherTest, DestroyedDispatchersLeaveTheirLayers) {
    placeLabel();
    frame();
    {
        varmo::app::event::MapLabelEventDispatcher labels(&engine, view.get());
        varmo::app::event::MapTerrainEventDispatcher terrain(&engine, view.get());
    }
    // A pick on a layer with a dangling listener would crash here.
    EXPECT_EQ(picker->pickScreenPoint(Vector2(120, 120), kLabelLayer, 3)->getCollisionCount(), 1u);
    EXPECT_EQ(picker->pickRay(downAt(5.5, 6.5), "ground", 5)->getCollisionCount(), 1u);
}

TEST_F(MapEventDispatcherTest, MapObjectCategoryNeverHearsAnything) {
    placeLabel();
    frame();
    varmo::app::event::MapAppEventManager manager(&engine, view.get());
    for (std::uint32_t category : {1u, 1000u, 3u, 4u, 100u, 2u, 0u, 102u}) {
        manager.addEventCategory(category);
    }
    Heard<varmo::app::event::MapObjectAppEvent> objects;
    manager.addEventListener(103, 0, objects.listener);
    EXPECT_FALSE(manager.getEventDispatcher(103));
    // The object dispatcher, made directly, is attached to nothing.
    varmo::app::event::MapObjectEventDispatcher direct(&engine, view.get());
    direct.addEventListener(0, objects.listener);
    Heard<MapLabelAppEvent> labelClicks;
    Heard<MapTerrainAppEvent> terrainClicks;
    manager.addEventListener(100, 0, labelClicks.listener);
    manager.addEventListener(102, 0, terrainClicks.listener);

    picker->pickScreenPoint(Vector2(120, 120), kLabelLayer, 3);
    picker->pickRay(downAt(5.5, 6.5), "ground", 5);
    EXPECT_EQ(labelClicks.records.size(), 1u);
    EXPECT_EQ(terrainClicks.records.size(), 1u);
    EXPECT_TRUE(objects.records.empty());
}

class MapZoneEventDispatcherTest : public MapEventDispatcherTest {
protected:
    // A zone event as a zone layer raises it.
    static scene::layer::event::ZoneLayerEvent zoneEvent(std::uint32_t type) {
        scene::layer::event::ZoneLayerEvent event(nullptr, type);
        event.zoneType = "zone-a";
        event.zoneId = "Z12";
        event.zoneDetailId = "D1";
        event.setDetails({"D1", "B1", "B2"});
        event.zoneLinkInfos["parking"] = {{"Z13", "D4"}};
        return event;
    }
    // Both kinds of records of the dispatcher, over the zone layer "zone-a".
    static void listen(varmo::app::event::MapZoneEventDispatcher& dispatcher, Heard<MapZoneAppEvent>& created,
                       Heard<MapZoneAppEvent>& removed) {
        dispatcher.addEventListener(0, created.listener);
        dispatcher.addEventListener(1, removed.listener);
        dispatcher.setZoneLayerSet({"zone-a"});
    }
};

TEST_F(MapZoneEventDispatcherTest, LayerMissingAtSetTimeIsNotRetriedUntilTheNextSet) {
    varmo::app::event::MapZoneEventDispatcher dispatcher(&engine, view.get());
    Heard<MapZoneAppEvent> created;
    dispatcher.addEventListener(0, created.listener);
    dispatcher.setZoneLayerSet({"zone-a"});
    auto const layer = addLayer("zone-a");
    layer->dispatch(zoneEvent(0));
    EXPECT_TRUE(created.records.empty());

    dispatcher.setZoneLayerSet({"zone-a"});
    layer->dispatch(zoneEvent(0));
    EXPECT_EQ(created.records.size(), 1u);

    // A set without the layer detaches from it.
    dispatcher.setZoneLayerSet({"zone-b"});
    layer->dispatch(zoneEvent(0));
    EXPECT_EQ(created.records.size(), 1u);
}

TEST_F(MapZoneEventDispatcherTest, CreationCarriesLinksAndRemovalDoesNot) {
    auto const layer = addLayer("zone-a");
    Heard<MapZoneAppEvent> created;
    Heard<MapZoneAppEvent> removed;
    {
        varmo::app::event::MapZoneEventDispatcher dispatcher(&engine, view.get());
        listen(dispatcher, created, removed);

        layer->dispatch(zoneEvent(0));
        layer->dispatch(zoneEvent(1));
        // Events of another class are ignored.
        layer->dispatch(Event(nullptr, 0));
        layer->dispatch(Event(nullptr, 1));
        ASSERT_EQ(created.records.size(), 1u);
        ASSERT_EQ(removed.records.size(), 1u);
        auto const& in = created.records[0];
        auto const& out = removed.records[0];
        for (MapZoneAppEvent const* record : {&in, &out}) {
            EXPECT_EQ(record->sender, &dispatcher);
            EXPECT_EQ(record->zoneType, "zone-a");
            EXPECT_EQ(record->zoneId, "Z12");
            EXPECT_EQ(record->zoneDetailId, "D1");
            EXPECT_EQ(record->zoneDetails, (std::vector<std::string>{"B1", "B2"}));
        }
        EXPECT_EQ(in.type, 0u);
        EXPECT_EQ(out.type, 1u);
        ASSERT_EQ(in.zoneLinkInfos.size(), 1u);
        EXPECT_EQ(in.zoneLinkInfos.at("parking").at(0).zoneId, "Z13");
        EXPECT_EQ(in.zoneLinkInfos.at("parking").at(0).detailId, "D4");
        EXPECT_TRUE(out.zoneLinkInfos.empty());
    }
    // Gone with its dispatcher.
    layer->dispatch(zoneEvent(0));
    EXPECT_EQ(created.records.size(), 1u);
}

TEST_F(MapZoneEventDispatcherTest, ARealZoneLayersEnteringAndLeavingReachTheDispatcher) {
    using scene::factory::LayerFactory;
    auto const& scene = view->getSceneManager();
    // The ground square's terrain gets tiles: zone detection reads their level.
    auto const& terrain = scene->getTerrain();
    scene::terrain::TerrainOption option;
    option.tileSystem = "varmo";
    option.origin = Vector3(1024, 1024, 0);
    option.minCoord = Vector3(-1024, -1024, 0);
    option.maxCoord = Vector3(1024, 1024, 0);
    option.maxLevel = 4;
    option.rootSize = 2048;
    option.rootScale = 1;
    option.visibleTileResolution = 512;
    option.unvisibleTileResolution = 512;
    terrain->setOption(option);
    terrain->initialize();
    ASSERT_TRUE(terrain->getTileSystem());
    // Straight down on the ground square from 500 m.
    auto const& camera = scene->getCamera();
    camera->setPosition(Vector3(0, 0, 500));
    camera->setOrientation(math::algebra::QuaternionT<double, double>::Identity());
    camera->updateTransform();

    auto const zones = LayerFactory::CreateZoneLayer(view.get(), "zone-a");
    auto const detail = LayerFactory::CreateDetailZoneLayer(view.get(), "zone-a-detail");
    auto const road = LayerFactory::CreateSubLayer(detail.get(), "road");
    dynamic_cast<scene::layer::IZoneLayer&>(*zones).addZoneDetailLayer(
        std::dynamic_pointer_cast<scene::layer::IZoneDetail>(detail));
    scene->addLayer(zones, false);
    zones->setEnable(true);
    zones->addShape({0, 0, 0}, scene::testing::MakeZoneShape({{"Z12", 0, 0, 50, "D1|B1|B2", "parking,Z13,D4"}}));

    Heard<MapZoneAppEvent> created;
    Heard<MapZoneAppEvent> removed;
    varmo::app::event::MapZoneEventDispatcher dispatcher(&engine, view.get());
    listen(dispatcher, created, removed);

    view->dispatch(Event(view.get(), varmo::view::RenderViewPostDraw));
    ASSERT_EQ(created.records.size(), 1u);
    auto const& in = created.records[0];
    EXPECT_EQ(in.sender, &dispatcher);
    EXPECT_EQ(in.zoneType, "zone-a");
    EXPECT_EQ(in.zoneId, "Z12");
    EXPECT_EQ(in.zoneDetailId, "D1");
    EXPECT_EQ(in.zoneDetails, (std::vector<std::string>{"B1", "B2"}));
    ASSERT_EQ(in.zoneLinkInfos.count("parking"), 1u);
    EXPECT_EQ(in.zoneLinkInfos.at("parking").at(0).zoneId, "Z13");
    EXPECT_EQ(in.zoneLinkInfos.at("parking").at(0).detailId, "D4");

    // Disabling the layer leaves the zone.
    zones->setEnable(false);
    ASSERT_EQ(removed.records.size(), 1u);
    EXPECT_EQ(removed.records[0].zoneId, "Z12");
    EXPECT_EQ(removed.records[0].zoneDetailId, "D1");
    EXPECT_TRUE(removed.records[0].zoneLinkInfos.empty());
    EXPECT_EQ(created.records.size(), 1u);
    scene->removeLayer(zones);
}

}  // namespace
}  // namespace varmo::test::appevent

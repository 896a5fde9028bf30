// The map view's GUI manager and its three GUI layers on a configured map
// view (nginx over TLS, OpenGL ES on Mesa), frames on the test clock; layers
// of a test's own on the same view where a test needs them fresh; the
// manager on a view without touch interaction.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/api/MapViewSuite.h"
#include "app/gui/GuiObjectSupport.h"
#include "support/LogCapture.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/TouchInteractionManager.h"
#include "varmo/app/api/gui/Compass.h"
#include "varmo/app/api/gui/CustomSprite.h"
#include "varmo/app/api/gui/GuiLayers.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/app/api/gui/Logo.h"
#include "varmo/app/api/gui/ScaleBar.h"
#include "varmo/app/api/gui/Sprite.h"
#include "varmo/app/api/gui/animation/InfoWindowAnimators.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/app/api/gui/component/GuiComponentBase.h"
#include "varmo/app/api/gui/component/Button.h"
#include "varmo/app/config/ViewManagerBase.h"
#include "varmo/app/event/GuiApplicationEvent.h"
#include "varmo/app/factory/ApiManagerFactory.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/physics/pick/Collisions.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::test::api {
namespace {

namespace builder = app::api::gui::builder;
namespace gui = app::api::gui;
using app::api::MapGuiManager;
using test::gui::spriteMatrixOf;

// The tests look these ids up in three places: the scene manager, the layer infos of the sprite
// pass and the touch-interaction manager. They are keys, so each must match, letter for letter as
// spelled here, the id under which the manager makes its layer. A changed letter would make every
// lookup of that layer miss.
constexpr char kSpriteLayerId[] = "user_spirte";
constexpr char kInfoWindowLayerId[] = "user_info_window";
constexpr char kSystemLayerId[] = "system_gui_layer";

// Builds a one-coloured square in memory, so no test depends on an image file. Each call makes a
// new record and a new image; nothing is shared between two GUI objects unless a test passes the
// same record twice.
std::shared_ptr<builder::BitmapData> guiSquare(std::uint32_t rgba, unsigned size = 16) {
    auto record = std::make_shared<builder::BitmapData>();
    record->image = std::make_shared<image::ImageData>(size, size, image::PixelFormat::RGBA8888);
    record->image->fillColor(image::Color(rgba));
    return record;
}

// A button of that id in the middle of the screen.
gui::SpriteData buttonSprite(std::string const& id, std::string const& buttonId) {
    // Two ids are in play: buttonId names the component and id names the sprite. A click reports
    // both, so mixing them up would swap guiId and componentId in what the recorder hears.
    auto button = std::make_shared<builder::ButtonData>();
    button->id = buttonId;
    // Only the image is taken; the record around it is dropped at the end of this statement.
    button->image = guiSquare(0x2060C0FFu, 40)->image;
    gui::SpriteData data;
    data.id = id;
    data.rootComponent = button;
    data.viewTransform.origin = {gui::LayoutInfo::Vertical::Center, gui::LayoutInfo::Horizontal::Center};
    return data;
}

// GUI events of category 0 as they arrive: type, GUI id, component id.
struct HeardGuiEvent {
    unsigned type;
    std::string guiId;
    std::string componentId;
    // Equality over all three members lets a test compare a whole click at once, so a right sprite
    // id with a wrong component id still fails.
    bool operator==(HeardGuiEvent const&) const = default;
};

// Subscribes one delegate to event types 0 to 7 of a dispatcher and appends what arrives to heard,
// in order of arrival. The dispatcher is held as a shared pointer, so it is still there when the
// destructor unsubscribes. Events of type 8 or above would go unheard.
class GuiCategoryRecorder {
public:
    explicit GuiCategoryRecorder(std::shared_ptr<base::event::IEventDispatcher> dispatcher)
        : _dispatcher(std::move(dispatcher)) {
        // The delegate captures this, so it must be off the dispatcher before the recorder dies;
        // the destructor sees to that.
        _listener = base::functional::MakeDelegate<void(base::event::Event const&)>([this](base::event::Event const& e) {
            // The cast is unchecked. The recorder may therefore be put only on a dispatcher whose
            // types 0 to 7 carry GuiApplicationEvent, as category 0 does; any other event class
            // would be undefined behaviour here.
            auto const& record = static_cast<app::event::GuiApplicationEvent const&>(e);
            heard.push_back({e.type, record.getGuiId(), record.getGuiComponentId()});
        });
        // The same listener serves all eight types, which keeps one common order in heard across
        // types.
        for (unsigned type = 0; type < 8; ++type) {
            _dispatcher->addEventListener(type, _listener);
        }
    }
    ~GuiCategoryRecorder() {
        // Must cover the same range with the same listener as the constructor. A type left out
        // would leave the dispatcher calling a delegate whose this is gone.
        for (unsigned type = 0; type < 8; ++type) {
            _dispatcher->removeEventListener(type, _listener);
        }
    }
    // A copy would share the listener, whose delegate still points at the original, and the copy's
    // destructor would unsubscribe the original too.
    GuiCategoryRecorder(GuiCategoryRecorder const&) = delete;
    GuiCategoryRecorder& operator=(GuiCategoryRecorder const&) = delete;

    // Filters heard for type 0 and keeps the order, so a test can match the first click with its
    // first tap by index.
    std::vector<HeardGuiEvent> clicks() const {
        std::vector<HeardGuiEvent> out;
        std::copy_if(heard.begin(), heard.end(), std::back_inserter(out), [](auto const& e) { return e.type == 0; });
        return out;
    }
    std::vector<HeardGuiEvent> heard;

private:
    std::shared_ptr<base::event::IEventDispatcher> _dispatcher;
    base::event::EventListenerPtr _listener;
};

// Runs each test against the manager that the suite's view already has, with a recorder on that
// view's GUI events. Tests which count objects or release a layer make their own through ownLayer,
// so the manager's standing layers stay whole. What tests add to the standing layers is cleared in
// TearDown.
class MapGuiManagerTest : public MapViewSuite {
protected:
    void SetUp() override {
        MapViewSuite::SetUp();
        // A skip or a fatal failure inside the suite's SetUp returns from that function only, so
        // it has to be asked for here before the engine and the view are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        manager = MapGuiManager::Get(&engine(), view.get());
        ASSERT_NE(manager, nullptr);
        // Category 0 is the dispatcher on which GUI events arrive. The recorder is made last, so
        // it hears nothing from the set-up above.
        recorder = std::make_unique<GuiCategoryRecorder>(
            engine().getViewManager(view.get())->getAppEventManager()->getEventDispatcher(0));
    }
    void TearDown() override {
        // The recorder goes first, so it unsubscribes while the suite's view is still up and
        // records nothing of the clean-up below.
        recorder.reset();
        // The layers hold the engine and view they were made with, so they are released before the
        // suite tears down. One test releases its layer itself, which makes this a second release
        // of the same object; release has to bear that.
        for (auto const& layer : ownLayers) {
            layer->release();
        }
        // GoogleTest runs TearDown even after a skipped or failed SetUp, and manager is null then.
        if (manager) {
            // This clears the sprite layer, the info window layer and the animators. The system
            // layer is not touched, so a test that shows a system object has to hide it again.
            manager->getSpriteLayer()->clearAllSprites();
            manager->getInfoWindowLayer()->clearAllInfoWindows();
            manager->clearAllInfoWindowAnimators();
        }
        MapViewSuite::TearDown();
    }

    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            harness->frame();
        }
    }
    template <class Layer>
    std::shared_ptr<Layer> ownLayer(std::string const& id) {
        // The layer is initialised but not enabled, which is enough to add objects to it and look
        // them up. It is also kept in ownLayers under the common interface, so TearDown can
        // release layers of different kinds in one loop. The id should differ from the manager's
        // three, since layers are found by id.
        auto layer = std::make_shared<Layer>(&engine(), view.get(), gui::GuiLayerData{id, 3000}, nullptr);
        layer->initialize();
        ownLayers.push_back(layer);
        return layer;
    }
    static graphics::effect::IEffectPass* firstSpritePass() {
        // Answers null if the technique has no pass named "sprite", and otherwise a pointer to the
        // first one that the caller does not own.
        auto const& passes = view->getEffectTechnique()->getPasses("sprite");
        return passes.empty() ? nullptr : passes.front().get();
    }
    // Press and release on the chunk of that id in the scene layer, as the
    // touch-interaction manager reports them to the layer.
    static void tapChunk(scene::layer::ILayer& layer, scene::node::shape::IShape& shape, std::string const& id) {
        // Searches all meshes of the shape without stopping at a match, so if two chunks had the
        // same id the last one would be taken.
        std::shared_ptr<physics::chunk::IChunk> chunk;
        for (auto const& mesh : shape.getMeshes()) {
            for (auto const& candidate : mesh->getChunks()) {
                if (candidate->getId() == id) {
                    chunk = candidate;
                }
            }
        }
        // This leaves tapChunk only. The calling test goes on after the failure, with no click
        // made.
        ASSERT_NE(chunk, nullptr) << id;
        // 13 is the press and 14 the release, in that order, since a click needs both. Each action
        // gets its own collision record, in which the chunk is the one hit, and goes straight to
        // the layer; no picking by screen position takes part.
        for (std::uint32_t action : {13u, 14u}) {
            auto hits = std::make_shared<physics::pick::Collisions>(1);
            hits->setLayer(layer.getId());
            hits->setCollisionCount(1);
            hits->getCollision(0)->chunk = chunk;
            hits->getCollision(0)->id = chunk->getId();
            scene::layer::LayerEvent event(nullptr, 0);
            event.actionType = action;
            layer.dispatch(event, hits);
        }
    }

    std::shared_ptr<MapGuiManager> manager;
    // Held by pointer so that TearDown can end the recording at a chosen moment.
    std::unique_ptr<GuiCategoryRecorder> recorder;
    std::vector<std::shared_ptr<app::api::IApiObject>> ownLayers;
};

TEST_F(MapGuiManagerTest, TheMapViewHasExactlyTheEighteenManagersOfItsTableInOrder) {
    auto const& table = app::factory::MapApiManagerFactories();
    // Pins the place of the GUI manager in the table, counted from 0: entry 9 is the tenth manager
    // made.
    EXPECT_STREQ(table[9].name, "map_gui_manager");
    EXPECT_EQ(table[9].create, &app::factory::CreateMapGuiManager);

    // The list of managers is on the base class and not on the interface the engine hands out,
    // hence the cast.
    auto const* viewManager = dynamic_cast<app::config::ViewManagerBase const*>(engine().getViewManager(view.get()).get());
    ASSERT_NE(viewManager, nullptr);
    std::vector<std::string> names;
    for (auto const& made : viewManager->getApiManagers()) {
        names.push_back(made->getName());
        // The lookup by name must give the very object in the list, not a second manager made for
        // the question.
        EXPECT_EQ(harness->apiManager(view.get(), made->getName()), made) << "found by its key";
    }
    std::vector<std::string> expected;
    for (auto const& entry : table) {
        EXPECT_NE(entry.create, nullptr) << entry.name;
        expected.emplace_back(entry.name);
    }
    EXPECT_EQ(names, expected) << "every entry made, in table order";
    // These names are asked to show that a lookup outside the table answers null and makes
    // nothing.
    for (char const* other : {"map_object_selector", "custom_sprite_manager", "custom_info_window_manager"}) {
        EXPECT_EQ(harness->apiManager(view.get(), other), nullptr) << other << " is not a map view's";
    }
    EXPECT_EQ(harness->apiManager(view.get(), "map_gui_manager"), manager);
    EXPECT_TRUE(manager->isEnable());
    // Without an engine there is nowhere to look, and the answer is null even though the view is
    // valid.
    EXPECT_EQ(MapGuiManager::Get(nullptr, view.get()), nullptr);
}

TEST_F(MapGuiManagerTest, TheThreeLayersSitInTheSceneTheSpritePassAndTouchInteraction) {
    struct Case {
        char const* id;
        std::int32_t zOrder;
        scene::layer::ILayer* sceneLayer;
    };
    // The manager hands out interfaces; the scene layer behind each is reached through the
    // concrete class, so the three casts must succeed before the case table is filled.
    auto const* sprites = dynamic_cast<gui::SpriteLayer*>(manager->getSpriteLayer().get());
    auto const* windows = dynamic_cast<gui::InfoWindowLayer*>(manager->getInfoWindowLayer().get());
    auto const* system = dynamic_cast<gui::SystemGuiLayer*>(manager->getSystemGuiLayer().get());
    ASSERT_TRUE(sprites && windows && system);
    Case const cases[] = {
        {kSpriteLayerId, 2000, sprites->getInternalLayer()},
        {kInfoWindowLayerId, 1000, windows->getInternalLayer()},
        {kSystemLayerId, 10000, system->getInternalLayer()},
    };
    auto* pass = firstSpritePass();
    ASSERT_NE(pass, nullptr) << "the map technique has a sprite pass";
    auto const touches = app::api::TouchInteractionManager::Get(&engine(), view.get());
    ASSERT_NE(touches, nullptr);
    // Each layer is followed through three registries under the same id: the scene, the sprite
    // pass and touch interaction. The z-orders put info windows at 1000, sprites at 2000 and the
    // system layer at 10000, while the touch settings are the same for all three.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(c.sceneLayer, nullptr);
        EXPECT_EQ(c.sceneLayer->getId(), c.id);
        // Compares addresses, so a different layer that happens to have the same id would not
        // pass.
        EXPECT_EQ(view->getSceneManager()->getLayer(c.id).get(), c.sceneLayer);
        auto const& infos = pass->getLayerInfos();
        auto const entry = std::find(infos.begin(), infos.end(), std::string(c.id));
        ASSERT_NE(entry, infos.end());
        EXPECT_EQ(entry->zOrder, c.zOrder);
        // The find above stops at the first match; counting shows that the layer did not join the
        // pass twice.
        EXPECT_EQ(std::count(infos.begin(), infos.end(), std::string(c.id)), 1);
        auto const* info = touches->getInteractionInfo(c.id);
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->consumeTouch);
        EXPECT_TRUE(info->cancelOnLeave);
        EXPECT_TRUE(info->singleTouchOnly);
        EXPECT_TRUE(info->blockSelection);
        EXPECT_FALSE(info->draggable);
    }
}

TEST_F(MapGuiManagerTest, HidingTheViewTakesTheLayersOutOfSceneAndPassAndShowingPutsThemBack) {
    auto const inScene = [](char const* id) { return view->getSceneManager()->getLayer(id) != nullptr; };
    // Uses the pass without a null check, which relies on the map technique having a sprite pass.
    auto const inPass = [](char const* id) {
        auto const& infos = firstSpritePass()->getLayerInfos();
        return std::find(infos.begin(), infos.end(), std::string(id)) != infos.end();
    };
    // No frame runs between the switch and the checks: the manager and its layers must follow the
    // view's visibility within the call itself.
    view->setVisible(false);
    EXPECT_FALSE(manager->isEnable());
    for (char const* id : {kSpriteLayerId, kInfoWindowLayerId, kSystemLayerId}) {
        EXPECT_FALSE(inScene(id)) << id;
        EXPECT_FALSE(inPass(id)) << id;
    }
    // The manager still hands out its layer while disabled. The layer has left the scene and the
    // pass but has not been released.
    EXPECT_FALSE(manager->getSpriteLayer()->isEnable());
    view->setVisible(true);
    EXPECT_TRUE(manager->isEnable());
    for (char const* id : {kSpriteLayerId, kInfoWindowLayerId, kSystemLayerId}) {
        EXPECT_TRUE(inScene(id)) << id;
        EXPECT_TRUE(inPass(id)) << id;
    }
    EXPECT_TRUE(manager->getInfoWindowLayer()->isEnable());
    EXPECT_TRUE(manager->getSystemGuiLayer()->isEnable());
}

TEST_F(MapGuiManagerTest, ALayerHiddenOrShownWhileDisabledIsSoOnceEnabled) {
    // Looked up anew at each use, because the scene has no layer of that id while the view is
    // hidden.
    auto const sceneLayer = [](char const* id) { return view->getSceneManager()->getLayer(id); };
    struct Layer {
        char const* id;
        std::function<void(bool)> setVisible;
        std::function<bool()> isVisible;
    };
    // The two layers have different interfaces, so their calls are wrapped in functions to let one
    // loop serve both.
    std::vector<Layer> const layers{
        {kSpriteLayerId, [&](bool v) { manager->getSpriteLayer()->setVisible(v); },
         [&] { return manager->getSpriteLayer()->isVisible(); }},
        {kInfoWindowLayerId, [&](bool v) { manager->getInfoWindowLayer()->setVisible(v); },
         [&] { return manager->getInfoWindowLayer()->isVisible(); }},
    };
    for (auto const& layer : layers) {
        // Hidden comes first and shown second, so each layer is left visible for whatever follows.
        for (bool const visible : {false, true}) {
            SCOPED_TRACE(std::string(layer.id) + (visible ? " shown" : " hidden"));
            // Starts from the opposite state, so that the later call has something to change. For
            // the hidden case the layer is shown, the view goes away, the layer is hidden, the
            // view returns, and the scene layer must then be hidden. Without this line a lost
            // change could pass unnoticed.
            layer.setVisible(!visible);
            view->setVisible(false);
            layer.setVisible(visible);
            view->setVisible(true);
            ASSERT_NE(sceneLayer(layer.id), nullptr);
            EXPECT_EQ(sceneLayer(layer.id)->getVisible(), visible);
            EXPECT_EQ(layer.isVisible(), visible);
        }
    }
}

TEST_F(MapGuiManagerTest, InfoWindowsFollowTheCameraOnlyWhileTheirLayerIsEnabled) {
    auto const layer = manager->getInfoWindowLayer();
    gui::InfoWindowData data;
    data.id = "iw_follow";
    data.body = guiSquare(0xFF00FFFFu);
    // The map position under the middle of the screen, so the window starts in view.
    data.position = view->getViewPosition({MapViewHarness::kWidth / 2.0, MapViewHarness::kHeight / 2.0});
    auto const window = std::dynamic_pointer_cast<gui::InfoWindow>(layer->addInfoWindow(data));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isEnable());
    EXPECT_FALSE(window->isShow()) << "a new window waits for show";
    window->show();
    frames(1);
    auto const& drawable = *window->getDrawable();
    // The matrix after the first drawn frame is the baseline for both comparisons below.
    auto const placed = spriteMatrixOf(drawable);
    // An empty matrix would equal another empty one, and the check while disabled would prove
    // nothing.
    ASSERT_FALSE(placed.empty());

    auto const pan = [this](double dx) {
        // Moves the camera along x only. The transform is updated at once, so the next frame
        // already sees the new position.
        camera->setPosition(camera->getAbsolutePosition() + math::algebra::Vector3T<double, double>(dx, 0.0, 0.0));
        camera->updateTransform();
    };
    // Disables this one layer directly; the view stays visible and goes on drawing, so a still
    // matrix can only come from the layer.
    layer->disable();
    pan(300.0);
    frames(1);
    EXPECT_EQ(spriteMatrixOf(drawable), placed) << "no per-frame transform while disabled";
    layer->enable();
    // Nothing else asks for a drawn frame here.
    engine().needDrawing();
    frames(1);
    EXPECT_NE(spriteMatrixOf(drawable), placed) << "following again";
}

TEST_F(MapGuiManagerTest, ADuplicateIdKeepsTheFirstAndUnknownIdsGetAPlaceholderThatNeverShows) {
    // Layers of the test's own start empty, which the size checks further down rely on.
    auto const sprites = ownLayer<gui::SpriteLayer>("test_sprite_ids");
    auto const windows = ownLayer<gui::InfoWindowLayer>("test_window_ids");
    LogCapture log;

    auto data = buttonSprite("sg_twice", "first");
    auto const first = sprites->addSprite(data);
    // Same id, but a bitmap in place of the button as root. The two trees can be told apart, so
    // the check on the root id shows which of them was kept.
    data.rootComponent = guiSquare(0xFF0000FFu);
    EXPECT_EQ(sprites->addSprite(data), first);
    EXPECT_EQ(log.count("A Sprite shape with the same ID( sg_twice ) already exists."), 1u);
    EXPECT_EQ(sprites->getSprite("sg_twice"), first);
    auto const& roots = std::static_pointer_cast<gui::Sprite>(first)->getDrawable()->getRootComponents();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots.front()->getId(), "first") << "the first sprite's tree stays";
    // Adding enables a sprite but does not show it, just as with info windows.
    EXPECT_TRUE(first->isEnable());
    EXPECT_FALSE(first->isShow());

    gui::InfoWindowData window;
    window.id = "iw_twice";
    window.body = guiSquare(0x00FF00FFu);
    auto const firstWindow = windows->addInfoWindow(window);
    EXPECT_EQ(windows->addInfoWindow(window), firstWindow);
    EXPECT_EQ(log.count("A InfoWindow shape with the same ID( iw_twice ) already exists."), 1u);
    // The capture hears the whole process: an engine thread's information
    // line may land here on a loaded machine. What the duplicates say is
    // warnings of the engine's own, and nothing else warns.
    for (auto const& line : log.lines()) {
        if (line.level == common::LogLevel::Info) {
            continue;
        }
        EXPECT_EQ(line.tag, "Z4rCore");
        EXPECT_EQ(line.level, common::LogLevel::Warning);
    }

    // Unknown ids: a placeholder of no layer each time, never drawn, which
    // a show leaves hidden and shares with no other id.
    auto const placeholder = sprites->getSprite("sg_none");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder, first);
    // A new object for each question, so that whatever a caller does to one placeholder cannot
    // reach the next caller.
    EXPECT_NE(sprites->getSprite("sg_none"), placeholder);
    placeholder->show();
    EXPECT_FALSE(placeholder->isShow());
    EXPECT_FALSE(sprites->getSprite("sg_none")->isShow());
    EXPECT_FALSE(placeholder->isEnable());
    EXPECT_EQ(std::static_pointer_cast<gui::Sprite>(placeholder)->getDrawable(), nullptr) << "nothing to draw";
    auto const windowPlaceholder = windows->getInfoWindow("iw_none");
    ASSERT_NE(windowPlaceholder, nullptr);
    EXPECT_NE(windows->getInfoWindow("iw_none"), windowPlaceholder);
    windowPlaceholder->show();
    EXPECT_FALSE(windowPlaceholder->isShow());
    EXPECT_FALSE(windows->getInfoWindow("iw_other")->isShow());
    EXPECT_FALSE(windowPlaceholder->isEnable());

    // Unknown removals change nothing; clearing an empty layer neither.
    sprites->removeSprite("sg_none");
    windows->removeInfoWindow("iw_none");
    EXPECT_EQ(sprites->getSprites().size(), 1u);
    EXPECT_EQ(windows->getInfoWindows().size(), 1u);
    sprites->removeSprite("sg_twice");
    // The test's own pointer keeps the object alive, but removal has released it: a host that
    // holds on to a removed sprite holds a dead one.
    EXPECT_FALSE(first->isInitialize()) << "released";
    // The id is unknown again after the removal and answers a placeholder.
    EXPECT_EQ(sprites->getSprite("sg_twice")->getId(), "");
    windows->clearAllInfoWindows();
    EXPECT_TRUE(windows->getInfoWindows().empty());
    windows->clearAllInfoWindows();
    EXPECT_TRUE(windows->getInfoWindows().empty());
}

TEST_F(MapGuiManagerTest, TheSystemLayerMakesEachObjectOnceAndReleasesThemWithItself) {
    auto const layer = ownLayer<gui::SystemGuiLayer>("test_system_objects");
    // getCompassObject only looks, while getCompass makes the compass on the first request and
    // answers the same one afterwards. Asking the first before the second shows that initialising
    // the layer makes none.
    EXPECT_EQ(layer->getCompassObject(), nullptr) << "made on request only";
    auto const compass = layer->getCompass();
    ASSERT_NE(compass, nullptr);
    EXPECT_TRUE(compass->isInitialize());
    EXPECT_TRUE(compass->isEnable());
    EXPECT_FALSE(compass->isShow());
    EXPECT_EQ(layer->getCompass(), compass);
    EXPECT_EQ(compass->getId(), "system_compass");
    auto const bar = layer->getScaleBar();
    auto const logo = layer->getLogo();
    EXPECT_EQ(layer->getScaleBar(), bar);
    EXPECT_EQ(layer->getLogo(), logo);
    EXPECT_EQ(logo->getId(), "system_logo");

    // Released here and not left to TearDown, because the state after the release is what is
    // tested. The pointers taken above keep the objects alive so that they can still be asked.
    layer->release();
    EXPECT_EQ(layer->getInternalLayer(), nullptr);
    for (auto const& object : std::vector<std::shared_ptr<gui::IScreenGui>>{compass, bar, logo}) {
        EXPECT_FALSE(object->isInitialize()) << object->getId();
    }
    EXPECT_EQ(layer->getLogoObject(), nullptr);
}

TEST_F(MapGuiManagerTest, ACompassClickReachesTheGuiCategoryLikeAHostSpriteClick) {
    auto const system = std::dynamic_pointer_cast<gui::SystemGuiLayer>(manager->getSystemGuiLayer());
    auto const sprites = std::dynamic_pointer_cast<gui::SpriteLayer>(manager->getSpriteLayer());
    ASSERT_TRUE(system && sprites);
    auto const compass = std::dynamic_pointer_cast<gui::Compass>(system->getCompass());
    auto const sprite = std::dynamic_pointer_cast<gui::Sprite>(sprites->addSprite(buttonSprite("sg_host", "ok")));
    ASSERT_TRUE(compass && sprite);
    compass->show();
    sprite->show();
    // A button takes a press only after its click interval from showing.
    frames(1);

    // The compass button sits in the panel shape and its chunk id is read from the button; the
    // host's sprite is tapped by the component id it was given, "ok".
    auto const& needle = *compass->getDrawable();
    tapChunk(*system->getSceneLayer(), *needle.getPanelShape(), needle.getButton()->getChunk()->getId());
    tapChunk(*sprites->getSceneLayer(), *sprite->getShape(), "ok");
    // A frame passes before the recorder is read, so clicks handed on during a frame are counted
    // too.
    frames(1);
    // TearDown does not clear the system layer, so the compass is hidden here by hand.
    compass->hide();
    auto const clicks = recorder->clicks();
    // One click per tap, in tap order: the compass first and the host's sprite second.
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].guiId, "system_compass");
    EXPECT_EQ(clicks[1], (HeardGuiEvent{0, "sg_host", "ok"}));
}

TEST_F(MapGuiManagerTest, TheAnimatorTableAnswersTheNullAnimatorForUnknownIds) {
    auto const none = manager->getInfoWindowAnimator("never added");
    ASSERT_NE(std::dynamic_pointer_cast<gui::animation::NullInfoWindowAnimator>(none), nullptr);
    // The null animator is asked through the common interface of the API objects.
    EXPECT_FALSE(std::dynamic_pointer_cast<app::api::IApiObject>(none)->isEnable()) << "never enabled";

    gui::animation::InfoWindowDropAnimationData data;
    data.id = "drop";
    data.pixelHeight = 300.0f;
    auto const first = manager->addInfoWindowDropAnimator(data);
    // The second call asks for 800 under the same id. The first animator comes back with its 300,
    // so a host that wants new settings has to remove the old animator first.
    data.pixelHeight = 800.0f;
    auto const again = manager->addInfoWindowDropAnimator(data);
    EXPECT_EQ(again, first);
    auto const drop = std::dynamic_pointer_cast<gui::animation::InfoWindowDropAnimator>(first);
    ASSERT_NE(drop, nullptr);
    EXPECT_FLOAT_EQ(drop->getPixelHeight(), 300.0f) << "the first call's settings";
    EXPECT_TRUE(drop->isEnable());
    EXPECT_EQ(manager->getInfoWindowAnimator("drop"), first);

    manager->removeInfoWindowAnimator("never added");
    EXPECT_EQ(manager->getInfoWindowAnimator("drop"), first);
    manager->clearAllInfoWindowAnimators();
    EXPECT_FALSE(drop->isInitialize()) << "released";
    // The same null animator as at the start, also for an id never used: the table has one to
    // share, unlike the layers, which make a new placeholder for each question.
    EXPECT_EQ(manager->getInfoWindowAnimator("drop"), none);
    EXPECT_EQ(manager->getInfoWindowAnimator("other"), none);
}

// Notes, each time a GUI layer asks for the view's technique (once per
// enable, after joining the scene; once per disable, before leaving it),
// which of the three GUI layers the scene holds: "s" sprites, "i" info
// windows, "y" system.
class SceneWatchingView : public TestRenderView {
public:
    using TestRenderView::TestRenderView;
    std::shared_ptr<graphics::effect::IEffectTechnique> getEffectTechnique() const override {
        std::string held;
        // The letters are always tested in the order s, i, y, so one string tells what is in the
        // scene but not who came first. The order of joining shows in the sequence of strings.
        for (auto const& [id, letter] : {std::pair{kSpriteLayerId, 's'}, std::pair{kInfoWindowLayerId, 'i'},
                                         std::pair{kSystemLayerId, 'y'}}) {
            if (getSceneManager()->getLayer(id)) {
                held += letter;
            }
        }
        // Noted before the call goes on to the base class, so the view answers as usual and the
        // watching changes nothing.
        seen.push_back(held);
        return TestRenderView::getEffectTechnique();
    }
    // Mutable because the overridden getter is const.
    mutable std::vector<std::string> seen;
};

TEST_F(MapGuiManagerTest, HidingAViewDisablesSystemThenInfoWindowsThenSpritesAndShowingReversesIt) {
    // Declared before the manager, so the view outlives it when the test ends.
    SceneWatchingView watched("watched_gui_view");
    MapGuiManager standalone(&engine(), &watched);
    standalone.initialize();
    EXPECT_TRUE(watched.seen.empty()) << "initialising joins nothing";
    standalone.enable();
    // The sprite layer joins and asks, giving "s"; the info windows follow with "si" and the
    // system layer with "siy".
    EXPECT_EQ(watched.seen, (std::vector<std::string>{"s", "si", "siy"}));
    // Emptied before each switch, so each list holds the calls of one direction only.
    watched.seen.clear();
    watched.setVisible(false);
    // Each layer asks before it leaves, so the system layer still sees all three, the info windows
    // see "si" and the sprites just themselves.
    EXPECT_EQ(watched.seen, (std::vector<std::string>{"siy", "si", "s"}));
    watched.seen.clear();
    watched.setVisible(true);
    EXPECT_EQ(watched.seen, (std::vector<std::string>{"s", "si", "siy"}));
    standalone.release();
}

// A view the engine does not know has no touch-interaction manager: the GUI
// manager still makes its layers, which then take no touches.
TEST_F(MapGuiManagerTest, OnAViewWithoutTouchInteractionTheLayersAreMadeWithOneLine) {
    TestRenderView bare("bare_gui_view");
    // A technique without any pass, so none named "sprite".
    auto const technique = std::make_shared<graphics::effect::EffectTechnique>();
    bare.setEffectTechnique(technique);
    auto const& scene = bare.getSceneManager();
    // Capturing starts before the manager exists, so the line written while it initialises is
    // caught.
    LogCapture log;
    MapGuiManager standalone(&engine(), &bare);
    standalone.initialize();
    // One line for the manager as a whole, not one for each of its three layers.
    EXPECT_EQ(log.count("no touch interaction"), 1u);
    ASSERT_NE(standalone.getSpriteLayer(), nullptr);
    ASSERT_NE(standalone.getInfoWindowLayer(), nullptr);
    ASSERT_NE(standalone.getSystemGuiLayer(), nullptr);
    for (char const* id : {kSpriteLayerId, kInfoWindowLayerId, kSystemLayerId}) {
        EXPECT_EQ(scene->getLayer(id), nullptr) << id << ": not before enabling";
    }
    // Without a sprite pass the scene takes the layers alone.
    standalone.enable();
    for (char const* id : {kSpriteLayerId, kInfoWindowLayerId, kSystemLayerId}) {
        EXPECT_NE(scene->getLayer(id), nullptr) << id;
    }
    // Enabling must not add a sprite pass to a technique that has none.
    EXPECT_TRUE(technique->getPasses("sprite").empty());
    standalone.disable();
    for (char const* id : {kSpriteLayerId, kInfoWindowLayerId, kSystemLayerId}) {
        EXPECT_EQ(scene->getLayer(id), nullptr) << id;
    }
    standalone.release();
    // After release the manager has let go of its layers and answers null, so a caller must not
    // use the result unchecked.
    EXPECT_EQ(standalone.getSpriteLayer(), nullptr);
    EXPECT_EQ(standalone.getSystemGuiLayer(), nullptr);
}

}  // namespace
}  // namespace varmo::test::api

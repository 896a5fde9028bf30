#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/SceneTestSupport.h"
#include "support/OutsideService.h"
#include "support/SceneDoubles.h"
#include "support/ViewNumberTable.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/Clock.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/effect/IGraphicsCommand.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/view/RenderTargetManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderViewTouchManager.h"
#include "view/RenderViewRig.h"

namespace varmo::test::view {
namespace {

using varmo::graphics::view::ViewEffectParameterType;
using varmo::view::RenderView;
using viewtable::GroundTerrain;
using viewtable::HalvingHeights;
using viewtable::Rectangle;
using viewtable::TableTileSystem;
using viewtable::Vector2;
using viewtable::Vector3;
using viewtable::Vector4f;
using Journal = std::vector<std::string>;

// Fails on CI, where a machine without OpenGL ES is a fault; skips elsewhere.
#define VARMO_START_RIG(rig, ...)                                            \
    do {                                                                     \
        std::string why;                                                     \
        if (!(rig).start(why __VA_OPT__(, ) __VA_ARGS__)) {                  \
            VARMO_SERVICE_MISSING("OpenGL ES", why);                         \
        }                                                                    \
    } while (false)

// The render view in the shared number table.
struct RenderViewHarness {
    bool ready(std::string& why) {
        return rig.start(why);
    }
    RenderView& view() { return *rig.view; }
    // The frame's update refreshes the distance per pixel and 4003 and 4004.
    void refresh() { rig.view->updateScene(); }

    RenderViewRig rig;
};

}  // namespace
}  // namespace varmo::test::view

namespace varmo::test::viewtable {
INSTANTIATE_TYPED_TEST_SUITE_P(RenderView, ViewNumberTable, ::varmo::test::view::RenderViewHarness);
}  // namespace varmo::test::viewtable

namespace varmo::test::view {
namespace {

// Records the events of one type dispatched on a view into a journal.
class JournalListener {
public:
    JournalListener(base::event::IEventDispatcher& source, std::uint32_t type, std::shared_ptr<Journal> journal,
                    std::string entry)
        : _source(source), _type(type) {
        _listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [journal, entry](base::event::Event const&) { journal->push_back(entry); });
        _source.addEventListener(_type, _listener);
    }
    ~JournalListener() { _source.removeEventListener(_type, _listener); }

private:
    base::event::IEventDispatcher& _source;
    std::uint32_t _type;
    base::event::EventListenerPtr _listener;
};

// A command that notes its runs as "x:<name>".
class NotingCommand : public base::object::ObjectBase<varmo::graphics::effect::IGraphicsCommand> {
public:
    NotingCommand(std::string name, std::shared_ptr<Journal> journal)
        : name(std::move(name)), journal(std::move(journal)) {}
    std::string const& getName() const override { return name; }
    std::int32_t getZOrder() const override { return 0; }
    void setZOrder(std::int32_t) override {}
    std::int32_t getRenderableCount() const override { return 0; }
    void prepareExecute() override {}
    std::int32_t execute() override {
        journal->push_back("x:" + name);
        return 0;
    }
    void release() override {}
    bool isCommand() override { return true; }

    std::string name;
    std::shared_ptr<Journal> journal;
};

// A geometry manager that notes what the table held when it was asked.
class TableNotingGeometryManager : public base::object::ObjectBase<geometry::IGeometryManager> {
public:
    explicit TableNotingGeometryManager(std::shared_ptr<Journal> journal) : journal(std::move(journal)) {}
    std::shared_ptr<scene::label::ILabelManager> const& getLabelManager() const override { return none; }
    void extractScene(CollectorTable* table) override {
        journal->push_back("labels after " + std::to_string(table->size()));
    }
    void release() override { journal->push_back("geometry released"); }

    std::shared_ptr<Journal> journal;
    std::shared_ptr<scene::label::ILabelManager> none;
};

class RenderViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_START_RIG(rig);
        view = rig.view;
    }
    scene::node::camera::ICamera& camera() { return *view->getSceneManager()->getCamera(); }
    void useGround(double resolution = 0.25) {
        tiles = std::make_shared<TableTileSystem>(HalvingHeights(), resolution);
        auto terrain = std::make_shared<GroundTerrain>(tiles);
        scene::terrain::TerrainOption option;
        option.maxLevel = 18;
        terrain->setOption(option);
        view->getSceneManager()->setTerrain(terrain);
    }
    void placeCamera(Vector3 const& position, double tiltDegrees) {
        camera().setPosition(position);
        camera().setOrientation(scene::testing::AxisAngle(Vector3::UnitX(), tiltDegrees * math::DegToRad));
        camera().updateTransform();
    }
    // Replaces the view's geometry manager, which is released first: its
    // label manager listens to the view.
    void useNotingGeometryManager(std::shared_ptr<Journal> const& journal) {
        view->getGeometryManager()->release();
        view->setGeometryManager(std::make_shared<TableNotingGeometryManager>(journal));
    }
    // The view's technique with one render pass into the screen.
    std::shared_ptr<varmo::graphics::effect::EffectTechnique> screenTechnique() {
        auto technique = std::dynamic_pointer_cast<varmo::graphics::effect::EffectTechnique>(
            varmo::graphics::factory::EffectFactory::CreateEffectTechnique(view.get()));
        technique->addRenderPass(std::make_shared<varmo::graphics::effect::RenderPass>());
        view->setEffectTechnique(technique);
        return technique;
    }

    RenderViewRig rig;
    std::shared_ptr<RenderView> view;
    std::shared_ptr<TableTileSystem> tiles;
};

TEST_F(RenderViewTest, InitializeMakesTheParametersManagersAndRedrawHooks) {
    EXPECT_EQ(view->getEffectParameter(ViewEffectParameterType::ViewScale), Vector4f(1, 1, 1, 1));
    EXPECT_EQ(view->getEffectParameter(ViewEffectParameterType::ViewInfo), Vector4f(1, 1, 1, 1));
    EXPECT_EQ(view->getEffectParameter(ViewEffectParameterType::ViewLevel), Vector4f(1, 1, 1, 1));
    EXPECT_EQ(view->getEffectParameter(ViewEffectParameterType::DimmedColor), Vector4f(1, 1, 1, 0));
    EXPECT_THROW(view->getEffectParameter(ViewEffectParameterType::ViewDiffuse), std::out_of_range);

    EXPECT_EQ(view->getName(), "map");
    EXPECT_EQ(view->getGraphicsDevice(), rig.device.get());
    EXPECT_EQ(view->getAssetManager(), rig.assets);
    ASSERT_NE(view->getRenderTargetManager(), nullptr);
    EXPECT_EQ(view->getRenderTargetManager()->getName(), "map");
    ASSERT_NE(view->getRenderViewTouchManager(), nullptr);
    ASSERT_NE(view->getSceneManager(), nullptr);
    EXPECT_EQ(view->getSceneManager()->getRenderView(), view.get());
    ASSERT_NE(view->getContentManager(), nullptr);
    EXPECT_EQ(view->getSceneManager()->getContentManager(), view->getContentManager());
    ASSERT_NE(view->getGeometryManager(), nullptr);
    EXPECT_NE(view->getGeometryManager()->getLabelManager(), nullptr);
    // The scene's label sources find the label manager through the view.
    EXPECT_EQ(view->getLabelManager(), view->getGeometryManager()->getLabelManager());

    // The first technique is the back end's empty one, drawn for this view.
    auto const technique = std::dynamic_pointer_cast<varmo::graphics::effect::EffectTechnique>(view->getEffectTechnique());
    ASSERT_NE(technique, nullptr);
    EXPECT_EQ(technique->getRenderPassCount(), 0u);

    // An unknown collector name gives the default collector.
    auto* fallback = view->getShapeCollector("no such layer");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(view->getShapeCollector("another"), fallback);
    EXPECT_TRUE(view->getShapeCollectorTable().empty());

    // A camera move and a content delivery each ask for a frame.
    view->draw(false);
    EXPECT_FALSE(view->getNeedDrawingAtNextFrame());
    camera().updateTransform();
    EXPECT_TRUE(view->getNeedDrawingAtNextFrame());
    view->draw(false);
    auto const& content = view->getContentManager();
    content->dispatch(base::event::Event(content.get(), 2));
    EXPECT_TRUE(view->getNeedDrawingAtNextFrame());
}

TEST(RenderViewDevices, OnlyTheOpenGlEsTypeHasARenderTargetManager) {
    RenderViewRig rig;
    VARMO_START_RIG(rig, 1);
    EXPECT_EQ(rig.view->getRenderTargetManager(), nullptr);
    EXPECT_NE(rig.view->getEffectTechnique(), nullptr);
}

// Every frame call goes through the scene the view is handed: a view made
// without one is refused at once instead of failing at its first frame.
TEST(RenderViewScene, AViewWithoutASceneIsRefused) {
    EXPECT_THROW(RenderView("map", nullptr, content::ContentManagerOption{}, nullptr, nullptr, nullptr),
                 std::invalid_argument);
}

TEST_F(RenderViewTest, ViewInfoCarriesDistancePerPixelDisplayScaleAndTiltedResolution) {
    useGround(0.25);
    view->setViewport(Rectangle(0, 0, 600, 300));
    struct Case {
        double tilt;
        float factor;
    };
    for (Case const c : {Case{0.0, 1.0f}, Case{60.0, 1.75f}}) {
        placeCamera(Vector3(0, 0, 1000), c.tilt);
        view->updateScene();
        Vector4f const info = view->getEffectParameter(ViewEffectParameterType::ViewInfo);
        EXPECT_NEAR(info.x, 1.9245f * c.factor, 2e-4f) << c.tilt;
        EXPECT_EQ(info.x, static_cast<float>(view->getDistancePerPixel()));
        EXPECT_EQ(info.y, 1.5f);
        EXPECT_FLOAT_EQ(info.z, 0.25f * c.factor);
        EXPECT_EQ(info.w, 1.0f);
    }
}

TEST_F(RenderViewTest, VirtualViewportHasItsOwnEvent) {
    scene::testing::EventCounter virtualChanged(*view, 7);
    scene::testing::EventCounter changed(*view, 6);
    view->setViewport(Rectangle(0, 0, 320, 200));
    EXPECT_EQ(view->getVirtualViewport().getRectangle(), Rectangle(0, 0, 320, 200));
    EXPECT_EQ(virtualChanged.count, 0);
    view->setVirtualViewport(Rectangle(-20, -10, 360, 220));
    EXPECT_EQ(virtualChanged.count, 1);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(view->getViewport().getRectangle(), Rectangle(0, 0, 320, 200));
    EXPECT_EQ(view->getVirtualViewport().getRectangle(), Rectangle(-20, -10, 360, 220));
}

TEST_F(RenderViewTest, AnInvalidViewSkipsItsSceneButKeepsDeliveringContent) {
    scene::testing::EventCounter updated(*view, 2);

    view->setViewport(Rectangle(0, 0, 0, 200));
    EXPECT_FALSE(view->isValid());
    std::promise<void> worked;
    bool delivered = false;
    view->getContentManager()->requestProcessing(
        std::make_shared<content::IContentManager::Work>([&worked] { worked.set_value(); }),
        std::make_shared<content::IContentManager::Work>([&delivered] { delivered = true; }),
        base::invoke::Priority{});
    worked.get_future().wait();
    // The completion reaches the render thread's queue just after the work.
    for (int frame = 0; frame < 1000000 && !delivered; ++frame) {
        view->updateScene();
    }
    EXPECT_TRUE(delivered);
    EXPECT_EQ(updated.count, 0);
    // Nor was its view information refreshed.
    EXPECT_EQ(view->getDistancePerPixel(), 0.0);

    view->setViewport(Rectangle(0, 0, 200, 100));
    ASSERT_TRUE(view->isValid());
    placeCamera(Vector3(0, 0, 1000), 0);
    view->updateScene();
    EXPECT_EQ(updated.count, 1);
    EXPECT_GT(view->getDistancePerPixel(), 0.0);
}

// Completions that wait are delivered in the frame while they fit in a
// frame time, and spread over frames only past it. Each slow completion takes
// `cost` of the manual clock; the scene update before them takes none. Frames
// `period` apart: a slow frame delivers for a fifth of its length (so a
// slow map arrives in as many frames as a fast one), a host's pause counts
// up to its cap.
TEST_F(RenderViewTest, DeliveriesFillAFrameTimeBeforeSpreadingOverFrames) {
    struct Case {
        int cost, count, period;
        std::vector<int> perFrame;
    };
    Case const cases[] = {{5, 3, 16, {3}},      {6, 4, 16, {3, 1}},      {20, 2, 16, {1, 1}},
                          {10, 6, 200, {4, 2}}, {15, 5, 60'000, {4, 1}}, {10, 3, 80, {2, 1}}};
    base::time::ManualClock::install();
    struct Uninstall {
        ~Uninstall() { base::time::ManualClock::uninstall(); }
    } uninstall;
    auto const& content = view->getContentManager();
    for (auto const& c : cases) {
        SCOPED_TRACE("cost " + std::to_string(c.cost) + " ms, frames " + std::to_string(c.period) + " ms apart");
        int delivered = 0;
        for (int i = 0; i < c.count; ++i) {
            content->requestProcessing(std::make_shared<content::IContentManager::Work>([] {}),
                                       std::make_shared<content::IContentManager::Work>([&delivered, &c] {
                                           ++delivered;
                                           base::time::ManualClock::advance(std::chrono::milliseconds(c.cost));
                                       }),
                                       base::invoke::Priority{});
        }
        // The workers take requests in turn and each runs its own in order,
        // queueing a completion before its next work: once a marker behind
        // them has started on every worker, every slow completion waits.
        // One marker per worker, taken in turn, reaches each of them; more
        // would not all start, since a worker starts nothing while the
        // completions queued for the render thread fill their bound.
        constexpr int kMarkers = RenderViewRig::kWorkers;
        // Shared with the workers, which may still be leaving the last marker.
        auto const started = std::make_shared<std::atomic<int>>(0);
        auto const allStarted = std::make_shared<std::promise<void>>();
        auto const ready = allStarted->get_future();
        int markersDelivered = 0;
        for (int i = 0; i < kMarkers; ++i) {
            content->requestProcessing(std::make_shared<content::IContentManager::Work>([started, allStarted] {
                                           if (++*started == kMarkers) allStarted->set_value();
                                       }),
                                       std::make_shared<content::IContentManager::Work>(
                                           [&markersDelivered] { ++markersDelivered; }),
                                       base::invoke::Priority{});
        }
        ASSERT_EQ(ready.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        std::vector<int> perFrame;
        for (int frame = 0; frame < 10 && delivered < c.count; ++frame) {
            base::time::ManualClock::advance(std::chrono::milliseconds(c.period));
            int const before = delivered;
            view->updateScene();
            perFrame.push_back(delivered - before);
        }
        EXPECT_EQ(perFrame, c.perFrame);
        // The markers' completions come after; let them all run.
        for (int frame = 0; frame < 1000000 && markersDelivered < kMarkers; ++frame) {
            view->updateScene();
        }
        ASSERT_EQ(markersDelivered, kMarkers);
    }
}

TEST_F(RenderViewTest, VisibilityRaisesItsEventOnlyOnChange) {
    scene::testing::EventCounter visibility(*view, 8);
    view->setViewport(Rectangle(0, 0, 64, 48));
    view->draw(false);
    view->setVisible(true);
    EXPECT_EQ(visibility.count, 0);
    EXPECT_FALSE(view->getNeedDrawingAtNextFrame());
    view->setVisible(false);
    EXPECT_EQ(visibility.count, 1);
    EXPECT_FALSE(view->getVisible());
    EXPECT_FALSE(view->isValid());
    EXPECT_TRUE(view->getNeedDrawingAtNextFrame());
}

TEST_F(RenderViewTest, AHiddenViewIsClearedBetweenItsDrawEvents) {
    view->setViewport(Rectangle(0, 0, RenderViewRig::kWidth, RenderViewRig::kHeight));
    auto technique = screenTechnique();
    varmo::graphics::view::ClearBufferElements blue;
    blue.colorVector = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    technique->getRenderPass(0)->setClearBufferElements(blue);
    view->setVisible(false);
    auto journal = std::make_shared<Journal>();
    JournalListener pre(*view, 0, journal, "pre");
    JournalListener post(*view, 1, journal, "post");
    view->clearArea(false);
    EXPECT_EQ(*journal, (Journal{"pre", "post"}));
    EXPECT_FALSE(view->getNeedDrawingAtNextFrame());
    auto const frame = rig.readBack(rig.screen);
    EXPECT_EQ(gles::pixelAt(*frame, 10, 10), (gles::Rgba{0, 0, 255, 255}));
}

TEST_F(RenderViewTest, DrawRebuildsTheCollectorsAndRunsTheTechniqueBetweenItsEvents) {
    view->setViewport(Rectangle(0, 0, RenderViewRig::kWidth, RenderViewRig::kHeight));
    auto journal = std::make_shared<Journal>();
    auto roads = std::make_shared<test::RecordingLayer>("roads", journal);
    view->getSceneManager()->addLayer(roads, false);
    useNotingGeometryManager(journal);
    auto technique = screenTechnique();
    technique->addCommand(std::make_shared<NotingCommand>("clear", journal), 0);
    JournalListener pre(*view, 0, journal, "pre");
    JournalListener post(*view, 1, journal, "post");

    camera().setPosition(Vector3(5, 6, 700));
    camera().setOrientation(scene::testing::AxisAngle(Vector3::UnitZ(), 0.5));
    camera().updateTransform();
    ASSERT_TRUE(view->getNeedDrawingAtNextFrame());
    journal->clear();
    view->draw(false);

    EXPECT_EQ(*journal, (Journal{"roads:extract", "labels after 1", "pre", "x:clear", "post"}));
    EXPECT_FALSE(view->getNeedDrawingAtNextFrame());
    EXPECT_EQ(view->getShapeCollector("roads"), roads->getShapeCollector());
    EXPECT_EQ(view->getShapeCollectorTable().size(), 1u);
    EXPECT_EQ(view->getReferenceCenter(), Vector3(5, 6, 700));
    EXPECT_EQ(view->getReferenceViewMatrix().getTranslation(), Vector3::Zero());
    for (int i : {0, 1, 4, 5, 10}) {
        EXPECT_NEAR(view->getReferenceViewMatrix().m[i], camera().getViewTransform().m[i], 1e-15) << i;
    }

    // The next frame starts from an empty table.
    view->getSceneManager()->removeLayer("roads");
    view->draw(false);
    EXPECT_TRUE(view->getShapeCollectorTable().empty());
    EXPECT_NE(view->getShapeCollector("roads"), roads->getShapeCollector());
}

TEST_F(RenderViewTest, ReleaseDropsEverythingAndUnhooksTheView) {
    auto journal = std::make_shared<Journal>();
    auto roads = std::make_shared<test::RecordingLayer>("roads", journal);
    view->getSceneManager()->addLayer(roads, false);
    useNotingGeometryManager(journal);
    view->setViewport(Rectangle(0, 0, 64, 48));
    view->draw(false);
    auto const camera = view->getSceneManager()->getCamera();
    auto const content = view->getContentManager();
    auto const targets = view->getRenderTargetManager();
    targets->createScreenRenderTarget(view->getViewport(), {});
    ASSERT_EQ(targets->getScreenRenderTargetCount(), 1u);
    journal->clear();

    view->release();
    EXPECT_TRUE(view->isReleasing());
    EXPECT_NE(std::find(journal->begin(), journal->end(), "roads:disable"), journal->end());
    EXPECT_NE(std::find(journal->begin(), journal->end(), "geometry released"), journal->end());
    EXPECT_EQ(view->getSceneManager(), nullptr);
    EXPECT_EQ(view->getGeometryManager(), nullptr);
    EXPECT_EQ(view->getLabelManager(), nullptr);
    EXPECT_EQ(view->getContentManager(), nullptr);
    EXPECT_EQ(view->getEffectTechnique(), nullptr);
    EXPECT_TRUE(view->getShapeCollectorTable().empty());
    EXPECT_EQ(targets->getScreenRenderTargetCount(), 0u);

    // Neither the camera nor the content manager reaches the view any more.
    ASSERT_FALSE(view->getNeedDrawingAtNextFrame());
    camera->updateTransform();
    content->dispatch(base::event::Event(content.get(), 2));
    EXPECT_FALSE(view->getNeedDrawingAtNextFrame());
}

TEST_F(RenderViewTest, ThePickRectangleIsSizedOncePerProcess) {
    view->setViewport(Rectangle(0, 0, 400, 800));
    varmo::math::intersection::RayT<double, double> ray;
    view->unproject(&ray, Vector2(100, 100));
    // Whatever scale the first call of the process saw stays.
    double const width = ray.pickUpper.x - ray.pickLower.x;
    double const height = ray.pickUpper.y - ray.pickLower.y;
    EXPECT_NEAR(width, 9.0, 1e-12);
    EXPECT_NEAR(height, 18.0, 1e-12);
    rig.info.densityRatio = 3.0f;
    view->unproject(&ray, Vector2(100, 100));
    EXPECT_NEAR(ray.pickUpper.x - ray.pickLower.x, width, 1e-12);
    EXPECT_NEAR(ray.pickUpper.y - ray.pickLower.y, height, 1e-12);
}

}  // namespace
}  // namespace varmo::test::view

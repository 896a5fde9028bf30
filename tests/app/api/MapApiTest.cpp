// The shared camera board and the global attribute and external resource
// managers on a configured map view: the real engine on the EGL host, the
// sample map served by nginx over TLS, frames on the test clock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/Images.h"
#include "fixtures/MapSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "image/CodecSupport.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "app/api/MapViewSuite.h"
#include "varmo/app/AppShareBoard.h"
#include "varmo/app/api/ExternalResourceManager.h"
#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/factory/ApiManagerFactory.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/node/camera/lense/OrthogonalLense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::api {
namespace {

using app::AppShareBoard;
using Ray = AppShareBoard::Ray;
using Vector2 = AppShareBoard::Vector2;
using Vector3 = AppShareBoard::Vector3;
using Quaternion = AppShareBoard::Quaternion;

// A rotation about the camera's x axis: tilts the view away from straight
// down.
Quaternion tilt(double angle) { return {std::sin(angle / 2), 0.0, 0.0, std::cos(angle / 2)}; }

// The tolerance grows with the wanted value: a coordinate of 1e7 may differ by about 0.01, while
// one of 0 may differ by 1e-9. A fixed bound would be too tight for map coordinates or too loose
// for unit directions.
void expectNear(Vector3 const& got, Vector3 const& want, char const* what) {
    for (auto [g, w] : {std::pair{got.x, want.x}, std::pair{got.y, want.y}, std::pair{got.z, want.z}}) {
        EXPECT_NEAR(g, w, 1e-9 * (1.0 + std::abs(w))) << what;
    }
}

// Origin and direction may differ by rounding, but the screen point and the pick corners must
// match exactly.
void expectSameRay(Ray const& got, Ray const& want) {
    expectNear(got.origin, want.origin, "origin");
    expectNear(got.direction, want.direction, "direction");
    EXPECT_EQ(got.screenPoint, want.screenPoint);
    EXPECT_EQ(got.pickLower, want.pickLower);
    EXPECT_EQ(got.pickUpper, want.pickUpper);
}

// A ray whose every field is recognisable, to see that a call left it alone.
Ray sentinelRay() {
    // The constructor takes origin and direction; the other three fields are set afterwards. The
    // twelve numbers differ from one another, so a swapped or partly written field shows up in
    // expectUntouched.
    Ray ray({1, 2, 3}, {4, 5, 6});
    ray.screenPoint = {7, 8};
    ray.pickLower = {9, 10};
    ray.pickUpper = {11, 12};
    return ray;
}

// Compares exactly, without a tolerance: a query that has nothing to answer must not write to the
// caller's ray at all, not even a nearly equal value.
void expectUntouched(Ray const& ray) {
    Ray const sentinel = sentinelRay();
    EXPECT_EQ(ray.origin, sentinel.origin);
    EXPECT_EQ(ray.direction, sentinel.direction);
    EXPECT_EQ(ray.screenPoint, sentinel.screenPoint);
    EXPECT_EQ(ray.pickLower, sentinel.pickLower);
    EXPECT_EQ(ray.pickUpper, sentinel.pickUpper);
}

class AppShareBoardIntegration : public MapViewSuite {};

// For the perspective lens and an orthogonal one, on a tilted camera: the
// board's ray is the view's, and a point along it projects back onto the
// screen point (so y = 0 is the top of the viewport and y = h its bottom).
TEST_F(AppShareBoardIntegration, UnprojectAgreesWithTheViewForBothLenses) {
    auto board = makeBoard();
    auto const perspective = camera->getLense();
    std::shared_ptr<scene::node::camera::lense::ILense> const orthogonal =
        std::make_shared<scene::node::camera::lense::OrthogonalLense>(*camera);
    // The orthogonal lens takes over the planes, the field of view and the aspect ratio, so both
    // rounds of the loop look at the same depth range and differ in the kind of projection.
    orthogonal->setNear(perspective->getNear());
    orthogonal->setFar(perspective->getFar());
    orthogonal->setUseFovY(perspective->getUseFovY());
    orthogonal->setAspectRatio(perspective->getAspectRatio());
    // Without a tilt the orientation is the identity, and a board that ignored it would still
    // agree with the view.
    camera->setOrientation(tilt(0.4));

    double const w = view->getViewport().getRectangle().width;
    double const h = view->getViewport().getRectangle().height;
    // Top and bottom middle, two opposite corners, the centre, and one point with fractions that
    // lies on no axis of symmetry.
    std::vector<Vector2> const points = {{w / 2, 0}, {w / 2, h}, {0, 0}, {w, h}, {w / 2, h / 2}, {37.25, 201.5}};
    for (auto const& lense : {perspective, orthogonal}) {
        SCOPED_TRACE(lense->getType() == 1 ? "orthogonal" : "perspective");
        camera->setLense(lense);
        // The board takes its copy of the camera when the transform is rebuilt, so the rebuild has
        // to come after the lens is exchanged and before the queries.
        camera->updateTransform();
        for (auto const& point : points) {
            SCOPED_TRACE(testing::Message() << "at (" << point.x << ", " << point.y << ")");
            Ray want;
            Ray got;
            view->unproject(&want, point);
            board->unproject(&got, point);
            expectSameRay(got, want);
            // A point anywhere on the ray must project to the same pixel, so the distance is free;
            // half the home height is used. The direction is normalised first because its length
            // is not relied on.
            Vector3 const along = got.origin + got.direction.normalizedCopy() * (0.5 * home.z);
            Vector3 const screen = view->project(along);
            EXPECT_NEAR(screen.x, point.x, 1e-3);
            EXPECT_NEAR(screen.y, point.y, 1e-3);
        }
    }
    camera->setLense(perspective);
}

TEST_F(AppShareBoardIntegration, SnapshotIsTheCameraAsOfItsLastTransformRebuild) {
    auto board = makeBoard();
    expectNear(board->getCameraPosition(), home, "at construction");

    // Setting the position marks no new snapshot by itself. The board must still answer home here,
    // and takes the new place after updateTransform below.
    camera->setPosition(home + Vector3(120, -80, 0));
    expectNear(board->getCameraPosition(), home, "moved, not rebuilt");
    camera->setOrientation(tilt(0.2));
    camera->updateTransform();
    // From here on the reference is the camera's absolute position, the value left by the rebuild,
    // and not the one passed to setPosition.
    expectNear(board->getCameraPosition(), camera->getAbsolutePosition(), "rebuilt");
    EXPECT_EQ(board->getCameraOrientation(), camera->getAbsoluteOrientation());

    // An animation: the camera moves and rebuilds in every frame's update.
    int step = 0;
    auto const mover = base::functional::MakeDelegate<void(base::event::Event const&)>([&](auto const&) {
        ++step;
        // In the twelfth frame this gives home + (120, 60, -240) and a tilt of 0.12. The three
        // axes move at different rates, so exchanged coordinates cannot pass.
        camera->setPosition(home + Vector3(10.0 * step, 5.0 * step, -20.0 * step));
        camera->setOrientation(tilt(0.01 * step));
        camera->updateTransform();
    });
    engine().addEventListener(app::IAppEngine::kEventUpdate, mover);
    for (int i = 0; i < 12; ++i) {
        harness->frame();
        // Checked after the whole frame has run: the board must have followed the rebuild made
        // inside that frame's update, without lagging a frame behind.
        expectNear(board->getCameraPosition(), camera->getAbsolutePosition(), "animated");
        EXPECT_EQ(board->getCameraOrientation(), camera->getAbsoluteOrientation());
    }
    // The delegate refers to the local step counter, so it must leave the engine before this
    // function returns. The same delegate object is needed for the removal.
    engine().removeEventListener(app::IAppEngine::kEventUpdate, mover);
    // Twelve frames must have given twelve updates; otherwise the comparisons above could have
    // passed on a camera that stood still.
    EXPECT_EQ(step, 12);
}

TEST_F(AppShareBoardIntegration, ViewportChangeUpdatesTheRectangle) {
    auto board = makeBoard();
    auto const full = view->getViewport().getRectangle();
    // The test does not touch the camera here, so the new size has to reach the board through the
    // view's viewport change and not through a rebuild asked for by the test.
    view->setViewport({0, 0, 128, 200});
    // The centre, the top left corner and the bottom right corner of the new 128 x 200 rectangle;
    // a board still using the old size would give other directions.
    for (Vector2 const point : {Vector2(64, 100), Vector2(0, 0), Vector2(128, 200)}) {
        Ray want;
        Ray got;
        view->unproject(&want, point);
        board->unproject(&got, point);
        expectSameRay(got, want);
    }
    // A viewport without area yields no ray.
    for (app::IAppEngine::Rectangle const empty : {app::IAppEngine::Rectangle{0, 0, 0, 200},
                                                  app::IAppEngine::Rectangle{0, 0, 128, 0}}) {
        // One rectangle lacks width and the other height: either of them being zero is enough to
        // give no ray.
        view->setViewport(empty);
        Ray ray = sentinelRay();
        board->unproject(&ray, {10, 10});
        expectUntouched(ray);
    }
    view->setViewport(full);
}

// The pick area comes from the display scale of the first view unprojected
// in the process and stays, whatever scale a later view has.
TEST_F(AppShareBoardIntegration, PickAreaIsComputedOncePerProcessAndSharedByEveryBoard) {
    // The device hands its information out as const. The cast lets the test alter the display
    // scale, which must be put back before the view is used further.
    auto& info = const_cast<graphics::device::GraphicsDeviceInfo&>(view->getGraphicsDevice()->getInfo());
    float const scale = info.densityRatio;
    Vector2 const point(40, 60);
    Ray first;
    // This board is a temporary and is gone at the end of the statement, so the pick area that the
    // later board shares cannot be stored in it.
    makeBoard()->unproject(&first, point);
    EXPECT_EQ(first.screenPoint, point);
    // At a scale of 1 the point (40, 60) gives the corners (37, 49.2) and (43, 61.2): 6 wide and
    // 12 high, reaching nine times as far above the point as below it. If an earlier test in this
    // process has already unprojected, its scale is the one in force, so this relies on that scale
    // being equal.
    EXPECT_EQ(first.pickLower, Vector2(point.x - 3.0 * scale, point.y - 10.8 * scale));
    EXPECT_EQ(first.pickUpper, Vector2(point.x + 3.0 * scale, point.y + 1.2 * scale));

    info.densityRatio = scale * 2;
    Ray later;
    makeBoard()->unproject(&later, point);
    // Restored before the checks, as the information belongs to the device and not to this test.
    // With the doubled scale in use, the later lower corner would have been (34, 38.4) at a scale
    // of 1.
    info.densityRatio = scale;
    EXPECT_EQ(later.pickLower, first.pickLower);
    EXPECT_EQ(later.pickUpper, first.pickUpper);
}

TEST_F(AppShareBoardIntegration, LevelIsTheTileSystemsAtTheCameraHeight) {
    auto board = makeBoard();
    auto const tileSystem = view->getSceneManager()->getTerrain()->getTileSystem();
    auto const site = fixtures::mapSampleSite();
    // The order goes out from 14 to 9 and then in to 17, so the level has to follow the camera in
    // both directions.
    for (int level : {14, 9, 17}) {
        harness->lookAt(*view, site.centre.x, site.centre.y, level);
        EXPECT_EQ(board->getLevel(), tileSystem->getLevelAtHeight(camera->getAbsolutePosition().z));
        // The line above shows that board and tile system agree; this one shows that they agree on
        // the level asked for.
        EXPECT_EQ(board->getLevel(), level);
    }
}

// With the engine gone the board stays off the application event manager
// it can no longer reach; with the view gone its handlers and queries do
// nothing and it detaches from nothing.
TEST_F(AppShareBoardIntegration, GoneViewOrEngineIsNeitherUsedNorDetachedFrom) {
    // The counts are read anew at each call. Comparing them before and after tells whether a board
    // has attached itself or left a listener behind.
    auto cameraListeners = [&] { return camera->getEventListeners(0)->size(); };
    auto viewListeners = [&] { return view->getEventListeners(view::RenderViewViewportChanged)->size(); };
    std::size_t cameraBefore = cameraListeners();
    std::size_t const viewBefore = viewListeners();
    {
        auto engine = engineRef();
        auto board = std::make_unique<AppShareBoard>(engine, view);
        EXPECT_EQ(cameraListeners(), cameraBefore + 1);
        EXPECT_EQ(viewListeners(), viewBefore + 1);
        // Dropping this reference makes the engine gone for the board, which works because the
        // board does not keep the engine alive itself. The view is still there, so the view's
        // listener can be removed, while the camera's stays.
        engine.reset();
        board.reset();
        EXPECT_EQ(viewListeners(), viewBefore);
        EXPECT_EQ(cameraListeners(), cameraBefore + 1) << "left on the camera: the engine is gone";
        // What was left behind writes into nothing.
        camera->updateTransform();
        // Read again because dispatching to the listener left behind may have changed the count;
        // the next block needs a base that is true at its start.
        cameraBefore = cameraListeners();
    }
    {
        // A second owner with an empty deleter: resetting it makes the view look gone to the
        // board, while the suite's view and camera stay alive and can still be moved and counted.
        std::shared_ptr<view::IRenderView> viewRef(view.get(), [](view::IRenderView*) {});
        auto board = std::make_unique<AppShareBoard>(engineRef(), viewRef);
        EXPECT_EQ(board->getLevel(), 14);
        Vector3 const before = board->getCameraPosition();
        viewRef.reset();
        camera->setPosition(home + Vector3(500, 0, 0));
        camera->updateTransform();
        // The camera has moved by 500 and was rebuilt, but the last snapshot from before the view
        // went is kept.
        expectNear(board->getCameraPosition(), before, "the handler did nothing");
        Ray ray = sentinelRay();
        board->unproject(&ray, {10, 10});
        expectUntouched(ray);
        // The level was 14 a moment ago; without a view there is no tile system to ask and the
        // answer is 0.
        EXPECT_EQ(board->getLevel(), 0);
        board.reset();
        // One more listener on the camera and one on the view than before the block: the
        // destructor had no view through which to detach.
        EXPECT_EQ(cameraListeners(), cameraBefore + 1);
        EXPECT_EQ(viewListeners(), viewBefore + 1);
    }
    {
        // A board built without a view from the start must give the same answers as one whose view
        // went later.
        AppShareBoard orphan(engineRef(), nullptr);
        EXPECT_EQ(orphan.getLevel(), 0);
        Ray ray = sentinelRay();
        orphan.unproject(&ray, {10, 10});
        expectUntouched(ray);
    }
    EXPECT_EQ(viewListeners(), viewBefore + 1);
}

class AppShareBoardConcurrency : public MapViewSuite {};

// The render thread (this one) moves and tilts the camera on a path whose
// coordinates are tied together, rebuilding its transform at every step as a
// frame would; four readers check that every copy they get belongs to a
// single step of it. No frame is drawn meanwhile: the driver's own threads
// are no part of what is checked here.
TEST_F(AppShareBoardConcurrency, FourReadersEachSeeOneConsistentSnapshotWhileTheCameraMoves) {
    auto board = makeBoard();
    // Ties the tilt to the position: 500 metres along the path the tilt is 0.5 radians. This lets
    // a reader work out the expected direction from the origin of the ray alone.
    constexpr double kTiltPerMetre = 1e-3;
    // Through the centre of the screen the ray runs along the camera's axis, so its direction
    // depends on the tilt and not on the lens. Dividing by 2.0 keeps the half pixel of an odd
    // size.
    Vector2 const centre(view->getViewport().getRectangle().width / 2.0,
                         view->getViewport().getRectangle().height / 2.0);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};
    // Each step adds the same amount k to x, y and z. A copy with x from one step and y or z from
    // another fails, as neighbouring steps are a whole metre apart.
    auto tied = [&](Vector3 const& p) {
        double const k = p.x - home.x;
        return std::abs(p.y - home.y - k) < 1e-6 && std::abs(p.z - home.z - k) < 1e-6;
    };
    auto read = [&] {
        while (!stop.load(std::memory_order_relaxed)) {
            bool consistent = tied(board->getCameraPosition());
            Quaternion const q = board->getCameraOrientation();
            // tilt() turns about x alone, so y and z stay zero and x and w form a unit pair.
            // Position and orientation come from two calls and may rightly belong to different
            // steps, so they are not checked against each other.
            consistent = consistent && q.y == 0.0 && q.z == 0.0 && std::abs(q.x * q.x + q.w * q.w - 1.0) < 1e-12;
            Ray ray;
            board->unproject(&ray, centre);
            double const angle = (ray.origin.x - home.x) * kTiltPerMetre;
            // A single unproject call uses position and orientation together, so here the two must
            // match. Looking down and tilted by the angle, the axis is (0, sin, -cos).
            consistent = consistent && tied(ray.origin) && std::abs(ray.direction.y - std::sin(angle)) < 1e-9 &&
                         std::abs(ray.direction.z + std::cos(angle)) < 1e-9;
            // Relaxed counting is enough: the final totals are read after the joins, which order
            // the readers' work before them.
            torn.fetch_add(consistent ? 0 : 1, std::memory_order_relaxed);
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back(read);
    }
    // On a loaded machine the readers may first run after the path's 2000
    // steps: the camera keeps moving until they have read it while it moves.
    for (int step = 1; step <= 2000 || reads.load(std::memory_order_relaxed) < 400; ++step) {
        camera->setPosition(home + Vector3(step, step, step));
        camera->setOrientation(tilt(step * kTiltPerMetre));
        camera->updateTransform();
        std::this_thread::yield();
    }
    stop = true;
    // The readers use the board and the counters by reference, so they must have ended before
    // these go out of scope. No fatal assertion stands between start and join, because returning
    // with a joinable thread would end the process.
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

class MapManagersIntegration : public MapViewSuite {
protected:
    static std::shared_ptr<base::container::ByteArray> bytesOf(fixtures::Bytes const& bytes) {
        return codec::toByteArray(bytes);
    }
};

TEST_F(MapManagersIntegration, BothManagersAreEntriesOneAndThreeAndFoundByTheirKeys) {
    // The table counts from zero, so entries one and three are at the indexes 0 and 2.
    auto const& table = app::factory::MapApiManagerFactories();
    EXPECT_STREQ(table[0].name, "external_resource_manager");
    EXPECT_EQ(table[0].create, &app::factory::CreateExternalResourceManager);
    EXPECT_STREQ(table[2].name, "map_global_attribute_manager");
    EXPECT_EQ(table[2].create, &app::factory::CreateMapGlobalAttributeManager);

    using app::api::ExternalResourceManager;
    using app::api::MapGlobalAttributeManager;
    auto const resources = ExternalResourceManager::Get(&engine(), view.get());
    ASSERT_NE(resources, nullptr);
    // The static Get and the lookup by name must lead to the same instance, or settings made
    // through one would be missed by the other.
    EXPECT_EQ(harness->apiManager(view.get(), "external_resource_manager"), resources);
    EXPECT_TRUE(resources->isEnable());
    auto const attributes = MapGlobalAttributeManager::Get(&engine(), view.get());
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(harness->apiManager(view.get(), "map_global_attribute_manager"), attributes);
    EXPECT_TRUE(attributes->isEnable());
    // The default is 54 degrees in radians.
    EXPECT_NEAR(attributes->getMaxTilt(), 0.9424778, 1e-7);
    EXPECT_EQ(ExternalResourceManager::Get(nullptr, view.get()), nullptr);
}

TEST_F(MapManagersIntegration, GlobalAttributesStartAtTheirDefaultsAndTellTheirChanges) {
    // An instance of the test's own, apart from the one registered with the view; it therefore has
    // to be initialised and released by hand.
    app::api::MapGlobalAttributeManager attributes(&engine(), view.get());
    attributes.initialize();
    EXPECT_EQ(attributes.getMaxTilt(), static_cast<double>(0.9424778f));
    EXPECT_EQ(attributes.getMinTilt(), 0.0);
    EXPECT_EQ(attributes.getMapHeightScale(), 1.0f);
    EXPECT_FALSE(attributes.getSaveDataMode());

    for (double tilt : {0.5, 0.1, 1.2345678901234}) {
        attributes.setMaxTilt(tilt);
        attributes.setMinTilt(tilt / 2);
        // The getters answer doubles but the values are kept as floats, so 0.1 comes back as the
        // float nearest to it. In the second round the maximum of 0.1 is below the minimum of 0.25
        // left by the first, and is still taken as given.
        EXPECT_EQ(attributes.getMaxTilt(), static_cast<double>(static_cast<float>(tilt)));
        EXPECT_EQ(attributes.getMinTilt(), static_cast<double>(static_cast<float>(tilt / 2)));
    }

    std::vector<unsigned> events;
    auto const record = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&](base::event::Event const& event) {
            EXPECT_EQ(event.sender, &attributes);
            events.push_back(event.type);
        });
    attributes.addEventListener(1, record);
    attributes.addEventListener(2, record);

    // The mode is already off, so this must send nothing. Of the two calls with true below, the
    // first alone is a change and sends type 2.
    attributes.setSaveDataMode(false);
    EXPECT_TRUE(events.empty()) << "no change";
    attributes.setSaveDataMode(true);
    attributes.setSaveDataMode(true);
    EXPECT_EQ(events, (std::vector<unsigned>{2}));
    events.clear();

    // The engine must be idle first, so that the need to draw seen further down can be put down to
    // the new height scale.
    ASSERT_TRUE(harness->framesUntil([] { return !engine().getNeedDrawing(); }, 2000)) << "the view never went idle";
    attributes.setMapHeightScale(2);
    EXPECT_EQ(attributes.getMapHeightScale(), 2.0f);
    // The height scale reaches the view as the third component of its scale parameter, which
    // stretches z and leaves x and y alone.
    EXPECT_EQ(view->getEffectParameter(varmo::graphics::view::ViewEffectParameterType::ViewScale),
              view::IRenderView::Vector4f(1, 1, 2, 1));
    EXPECT_EQ(events, (std::vector<unsigned>{1}));
    EXPECT_TRUE(engine().getNeedDrawing());
    attributes.setMapHeightScale(1);
    EXPECT_EQ(events, (std::vector<unsigned>{1, 1}));
    attributes.release();
}

TEST_F(MapManagersIntegration, ExternalImagesAreDecodedKeptByNameAndRefusedWhenTheyAreNoImage) {
    using fixtures::syntheticImage;
    // A separate instance keeps the names added here out of the manager registered with the view.
    app::api::ExternalResourceManager resources(&engine(), view.get());
    resources.initialize();

    // The placeholder is one transparent pixel.
    auto const placeholder = resources.getImage("never added");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->getWidth(), 1u);
    EXPECT_EQ(placeholder->getHeight(), 1u);
    EXPECT_EQ(placeholder->getPixelFormat(), image::PixelFormat::RGBA8888);
    EXPECT_EQ(std::vector<unsigned char>(placeholder->getBuffer(), placeholder->getBuffer() + 4),
              (std::vector<unsigned char>{0, 0, 0, 0}));

    auto const first = std::make_shared<image::ImageData>(2u, 2u, image::PixelFormat::RGBA8888);
    auto const second = std::make_shared<image::ImageData>(3u, 3u, image::PixelFormat::RGBA8888);
    EXPECT_TRUE(resources.addImage("pin", first));
    // The first image keeps the name; a second one is refused and does not replace it.
    EXPECT_FALSE(resources.addImage("pin", second));
    EXPECT_EQ(resources.getImage("pin"), first);
    // Images given as encoded bytes share their names with images given ready made. The PNG itself
    // is valid, so the name is the one reason to refuse it.
    EXPECT_FALSE(resources.addImage("pin", bytesOf(fixtures::encodePng(syntheticImage(4, 4, 4, 1)))))
        << "the name is taken";
    // The typed empty pointer picks the overload for ready images; the one for encoded bytes gets
    // its null in the refused list below.
    EXPECT_FALSE(resources.addImage("null", app::api::ExternalResourceManager::ImagePtr()));

    struct Accepted {
        char const* name;
        fixtures::Bytes bytes;
        unsigned width;
        unsigned height;
    };
    // The sizes differ from entry to entry, so an image stored under the wrong name would be
    // noticed.
    std::vector<Accepted> const accepted = {
        {"png", fixtures::encodePng(syntheticImage(19, 7, 4, 2)), 19, 7},
        {"jpeg", fixtures::encodeJpeg(syntheticImage(21, 9, 3, 3)), 21, 9},
        {"webp lossless", fixtures::encodeWebpLossless(syntheticImage(17, 5, 4, 4)), 17, 5},
        {"webp lossy", fixtures::encodeWebpLossy(syntheticImage(16, 16, 3, 5)), 16, 16},
    };
    for (auto const& a : accepted) {
        SCOPED_TRACE(a.name);
        EXPECT_TRUE(resources.addImage(a.name, bytesOf(a.bytes)));
        auto const stored = resources.getImage(a.name);
        ASSERT_NE(stored, placeholder);
        EXPECT_EQ(stored->getWidth(), a.width);
        EXPECT_EQ(stored->getHeight(), a.height);
    }
    // An exact codec keeps the pixels.
    auto const source = syntheticImage(5, 3, 3, 8);
    ASSERT_TRUE(resources.addImage("rgb png", bytesOf(fixtures::encodePng(source))));
    auto const png = resources.getImage("rgb png");
    ASSERT_EQ(png->getPixelFormat(), image::PixelFormat::RGB888);
    for (unsigned y = 0; y < 3; ++y) {
        // Rows are found by the image's own line length, which may include padding. Just the 15
        // bytes of 5 pixels at 3 bytes are compared; the source is packed, so its row 2 starts at
        // byte 30.
        unsigned char const* row = png->getBuffer() + y * png->getLineByteLength();
        EXPECT_EQ(std::vector<unsigned char>(row, row + 15),
                  std::vector<unsigned char>(source.pixels.begin() + y * 15, source.pixels.begin() + y * 15 + 15));
    }

    auto const pngBytes = fixtures::encodePng(syntheticImage(64, 64, 4, 6));
    struct Refused {
        char const* name;
        std::shared_ptr<base::container::ByteArray> bytes;
    };
    // The halved PNG still begins with a valid signature, so it has to be refused while decoding
    // and not by its first bytes. The CMYK JPEG is a whole file in a colour layout that is not
    // taken.
    std::vector<Refused> const refused = {
        {"no image", bytesOf(fixtures::Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'm', 'a', 'p'})},
        {"empty", bytesOf(fixtures::Bytes{})},
        {"null", nullptr},
        {"png cut short", bytesOf(fixtures::Bytes(pngBytes.begin(), pngBytes.begin() + pngBytes.size() / 2))},
        {"cmyk jpeg", bytesOf(fixtures::encodeJpegCmyk(syntheticImage(8, 8, 4, 7)))},
    };
    for (auto const& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(resources.addImage(r.name, r.bytes));
        // A refusal leaves no entry behind, so asking for the name still gives the placeholder.
        EXPECT_FALSE(resources.hasImage(r.name));
        EXPECT_EQ(resources.getImage(r.name), placeholder);
    }

    resources.release();
    EXPECT_FALSE(resources.hasImage("pin"));
    EXPECT_FALSE(resources.hasImage("png"));
    // Release drops the placeholder along with the images: from now on an unknown name answers
    // null, where it gave the transparent pixel before.
    EXPECT_EQ(resources.getImage("pin"), nullptr);
    EXPECT_EQ(resources.getImage("never added"), nullptr);
}

TEST_F(MapManagersIntegration, FontFromMemoryReachesTheFontManager) {
    auto const resources = app::api::ExternalResourceManager::Get(&engine(), view.get());
    ASSERT_NE(resources, nullptr);
    auto const& fonts = engine().getFontManager();
    ASSERT_NE(fonts, nullptr);
    std::string const name = "HostHandedSans";
    // Whatever the font manager answers for a name it does not know, null or some other font, is
    // kept for comparison.
    auto const before = fonts->getFont(name);
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    fixtures::Bytes const dejavu{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Needs the DejaVu font installed on the host. A missing file reads as zero bytes and stops
    // the test here, before the load could fail for a misleading reason.
    ASSERT_GT(dejavu.size(), 100000u);
    EXPECT_TRUE(resources->loadFontFromMemory(name, bytesOf(dejavu)));
    auto const after = fonts->getFont(name);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "the name now has a font of its own";
    EXPECT_TRUE(after->isLoaded());
}

}  // namespace
}  // namespace varmo::test::api

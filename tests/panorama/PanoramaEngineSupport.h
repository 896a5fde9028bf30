#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DataPaths.h"
#include "app/AppTestSupport.h"
#include "app/config/ConfigTestSupport.h"
#include "fixtures/PanoramaSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "varmo/app/api/TouchInteractionManager.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/app/config/IViewInfo.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/app/config/uri/UriData.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/app/event/WayscopeEvent.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/PanoramaTerrainFactory.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::panorama {

// Makes the registry view manager of the panorama tests: its managers are
// the ones a test adds, its events the panorama category.
class RegistryViewInfo : public base::object::ObjectBase<app::config::IViewInfo> {
public:
    std::shared_ptr<app::config::IViewManager> createViewManager(app::IAppEngine* engine,
                                                                 view::IRenderView* view) override {
        registry = std::make_shared<appevent::RegistryViewManager>();
        auto events = std::make_shared<app::event::PanoramaApplicationEventManager>(engine, view);
        events->addEventCategory(app::event::PanoramaAppEventCategoryPanorama);
        registry->eventManager = events;
        return registry;
    }
    base::io::Uri getUri() const override { return base::io::Uri(); }
    app::config::ViewInfoData const& getData() const override { return data; }

    app::config::ViewInfoData data;
    std::shared_ptr<appevent::RegistryViewManager> registry;
};

// One spot of a hand-written panorama document.
struct SpotRow {
    std::string id;
    double pan = 0.0;
    std::string streetName;
};

// A panorama view on the real engine (OpenGL ES on Mesa): the sphere
// terrain, the packaged technique "pano", touch interaction and the scene
// manager, whose panorama documents nginx serves over TLS from the test's
// own folder. The camera starts at the node origin looking level north.
class PanoramaEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        VARMO_START_MAP_VIEW_HARNESS(harness, options);
        base::io::net::Http2Stream::SetCaFile(server->caFile());
        auto const* const test = ::testing::UnitTest::GetInstance()->current_test_info();
        // A folder per run, so that a repeated test reads only its own log.
        static int runs = 0;
        root = std::string(test->test_suite_name()) + "/" + test->name() + "/" + std::to_string(runs++) + "/";
        site = fixtures::panoramaSampleSite();

        view = harness.createView("pano");
        ASSERT_TRUE(view);
        auto info = std::make_shared<RegistryViewInfo>();
        harness.makeView(view, info);
        registry = info->registry;
        ASSERT_TRUE(registry);

        terrain = std::dynamic_pointer_cast<scene::terrain::PanoramaSphereTerrain>(
            scene::factory::PanoramaTerrainFactory::CreatePanoramaSphereTerrain(*view));
        view->getSceneManager()->setTerrain(terrain);
        terrain->initialize();
        auto const lense = camera().getLense();
        lense->setFov(70.0 * math::DegToRad);
        lense->setNear(1.0);
        lense->setFar(1000.0);
        camera().setPosition(scene::terrain::PanoramaSphereTerrain::Vector3::Zero());
        look(0.0, 0.0);
        view->setEffectTechnique(config::buildTechnique(view.get(), *view->getAssetManager(), "pano", true));

        touch = std::make_shared<app::api::TouchInteractionManager>(&engine(), view.get());
        registry->addApiManager(touch);
        touch->enable();
        scenes = std::make_shared<app::api::WayscopeSceneManager>(&engine(), view.get());
        registry->addApiManager(scenes);
        infoUri.setData(app::config::uri::UriData::MakeUriData(server->tlsUrl("/" + root + "wayscope/info/")));
        searchUri.setData(app::config::uri::UriData::MakeUriData(server->tlsUrl("/" + root + "wayscope/search")));
        scenes->setUri(&infoUri, &searchUri);
        scenes->enable();

        recorder = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const& event) { fired.emplace_back(event.type, event.actionType); });
        for (std::uint32_t type : {0u, 2u}) {
            dispatcher()->addEventListener(type, recorder);
        }
    }
    void TearDown() override {
        for (auto it = managers.rbegin(); it != managers.rend(); ++it) {
            (*it)->release();
        }
        if (scenes) {
            scenes->release();
        }
        if (touch) {
            touch->release();
        }
        if (terrain) {
            terrain->release();
        }
        base::io::net::Http2Stream::SetCaFile("");
    }

    app::AppEngineBase& engine() { return harness.anyEngine(); }
    scene::node::camera::ICamera& camera() { return *view->getSceneManager()->getCamera(); }
    std::shared_ptr<base::event::IEventDispatcher> dispatcher() {
        return registry->eventManager->getEventDispatcher(app::event::PanoramaAppEventCategoryPanorama);
    }

    // Registers, initialises and enables a manager of the test.
    template <class M>
    std::shared_ptr<M> add() {
        auto manager = std::make_shared<M>(&engine(), view.get());
        registry->addApiManager(manager);
        manager->enable();
        managers.push_back(manager);
        return manager;
    }

    // The camera, where it stands, looking at a pan (from north, growing
    // towards west) and a tilt, both in degrees.
    void look(double panDegrees, double tiltDegrees) {
        using Control = app::api::controller::CommonSphereNodeControlFunc;
        camera().setOrientation(Control::GetQuaternion(
            Control::EulerAngle(0.0, (90.0 + tiltDegrees) * math::DegToRad, panDegrees * math::DegToRad)));
        camera().updateTransform();
    }

    // The document of a panorama with the sample's image path and place.
    std::string document(std::string const& id, std::vector<SpotRow> const& spots) const {
        std::string list;
        for (auto const& spot : spots) {
            list += std::string(list.empty() ? "" : ", ") + R"({"id": ")" + spot.id + R"(", "st_name": ")" +
                    spot.streetName + R"(", "wtmx": "200000.0", "wtmy": "500010.0", "pan": ")" +
                    std::to_string(spot.pan) + "\"}";
        }
        return R"({"street_view": {"cnt": "1", "street": {"id": ")" + id + R"(", "img_path": ")" +
               site.imagePath + R"(", "st_name": "Sample Street", "wtmx": "200000.0", "wtmy": "500000.0", )" +
               R"("angle": "0", "spot": [)" + list + R"(], "past": []}}})";
    }
    void serve(std::string const& id, std::vector<SpotRow> const& spots) {
        server->writeFile(root + "wayscope/info/" + id, document(id, spots));
    }
    // Asks for the panorama and runs frames until the sphere has switched
    // to it (state event 0).
    bool switchTo(std::string const& id) {
        fired.clear();
        scenes->requestWayscope(id, here, {}, {});
        return harness.framesUntil([&] { return sawEvent(2, 0); });
    }
    // Frames until the scene manager has put the panorama in place (the
    // preview wait runs out on the test clock).
    bool positioned() {
        return harness.framesUntil([&] { return sawEvent(2, 4); });
    }
    // One frame drawn whether or not anything asked for it.
    bool draw() {
        engine().needDrawing();
        return harness.frame();
    }
    bool sawEvent(std::uint32_t type, std::uint32_t code) const {
        return std::find(fired.begin(), fired.end(), std::make_pair(type, code)) != fired.end();
    }
    // A panorama state event as the scene manager sends it.
    void sendState(std::uint32_t code) {
        app::event::WayscopeEvent event(dispatcher().get(), 2, code);
        dispatcher()->dispatch(event);
    }
    std::vector<std::string> requested() const {
        std::vector<std::string> uris;
        for (auto const& line : server->accessLog()) {
            if (line.uri.rfind("/" + root + "wayscope/info/", 0) == 0) {
                uris.push_back(line.uri.substr(root.size() + 1));
            }
        }
        return uris;
    }

    NginxServer* server = nullptr;
    MapViewHarness harness;
    std::string root;
    fixtures::PanoramaSampleSite site;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<appevent::RegistryViewManager> registry;
    std::shared_ptr<scene::terrain::PanoramaSphereTerrain> terrain;
    std::shared_ptr<app::api::TouchInteractionManager> touch;
    std::shared_ptr<app::api::WayscopeSceneManager> scenes;
    std::vector<std::shared_ptr<app::api::IApiManager>> managers;
    app::config::uri::RequestUri infoUri;
    app::config::uri::RequestUri searchUri;
    base::event::EventListenerPtr recorder;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fired;
    app::api::WayscopeSceneManager::Vector3 const here{14135000.0, 4518000.0, 0.0};
};

}  // namespace varmo::test::panorama

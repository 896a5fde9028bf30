// The panorama scene manager over nginx over TLS: the served sample panorama
// and hand-written service documents, the real content manager and its
// memory cache, the sphere terrain, and the events the view's panorama
// dispatcher reports. Addresses come from the server's access log.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "DataPaths.h"
#include "app/AppTestSupport.h"
#include "fixtures/PanoramaSample.h"
#include "panorama/PanoramaDeviceSupport.h"
#include "platform/FileChecks.h"
#include "support/LogCapture.h"
#include "support/TestEngine.h"
#include "varmo/app/api/DepthMapManager.h"
#include "varmo/app/api/WayscopeMarkerManager.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/app/config/uri/UriData.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/Clock.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/panorama/PanoramaAngle.h"
#include "varmo/panorama/data/WayscopeRangeSearchResult.h"
#include "varmo/panorama/data/WayscopeResult.h"
#include "varmo/scene/factory/PanoramaLayerFactory.h"
#include "varmo/scene/layer/PanoramaLayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/panorama/PanoramaSphere.h"

namespace varmo::test::panorama {
namespace {

using app::api::WayscopeLookAt;
using app::api::WayscopeSceneManager;
using Vector2 = WayscopeSceneManager::Vector2;
using Vector3 = WayscopeSceneManager::Vector3;
using Fired = std::pair<std::uint32_t, std::uint32_t>;

// Drives the panorama scene manager from a request to a placed camera, against a served sample
// panorama and scripted answers. A request first fetches its document; settled() waits for that,
// and the fired list then holds an event of type 0. Later frames switch the sphere terrain,
// reported as type 2, and the manager waits up to 6000 ms for a preview before it places the
// camera and reports {2, 4}. Tests that step through this wait call arrive() after settled() or
// moveTo(). The first two tests use no server and check the address functions and the look-at
// quaternions alone.
TEST(WayscopeAddressTest, RequestAndSearchAddresses) {
    auto data = std::make_shared<app::config::uri::RequestUriFuncData>();
    data->templates = {"https://a.test/info/", "https://b.test/info/"};
    // Both functions are made from the same two templates, and the expected addresses of both
    // start with the first one.
    auto const request = WayscopeSceneManager::MakeRequestUriFunc(data);
    auto const search = WayscopeSceneManager::MakeSearchUriFunc(data);
    struct Case {
        char const* id;
        Vector2 p;
        char const* expected;
    };
    // Coordinates are cut towards zero, not rounded: 201234.9 gives 201234 and -3.9 gives -3. For
    // -0.5 the text must be 0 without a minus sign, which holds only if the value becomes an
    // integer before it is printed.
    for (Case const& c : {
             Case{"1205",
                  {201234.9, 449876.2},
                  "https://a.test/info/1205?PX=201234&PY=449876&RAD=100&INPUT=wtm&SERVICE=app"},
             Case{"-7", {-3.9, -0.5}, "https://a.test/info/-7?PX=-3&PY=0&RAD=100&INPUT=wtm&SERVICE=app"},
             // An id from outside never changes the path or the query.
             Case{"a/../b?RAD=1&x#f",
                  {1.0, 2.0},
                  "https://a.test/info/a%2F..%2Fb%3FRAD%3D1%26x%23f?PX=1&PY=2&RAD=100&INPUT=wtm&SERVICE=app"},
         }) {
        EXPECT_EQ(request(c.id, c.p, 100, 1).getUri(), c.expected) << c.id;
    }
    // A search has no id in its address, so the first argument leaves no trace. The last argument
    // comes back as PAGE_SIZE, which the info address does not carry.
    EXPECT_EQ(search("ignored", {201234.9, 449876.2}, 400, 1).getUri(),
              "https://a.test/info/?&PX=201234&PY=449876&RAD=400&PAGE_SIZE=1&INPUT=wtm&SERVICE=app");

    // With no template at all the function still returns an address, under a host ending in
    // .invalid. That top-level name is reserved and does not resolve, so such a request fails
    // without reaching a real server.
    auto const none =
        WayscopeSceneManager::MakeRequestUriFunc(std::make_shared<app::config::uri::RequestUriFuncData>());
    auto const host = none("1205", {1.0, 2.0}, 100, 1).getHost();
    // Guards the substr below: with fewer than 8 characters the unsigned subtraction would wrap
    // round and substr would throw.
    ASSERT_GE(host.size(), 8u);
    EXPECT_EQ(host.substr(host.size() - 8), ".invalid");
}

TEST(WayscopeAddressTest, LookAtTurnsAreHalfAngleQuaternions) {
    auto const q = WayscopeSceneManager::TurnZ(2.0 * std::numbers::pi) *
                   WayscopeSceneManager::TurnX(std::numbers::pi / 2.0);
    // Q_z(2π) is −1: the product is −Q_x(π/2).
    EXPECT_NEAR(q.x, -std::sin(std::numbers::pi / 4.0), 1e-12);
    EXPECT_NEAR(q.w, -std::cos(std::numbers::pi / 4.0), 1e-12);
    EXPECT_NEAR(q.y, 0.0, 1e-12);
    EXPECT_NEAR(q.z, 0.0, 1e-12);
}

// Fixture that puts the real managers on one view and records what the view's panorama dispatcher
// sends. The depth-map, scene and marker managers share one registry, and the tests read their
// state directly between frames.
class WayscopeSceneManagerTest : public PanoramaServedTest {
protected:
    void SetUp() override {
        PanoramaServedTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here. On the early return the managers stay null, which is why TearDown tests
        // each pointer.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        site = fixtures::panoramaSampleSite();
        engine = std::make_unique<TestEngine>(dir.path(), dir.path());
        registry = std::make_shared<appevent::RegistryViewManager>();
        auto events = std::make_shared<app::event::PanoramaApplicationEventManager>(engine.get(), &view);
        // The category is added before its dispatcher is fetched below for the listeners.
        events->addEventCategory(app::event::PanoramaAppEventCategoryPanorama);
        registry->eventManager = events;
        engine->setViewManager(&view, registry);
        // The listener captures this and writes into fired, so it may only be called while the
        // fixture is alive.
        recorder = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const& event) { fired.emplace_back(event.type, event.actionType); });
        auto const dispatcher = events->getEventDispatcher(app::event::PanoramaAppEventCategoryPanorama);
        // An event with a payload reaches the listeners that take one.
        payloadRecorder = base::functional::MakeDelegate<void(base::event::Event const&,
                                                              std::shared_ptr<base::object::IObject> const&)>(
            [this](base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
                fired.emplace_back(event.type, event.actionType);
                payloads.push_back(object);
            });
        // Both kinds of listener are registered for each type. The tests expect one entry per
        // event, as in {{1, 0}} for a search with a payload, so an event must reach just one of
        // the two.
        for (std::uint32_t type : {0u, 1u, 2u}) {
            dispatcher->addEventListener(type, recorder);
            dispatcher->addEventListener(type, payloadRecorder);
        }

        depthMaps = std::make_shared<app::api::DepthMapManager>(engine.get(), &view);
        registry->addApiManager(depthMaps);
        scenes = std::make_shared<WayscopeSceneManager>(engine.get(), &view);
        registry->addApiManager(scenes);
        markers = std::make_shared<app::api::WayscopeMarkerManager>(engine.get(), &view);
        registry->addApiManager(markers);
        depthMapUri = std::make_unique<app::config::uri::TileUri>(view);
        depthMapUri->setData(app::config::uri::UriData::MakeUriData(server->tlsUrl("/" + images)));
        depthMaps->setUri(depthMapUri.get());
        // The info address ends in a slash because the id is appended to it, as in
        // wayscope/info/1205?PX=. The search address has no slash, since its query follows
        // directly: wayscope/search?&PX=.
        info.setData(app::config::uri::UriData::MakeUriData(server->tlsUrl("/" + root + "wayscope/info/")));
        search.setData(
            app::config::uri::UriData::MakeUriData(server->tlsUrl("/" + root + "wayscope/search")));
        // Passed by pointer; both objects are fixture members and so stay alive for the whole
        // test.
        scenes->setUri(&info, &search);
        scenes->enable();
    }
    void TearDown() override {
        // The managers are released in the reverse of the order in which SetUp made them, and
        // before the engine lets go of the view's registry.
        if (markers) {
            markers->release();
        }
        if (scenes) {
            scenes->release();
        }
        if (depthMaps) {
            depthMaps->release();
        }
        if (engine) {
            engine->setViewManager(&view, nullptr);
        }
        // The test clock is installed through a static call and would outlast the fixture if left
        // in place. This also runs when arrive() has already uninstalled it or was not called.
        base::time::ManualClock::uninstall();
        PanoramaServedTest::TearDown();
    }
    // The name is relative to the test's own folder, and writing the same name again replaces the
    // earlier answer.
    void serve(std::string const& name, std::string const& body) { server->writeFile(root + name, body); }
    // A hand-written service document of the test assets.
    static std::string document(std::string const& file) {
        return ::varmo::platform::files::readFile(std::string(VARMO_PANORAMA_DOCUMENTS) + "/" + file);
    }
    bool settled() {
        // Settled means that the answer has been handled, not that the panorama is in place: the
        // sphere may still have to switch, and isReady() can still be false. The search is
        // included because a request without a usable id begins with one.
        return framesUntil([&] { return !scenes->getPendingRequest() && !scenes->getPendingSearch(); });
    }
    // The access-log addresses under the test's folder, in order.
    std::vector<std::string> requested() const {
        // Only info and search lines are kept, so depth maps and other files do not disturb the
        // counts. The cut removes the leading slash and the root: with root "t/",
        // "/t/wayscope/info/1" becomes "wayscope/info/1".
        std::vector<std::string> uris;
        for (auto const& line : server->accessLog()) {
            if (line.uri.rfind("/" + root + "wayscope/info", 0) == 0 ||
                line.uri.rfind("/" + root + "wayscope/search", 0) == 0) {
                uris.push_back(line.uri.substr(root.size() + 1));
            }
        }
        return uris;
    }
    static std::string query(Vector3 const& position) {
        // Expected addresses are built from the same conversion and the same cut towards zero as
        // the manager's own, so a test can compare whole strings.
        auto const p = WayscopeSceneManager::To5181(position);
        return "PX=" + std::to_string(static_cast<long long>(p.x)) +
               "&PY=" + std::to_string(static_cast<long long>(p.y));
    }
    // The terrain switches, then the wait for the preview runs out on the
    // test clock; `waiting` looks at the view in between.
    void arrive(std::function<void()> const& waiting = {}) {
        // The clock is replaced before the frames that switch the terrain, so that the start of
        // the wait is already measured on it.
        base::time::ManualClock::install();
        rig->frame();
        engine->runFrame();
        if (waiting) {
            waiting();
        }
        // The limit is tested from both sides: after 5999 ms the manager must still be waiting,
        // and one more millisecond, 6000 in all, must position the panorama on the next frame.
        base::time::ManualClock::advance(std::chrono::milliseconds(5999));
        engine->runFrame();
        EXPECT_FALSE(scenes->isReady()) << "positioned before the wait ran out";
        base::time::ManualClock::advance(std::chrono::milliseconds(1));
        engine->runFrame();
        base::time::ManualClock::uninstall();
    }

    fixtures::PanoramaSampleSite site;
    std::unique_ptr<TestEngine> engine;
    std::shared_ptr<appevent::RegistryViewManager> registry;
    std::shared_ptr<app::api::DepthMapManager> depthMaps;
    std::shared_ptr<WayscopeSceneManager> scenes;
    std::shared_ptr<app::api::WayscopeMarkerManager> markers;
    std::unique_ptr<app::config::uri::TileUri> depthMapUri;
    app::config::uri::RequestUri info;
    app::config::uri::RequestUri search;
    base::event::EventListenerPtr recorder;
    base::event::EventObjectListenerPtr payloadRecorder;
    // Filled only by events with a payload, so its indices do not match those of fired. Clearing
    // fired leaves it untouched.
    std::vector<std::shared_ptr<base::object::IObject>> payloads;
    // Pairs of event type and action code. Type 0 is the outcome of a request: 0 found, 1 an
    // answer without a usable panorama, 2 nothing in range, 3 no answer body. Type 1 announces a
    // search. Type 2 is the state: 0 switched to the current shot, 1 to a past shot, 2 no such
    // past shot, 3 already shown, 4 positioned.
    std::vector<Fired> fired;
    Vector3 const here{14135000.0, 4518000.0, 0.0};
};

TEST_F(WayscopeSceneManagerTest, RequestByIdSwitchesAndPositionsAfterTheWait) {
    scenes->requestWayscope(site.panoramaId, here, {}, WayscopeLookAt{2, Vector3::Zero(), 0.0f, 0.0f});
    ASSERT_TRUE(settled());
    EXPECT_EQ(requested(), (std::vector<std::string>{"wayscope/info/" + site.panoramaId + "?" + query(here) +
                                                     "&RAD=100&INPUT=wtm&SERVICE=app"}));
    // Only the answer has been announced so far; the switch {2, 0} needs the frames that arrive()
    // runs.
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 0}}));
    ASSERT_TRUE(scenes->getResultData());
    EXPECT_FALSE(scenes->isReady());
    {
        LogCapture log;
        // Between the answer and the positioning a further move is dropped with a log line, not
        // queued.
        scenes->requestNextWayscope(site.panoramaId, here);
        EXPECT_TRUE(log.contains("Wayscope is moving. The request is ignored."));
    }

    arrive();
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 0}, {2, 0}, {2, 4}}));
    EXPECT_TRUE(scenes->isReady());
    auto const& camera = *view.getSceneManager()->getCamera();
    EXPECT_EQ(camera.getAbsolutePosition(), scenes->getResultData()->getPosition());
    // Pan 0 and tilt 0 still leave a quarter turn about x, which lifts the view from straight down
    // to the horizon: sin(π/4) is about 0.7071. The absolute value is taken because q and -q are
    // the same rotation.
    EXPECT_NEAR(std::abs(camera.getAbsoluteOrientation().x), std::sin(std::numbers::pi / 4.0), 1e-6);
    EXPECT_EQ(scenes->getLookAt().type, 0) << "a look-at is used once";

    // The panorama already shown: (0, 0) then (2, 3), still ready.
    fired.clear();
    // Asking for the panorama on show causes no switch and no wait, so neither {2, 0} nor {2, 4}
    // appears.
    scenes->requestWayscope(site.panoramaId, here, {}, {});
    ASSERT_TRUE(settled());
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 0}, {2, 3}}));
    EXPECT_TRUE(scenes->isReady());

    // Past shots: none here.
    fired.clear();
    scenes->moveTo(1);
    EXPECT_EQ(fired, (std::vector<Fired>{{2, 2}}));
}

TEST_F(WayscopeSceneManagerTest, APreviewInItsLayerEndsTheWaitAndIsPlaced) {
    auto const layer =
        scene::factory::PanoramaLayerFactory::CreatePanoramaSpherePreviewLayer(&view, "preview");
    view.getSceneManager()->addLayer(layer, false);
    // The cast to a reference throws if the factory made another type, so the test cannot go on
    // with a wrong layer.
    auto& preview = dynamic_cast<scene::layer::PanoramaSpherePreviewLayer&>(*layer);
    // No test clock is installed here and no time is advanced, so it is the preview and not the
    // end of the 6000 ms that is meant to finish the wait.
    scenes->requestWayscope(site.panoramaId, here, {}, {});
    ASSERT_TRUE(settled());
    rig->frame();
    engine->runFrame();
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 0}, {2, 0}}));
    EXPECT_TRUE(scenes->isWatching());

    // The preview of the panorama shown arrives: the next frame positions.
    auto const shape = ReaderLikeShape("preview");
    // The shape is put straight into the layer's map for this panorama id, with a null key in
    // place of a node. The manager has to notice it by looking at the layer, as nothing else tells
    // it.
    preview.getShapes(site.panoramaId).emplace(nullptr, shape);
    engine->runFrame();
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 0}, {2, 0}, {2, 4}}));
    EXPECT_TRUE(scenes->isReady());
    // The manager also moves the preview itself to the panorama's position, so that camera and
    // sphere share one centre.
    EXPECT_EQ(shape->getAbsolutePosition(), scenes->getResultData()->getPosition());
    view.getSceneManager()->removeLayer(layer);
    layer->release();
}

TEST_F(WayscopeSceneManagerTest, ScriptedAnswersGiveOneOutcomeEach) {
    std::string const miss = document("no_panorama.json");
    std::string const zeroHit = document("range_hit_zero.json");
    // An empty text here would turn the cases that need a miss into empty-body cases, which have
    // another outcome.
    ASSERT_FALSE(miss.empty());
    std::string const hit = "wayscope/info/" + site.panoramaId;
    struct Case {
        char const* name;
        std::string id;
        // Pairs of path and body. Search answers are stored by radius: search_100 is what a search
        // with RAD=100 receives, so a miss can be scripted for one radius and a hit for the next.
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> radii;  // RAD of each document asked for, in order
        Fired outcome;
    };
    // An id of "0" or an empty one starts a search with radius 100, which is widened to 400 once
    // if it finds nothing. Another id goes straight to its info document and is not searched for
    // on failure. A hit whose own id is 0 ends the request with {0, 2} without trying the wider
    // radius.
    std::vector<Case> const cases = {
        {"range hit", "0", {}, {"search 100", "info 100"}, {0, 0}},
        // The answer for an id holds no panorama: the request failed, and no
        // other panorama stands in for it.
        {"unknown id", "nope", {{"wayscope/info/nope", miss}}, {"info 100"}, {0, 1}},
        {"range miss, wider hit", "", {{"wayscope/search_100", miss}}, {"search 100", "search 400"}, {0, 0}},
        {"two misses",
         "0",
         {{"wayscope/search_100", miss}, {"wayscope/search_400", miss}},
         {"search 100", "search 400"},
         {0, 2}},
        {"hit named 0", "0", {{"wayscope/search_100", zeroHit}}, {"search 100"}, {0, 2}},
        {"not json", "bad", {{"wayscope/info/bad", document("not_json.txt")}}, {"info 100"}, {0, 1}},
        {"empty body", "empty", {{"wayscope/info/empty", ""}}, {"info 100"}, {0, 3}},
        {"missing", "absent", {}, {"info 100"}, {0, 3}},
    };
    // Files stay served: later cases build on what earlier ones wrote.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case under its own position, so no memory-cached answer of an
        // earlier case is reused.
        Vector3 const position = here + Vector3(1000.0 * static_cast<double>(&c - cases.data()), 0.0, 0.0);
        for (auto const& [name, body] : c.files) {
            serve(name, body);
        }
        // Log lines from earlier cases stay in the list, so only those from this index on belong
        // to the present case.
        auto const before = requested().size();
        fired.clear();
        scenes->requestWayscope(c.id, position, {}, {});
        ASSERT_TRUE(settled());
        // The found panorama's document was memory-cached by the first case:
        // only documents not seen before reach the server. The log is
        // written after the answer, so wait for its lines.
        server->waitForLogLines("/" + root + "wayscope/", before + c.radii.size());
        auto const uris = requested();
        std::vector<std::string> radii;
        for (auto i = before; i < uris.size(); ++i) {
            // Takes the digits between "RAD=" and the next "&": "RAD=400&PAGE_SIZE=1" gives 400,
            // and the entry becomes "search 400".
            auto const rad = uris[i].substr(uris[i].find("RAD=") + 4);
            radii.push_back(std::string(uris[i].find("wayscope/info") == 0 ? "info " : "search ") +
                            rad.substr(0, rad.find('&')));
            if (uris[i].find("wayscope/search") == 0) {
                EXPECT_NE(uris[i].find("?&PX="), std::string::npos) << uris[i];
                EXPECT_NE(uris[i].find("&PAGE_SIZE=1&INPUT=wtm&SERVICE=app"), std::string::npos) << uris[i];
            }
        }
        EXPECT_EQ(radii, c.radii);
        EXPECT_EQ(fired, (std::vector<Fired>{c.outcome}));
        // Only a found panorama starts a switch, so only then is there a wait to finish. Failed
        // cases leave the manager ready without it.
        if (c.outcome == Fired{0, 0}) {
            arrive();
            // Back to a state where the next case can switch again.
            rig->show(PanoramaRecord("elsewhere"));
            engine->runFrame();
        }
        EXPECT_TRUE(scenes->isReady());
    }
}

TEST_F(WayscopeSceneManagerTest, AMemoryCachedPanoramaAfterAFailureIsStillARecord) {
    scenes->requestWayscope(site.panoramaId, here, {}, {});
    ASSERT_TRUE(settled());
    arrive();
    // Another panorama is shown first; otherwise the second request would find its panorama
    // already on screen and end in {2, 3} without a switch.
    rig->show(PanoramaRecord("elsewhere"));
    engine->runFrame();

    // The reader's last read fails...
    serve("wayscope/info/bad", document("not_json.txt"));
    scenes->requestWayscope("bad", here, {}, {});
    ASSERT_TRUE(settled());
    // ...and the next answer comes from the memory cache without a read.
    fired.clear();
    auto const before = requested().size();
    scenes->requestWayscope(site.panoramaId, here, {}, {});
    ASSERT_TRUE(settled());
    EXPECT_EQ(requested().size(), before) << "answered from the memory cache";
    // The failure of the read before must not colour this answer: an outcome taken from the
    // reader's last state would give {0, 1}.
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 0}}));
    EXPECT_FALSE(scenes->isReady()) << "the record switches the sphere";
}

TEST_F(WayscopeSceneManagerTest, RefusedRequestsAreLoggedAndSendNothing) {
    {
        LogCapture log;
        scenes->requestWayscope("a", here, {}, {});
        // The first request is still pending, so this one is refused. It brings one marker and a
        // look-at of type 1 to show what survives the refusal.
        scenes->requestWayscope("b", here, {{1, 0.0, 0.0, here}}, WayscopeLookAt{1, here, 0.0f, 0.0f});
        EXPECT_TRUE(log.contains("Previous wayscope info request exist."));
    }
    // The dropped request's markers and look-at are kept.
    EXPECT_EQ(markers->getPendingMarkers().size(), 1u);
    EXPECT_EQ(scenes->getLookAt().type, 1);
    ASSERT_TRUE(settled());
    EXPECT_EQ(requested().size(), 1u);

    // Without address objects a request is dropped with a log line before anything is sent, so the
    // count of requests stays at 1.
    scenes->setUri(nullptr, nullptr);
    LogCapture log;
    scenes->requestWayscope("a", here, {}, {});
    EXPECT_TRUE(log.contains("Request uri not set."));
    ASSERT_TRUE(settled());
    EXPECT_EQ(requested().size(), 1u);

    // A view document without an address prefix: the placeholder fails
    // locally.
    app::config::uri::RequestUri blank;
    // Unlike the null pointers above, these objects exist but hold no template. The request
    // therefore starts, and its failure is reported as an event.
    scenes->setUri(&blank, &blank);
    fired.clear();
    scenes->requestWayscope("a", here, {}, {});
    ASSERT_TRUE(settled());
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 3}}));
    EXPECT_EQ(requested().size(), 1u);
}

TEST_F(WayscopeSceneManagerTest, SearchIsAnnouncedWithItsResult) {
    scenes->searchWayscope(here, 100, 5);
    // A copy of the handle is kept, because the next search replaces the pending one and its
    // cancelled state could not be read afterwards.
    auto const first = scenes->getPendingSearch();
    LogCapture log;
    // For searches the newer call wins, while requestWayscope keeps the older one. The cancelled
    // search announces nothing, so a single {1, 0} is expected below.
    scenes->searchWayscope(here, 100, 5);
    EXPECT_TRUE(log.contains("Previous wayscope search cancelled."));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isCancelled());
    ASSERT_TRUE(settled());
    EXPECT_EQ(fired, (std::vector<Fired>{{1, 0}}));
    ASSERT_TRUE(scenes->getRangeResultData());
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads.front(),
              std::static_pointer_cast<base::object::IObject>(scenes->getRangeResultData()));
    auto const uris = requested();
    ASSERT_FALSE(uris.empty());
    auto const p = WayscopeSceneManager::To5181(here);
    // searchWayscope sends the converted coordinates multiplied by 2.5, and the cut comes after
    // the product. For 201234.9 that is 503087.25, sent as 503087; cutting first would give
    // 503085.
    EXPECT_EQ(uris.back(), "wayscope/search?&PX=" + std::to_string(static_cast<long long>(p.x * 2.5)) +
                               "&PY=" + std::to_string(static_cast<long long>(p.y * 2.5)) +
                               "&RAD=100&PAGE_SIZE=5&INPUT=wtm&SERVICE=app");
}

// The diffuse alpha of the first mask shape, which the shot tool shows.
float maskAlphaOf(scene::layer::PanoramaSphereMaskingLayer const& mask) {
    // Needs at least one shape with a mesh and a renderable, since the first of each is taken
    // without a check.
    auto const& shape = mask.getShapes().begin()->second;
    return shape->getMeshes().front()->getRenderables().front()->getMaterial()->getParameter(
        graphics::material::MaterialType::DiffuseColor).w;
}

TEST_F(WayscopeSceneManagerTest, PastShotsSwitchWithoutADepthMapAndTheMaskFollowsTheShotTool) {
    auto const layer = scene::factory::PanoramaLayerFactory::CreatePanoramaSphereMaskingLayer(&view, "mask");
    view.getSceneManager()->addLayer(layer, false);
    layer->registTerrain(rig->terrain);
    auto& mask = dynamic_cast<scene::layer::PanoramaSphereMaskingLayer&>(*layer);
    // The only shape in the layer, so it is the one maskAlphaOf reads.
    mask.addShape({-1, 0, 0}, ReaderLikeShape("cap"));
    serve("wayscope/info/3000000001", document("info_with_past.json"));
    // The depth maps asked for so far, by file name.
    auto const depthMapsAsked = [&](std::size_t count) {
        std::vector<std::string> asked;
        // Waits until the log has count lines for images and then keeps the file names ending in
        // _W.png, so a line written late is not missed.
        for (auto const& line : server->waitForLogLines("/" + images, count)) {
            if (line.uri.find("_W.png") != std::string::npos) {
                asked.push_back(line.uri.substr(line.uri.rfind('/') + 1));
            }
        }
        return asked;
    };

    struct Step {
        char const* name;
        int moveTo;  // -1: the request itself
        char const* shown;
        float northDegrees;
        Fired switched;
        bool shotTool;
        bool downloadsDepthMap;
    };
    // The steps build on each other and cannot be reordered. Index 0 is the current shot and
    // higher indices go back in time through the two past shots.
    std::vector<Step> const steps = {
        {"the request", -1, "3000000001", 30.0f, {2, 0}, true, true},
        {"newest past shot", 1, "3000000002", 90.0f, {2, 1}, false, false},
        {"oldest past shot", 2, "3000000003", 0.0f, {2, 1}, false, false},
        {"back to the current shot", 0, "3000000001", 30.0f, {2, 0}, true, true},
    };
    // Grows with the steps to 1, 1, 1 and 2 entries: past shots add none, and the return to the
    // current shot asks for its map again.
    std::vector<std::string> expectedDepthMaps;
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.moveTo < 0) {
            scenes->requestWayscope("3000000001", here, {}, {});
            ASSERT_TRUE(settled());
            ASSERT_TRUE(scenes->getResultData());
            ASSERT_EQ(scenes->getResultData()->getPastStreets().size(), 2u);
        } else {
            scenes->moveTo(static_cast<unsigned>(step.moveTo));
        }
        // Looked at before any further frame, while a download that was just started is still
        // pending.
        EXPECT_EQ(static_cast<bool>(depthMaps->getPendingCommand()), step.downloadsDepthMap);
        if (step.downloadsDepthMap) {
            expectedDepthMaps.push_back("CURRENT_W.png");
        }
        // Drops the {0, 0} of the request, so that all steps can expect the same two events: the
        // switch and the positioning.
        fired.clear();
        // The mask is clear while the new panorama waits and comes back only
        // for a shot taken with the tool.
        arrive([&] { EXPECT_EQ(maskAlphaOf(mask), 0.0f) << "while waiting"; });
        EXPECT_EQ(maskAlphaOf(mask), step.shotTool ? 1.0f : 0.0f);
        ASSERT_TRUE(framesUntil([&] { return !depthMaps->getPendingCommand(); }));
        EXPECT_EQ(depthMapsAsked(expectedDepthMaps.size()), expectedDepthMaps);

        EXPECT_EQ(fired, (std::vector<Fired>{step.switched, {2, 4}}));
        auto const& current = rig->terrain->getCurrentPanoramaInfo();
        ASSERT_TRUE(current);
        EXPECT_EQ(current->getPanoId(), step.shown);
        EXPECT_EQ(current->getShotTool(), step.shotTool);
        // The sphere holds the north angle negated and in radians: 30 degrees goes into AbsRadian
        // as about -0.5236.
        EXPECT_NEAR(rig->terrain->getPanoramaSphere()->getNorthAngle(step.shown),
                    ::varmo::panorama::AbsRadian(-step.northDegrees * std::numbers::pi_v<float> / 180.0f), 1e-5);
        EXPECT_EQ(scenes->getResultData()->getPanoId(), "3000000001") << "the result stays the current shot";
    }
    view.getSceneManager()->removeLayer(layer);
    layer->release();
}

TEST_F(WayscopeSceneManagerTest, ALookAtTurnsTheCameraOfTheNextPanoramaOnly) {
    scenes->requestWayscope(site.panoramaId, here, {}, {});
    ASSERT_TRUE(settled());
    ASSERT_TRUE(scenes->getResultData());
    arrive();
    // The position is known only after a first load, and the cases that look at a point are
    // offsets from it.
    Vector3 const p = scenes->getResultData()->getPosition();
    double const half = std::sqrt(0.5);
    struct Case {
        char const* name;
        WayscopeLookAt lookAt;
        Vector3 forward;
    };
    // Type 1 looks towards a point, type 2 uses pan and tilt, and type 0 changes nothing. North is
    // +y and east is +x, so a pan of π/2 turns from north to east. For the north-west point, 30
    // divided by the length 42.43 gives 0.7071. The last three cases expect south because the case
    // before them left the camera there, so their order matters.
    std::vector<Case> const cases = {
        {"pan 0, tilt 0", {2, Vector3::Zero(), 0.0f, 0.0f}, {0.0, 1.0, 0.0}},
        {"pan a quarter turn", {2, Vector3::Zero(), std::numbers::pi_v<float> / 2.0f, 0.0f}, {1.0, 0.0, 0.0}},
        {"towards a point east", {1, p + Vector3(50.0, 0.0, 0.0), 0.0f, 0.0f}, {1.0, 0.0, 0.0}},
        {"towards a point north-west", {1, p + Vector3(-30.0, 30.0, 0.0), 0.0f, 0.0f}, {-half, half, 0.0}},
        {"towards a point south", {1, p + Vector3(0.0, -10.0, 0.0), 0.0f, 0.0f}, {0.0, -1.0, 0.0}},
        {"none keeps the orientation", {}, {0.0, -1.0, 0.0}},
        // Outside values that are no numbers leave the camera as it was.
        {"a pan that is no number", {2, Vector3::Zero(), std::numeric_limits<float>::quiet_NaN(), 0.0f},
         {0.0, -1.0, 0.0}},
        {"a point that is no number",
         {1, Vector3(std::numeric_limits<double>::infinity(), 0.0, 0.0), 0.0f, 0.0f},
         {0.0, -1.0, 0.0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the sample panorama, so that the next request switches and positions again and
        // the look-at is applied.
        rig->show(PanoramaRecord("elsewhere"));
        engine->runFrame();
        scenes->requestWayscope(site.panoramaId, here, {}, c.lookAt);
        ASSERT_TRUE(settled());
        EXPECT_EQ(scenes->getLookAt().type, c.lookAt.type);
        arrive();
        auto const& camera = *view.getSceneManager()->getCamera();
        // A camera looks along its own -z. The quarter turn about x carries (0, 0, -1) to (0, 1,
        // 0), which is north. Comparing directions avoids the double sign of quaternions.
        auto const forward = camera.getAbsoluteOrientation() * Vector3(0.0, 0.0, -1.0);
        EXPECT_NEAR(forward.x, c.forward.x, 1e-6);
        EXPECT_NEAR(forward.y, c.forward.y, 1e-6);
        EXPECT_NEAR(forward.z, c.forward.z, 1e-6);
        EXPECT_EQ(camera.getAbsolutePosition(), p);
        EXPECT_EQ(scenes->getLookAt().type, 0) << "used once";
    }
}

}  // namespace
}  // namespace varmo::test::panorama

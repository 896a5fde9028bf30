#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "net/SharedServer.h"
#include "scene/PolicyTestSupport.h"
#include "support/LogCapture.h"
#include "support/SceneDoubles.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/base/time/Clock.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/policy/KeepingVisibleNode.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"

namespace varmo::scene {
namespace {

using testing::PolicyFixture;
using Keys = PolicyFixture::Keys;

// Every body becomes a drawable shape; no body, as the tile readers do,
// the reader's empty shape.
class ShapeReader : public base::object::ObjectBase<content::reader::ITypeReader> {
public:
    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const&,
              std::shared_ptr<Callback> const& callback) override {
        if (!bytes || bytes->getLength() == 0) {
            (*callback)(_null);
            return;
        }
        (*callback)(testing::MakeDrawableShape());
    }
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _null; }
    void setCurrentURL(std::string const&) override {}
    content::ContentType const& getContentType() const override { return _type; }
    void setContentManager(content::IContentManager*) override {}
    void setPriority(std::int32_t) override {}
    std::int32_t getPriority() const override { return 0; }
    void setOption(std::shared_ptr<content::LoadingOption> const&) override {}
    void release() override {}

private:
    content::ContentType _type{"policy_tile"};
    std::shared_ptr<base::object::IObject> _null = factory::ShapeFactory::CreateShape();
};

std::string PathOf(terrain::TileKey const& key) {
    return "policy/" + std::to_string(terrain::GetLevel(key)) + "/" + std::to_string(terrain::GetColumn(key)) + "/" +
           std::to_string(terrain::GetRow(key)) + ".bin";
}

// Puts a real content manager, caching in `folder`, under the fixture's tile
// layer and has the layer ask the addresses of `urlTemplate`; a time-out of
// 0 keeps the layer's own.
std::shared_ptr<content::IContentManager> LoadTilesFrom(PolicyFixture& f, std::string const& folder,
                                                         std::string const& urlTemplate, int timeoutMs = 0) {
    auto assets = std::make_shared<content::asset::AssetManager>();
    assets->setRootPath(folder);
    assets->setDocumentDirectoryPath(folder);
    assets->setCacheDirectoryPath(folder);
    auto manager = content::factory::CreateAsyncContentManager(content::ContentManagerOption{4, 2, 1, 10, 5, 5, 0, 1},
                                                               assets);
    manager->initialize();
    manager->addTypeReader(std::make_shared<ShapeReader>());
    f.layer->setContentManager(manager);
    layer::ContentOption option;
    option.contentType = "policy_tile";
    if (timeoutMs > 0) {
        option.timeout = timeoutMs;
    }
    f.layer->setContentOption(option);
    auto data = std::make_shared<terrain::TileUriFuncData>();
    data->templates = {urlTemplate};
    f.layer->setContentUriFunc(f.tiles.tiles->getTileUriFunc(data));
    return manager;
}

class PolicyIntegration : public ::testing::TestWithParam<int> {};

// Tiles loaded through the real content manager from nginx; the camera moves
// away while the first downloads are in flight.
TEST_P(PolicyIntegration, ATileThatLeavesWhileDownloadingIsNeverShown) {
    test::NginxServer* server = test::sharedServer();
    VARMO_REQUIRE_SERVER(server);
    test::ScopedTempDir dir("varmo-policy-e2e");

    PolicyFixture f;
    f.go(10, 5e5);
    Keys const there = f.leaves();
    f.go(10);
    Keys const here = f.leaves();
    ASSERT_EQ(here.size(), 12u);
    for (auto const& keys : {here, there}) {
        for (auto const& key : keys) {
            server->writeFile(PathOf(key), "tile");
        }
    }

    auto const manager = LoadTilesFrom(f, dir.path(), server->httpUrl("/policy/[z]/[x]/[y].bin"));
    manager->setExcutionTime(5);

    layer::policy::LayerPolicyOption policyOption;
    f.attach(GetParam() == 0 ? factory::LayerFactory::CreateVisibleNode(policyOption)
                             : factory::LayerFactory::CreateKeepingVisibleNode(policyOption));
    f.go(10, 5e5);  // the first dozen are still downloading

    bool leftShown = false;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (f.shown() != there && std::chrono::steady_clock::now() < deadline) {
        manager->execute();
        for (auto const& key : here) {
            leftShown |= f.shown().count(key) != 0;
        }
        std::this_thread::yield();
    }
    EXPECT_EQ(f.shown(), there);
    EXPECT_FALSE(leftShown);
    f.layer->setEnable(false);
    manager->release();
}

INSTANTIATE_TEST_SUITE_P(Policies, PolicyIntegration, ::testing::Values(0, 1),
                         [](auto const& info) { return info.param == 0 ? "VisibleNode" : "KeepingVisibleNode"; });

// The tiles the layer shows with something to draw.
Keys Drawn(PolicyFixture const& f) {
    Keys keys;
    for (auto const& [key, shape] : f.layer->getContentTiles()) {
        if (shape && !shape->getMeshes().empty()) {
            keys.insert(key);
        }
    }
    return keys;
}

// A server that takes the request of some tiles and sends nothing in time
// (over plain HTTP it sends such a body in bursts seconds apart, each gap far
// past the layer's 300 ms time-out), then recovers. The
// timed-out tiles show nothing, each time-out is one log line, and the tiles
// are asked again, once the back-off has passed on the engine's clock with
// the camera still, or at once when the camera comes back over them, and
// drawn.
TEST(PolicyIntegrationRetry, ATileWhoseTransferTimedOutIsAskedAgainAndDrawn) {
    test::NginxServer* server = test::sharedServer();
    VARMO_REQUIRE_SERVER(server);
    base::time::ManualClock::install();
    struct Uninstall {
        ~Uninstall() { base::time::ManualClock::uninstall(); }
    } uninstall;
    using Policy = layer::policy::KeepingVisibleNode;
    // Past the downloader's smallest body, and sent at once at 1 KB/s.
    std::string const kTile(64, 't');

    struct Case {
        char const* name;
        bool cameraComesBack;
    };
    for (auto const& c : {Case{"the back-off passes", false}, Case{"the camera comes back", true}}) {
        SCOPED_TRACE(c.name);
        test::ScopedTempDir dir("varmo-policy-retry");
        std::string const root = std::string("slow/retry-") + (c.cameraComesBack ? "camera" : "clock") + "/";
        auto const pathOf = [&](terrain::TileKey const& key) { return root + PathOf(key); };

        PolicyFixture f;
        f.go(10);
        Keys const here = f.leaves();
        ASSERT_EQ(here.size(), 12u);
        Keys const stalled{*here.begin(), *std::next(here.begin(), 5)};
        for (auto const& key : here) {
            server->writeFile(pathOf(key), stalled.count(key) != 0 ? std::string(200000, 's') : kTile);
        }

        auto const manager = LoadTilesFrom(f, dir.path(), server->httpUrl("/" + root + "policy/[z]/[x]/[y].bin"), 300);

        test::LogCapture log;
        auto const policy = std::make_shared<Policy>(layer::policy::LayerPolicyOption{});
        f.attach(policy);
        auto const frame = [&] {
            test::BasicShapeCollector collector;
            f.layer->extractVisibleShape(&collector);
        };
        // Frames and deliveries until every load has ended.
        auto const settle = [&] {
            auto const guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!policy->getPendingLoads().empty() && std::chrono::steady_clock::now() < guard) {
                manager->execute();
                frame();
                std::this_thread::yield();
            }
            return policy->getPendingLoads().empty();
        };

        ASSERT_TRUE(settle());
        Keys expected;
        std::set_difference(here.begin(), here.end(), stalled.begin(), stalled.end(),
                            std::inserter(expected, expected.end()));
        EXPECT_EQ(Drawn(f), expected);
        for (auto const& key : stalled) {
            EXPECT_EQ(log.count("no data from " + server->httpUrl("/" + pathOf(key)) + " for "), 1u);
            EXPECT_TRUE(policy->getRetryTime(key).has_value());
        }
        // Not asked again before its time, which a still map wakes for.
        frame();
        EXPECT_TRUE(policy->getPendingLoads().empty());
        auto const first = std::min(*policy->getRetryTime(*stalled.begin()), *policy->getRetryTime(*stalled.rbegin()));
        EXPECT_EQ(policy->nextRetry(), first);

        for (auto const& key : stalled) {
            server->writeFile(pathOf(key), kTile);
        }
        if (c.cameraComesBack) {
            // Out of view, the tiles owe no wake.
            f.go(10, 5e5);
            EXPECT_EQ(policy->nextRetry(), std::nullopt);
            f.go(10);
        } else {
            base::time::ManualClock::advance(Policy::kFirstRetry);
            frame();
        }
        for (auto const& key : stalled) {
            EXPECT_EQ(policy->getPendingLoads().count(key), 1u);
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(Drawn(f), here);
        EXPECT_EQ(policy->nextRetry(), std::nullopt);
        for (auto const& key : stalled) {
            EXPECT_FALSE(policy->getRetryTime(key).has_value());
            EXPECT_EQ(server->waitForLogLines("/" + pathOf(key), 2).size(), 2u);
        }
        f.layer->setEnable(false);
        manager->release();
    }
}

// A tile whose body arrives slowly but steadily (TLS at 1 KB/s, a kilobyte
// a second) takes about five seconds against a time-out of 2.5 s: it is
// drawn when it has arrived, with no time-out told and no retry owed.
TEST(PolicyIntegrationRetry, ATileArrivingSteadilyPastItsTimeOutIsDrawnWithoutARetry) {
    test::NginxServer* server = test::sharedServer();
    VARMO_REQUIRE_SERVER(server);
    base::io::net::Http2Stream::SetCaFile(server->caFile());
    struct ResetCa {
        ~ResetCa() { base::io::net::Http2Stream::SetCaFile(""); }
    } resetCa;
    using Policy = layer::policy::KeepingVisibleNode;
    test::ScopedTempDir dir("varmo-policy-steady");
    std::string const root = "slow/steady/";
    PolicyFixture f;
    f.go(10);
    Keys const here = f.leaves();
    ASSERT_EQ(here.size(), 12u);
    terrain::TileKey const slow = *here.begin();
    for (auto const& key : here) {
        server->writeFile(root + PathOf(key), key == slow ? std::string(5000, 's') : std::string(64, 't'));
    }
    auto const manager = LoadTilesFrom(f, dir.path(), server->tlsUrl("/" + root + "policy/[z]/[x]/[y].bin"), 2500);

    test::LogCapture log;
    auto const policy = std::make_shared<Policy>(layer::policy::LayerPolicyOption{});
    f.attach(policy);
    auto const guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Drawn(f) != here && std::chrono::steady_clock::now() < guard) {
        manager->execute();
        test::BasicShapeCollector collector;
        f.layer->extractVisibleShape(&collector);
        std::this_thread::yield();
    }
    EXPECT_EQ(Drawn(f), here);
    EXPECT_FALSE(policy->getRetryTime(slow).has_value());
    EXPECT_EQ(policy->nextRetry(), std::nullopt);
    EXPECT_EQ(log.count("no data from"), 0u);
    EXPECT_EQ(server->waitForLogLines("/" + root + PathOf(slow), 1).size(), 1u);
    f.layer->setEnable(false);
    manager->release();
}

}  // namespace
}  // namespace varmo::scene

// A map configuration end to end: its style documents come from nginx over
// TLS through the view's own content manager and disk cache, its tiles are
// the sample tiles read by the tile reader, and a font arrival makes the
// layer load its tiles again.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MapConfigTestSupport.h"
#include "fixtures/Samples.h"
#include "net/SharedServer.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/policy/KeepingVisibleNode.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/node/shape/ShapeInstance.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "DataPaths.h"

namespace varmo::test::config {
namespace {

// Categories named like the chunks of the sample vector tile.
constexpr const char* kStyle = R"({
  "font_set": {"a": "Sample Sans"},
  "category_list": [
    {"id": "area", "type": "polygon", "z_order": 10},
    {"id": "road", "type": "line", "z_order": 20},
    {"id": "poi", "type": "label", "z_order": 30, "clickable": true}]})";

// The decoded tile a layer shows: a layer that animates its tiles shows an
// instance of its own.
scene::node::shape::IShape const* decodedOf(std::shared_ptr<scene::node::shape::IShape> const& shape) {
    auto const instance = std::dynamic_pointer_cast<scene::node::shape::ShapeInstance>(shape);
    return instance ? instance->getSource().get() : shape.get();
}

class MapConfigIntegration : public MapConfigFixture {
protected:
    void SetUp() override {
        MapConfigFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        base::io::net::Http2Stream::SetCaFile(server->caFile());
        // The packaged description of tile-geometry layers.
        std::ifstream packaged(std::string(VARMO_SOURCE_ASSETS) + "/svc/config/layers/vector", std::ios::binary);
        std::stringstream text;
        text << packaged.rdbuf();
        ASSERT_FALSE(text.str().empty());
        writeDescription("vector", text.str());
        for (auto const& sample : fixtures::sampleSet()) {
            if (sample.name == "vector.w8q") {
                server->writeFile("mapconfig/tiles/vector.w8q", std::string(sample.bytes.begin(), sample.bytes.end()));
            }
        }
        server->writeFile("mapconfig/styles/roads@2x-2x.json", kStyle);
    }
    void TearDown() override {
        base::io::net::Http2Stream::SetCaFile("");
        MapConfigFixture::TearDown();
    }

    // Runs frames of the view until the condition holds (bounded, for a
    // server that never answers).
    bool runUntil(std::function<bool()> const& done) {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            rig.view->updateScene();
            std::this_thread::yield();
        }
        return true;
    }

    // Looks straight down at the middle of the world from the height where
    // the level begins.
    void lookAtLevel(int level) {
        auto const& camera = scene()->getCamera();
        auto const lense = camera->getLense();
        lense->setNear(1.0);
        lense->setFar(1e9);
        double const height = terrain->getTileSystem()->getTileInfoPerLevel(level).height * 0.75;
        camera->setPosition({1000.0, 1000.0, height});
        camera->updateTransform();
    }

    NginxServer* server = nullptr;
};

TEST_F(MapConfigIntegration, ATileLayerShowsItsSubLayersOnceItsStyleArrivesAndHidesOnDisable) {
    auto data = layerData("roads", "vector", "vector", {{"default", server->tlsUrl("/mapconfig/styles/roads.json")}});
    data.tileUriData = app::config::uri::UriData::MakeUriData(server->tlsUrl("/mapconfig/tiles/vector.w8q"));
    data.minLevel = 0;
    data.maxLevel = 20;
    auto const config = make({data});
    auto const layer = scene()->getLayer("roads");
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->getEnable());
    lookAtLevel(3);

    config->enable();
    ASSERT_TRUE(runUntil([&] { return config->getStyleCommandTable().empty(); })) << "the style never arrived";
    EXPECT_TRUE(layer->getVisible());
    EXPECT_TRUE(layer->getEnable());
    for (std::string const id : {"area", "road", "poi"}) {
        EXPECT_NE(scene()->getLayer(id), nullptr) << id;
    }
    auto const styleLines = server->waitForLogLines("/mapconfig/styles/roads@2x-2x.json", 1);
    ASSERT_EQ(styleLines.size(), 1u);
    EXPECT_EQ(styleLines[0].port, server->tlsPort());
    EXPECT_EQ(styleLines[0].status, 200);

    // The tiles of the view arrive through the tile reader.
    auto const policy = std::dynamic_pointer_cast<scene::layer::policy::KeepingVisibleNode>(layer->getPolicy());
    ASSERT_NE(policy, nullptr);
    auto settled = [&] { return !layer->getContentTiles().empty() && policy->getPendingLoads().empty(); };
    ASSERT_TRUE(runUntil(settled)) << "the tiles never arrived";
    std::size_t const tiles = layer->getContentTiles().size();
    // Every tile of this layer names one address: the tiles asked for it at
    // once share one download.
    auto const tileRequests = server->waitForLogLines("/mapconfig/tiles/", 1).size();
    EXPECT_EQ(tileRequests, 1u) << "one download for the address the tiles share";

    // A font arrival drops them and reads them again, from the disk cache
    // now: the old content only stands in until then, and the labels are
    // laid out again, with the font there.
    // The old tiles are kept alive here: once the layer lets them go, a new
    // decoding could otherwise be made at a freed one's address and look old.
    std::set<scene::node::shape::IShape const*> before;
    std::vector<std::shared_ptr<scene::node::shape::IShape>> keptAlive;
    for (auto const& [key, shape] : layer->getContentTiles()) {
        before.insert(decodedOf(shape));
        keptAlive.push_back(shape);
    }
    auto const contents = std::dynamic_pointer_cast<content::AsyncContentManager>(scene()->getContentManager());
    ASSERT_NE(contents, nullptr);
    // The layer's tile reader is registered under the layer's id.
    std::size_t const readsBefore = contents->getReadCount(content::ContentType("roads"));
    std::size_t const fontAsked = fonts->asked.size();
    ASSERT_EQ(fonts->arrive("Sample Sans"), 1);
    EXPECT_TRUE(config->getFontCallbackTable().empty());
    EXPECT_TRUE(layer->getContentTiles().empty());
    ASSERT_TRUE(runUntil(settled)) << "the tiles never came back";
    EXPECT_EQ(layer->getContentTiles().size(), tiles);
    for (auto const& [key, shape] : layer->getContentTiles()) {
        EXPECT_EQ(before.count(decodedOf(shape)), 0u) << "a tile decoded before the font is shown again";
    }
    EXPECT_GT(contents->getReadCount(content::ContentType("roads")), readsBefore) << "nothing was read again";
    {
        std::lock_guard<std::mutex> guard(fonts->askedLock);
        EXPECT_GT(fonts->asked.size(), fontAsked) << "no label was laid out again";
    }
    std::size_t served = 0;
    for (auto const& line : server->accessLog()) {
        served += line.uri.rfind("/mapconfig/tiles/", 0) == 0 ? 1 : 0;
    }
    std::cout << "[ figures ] a font arrival reloads " << layer->getContentTiles().size() << " of " << tiles
              << " tiles; tile requests the server saw in all: " << served << std::endl;

    config->disable();
    EXPECT_FALSE(layer->getVisible());
    EXPECT_FALSE(layer->getEnable());
    for (std::string const id : {"area", "road", "poi"}) {
        EXPECT_EQ(scene()->getLayer(id), nullptr) << id;
    }
    EXPECT_EQ(scene()->getLayer("roads"), layer);
}

}  // namespace
}  // namespace varmo::test::config

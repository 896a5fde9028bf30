#pragma once

// A panorama view made the way a host makes one, on the real engine on the
// EGL host, from the flat-tile sample panorama served by nginx over TLS: the
// view-information service points at the test's own folder, and the view's
// events 3 to 5 are recorded.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "app/AppTestSupport.h"
#include "fixtures/PanoramaSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "varmo/app/api/PanoramaViewInfoManager.h"
#include "varmo/app/config/WayscopeViewManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::panorama {

inline constexpr char const* kPanoramaDocumentPath = "v1/view/Z4Rv2/wayscope/pano";

// A harness on the packaged asset set, started by VARMO_APP_START_RIG.
struct PanoramaHarnessStart {
    MapViewHarness& harness;
    bool start(std::string& why) {
        MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        return harness.start(options, why);
    }
};

class ServedPanoramaViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        PanoramaHarnessStart starter{harness};
        VARMO_APP_START_RIG(starter);
        auto const* const test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::string("panorama-view/") + test->test_suite_name() + "/" + test->name();
        SampleMapService::Site site;
        site.write = [](std::string const& into, std::string const& baseUrl) {
            fixtures::writePanoramaFlatTileSet(into, baseUrl);
        };
        service = std::make_unique<SampleMapService>(*server, folder, true, site);
    }
    void TearDown() override { app::api::PanoramaViewInfoManager::_Timeout = 5000; }

    // The sample's view "pano" of the service's application "wayscope".
    std::shared_ptr<view::IRenderView> create(std::string const& name = "pano") {
        app::api::ViewCreateData data;
        data.name = name;
        data.rectangle = {0, 0, static_cast<int>(MapViewHarness::kWidth), static_cast<int>(MapViewHarness::kHeight)};
        data.appName = "wayscope";
        data.viewInfoName = "pano";
        data.onSuccess = record(3);
        data.onFailure = record(4);
        data.onUpdate = record(5);
        return app::api::PanoramaViewInfoManager::CreatePanoramaView(&harness.anyEngine(), data);
    }
    // Frames until the view reports its build or failure.
    bool settled() {
        return harness.framesUntil([this] { return !events.empty(); });
    }
    std::shared_ptr<app::config::WayscopeViewManager> viewManager(view::IRenderView* view) {
        return std::dynamic_pointer_cast<app::config::WayscopeViewManager>(
            harness.anyEngine().getViewManager(view));
    }
    // The served view document, and a replacement for it.
    std::string document() const {
        std::ifstream in(std::filesystem::path(service->folder()) / kPanoramaDocumentPath, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void serveDocument(std::string const& text) const {
        server->writeFile(folder + "/" + kPanoramaDocumentPath, text);
    }
    base::event::EventListenerPtr record(unsigned type) {
        auto made = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this, type](base::event::Event const&) { events.push_back(type); });
        listeners.push_back(made);
        return made;
    }

    NginxServer* server = nullptr;
    MapViewHarness harness;
    std::string folder;
    std::unique_ptr<SampleMapService> service;
    std::vector<unsigned> events;
    std::vector<base::event::EventListenerPtr> listeners;
};

}  // namespace varmo::test::panorama

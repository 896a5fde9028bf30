#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "fixtures/PanoramaSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "net/SharedServer.h"
#include "panorama/PanoramaLayerSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/gles/GraphicsDevice.h"

namespace varmo::test::panorama {

// A panorama view on an OpenGL ES device (Mesa) with the sphere terrain and
// the real content manager, whose real downloader notes each request.
class PanoramaDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        auto const info = gles::offscreenDeviceInfo();
        device = std::make_shared<graphics::device::GraphicsDevice>(info, assets);
        device->setViewSize({64u, 64u});
        device->initialize();
        view.setGraphicsDevice(device.get());
        rig = std::make_unique<SphereRig>(view);

        assets->setRootPath(dir.path());
        assets->setDocumentDirectoryPath(dir.path());
        assets->setCacheDirectoryPath(dir.path());
        auto made = std::make_shared<content::AsyncContentManager>(
            content::ContentManagerOption{4, 2, 1, 10, 5, 5, 0, 1}, assets);
        made->setDownloaderFactory([this](auto const& diskCache, int maxDownloads, int threads) {
            downloader = std::make_shared<RecordingDownloader>(diskCache, maxDownloads, threads);
            return downloader;
        });
        made->initialize();
        made->setExcutionTime(5);
        manager = made;
        view.contentManager = manager;
    }
    void TearDown() override {
        if (manager) {
            manager->release();
        }
        view.contentManager.reset();
        rig.reset();
        view.setGraphicsDevice(nullptr);
        if (device) {
            device->release();
            device.reset();
        }
        host_.reset();
    }
    // Content frames (and terrain updates) until done() holds, at most 20 s.
    bool framesUntil(std::function<bool()> const& done) {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            manager->execute();
            std::this_thread::yield();
        }
        return done();
    }

    ScopedTempDir dir{"varmo-panorama-layers"};
    std::shared_ptr<content::asset::AssetManager> assets = std::make_shared<content::asset::AssetManager>();
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    PanoramaTestView view{"pano"};
    std::unique_ptr<SphereRig> rig;
    std::shared_ptr<RecordingDownloader> downloader;
    std::shared_ptr<content::AsyncContentManager> manager;

private:
    std::unique_ptr<platform::egl::EglHost> host_;
};

// The same, with the flat-tile sample panorama served by nginx over TLS
// under a folder of the test's own, "<root>wayscope/images/" holding its
// images.
class PanoramaServedTest : public PanoramaDeviceTest {
protected:
    void SetUp() override {
        PanoramaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        base::io::net::Http2Stream::SetCaFile(server->caFile());
        auto const* const test = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::string(test->test_suite_name()) + "/" + test->name() + "/";
        for (auto const& file : fixtures::panoramaFlatTileSet(server->tlsUrl("/" + root))) {
            server->writeFile(root + file.path, std::string(file.bytes.begin(), file.bytes.end()));
        }
        imagePath = fixtures::panoramaSampleSite().imagePath;
        images = root + "wayscope/images/";
    }
    void TearDown() override {
        base::io::net::Http2Stream::SetCaFile("");
        PanoramaDeviceTest::TearDown();
    }

    NginxServer* server = nullptr;
    std::string root;
    // "<root>wayscope/images/", and the sample's image path under it.
    std::string images;
    std::string imagePath;
};

}  // namespace varmo::test::panorama

#pragma once

// A map view built by its view manager over a real render view on OpenGL ES
// on Mesa, with the packaged asset set, the engine's font manager fetching
// from nginx over TLS, and the view events recorded; and the check of what
// the sample map's frame shows.

#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "app/AppTestSupport.h"
#include "fixtures/MapSample.h"
#include "net/SharedServer.h"
#include "support/OutsideService.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/config/MapConfigBase.h"
#include "varmo/app/config/MapViewManager.h"
#include "varmo/app/config/ViewFailureEvent.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/config/ViewInfoCacheUpdator.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/ILazyCacheUpdator.h"
#include "varmo/content/reader/TypeReaderToByteArray.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/factory/RenderViewFactory.h"
#include "view/RenderViewRig.h"
#include "DataPaths.h"

namespace varmo::test::viewmanager {

using app::config::MapViewInfo;
using app::config::MapViewManager;
using app::config::ViewInfoBase;
using app::config::ViewInfoData;
using Clock = std::chrono::steady_clock;

inline constexpr char const* kDocumentPath = "v1/view/Z4Rv2/varmomap/map";
// The server's Last-Modified of a document's two versions: the disk cache
// takes a body of the same time for the one it holds.
inline constexpr std::int64_t kFirstVersionTime = 1700000000;
inline constexpr std::int64_t kSecondVersionTime = 1700000600;

// The packaged terrain and technique with one vector layer whose tiles and
// styles are never asked for within these tests' few frames.
inline std::string viewDocument(bool clickable, std::string const& language) {
    return std::string(R"({"terrain": {"system": "map"}, "technique": "map", "clickable": )") +
           (clickable ? "true" : "false") + R"(, "languages": [")" + language +
           R"("], "maps": {"basemap": {"name": "base", "layers": [{"id": "roads", "type": "vector",
           "tile": "https://127.0.0.1:1/none/[z]/[x]/[y]", "minLevel": 0, "maxLevel": 0}]}}})";
}

class MapViewIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        server = sharedServer();
        VARMO_REQUIRE_SERVER(server);
        base::io::net::Http2Stream::SetCaFile(server->caFile());
    }

    void TearDown() override {
        if (manager) {
            manager->release();
            manager.reset();
        }
        ViewInfoBase::SetDevConfigAddress("");
        base::io::net::Http2Stream::SetCaFile("");
    }

    // The engine over the assembled asset root, the render view of the given
    // size with the engine's font manager, the view manager made through the
    // view info and initialised, and the view events recorded.
    bool start(int width, int height) {
        engine = std::make_unique<TestEngine>(VARMO_ASSET_ROOT, cache.path());
        auto fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine), server->tlsUrl("/fonts/"), geometry::font::FontCacheOption{});
        fonts->initialize();
        engine->fontManager = fonts;
        rig.width = width;
        rig.height = height;
        rig.assetRoot = VARMO_ASSET_ROOT;
        std::string why;
        if (!rig.start(why)) {
            skipped = why;
            return false;
        }
        // The view of a map draws its labels with the engine's fonts: the
        // rig's view makes way for one made with them. Its content goes to
        // the engine's cache folder, as a host's does, where the cases read
        // the disk cache's index.
        rig.view->release();
        rig.assets->setCacheDirectoryPath(cache.path());
        rig.view = ::varmo::view::factory::CreateRenderView(
            "map", rig.device.get(), content::ContentManagerOption{2, 1, 1, 16, 0, 0, 0, 1}, fonts,
            rig.assets, geometry::factory::CreateRenderViewScene());
        rig.view->initialize();
        rig.view->setViewport({0, 0, width, height});
        engine->addRenderView(rig.view);
        for (unsigned int type : {3u, 4u, 5u}) {
            // Content the built document names (a style, a layer) that fails
            // is told with the failed type too, but the view stays built: it
            // is kept apart from what happened to the document.
            auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
                [this, type](base::event::Event const& event) {
                    auto const* failure = dynamic_cast<app::config::ViewFailureEvent const*>(&event);
                    if (failure != nullptr && failure->content) {
                        contentFailures.push_back(failure->address);
                        return;
                    }
                    events.push_back(type);
                });
            rig.view->addEventListener(type, listener);
            listeners.push_back(listener);
        }
        viewInfo = std::make_shared<MapViewInfo>(ViewInfoData{});
        manager = std::dynamic_pointer_cast<MapViewManager>(
            viewInfo->createViewManager(engine.get(), rig.view.get()));
        engine->setViewManager(rig.view.get(), manager);
        manager->initialize();
        return true;
    }

    // One frame of the engine: its update event, the view's scene and
    // content deliveries, and the drawing.
    void frame() {
        engine->runFrame();
        rig.view->setTickMilliseconds(16);
        rig.view->updateScene();
        rig.view->draw(true);
    }

    // Runs frames until `done` holds or the time limit passes (the server
    // answers on its own threads); false on time-out.
    bool runUntil(std::function<bool()> const& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto const deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline) {
                return false;
            }
            frame();
            std::this_thread::yield();
        }
        return true;
    }

    // Whether the disk cache holds a body for the address, read through a
    // pass-through reader.
    bool cached(std::string const& url) {
        auto const& content = rig.view->getContentManager();
        if (!rawReader) {
            rawReader = std::make_shared<content::reader::TypeReaderToByteArray>();
            content->addTypeReader(rawReader);
        }
        content::LoadingOption option;
        option.uri = url;
        option.contentType = rawReader->getContentType();
        option.cacheType = 1;
        auto const bytes =
            std::dynamic_pointer_cast<base::container::ByteArray>(content->loadSyncFromDiskCache(option));
        return bytes && bytes->getLength() > 0;
    }

    // Builds the view from a downloaded document and waits until the disk
    // cache holds that document.
    bool buildIntoDiskCache() {
        std::string const url = viewInfo->getUri().getUri();
        events.clear();
        manager->createView(viewInfo);
        if (!runUntil([&] { return !events.empty(); })) {
            return false;
        }
        if (events != std::vector<unsigned int>{3}) {
            ADD_FAILURE() << "the downloaded document did not build the view";
            return false;
        }
        if (!runUntil([&] { return cached(url); }, std::chrono::seconds(3))) {
            ADD_FAILURE() << "the document never reached the disk cache";
            return false;
        }
        events.clear();
        return true;
    }

    NginxServer* server = nullptr;
    ScopedTempDir cache{"varmo-map-view"};
    std::unique_ptr<TestEngine> engine;
    view::RenderViewRig rig;
    std::shared_ptr<MapViewInfo> viewInfo;
    std::shared_ptr<MapViewManager> manager;
    std::vector<base::event::EventListenerPtr> listeners;
    std::vector<unsigned int> events;
    std::vector<std::string> contentFailures;
    std::string skipped;
    std::shared_ptr<content::reader::ITypeReader> rawReader;
};

#define VARMO_START_VIEW(width, height)                    \
    do {                                                   \
        if (!start(width, height)) {                       \
            if (!skipped.empty()) {                        \
                VARMO_SERVICE_MISSING("OpenGL ES", skipped); \
            }                                              \
            return;                                        \
        }                                                  \
    } while (false)

// ---- the first configured map view ----

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline Rgb rgbOf(std::uint32_t rgba) {
    return {int(rgba >> 24), int((rgba >> 16) & 0xff), int((rgba >> 8) & 0xff)};
}

inline Rgb pixelAt(image::ImageData& frame, int x, int y) {
    unsigned char const* p =
        frame.getBuffer() + std::size_t(y) * frame.getLineByteLength() + std::size_t(x) * 4;
    return {p[0], p[1], p[2]};
}

inline bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Where the sample's features land on the screen, and what the frame shows
// there.
struct MapCheck {
    bool fill = false;
    bool hole = false;
    bool line = false;
    int textPixels = 0;
    int poiTextPixels = 0;
    std::string report;

    bool passed() const { return fill && hole && line && textPixels >= 40 && poiTextPixels >= 40; }
};

class MapViewMilestoneIntegration : public MapViewIntegration {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    // Pixel (x, y from the top) of a world point on the ground.
    std::pair<int, int> screenOf(fixtures::MapSampleSite::Point p) const {
        auto const s = rig.view->project({p.x, p.y, 0});
        return {int(std::lround(s.x)), int(std::lround(s.y))};
    }

    MapCheck check(image::ImageData& frame) const {
        auto const site = fixtures::mapSampleSite();
        MapCheck out;
        auto inside = [](std::pair<int, int> p) {
            return p.first >= 0 && p.second >= 0 && p.first < kWidth && p.second < kHeight;
        };
        auto describe = [&](char const* what, std::pair<int, int> p, Rgb c) {
            out.report += std::string(what) + " at (" + std::to_string(p.first) + ", " +
                          std::to_string(p.second) + ") is " + std::to_string(c.r) + "," +
                          std::to_string(c.g) + "," + std::to_string(c.b) + "\n";
        };
        // The ring between the hole and the outer edge is filled; the hole
        // shows the clear colour.
        auto const ring = screenOf(
            {site.polygonCentre.x + 0.5 * (site.polygonHalfSize + site.holeHalfSize), site.polygonCentre.y});
        auto const hole = screenOf(site.polygonCentre);
        auto const line = screenOf(site.line[1]);
        if (inside(ring)) {
            Rgb const c = pixelAt(frame, ring.first, ring.second);
            out.fill = near(c, rgbOf(site.fillColour), 24);
            describe("fill", ring, c);
        }
        if (inside(hole)) {
            Rgb const c = pixelAt(frame, hole.first, hole.second);
            out.hole = near(c, Rgb{0xF2, 0xEF, 0xE9}, 12);
            describe("hole", hole, c);
        }
        if (inside(line)) {
            // The line's centre, give or take a pixel of rasterisation.
            for (int dy = -1; dy <= 1 && !out.line; ++dy) {
                if (line.second + dy >= 0 && line.second + dy < kHeight) {
                    out.line = near(pixelAt(frame, line.first, line.second + dy), rgbOf(site.lineColour), 32);
                }
            }
            describe("line", line, pixelAt(frame, line.first, line.second));
        }
        // The texts of the tile's label and of the POI: dark pixels (the
        // text colour and its anti-aliased edge) around their points, where
        // nothing else is drawn.
        auto darkAround = [&](char const* what, fixtures::MapSampleSite::Point point) {
            auto const at = screenOf(point);
            int count = 0;
            for (int y = at.second - 16; y <= at.second + 16; ++y) {
                for (int x = at.first - 48; x <= at.first + 48; ++x) {
                    if (!inside({x, y})) {
                        continue;
                    }
                    Rgb const c = pixelAt(frame, x, y);
                    if (c.r <= 96 && c.g <= 96 && c.b <= 96) {
                        ++count;
                    }
                }
            }
            out.report += std::string(what) + " text pixels near (" + std::to_string(at.first) + ", " +
                          std::to_string(at.second) + "): " + std::to_string(count) + "\n";
            return count;
        };
        out.textPixels = darkAround("label", site.label);
        out.poiTextPixels = darkAround("poi", site.poi);
        return out;
    }

    void writePng(image::ImageData const& frame, std::string const& name) const {
        std::filesystem::create_directories(VARMO_TEST_OUTPUT_DIR);
        auto const png = image::ImageEncoder().encode(frame, image::ImageFormat::PNG, false);
        std::string const path = std::string(VARMO_TEST_OUTPUT_DIR) + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<char const*>(png->getConstBuffer()), png->getLength());
        std::cerr << "frame written to " << path << "\n";
    }
};

}  // namespace varmo::test::viewmanager

#pragma once

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/MapSample.h"
#include "graphics/gles/GlesTestSupport.h"
#include "support/OutsideService.h"
#include "support/ScopedTempDir.h"
#include "varmo/app/AppEngine.h"
#include "varmo/app/AppEngineBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/content/ContentManagerOption.h"

namespace varmo::image {
class ImageData;
}
namespace varmo::platform::egl {
class EglHost;
}
namespace varmo::platform::metal {
class CAMetalLayer;
class MTLDevice;
}  // namespace varmo::platform::metal

namespace varmo::test {

class NginxServer;

// Keeps the loaded Mesa libraries loaded until the process ends, so that the
// leak check at exit sees what the driver keeps for its lifetime as the
// driver's. Call once the driver is loaded (after the first EGL display).
void pinMesaDriver();

// The fixture writer's sample map (or the files another writer gives) under
// "/<folder>/" of the server's documents with the view-information service
// pointed there over TLS (the development address, or the service address
// with `serviceAddress`) and the server's CA trusted; the vector layer's
// reader key registered while it has no maker of its own. The destructor
// points the service away again.
class SampleMapService {
public:
    // What is served: a writer of the files into a folder, given the
    // address the folder is served from (ending in "/"), and the path of the
    // view-information service under that address.
    struct Site {
        std::function<void(std::string const& folder, std::string const& baseUrl)> write;
        std::string servicePath = "v1/view/Z4Rv2/";
    };
    // The fixture writer's sample map.
    static Site MilestoneSite(fixtures::MapSampleOptions const& options = {});
    // The same with its vector style naming `fontName`, a font the engine
    // does not carry, for its labels: the engine downloads it.
    static Site FontSite(std::string fontName);

    SampleMapService(NginxServer& server, std::string const& folder, bool serviceAddress,
                     Site const& site = MilestoneSite());
    ~SampleMapService();
    SampleMapService(SampleMapService const&) = delete;
    SampleMapService& operator=(SampleMapService const&) = delete;

    // The served folder's address, ending in "/".
    std::string const& baseUrl() const { return _baseUrl; }
    // The folder on disk.
    std::string const& folder() const { return _folder; }

private:
    std::string _baseUrl;
    std::string _folder;
    bool _serviceAddress;
    bool _ownsW8qReaderKey = false;
};

// The real engine on the EGL host, driven frame by frame on the test clock:
// what the tests of the map managers, labels, shapes and GUI objects build
// on. start() opens the host (with the Mesa driver pinned, so the leak check
// at exit sees its allocations as the driver's), installs the manual clock,
// fills the application description from the Linux host layer and runs the
// engine's initialize, setViewSize, start and resume; the destructor stops
// and releases it and restores the clock.
class MapViewHarness {
public:
    static constexpr unsigned kWidth = 256;
    static constexpr unsigned kHeight = 256;

    struct Options {
        // The assembled asset root.
        std::string assetRoot;
        // The font service's base address; empty: no remote fonts.
        std::string remoteFontLocation;
        unsigned width = kWidth;
        unsigned height = kHeight;
        // The Metal engine on the project's Metal layer in place of the
        // generic engine on the EGL host: it records and presents, and the
        // presented image holds only clears and copies.
        bool metal = false;
        // The engine's documents and caches folders live here; empty: a
        // folder of the harness's own, removed with it. A second harness
        // given the first's folder starts from what the first left on disk.
        std::string dataDirectory;
    };

    MapViewHarness();
    ~MapViewHarness();
    MapViewHarness(MapViewHarness const&) = delete;
    MapViewHarness& operator=(MapViewHarness const&) = delete;

    // False with the reason when there is no OpenGL ES on this machine (the
    // Metal layer is always there).
    bool start(Options const& options, std::string& why);

    // The clock moves 16 ms, then the engine renders one frame.
    bool frame();
    // Frames until `done` answers true, at most `maxFrames` of them and
    // within `deadline` of real time. The content workers and the downloader
    // run on real threads, and a frame that waits for them costs next to
    // nothing, so a loaded machine can run thousands of frames before a body
    // arrives: waits on downloads leave `maxFrames` unbounded and let the
    // deadline bound them. Answers `done`.
    bool framesUntil(std::function<bool()> const& done, int maxFrames = std::numeric_limits<int>::max(),
                     std::chrono::steady_clock::duration deadline = std::chrono::seconds(60));

    // Frames until the map holds still, the rule every test that reads
    // pixels back waits on: after a frame the engine is idle (no frame asked
    // for, no command or completion queued), nothing `view` or the font
    // manager asked for is loading, and two frames drawn
    // on purpose in that state read back alike (and `shows` accepts the
    // picture, when given). Bodies arrive between frames on the transfer
    // and content threads: a frame nobody asked for says nothing of what is
    // still on its way, and two equal frames alone can fall between two
    // deliveries. `eachFrame` runs after every frame, for a test that
    // checks the frames on the way. `deadline` only ends a wait for a map
    // that never settles. Answers whether it settled.
    bool settle(view::IRenderView const& view, std::function<bool(image::ImageData const&)> const& shows = {},
                std::function<void()> const& eachFrame = {},
                std::chrono::steady_clock::duration deadline = std::chrono::seconds(60));

    // The view of that name over the whole drawable, with a map view's
    // content-manager sizes.
    std::shared_ptr<view::IRenderView> createView(std::string const& name);
    // The engine's makeView.
    std::shared_ptr<app::config::IViewManager> makeView(std::shared_ptr<view::IRenderView> const& view,
                                                        std::shared_ptr<app::config::IViewInfo> const& viewInfo);

    // One map view from the map asset set: the fixture writer's sample map is
    // written under "/<folder>/" of the server's documents, the
    // view-information service points there over TLS with the server's CA
    // trusted, and the view `name` over the whole drawable is made with
    // CreateMapViewInfo. The view's events 3 to 5 are recorded from then on.
    std::shared_ptr<view::IRenderView> makeMapView(NginxServer& server, std::string const& folder,
                                                   std::string const& name = "map",
                                                   SampleMapService::Site const& site = SampleMapService::MilestoneSite());
    // View events 3 (built), 4 (failed) and 5 (updated) of the map views, in
    // order of arrival.
    std::vector<unsigned> const& viewEvents() const { return _viewEvents; }
    // Looks straight down at (x, y) from three quarters of the height where
    // `level` begins.
    void lookAt(view::IRenderView& view, double x, double y, int level);

    // The manager of `view` registered under M's name key; empty when absent.
    template <class M>
    std::shared_ptr<M> manager(view::IRenderView* view) const {
        auto const& viewManager = _engine->getViewManager(view);
        return viewManager ? std::dynamic_pointer_cast<M>(viewManager->getApiManager(M::GetName())) : nullptr;
    }
    std::shared_ptr<app::api::IApiManager> apiManager(view::IRenderView* view, std::string const& name) const;

    // The host's framebuffer, top row first; on Metal the layer's last
    // presented image (null before the first present).
    std::shared_ptr<image::ImageData> readBack() const;
    // Writes the frame as a PNG (folders made on demand); answers the path.
    std::string writeFrame(std::string const& path) const;

    // The generic engine; throws std::bad_cast on a Metal harness.
    app::AppEngine& engine() { return dynamic_cast<app::AppEngine&>(*_engine); }
    app::AppEngineBase& anyEngine() { return *_engine; }
    platform::egl::EglHost& host() { return *_host; }
    std::shared_ptr<platform::metal::CAMetalLayer> const& metalLayer() const { return _metalLayer; }
    app::AppInfo const& appInfo() const { return _engine->getAppInfo(); }
    std::string const& cacheDirectory() const { return _dataDirectory; }

private:
    ScopedTempDir _dir{"varmo-map-view"};
    std::string _dataDirectory;
    std::unique_ptr<platform::egl::EglHost> _host;
    std::shared_ptr<platform::metal::MTLDevice> _metalDevice;
    std::shared_ptr<platform::metal::CAMetalLayer> _metalLayer;
    std::unique_ptr<app::AppEngineBase> _engine;
    Options _options;
    bool _clockInstalled = false;
    std::unique_ptr<SampleMapService> _service;
    std::vector<unsigned> _viewEvents;
    std::vector<base::event::EventListenerPtr> _listeners;
};

// In a SetUp or a test: starts the harness, failing on CI and skipping
// elsewhere when the machine lacks OpenGL ES.
#define VARMO_START_MAP_VIEW_HARNESS(harness, options)         \
    if (std::string why_; !(harness).start((options), why_)) { \
        VARMO_SERVICE_MISSING("OpenGL ES", why_);              \
    }

}  // namespace varmo::test

/*
 * Runs the map engine without a window for tests: it serves a sample map, steps the engine on a
 * manual clock and reads the pixels back. A test calls start(), then makeMapView(), then
 * framesUntil() or settle(), and only then looks at readBack(). The clock, the trusted CA file,
 * the service address and the reader key are set through static calls and so are shared by the
 * whole process; start() and the SampleMapService constructor set them up and the destructors undo
 * that. Teardown runs from the engine to the graphics host, then the map service, and the clock
 * last.
 */
#include "support/MapViewHarness.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "fixtures/MapSample.h"
#include "support/HostAppInfo.h"
#include "support/NginxServer.h"
#include "varmo/app/MTLAppEngine.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/app/factory/ViewInfoFactory.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/base/time/Clock.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/platform/metal/CAMetalLayer.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {

// EGL unloads the driver before the leak check at exit, which then reports
// what the driver keeps for its lifetime as leaked from an unknown module.
void pinMesaDriver() {
    // The names are gathered first and opened afterwards, so no library is opened while the
    // loader's list is being walked. Opening a loaded library again with RTLD_NODELETE marks it to
    // stay, which is why the returned handle can be dropped.
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            char const* name = info->dlpi_name;
            if (name != nullptr && (std::strstr(name, "_dri.so") != nullptr ||
                                    std::strstr(name, "libEGL_mesa") != nullptr ||
                                    std::strstr(name, "libgallium") != nullptr ||
                                    std::strstr(name, "libglapi") != nullptr)) {
                static_cast<std::vector<std::string>*>(data)->push_back(name);
            }
            // Zero lets the walk go on to the next library; any other value would end it at the
            // first one.
            return 0;
        },
        &paths);
    for (auto const& path : paths) {
        (void)::dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
}

SampleMapService::Site SampleMapService::MilestoneSite(fixtures::MapSampleOptions const& options) {
    // The options are captured by value because the writer runs later, in the SampleMapService
    // constructor, when the caller's object may be gone.
    return {[options](std::string const& folder, std::string const& baseUrl) {
                fixtures::writeSampleFiles(folder, fixtures::mapSampleSet(baseUrl, options));
            },
            "v1/view/Z4Rv2/"};
}

SampleMapService::Site SampleMapService::FontSite(std::string fontName) {
    return {[fontName](std::string const& folder, std::string const& baseUrl) {
                auto files = fixtures::mapSampleSet(baseUrl);
                std::string const usual = fixtures::mapSampleSite().fontName;
                for (auto& file : files) {
                    // rfind from position 0 is a prefix test: a path that starts with the folder
                    // gives 0, one that has it further in gives npos and is left as it is.
                    if (file.path.rfind("styles/vector/", 0) != 0) {
                        continue;
                    }
                    std::string body(file.bytes.begin(), file.bytes.end());
                    // Only the first occurrence changes. Each style under this folder has to
                    // contain the usual font name: without it find gives npos and replace throws
                    // std::out_of_range.
                    body.replace(body.find(usual), usual.size(), fontName);
                    file.bytes.assign(body.begin(), body.end());
                }
                fixtures::writeSampleFiles(folder, files);
            },
            "v1/view/Z4Rv2/"};
}

SampleMapService::SampleMapService(NginxServer& server, std::string const& folder, bool serviceAddress,
                                   Site const& site)
    : _baseUrl(server.tlsUrl("/" + folder + "/")),
      _folder((std::filesystem::path(server.docRoot()) / folder).string()),
      _serviceAddress(serviceAddress) {
    // The vector layer's tiles are read by the tile reader while the key has
    // no maker of its own.
    if (!app::config::builder::ReaderKeyTable::Find("w8q_to_shape")) {
        // Remembers that this object did the registering, so the destructor leaves a maker
        // registered by others alone.
        _ownsW8qReaderKey = true;
        app::config::builder::ReaderKeyTable::Register(
            "w8q_to_shape", [](app::config::builder::ReaderRequest const& request) {
                return app::config::factory::MapReaderFactory::CreateW8qTypeReaderToShape(
                    request.view, request.layer, request.layerData.id, request.layerData.type,
                    request.layerData.emptyColor);
            });
    }
    // The files are on disk before the address is set, so a request that follows the address finds
    // them.
    site.write(_folder, _baseUrl);
    base::io::net::Http2Stream::SetCaFile(server.caFile());
    if (serviceAddress) {
        app::config::ViewInfoBase::SetSvcConfigAddress(_baseUrl + site.servicePath);
    } else {
        app::config::ViewInfoBase::SetDevConfigAddress(_baseUrl + site.servicePath);
    }
}

// Resets just the address that the constructor set, chosen by the same flag, and leaves the other
// one alone.
SampleMapService::~SampleMapService() {
    if (_serviceAddress) {
        app::config::ViewInfoBase::SetSvcConfigAddress("");
    } else {
        app::config::ViewInfoBase::SetDevConfigAddress("");
    }
    base::io::net::Http2Stream::SetCaFile("");
    if (_ownsW8qReaderKey) {
        app::config::builder::ReaderKeyTable::Unregister("w8q_to_shape");
    }
}

// _dir is declared before _dataDirectory, so its path exists when it is copied here.
MapViewHarness::MapViewHarness() : _dataDirectory(_dir.path()) {}

// start() may have stopped half way, so each step checks that its part exists. The engine is
// stopped and released while the EGL host is still there, since its graphics objects belong to
// that host's context.
MapViewHarness::~MapViewHarness() {
    if (_engine) {
        _engine->stop();
        _engine->release();
        _engine.reset();
    }
    if (_metalDevice) {
        // Completion handlers of frames still on the timeline run before
        // the device goes.
        _metalDevice->resumeTimeline();
        _metalDevice->drainTimeline();
    }
    _host.reset();
    _service.reset();
    if (_clockInstalled) {
        base::time::ManualClock::uninstall();
    }
}

bool MapViewHarness::start(Options const& options, std::string& why) {
    // Kept because createView() and readBack() take the drawable's size from here.
    _options = options;
    ::setenv("LP_NUM_THREADS", "2", 0);
    if (!options.metal) {
        // A machine without a usable EGL shows up as an exception, which becomes the reason for
        // the caller. Neither clock nor engine exists yet, so the destructor has nothing to undo.
        try {
            _host = std::make_unique<platform::egl::EglHost>();
        } catch (std::exception const& e) {
            why = e.what();
            return false;
        }
        // Has to follow the host's creation: the walk finds only libraries that are already
        // loaded.
        pinMesaDriver();
        _host->resize({options.width, options.height});
    }
    // Installed before the engine is made, so the engine does not begin on real time and then jump
    // to the manual clock.
    base::time::ManualClock::install();
    _clockInstalled = true;

    _dataDirectory = options.dataDirectory.empty() ? _dir.path() : options.dataDirectory;
    // Folders that exist are left with their contents, which lets a second harness start from the
    // first one's files.
    std::filesystem::create_directories(_dataDirectory + "/documents");
    std::filesystem::create_directories(_dataDirectory + "/caches");
    HostAppInfoSources const sources{options.assetRoot, _dataDirectory + "/documents", _dataDirectory + "/caches",
                                     {options.width, options.height}};
    if (options.metal) {
        _metalDevice = platform::metal::createSystemDefaultDevice();
        _metalLayer = std::make_shared<platform::metal::CAMetalLayer>();
        // The layer gets its device before the engine is handed the layer.
        _metalLayer->setDevice(_metalDevice);
        _engine = std::make_unique<app::MTLAppEngine>(MakeMetalHostAppInfo(_metalLayer, sources),
                                                      options.remoteFontLocation);
    } else {
        _engine = std::make_unique<app::AppEngine>(MakeHostAppInfo(*_host, sources), options.remoteFontLocation);
    }
    _engine->initialize();
    // On Metal the size reaches the drawable only once the engine runs.
    if (!options.metal) {
        _engine->setViewSize({options.width, options.height});
    }
    _engine->start();
    if (options.metal) {
        _engine->setViewSize({options.width, options.height});
    }
    _engine->resume();
    // On this failure the engine and the clock stay in place, and the destructor takes them down.
    if (_engine->_getGraphicsDevice() == nullptr) {
        why = "the engine made no graphics device";
        return false;
    }
    return true;
}

bool MapViewHarness::frame() {
    // Engine time moves only here: ten frames are 160 ms to the engine, however long they really
    // took.
    base::time::ManualClock::advance(std::chrono::milliseconds(16));
    return _engine->render();
}

bool MapViewHarness::framesUntil(std::function<bool()> const& done, int maxFrames,
                                 std::chrono::steady_clock::duration deadline) {
    auto const end = std::chrono::steady_clock::now() + deadline;
    // `done` is asked before each frame, so a condition that already holds costs no frame. The
    // limit uses the real steady clock, because the manual one would count frames and not waiting
    // time.
    for (int i = 0; i < maxFrames && !done() && std::chrono::steady_clock::now() < end; ++i) {
        frame();
        // The content workers and the downloader run on their own threads.
        std::this_thread::yield();
    }
    // Asked once more, so a condition met by the very last frame still counts. `done` may be
    // called again after it was true and should keep its answer.
    return done();
}

bool MapViewHarness::settle(view::IRenderView const& view,
                            std::function<bool(image::ImageData const&)> const& shows,
                            std::function<void()> const& eachFrame,
                            std::chrono::steady_clock::duration deadline) {
    // Null when the engine uses another kind of font manager; idle() then leaves the font check
    // out.
    auto const fonts = std::dynamic_pointer_cast<geometry::font::FontManager>(_engine->getFontManager());
    // The engine's own idle (no frame asked for, no command or completion
    // queued, nothing any view loads) leaves out the font downloads.
    auto const idle = [&] {
        auto const& content = view.getContentManager();
        return _engine->isIdle() && (!content || content->getPendingCount() == 0) &&
               (!fonts || fonts->getPendingCount() == 0);
    };
    // Every frame of settle() goes through here, so eachFrame sees the frames drawn for comparison
    // as well as the ordinary ones.
    auto const step = [&] {
        frame();
        if (eachFrame)
            eachFrame();
        // The content workers and the downloader run on their own threads.
        std::this_thread::yield();
    };
    auto const end = std::chrono::steady_clock::now() + deadline;
    std::shared_ptr<image::ImageData> previous;
    // A pass is one ordinary frame and, if idle, one forced frame. The first quiet pass only
    // stores its picture and the second can match it, so settling takes at least four frames. The
    // deadline is checked between passes, not inside one.
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (!idle()) {
            // Anything loading makes the stored picture worthless: the two that are compared must
            // come from quiet passes in a row.
            previous.reset();
            continue;
        }
        // A frame nobody asks for leaves the framebuffer as it was: the
        // compared frames are drawn.
        _engine->needDrawing();
        step();
        auto current = readBack();
        // Idle is asked again because drawing the forced frame can itself ask for new content.
        if (!current || !idle()) {
            previous.reset();
            continue;
        }
        // The lengths are compared first, so that std::equal does not read past a shorter buffer.
        // A picture that `shows` turns down is still stored, and the loop goes on until an equal
        // one is accepted.
        bool const still = previous && previous->getLength() == current->getLength() &&
                           std::equal(previous->getBuffer(), previous->getBuffer() + previous->getLength(),
                                      current->getBuffer()) &&
                           (!shows || shows(*current));
        if (still)
            return true;
        previous = std::move(current);
    }
    return false;
}

std::shared_ptr<view::IRenderView> MapViewHarness::createView(std::string const& name) {
    // Takes the size given to start(), which has to have run, as the engine is used without a
    // check.
    return _engine->createRenderView(name, {0, 0, static_cast<int>(_options.width), static_cast<int>(_options.height)},
                                     content::MakePerformanceContentManagerOption(_engine->getAppInfo().performanceLevel));
}

std::shared_ptr<app::config::IViewManager> MapViewHarness::makeView(
    std::shared_ptr<view::IRenderView> const& view, std::shared_ptr<app::config::IViewInfo> const& viewInfo) {
    return _engine->makeView(view, viewInfo);
}

std::shared_ptr<view::IRenderView> MapViewHarness::makeMapView(NginxServer& server, std::string const& folder,
                                                               std::string const& name,
                                                               SampleMapService::Site const& site) {
    // The old service points away before the new one points in.
    _service.reset();
    // Without the reset above, the new service would be built before the assignment destroyed the
    // old one, and the old destructor would then clear the address just set.
    _service = std::make_unique<SampleMapService>(server, folder, false, site);

    auto view = createView(name);
    if (!view) {
        return nullptr;
    }
    // The listeners are added before makeView(), so events sent while the view is being built are
    // recorded too. Each one captures its own type number and the harness, which must therefore
    // outlive the events. A second map view appends to the same list.
    for (unsigned type : {3u, 4u, 5u}) {
        auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this, type](base::event::Event const&) { _viewEvents.push_back(type); });
        view->addEventListener(type, listener);
        // Keeps a reference to the delegate for as long as the harness lives.
        _listeners.push_back(listener);
    }
    makeView(view, app::factory::CreateMapViewInfo(app::config::ViewInfoData{}, _engine->getAppInfo()));
    return view;
}

void MapViewHarness::lookAt(view::IRenderView& view, double x, double y, int level) {
    auto const& scene = view.getSceneManager();
    auto const& camera = scene->getCamera();
    // A level whose tile information gives a height of 1000 puts the camera at 750.
    double const height = scene->getTerrain()->getTileSystem()->getTileInfoPerLevel(level).height * 0.75;
    camera->setPosition({x, y, height});
    // Comes after the new position, so the near and far planes are worked out for the camera where
    // it now stands; the transform is updated last, to take in both.
    app::api::controller::ConstraintorFunc::ConstraintCameraNearFar(_engine.get(), &view, camera);
    camera->updateTransform();
}

std::shared_ptr<app::api::IApiManager> MapViewHarness::apiManager(view::IRenderView* view,
                                                                  std::string const& name) const {
    auto const& viewManager = _engine->getViewManager(view);
    // Null when the engine has no view manager for this view, so callers check one result for both
    // cases.
    return viewManager ? viewManager->getApiManager(name) : nullptr;
}

std::shared_ptr<image::ImageData> MapViewHarness::readBack() const {
    // The layer exists only on a Metal harness. The caller gets an ImageData object of its own,
    // not the layer's.
    if (_metalLayer) {
        auto const presented = _metalLayer->lastPresentedImage();
        return presented ? std::make_shared<image::ImageData>(*presented) : nullptr;
    }
    // The engine's rendering context caches its binding: leave it as found.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // The engine may have left a framebuffer of its own bound, and the read takes whatever is
    // bound, so the host's is bound for the read.
    glBindFramebuffer(GL_FRAMEBUFFER, _host->getDefaultFramebuffer());
    auto image = platform::egl::readBackBoundFramebuffer({_options.width, _options.height});
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return image;
}

std::string MapViewHarness::writeFrame(std::string const& path) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // readBack's rows already run top down; the encoder's file writer turns
    // raw framebuffer rows and would leave the frame upside down.
    if (auto const image = readBack()) {
        // With no picture, as on Metal before the first present, nothing is written, yet the path
        // is still returned; the path alone does not prove that the file exists.
        auto const png = image::ImageEncoder().encode(*image, image::ImageFormat::PNG, false);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<char const*>(png->getConstBuffer()), static_cast<std::streamsize>(png->getLength()));
    }
    return path;
}

}  // namespace varmo::test

// The bridge's costs beside their floors in the same binary: conversions
// through the bridge's converter against the formula called directly, a
// host image to an engine bitmap along the PNG road against libpng alone and
// a raw copy, a label click from the view's dispatcher to the platform
// call and on to the public view object against direct virtual calls, and
// the engine interface's answer for a made manager against one hash-map
// lookup.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "WorldOfMain.h"
#include "bridge/LibpngRoundTrip.h"
#include "geometry/RatioReporter.h"
#include "support/MapViewHarness.h"
#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/app/IAppPlatformInterface.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapLabelAppEvent.h"
#include "varmo/app/factory/ViewInfoFactory.h"
#include "varmo/bridge/AppPlatformInterfaceHost.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/NativeConnector.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/coords/GeoCoords2.h"

namespace {

using namespace varmo;

// Every benchmark below runs at least this long unmeasured before its timed run.
constexpr double kWarmUpSeconds = 0.2;
constexpr std::size_t kPoints = 1'000'000;

// Pairs hold longitude first, in degrees. The fixed seed gives the same points in every run, and
// both conversion benchmarks walk this one list. Latitude stops at 80 degrees either way because
// Web Mercator's y grows without bound towards the poles.
std::vector<std::pair<double, double>> const& lonLats() {
    static std::vector<std::pair<double, double>> const points = [] {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> lon(-180.0, 180.0);
        std::uniform_real_distribution<double> lat(-80.0, 80.0);
        std::vector<std::pair<double, double>> made(kPoints);
        for (auto& p : made) {
            p = {lon(random), lat(random)};
        }
        return made;
    }();
    return points;
}

void BM_BridgeTo3857Million(benchmark::State& state) {
    auto const& points = lonLats();
    for (auto _ : state) {
        // One iteration converts the whole million, so a result of 5 ms means 5 ns a point.
        for (auto const& [lon, lat] : points) {
            benchmark::DoNotOptimize(bridge::QMCoordConverter::to3857(lon, lat));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BridgeTo3857Million)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_GeoCoordsTo3857Million(benchmark::State& state) {
    auto const& points = lonLats();
    for (auto _ : state) {
        for (auto const& [lon, lat] : points) {
            // The formula takes radians while the bridge call takes degrees, so the scaling is
            // part of the timed work. A longitude of 126.98 degrees becomes about 2.216.
            benchmark::DoNotOptimize(
                math::coords::GeoCoords2{lon * math::DegToRad, lat * math::DegToRad}.to3857());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GeoCoordsTo3857Million)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

// A 256 x 256 host image with some transparency, so it stays RGBA.
platform::ImagePtr const& hostImage() {
    static platform::ImagePtr const image = [] {
        std::vector<std::uint8_t> pixels(256 * 256 * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Keeps the low eight bits of a pattern that varies along the rows and between them;
            // byte 1000 becomes 89. Every fourth byte is alpha and varies with the rest, which
            // gives the image its transparency.
            pixels[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
        }
        return platform::Image::fromPixels(256, 256, std::move(pixels));
    }();
    return image;
}

void BM_HostImageToBitmap(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(bridge::convertBitmapObjectToImageData(hostImage(), false));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostImageToBitmap)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_LibpngEncodeDecode(benchmark::State& state) {
    auto const& pixels = hostImage()->pixels();
    for (auto _ : state) {
        // The size is written out here and in BM_RawCopyToBitmap, so it has to change together
        // with the one in hostImage().
        benchmark::DoNotOptimize(bench::libpngRoundTrip(pixels, 256, 256));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibpngEncodeDecode)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_RawCopyToBitmap(benchmark::State& state) {
    auto const& pixels = hostImage()->pixels();
    for (auto _ : state) {
        // A new bitmap is made in each pass, so its allocation and release are timed along with
        // the copy.
        auto bitmap = std::make_shared<image::ImageData>(256u, 256u, image::PixelFormat::RGBA8888);
        // Copies 262,144 bytes as one block, which relies on the bitmap's rows having no padding
        // at this size.
        std::memcpy(bitmap->getBuffer(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(bitmap);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawCopyToBitmap)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

class CountingPlatform : public app::IAppPlatformInterface {
public:
    std::string toString() const override { return {}; }
    std::shared_ptr<base::object::IObject> memberwiseClone() const override { return nullptr; }
    // Adds up values taken from the arguments, so calls is a running sum and not a number of
    // clicks. For the direct call below, an id of nine characters, a click of 2 and an x of
    // 14135000 add 14135011.
    void onPOIClicked(std::string const&, std::string const&, std::int32_t, std::string const& id,
                      Position const& position, std::int32_t click) override {
        calls += id.size() + static_cast<std::size_t>(click) + static_cast<std::size_t>(position.x);
    }
    std::size_t calls = 0;
};

// A map view on the real engine with a mediator and a counting platform.
struct ClickWorld {
    // Declared first and so destroyed last, which keeps the engine alive while the members below
    // are released.
    test::MapViewHarness harness;
    std::string error;
    std::shared_ptr<view::IRenderView> view;
    std::unique_ptr<bridge::MapAppModule> module;
    std::shared_ptr<CountingPlatform> platform = std::make_shared<CountingPlatform>();
    // Stays null when the harness fails to start. The benchmarks test it before they use anything
    // else in the world.
    std::shared_ptr<base::event::IEventDispatcher> labels;

    ClickWorld() {
        // A failed start leaves the object half filled instead of throwing, and the benchmarks
        // then report the error text.
        if (!harness.start({}, error)) {
            return;
        }
        view = harness.createView("map");
        harness.makeView(view,
                         app::factory::CreateMapViewInfo(app::config::ViewInfoData{}, harness.appInfo()));
        // The harness owns the engine, so this shared_ptr has a deleter that does nothing. The
        // module must therefore be gone before the harness.
        module = std::make_unique<bridge::MapAppModule>(
            std::shared_ptr<app::IAppEngine>(&harness.engine(), [](app::IAppEngine*) {}));
        // The name has to match the one given to createView above.
        module->addEventMediator("map");
        harness.engine().setAppPlatformInterface(platform);
        // Fetched once here, so the timed loops dispatch directly and don't include this lookup.
        labels = harness.engine().getViewManager(view.get())->getAppEventManager()->getEventDispatcher(100);
    }
    // Releases the module while every other member is still alive. Left to the default order,
    // labels and platform would be destroyed before it.
    ~ClickWorld() { module.reset(); }

    static ClickWorld& Get();
};

// The single world shared by the label click benchmarks that go through the engine. main hands its
// end() to the runner as a callback.
bench::WorldOfMain<ClickWorld> theClickWorld;

ClickWorld& ClickWorld::Get() {
    return theClickWorld.get();
}

// Builds an event for one label, with its id, type and position all at index 0. Read as EPSG:3857
// metres, the x value is about 126.98 degrees east, the longitude used in
// BM_LabelClickViewObjectDirectCall.
app::event::MapLabelAppEvent makeClick() {
    app::event::MapLabelAppEvent click;
    click.actionType = 4;
    click.addId("poi-00042");
    click.addType("poi");
    click.addPosition({14135000.0, 4511000.0, 0.0});
    return click;
}

void BM_LabelClickThroughMediator(benchmark::State& state) {
    ClickWorld& world = ClickWorld::Get();
    if (!world.labels) {
        // Prefers the harness's own message. The fixed text covers a start that left no error but
        // gave no dispatcher.
        state.SkipWithError(world.error.empty() ? "no label dispatcher" : world.error.c_str());
        return;
    }
    // Built before the loop, so the cost of filling the event is not measured.
    auto const click = makeClick();
    for (auto _ : state) {
        world.labels->dispatch(click);
    }
    benchmark::DoNotOptimize(world.platform->calls);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabelClickThroughMediator)->MinWarmUpTime(kWarmUpSeconds);

void BM_LabelClickDirectCall(benchmark::State& state) {
    auto platform = std::make_shared<CountingPlatform>();
    std::shared_ptr<app::IAppPlatformInterface> const target = platform;
    auto const click = makeClick();
    std::string const view = "map";
    for (auto _ : state) {
        // Hides the pointer from the optimizer, which could otherwise see the concrete type and
        // replace the virtual call with a direct or inlined one.
        benchmark::DoNotOptimize(target.get());
        // The event's getters run inside the loop, so this floor includes reading the fields as
        // well as the call.
        target->onPOIClicked(view, click.getType(0), 0, click.getId(0), click.getPosition(0), 2);
    }
    benchmark::DoNotOptimize(platform->calls);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabelClickDirectCall)->MinWarmUpTime(kWarmUpSeconds);

// A public view object that only counts its label clicks.
class CountingView : public sdk::ViewBase {
public:
    CountingView() : ViewBase(sdk::MapType::Map, "map", {{0, 0}, {256, 256}}, nullptr) {}
    void setViewport(platform::Rect) override {}
    void onLabelItem(std::string const& id, std::string const&, std::int64_t click,
                     std::shared_ptr<sdk::MapPoint> const& position) override {
        // Dereferences position, so callers must pass a point. With the nine-character id and a
        // click of 2, each call adds 11 or 12, depending on whether the point has a WGS
        // coordinate.
        calls += id.size() + static_cast<std::size_t>(click) + static_cast<std::size_t>(position->hasWgsCoord());
    }
    std::size_t calls = 0;
};

// The whole road: dispatcher, mediator, the engine's platform interface,
// the connector's lookup of the view object and the conversion to degrees.
void BM_LabelClickToViewObject(benchmark::State& state) {
    ClickWorld& world = ClickWorld::Get();
    if (!world.labels) {
        state.SkipWithError(world.error.empty() ? "no label dispatcher" : world.error.c_str());
        return;
    }
    auto const connector = std::make_shared<bridge::NativeConnector>();
    auto const view = std::make_shared<CountingView>();
    // Registered under the name of the engine's view, because the connector finds the view object
    // by name. The local view pointer keeps the object alive for the whole run.
    connector->setDelegate(view, "map");
    // Replaces the platform interface on the shared engine, so until it is put back, clicks go to
    // the connector and not to the counting platform.
    world.harness.engine().setAppPlatformInterface(std::make_shared<app::host::AppPlatformInterfaceHost>(connector));
    auto const click = makeClick();
    for (auto _ : state) {
        world.labels->dispatch(click);
    }
    // Restores the counting platform before the check below. Otherwise a later run of
    // BM_LabelClickThroughMediator would time this longer road, with its own counter no longer
    // moving.
    world.harness.engine().setAppPlatformInterface(world.platform);
    // onLabelItem adds the id length to the sum, so zero means the clicks were lost on the way.
    // The run is then marked as an error, since its time would describe an incomplete road.
    if (view->calls == 0) {
        state.SkipWithError("no click reached the view object");
    }
    benchmark::DoNotOptimize(view->calls);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabelClickToViewObject)->MinWarmUpTime(kWarmUpSeconds);

void BM_LabelClickViewObjectDirectCall(benchmark::State& state) {
    auto const view = std::make_shared<CountingView>();
    std::shared_ptr<sdk::ViewBase> const target = view;
    // Made once before the loop, so this floor is the virtual call alone, without creating or
    // converting a point.
    auto const position = sdk::MapPoint::create(126.98, 37.56);
    std::string const id = "poi-00042";
    std::string const layer = "poi";
    for (auto _ : state) {
        benchmark::DoNotOptimize(target.get());
        target->onLabelItem(id, layer, 2, position);
    }
    benchmark::DoNotOptimize(view->calls);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabelClickViewObjectDirectCall)->MinWarmUpTime(kWarmUpSeconds);

class BenchManager : public sdk::ManagerProtocol {};

// The fourteen protocol names of the bridge managers, all made.
std::vector<std::string> const& protocolNames() {
    // Both lookup benchmarks fill their tables from this list, so they search among the same keys
    // and the same number of entries.
    static std::vector<std::string> const names = {
        "MapCameraManagerProtocol",       "PanoramaManagerProtocol",
        "MapViewInfoManagerProtocol",     "MapLabelManagerProtocol",
        "MapVectorShapeManagerProtocol",  "MapTrackingManagerProtocol",
        "MapRouteManagerProtocol",        "MapDimScreenManagerProtocol",
        "MapGuiManagerProtocol",          "MapMultitouchNavigationManagerProtocol",
        "MapGlobalAttributeManagerProtocol", "PanoramaViewInfoManagerProtocol",
        "MapSystemLayerManagerProtocol",  "MapZoneManagerProtocol"};
    return names;
}

void BM_GetManagerProtocolMade(benchmark::State& state) {
    bridge::EngineInterface::Makers makers;
    for (auto const& name : protocolNames()) {
        // The maker ignores the module it is given, so no engine is needed for this benchmark.
        makers.byProtocol[name] = [](std::shared_ptr<bridge::MapAppModule> const&) {
            return std::make_shared<BenchManager>();
        };
    }
    bridge::EngineInterface interface(std::move(makers));
    // Asks for each manager once before timing, so the loop measures the answer for one that
    // exists and not its making.
    for (auto const& name : protocolNames()) {
        interface.getManagerProtocol(name);
    }
    // Kept outside the loop so that no string is built in each pass. BM_UnorderedMapFind looks up
    // the same name.
    std::string const name = "MapZoneManagerProtocol";
    for (auto _ : state) {
        benchmark::DoNotOptimize(interface.getManagerProtocol(name));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetManagerProtocolMade)->MinWarmUpTime(kWarmUpSeconds);

void BM_UnorderedMapFind(benchmark::State& state) {
    std::unordered_map<std::string, std::shared_ptr<sdk::ManagerProtocol>> managers;
    for (auto const& name : protocolNames()) {
        managers.emplace(name, std::make_shared<BenchManager>());
    }
    std::string const name = "MapZoneManagerProtocol";
    for (auto _ : state) {
        // Each pass hashes the name and compares keys, but it yields only an iterator and copies
        // no shared_ptr.
        benchmark::DoNotOptimize(managers.find(name));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapFind)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    // Each pair names a benchmark and then its floor; BM_HostImageToBitmap appears twice because
    // it has two. The names are plain strings, so renaming a benchmark means changing it here as
    // well. The last argument lets the runner end the shared click world.
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_BridgeTo3857Million", "BM_GeoCoordsTo3857Million"},
                                        {"BM_HostImageToBitmap", "BM_LibpngEncodeDecode"},
                                        {"BM_HostImageToBitmap", "BM_RawCopyToBitmap"},
                                        {"BM_LabelClickThroughMediator", "BM_LabelClickDirectCall"},
                                        {"BM_LabelClickToViewObject", "BM_LabelClickViewObjectDirectCall"},
                                        {"BM_GetManagerProtocolMade", "BM_UnorderedMapFind"}},
                                       [] { theClickWorld.end(); });
}

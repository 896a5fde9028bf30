// One start of the demo host, headless at 1280x720, on the sample coast
// served by nginx over TLS at the dataset's start camera, with the content
// one case asks for:
//   normal   the coast as the sample-data tool writes it;
//   poi      every POI document of the start level holding kDenseLabels
//            labels (each document still under the body cap);
//   layers   a view document of kManyLayers layers, the copies naming the
//            vector layer's tiles and style;
//   dense    every POI tile answering one document of kDenseDocumentBytes:
//            kDenseLabels labels spread over the whole view, kLongNames of
//            them with names of kLongNameBytes.
//   dense-warm
//            the dense content on a second start of the host, after a first
//            one in the same process left every document in the disk cache.
// A new process per case: peak resident memory is the process's. It prints
// one line of figures:
//   start_rss_mb     the process's resident set when the peak is reset (for
//                    dense-warm, what the first start left);
//   peak_rss_mb      the process's peak resident set from the engine's start
//                    (the sample data is made before, and the peak reset);
//   first_frame_ms   start to the first frame with the built view;
//   vector_drawn_ms  start to the first frame from which the vector layer
//                    draws as many tiles as when drawn and idle, without
//                    stand-ins;
//   base_drawn_ms    the first frame to the first frame from which every
//                    layer other than the POI layer draws as many tiles as
//                    when drawn and idle, without stand-ins;
//   idle_ms          start to the engine's drawn-and-idle event;
//   requests, distinct, most_per_address
//                    nginx's requests for the site, the distinct addresses
//                    among them and the most requests of one address.
//
//   varmo_heavy_content_run normal|poi|layers|dense|dense-warm
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "DemoHost.h"
#include "ServedDemoHome.h"
#include "fixtures/MapGrid.h"
#include "sampledata/Documents.h"
#include "sampledata/SampleCoast.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/base/time/FrameProfile.h"

namespace {

using namespace varmo;
using base::time::FrameProfile;
using Clock = std::chrono::steady_clock;

constexpr int kStartLevel = 15;
constexpr std::size_t kDenseLabels = 40000;
constexpr int kManyLayers = 250;
constexpr std::size_t kDenseDocumentBytes = 6300000;
constexpr std::size_t kLongNames = 20;
constexpr std::size_t kLongNameBytes = 100 * 1024;

// kDenseLabels labels on a grid over the view round `centre` (1280 x 720 at
// kStartLevel, in degrees), the first kLongNames with long names, the others'
// names padded so that the document holds kDenseDocumentBytes.
std::string denseDocument(sampledata::Poi const& model, sampledata::Point centre) {
    double const pi = std::acos(-1.0);
    double const degreesPerPixel = 360.0 / (256.0 * double(1 << kStartLevel));
    double const width = 1280.0 * degreesPerPixel;
    double const height = 720.0 * degreesPerPixel * std::cos(centre.y * pi / 180.0);
    std::size_t const columns = 250, rows = (kDenseLabels + columns - 1) / columns;
    auto const make = [&](std::size_t pad) {
        std::vector<sampledata::Poi> pois;
        pois.reserve(kDenseLabels);
        for (std::size_t i = 0; i < kDenseLabels; ++i) {
            sampledata::Poi poi = model;
            poi.id = "dense-" + std::to_string(i);
            poi.degrees.x = centre.x - width / 2 + width * (double(i % columns) + 0.5) / double(columns);
            poi.degrees.y = centre.y - height / 2 + height * (double(i / columns) + 0.5) / double(rows);
            poi.name = i < kLongNames ? std::string(kLongNameBytes, 'n') : "Dense " + std::to_string(i);
            if (i >= kLongNames)
                poi.name.append(pad, 'p');
            pois.push_back(std::move(poi));
        }
        return sampledata::poiDocument(pois);
    };
    std::size_t const bare = make(0).size();
    std::size_t const pad =
        bare < kDenseDocumentBytes ? (kDenseDocumentBytes - bare) / (kDenseLabels - kLongNames) : 0;
    return make(pad);
}

std::vector<sampledata::OutputFile> caseFiles(std::string const& name, sampledata::SampleSet& set,
                                              std::string const& site, sampledata::Point centre) {
    if (name == "poi") {
        for (auto& [id, tile] : set.tiles) {
            if (id.level == kStartLevel && !tile.pois.empty())
                tile.pois = sampledata::densePois(tile.pois, kDenseLabels);
        }
    }
    auto files = sampledata::outputFiles(set);
    if (name == "dense") {
        sampledata::Poi const* model = nullptr;
        for (auto const& [id, tile] : set.tiles) {
            if (!tile.pois.empty()) {
                model = &tile.pois.front();
                break;
            }
        }
        if (model) {
            auto const document = sampledata::toBytes(denseDocument(*model, centre));
            std::fprintf(stderr, "dense document: %zu bytes\n", document.size());
            for (auto& file : files) {
                if (file.path.rfind("poi/", 0) == 0)
                    file.bytes = document;
            }
        }
    }
    auto const icons =
        sampledata::readFile(std::filesystem::path(VARMO_ASSET_ROOT) / "svc/images/symbols/poi_icons.png");
    auto documents = sampledata::sampleDocuments(site, icons, sampledata::defaultDocumentTemplates());
    if (name == "layers")
        documents.view = sampledata::manyLayerView(documents.view, kManyLayers);
    for (auto& file : sampledata::documentFiles(documents))
        files.push_back(std::move(file));
    return files;
}

long statusKb(char const* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    std::size_t const length = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, length, field) == 0)
            return std::stol(line.substr(length + 1));
    }
    return -1;
}

double msSince(Clock::time_point start, std::optional<base::time::TimePoint> at) {
    return at ? std::chrono::duration<double, std::milli>(*at - start).count() : -1.0;
}

// A first start of the host until drawn and idle, then stopped: what it
// downloaded is in the disk cache for the next.
bool fillDiskCache(demo::DemoOptions const& options) {
    demo::DemoHost host(options);
    if (host.start() != demo::kExitDone)
        return false;
    struct IdleWatch {
        bool idle = false;
    };
    auto const idle = std::make_shared<IdleWatch>();
    std::shared_ptr<sdk::DisposableEventHandler> watching;
    auto const started = Clock::now();
    while (!host.done() && !idle->idle && Clock::now() - started < std::chrono::seconds(300)) {
        host.runOnce(std::chrono::milliseconds(2));
        if (!watching && host.mapView()) {
            watching = host.mapView()->addDrawnAndIdleEventHandler<IdleWatch>(
                idle, [](IdleWatch& watch, std::shared_ptr<sdk::VarmoMap> const&) { watch.idle = true; });
        }
    }
    watching.reset();
    host.stop();
    return idle->idle;
}

}  // namespace

int main(int argc, char** argv) {
    std::string const name = argc == 2 ? argv[1] : "";
    if (name != "normal" && name != "poi" && name != "layers" && name != "dense" && name != "dense-warm") {
        std::fprintf(stderr, "usage: %s normal|poi|layers|dense|dense-warm\n", argv[0]);
        return 2;
    }
    bool const warm = name == "dense-warm";
    std::string const content = warm ? std::string("dense") : name;
    bench::ServedDemoHome home("varmo-heavy-content");
    if (!home.server) {
        std::fprintf(stderr, "%s: %s\n", argv[0], home.error.c_str());
        return 1;
    }
    demo::GeoPlace centre;
    try {
        auto set = sampledata::buildSampleSet(sampledata::findDataFolder());
        double const pi = std::acos(-1.0);
        double const x = (set.boxMin.x + set.boxMax.x) / 2.0, y = (set.boxMin.y + set.boxMax.y) / 2.0;
        centre = {x / 6378137.0 * 180.0 / pi,
                  (2.0 * std::atan(std::exp(y / 6378137.0)) - pi / 2.0) * 180.0 / pi};
        sampledata::writeOutput(caseFiles(content, set, home.site, {centre.longitude, centre.latitude}),
                                home.server->docRoot());
    } catch (std::exception const& e) {
        std::fprintf(stderr, "%s: the sample coast: %s\n", argv[0], e.what());
        return 1;
    }
    demo::DemoOptions options = home.offscreenOptions(1280, 720, sampledata::kViewService);
    options.center = centre;
    options.level = kStartLevel;
    options.timeoutSeconds = 300.0;
    // Frames counted by the run, not its idleness, end it: the engine's
    // drawn-and-idle event does.
    options.frames = 1 << 30;
    if (warm && !fillDiskCache(options)) {
        std::fprintf(stderr, "%s: the first start did not become drawn and idle\n", argv[0]);
        return 1;
    }

    std::size_t const logBefore = home.server->accessLog().size();
    // The peak from here on: the sample data's making is not the engine's,
    // nor is the heap it freed, which the allocator would otherwise keep
    // resident.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    long const startKb = statusKb("VmRSS:");
    FrameProfile::setEnabled(true);

    demo::DemoHost host(options);
    auto const started = Clock::now();
    if (host.start() != demo::kExitDone)
        return 1;

    // Per drawn frame: when it was shown, and the vector layer's tiles and
    // stand-ins in it.
    struct Frame {
        base::time::TimePoint at;
        std::uint64_t tiles = 0, standIns = 0;
        // Every layer but the POI layer: its tiles and stand-ins.
        std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> base;
    };
    std::vector<Frame> frames;
    auto layers = FrameProfile::layerSnapshot();
    struct IdleWatch {
        std::optional<base::time::TimePoint> at;
    };
    auto const idle = std::make_shared<IdleWatch>();
    std::shared_ptr<sdk::DisposableEventHandler> watching;
    while (!host.done() && !idle->at && Clock::now() - started < std::chrono::seconds(300)) {
        int const drawn = host.drawnFrames();
        host.runOnce(std::chrono::milliseconds(2));
        if (!watching && host.mapView()) {
            watching = host.mapView()->addDrawnAndIdleEventHandler<IdleWatch>(
                idle, [](IdleWatch& watch, std::shared_ptr<sdk::VarmoMap> const&) {
                    if (!watch.at)
                        watch.at = base::time::steadyNow();
                });
        }
        if (host.drawnFrames() == drawn)
            continue;
        auto const now = FrameProfile::layerSnapshot();
        auto const delta = FrameProfile::layersSince(now, layers);
        layers = now;
        Frame frame{*host.lastDrawnAt(), 0, 0, {}};
        for (auto const& [layer, row] : delta) {
            if (layer.find("poi") != std::string::npos)
                continue;
            std::uint64_t tiles = 0;
            for (auto const count : row.tiles)
                tiles += count;
            frame.base[layer] = {tiles, row.standIns};
            if (layer == "vector") {
                frame.tiles = tiles;
                frame.standIns = row.standIns;
            }
        }
        frames.push_back(frame);
    }
    long const peakKb = statusKb("VmHWM:");
    std::optional<base::time::TimePoint> vectorDrawn;
    if (!frames.empty()) {
        std::uint64_t const final = frames.back().tiles;
        for (auto it = frames.rbegin(); it != frames.rend() && it->tiles == final && it->standIns == 0;
             ++it) {
            vectorDrawn = it->at;
        }
    }
    // The base map is drawn from the first frame from which each of its
    // layers draws its final tiles without stand-ins.
    std::optional<base::time::TimePoint> baseDrawn;
    if (!frames.empty()) {
        auto const& final = frames.back().base;
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            bool same = it->base.size() == final.size();
            for (auto const& [layer, row] : final) {
                auto const found = it->base.find(layer);
                same = same && found != it->base.end() && found->second.first == row.first &&
                       found->second.second == 0;
            }
            if (!same)
                break;
            baseDrawn = it->at;
        }
    }
    auto const firstFrame = host.firstViewFrameAt();
    double const baseDrawnMs =
        firstFrame && baseDrawn ? std::chrono::duration<double, std::milli>(*baseDrawn - *firstFrame).count()
                                : -1.0;
    std::map<std::string, int> perAddress;
    auto const log = home.server->accessLog();
    for (std::size_t i = logBefore; i < log.size(); ++i)
        ++perAddress[log[i].uri];
    int requests = 0, most = 0;
    for (auto const& [uri, count] : perAddress) {
        requests += count;
        most = std::max(most, count);
    }
    std::printf(
        "case %s: start_rss_mb %.1f peak_rss_mb %.1f first_frame_ms %.0f vector_drawn_ms %.0f base_drawn_ms %.0f idle_ms %.0f "
        "requests %d distinct %zu most_per_address %d\n",
        name.c_str(), double(startKb) / 1024.0, double(peakKb) / 1024.0, msSince(started, firstFrame), msSince(started, vectorDrawn),
        baseDrawnMs, msSince(started, idle->at), requests, perAddress.size(), most);
    host.stop();
    FrameProfile::setEnabled(false);
    return idle->at ? 0 : 3;
}

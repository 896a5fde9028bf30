// Heavy but valid content on the sample coast, through the controller as a
// host drives it, served by nginx over TLS: a view document of many layers
// naming the same tiles and style, and POI documents of tens of thousands of
// labels. Each address is asked for once, a document's labels are capped
// with one warning naming it, and the map still comes to drawn-and-idle.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SampleCoastDocumentsSupport.h"
#include "SampleCoastSupport.h"
#include "sampledata/Documents.h"
#include "sampledata/SampleCoast.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/geometry/reader/JsonTypeReaderToLabelsShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::sample_coast {
namespace {

constexpr int kStartLevel = 15;
constexpr int kManyLayers = 250;
constexpr std::size_t kDenseLabels = 40000;

// The coast with a view document of kManyLayers layers, or with its POI
// documents of the start level holding kDenseLabels labels each.
SampleMapService::Site heavySite(bool manyLayers, bool densePois) {
    return {[manyLayers, densePois](std::string const& folder, std::string const& baseUrl) {
                auto set = builtSet();
                if (densePois) {
                    for (auto& [id, tile] : set.tiles) {
                        if (id.level == kStartLevel)
                            tile.pois = sampledata::densePois(tile.pois, kDenseLabels);
                    }
                }
                auto files = sampledata::outputFiles(set);
                auto documents = documentsFor(baseUrl);
                if (manyLayers)
                    documents.view = sampledata::manyLayerView(documents.view, kManyLayers);
                for (auto& file : sampledata::documentFiles(documents))
                    files.push_back(std::move(file));
                sampledata::writeOutput(files, folder);
            },
            sampledata::kViewService};
}

class SampleCoastHeavyContent : public ::testing::Test {
protected:
    // Starts the controller on the site and pumps frames until the map view
    // is drawn and idle.
    void startAndSettle(SampleMapService::Site const& site) {
        ControllerHarness::Options options;
        options.site = site;
        options.centre = squareCentre();
        options.defaultLevel = kStartLevel;
        options.frame = {{0.0, 0.0}, {512.0, 384.0}};
        options.manualClock = false;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        ASSERT_TRUE(harness.delegate().saw("addViewSucceeded")) << harness.delegate().calls.front();
        // The path part of the served folder's address.
        std::string const base = harness.service().baseUrl();
        folder = base.substr(base.find('/', base.find("//") + 2));
        auto const map = harness.map();
        ASSERT_NE(map, nullptr);
        int idle = 0;
        auto const target = std::make_shared<int>(0);
        auto const handle = map->addDrawnAndIdleEventHandler<int>(
            target, [&](int&, std::shared_ptr<sdk::VarmoMap> const&) { ++idle; });
        ASSERT_TRUE(harness.pumpUntil([&] { return idle > 0; }, std::chrono::minutes(5)))
            << "the map never came to drawn and idle";
        handle->dispose();
    }

    // This test's requests by address, and their statuses.
    std::map<std::string, int> requestsByAddress() {
        std::map<std::string, int> counted;
        for (auto const& line : harness.server().accessLog()) {
            if (line.uri.rfind(folder, 0) != 0)
                continue;
            auto const address = line.uri.substr(folder.size());
            ++counted[address];
            statuses[address] += " " + std::to_string(line.status);
        }
        return counted;
    }
    std::map<std::string, std::string> statuses;

    ControllerHarness harness;
    std::string folder;
};

// 250 layers naming the vector layer's tiles and style: nginx sees the
// style once and each tile once, as with one layer.
TEST_F(SampleCoastHeavyContent, ManyLayersOfTheSameTilesAskForEachAddressOnce) {
    startAndSettle(heavySite(true, false));
    if (HasFatalFailure() || IsSkipped())
        return;
    auto const requests = requestsByAddress();
    int tiles = 0;
    for (auto const& [address, count] : requests) {
        EXPECT_EQ(count, 1) << address << " answered" << statuses[address];
        tiles += address.rfind("vector/", 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(tiles, 0) << "no vector tile was asked for";
    // Every layer names the same style, so each tile the server has is
    // decoded once, for whichever layer asked first, and the others are
    // handed that result.
    int served = 0;
    for (auto const& [address, status] : statuses)
        served += address.rfind("vector/", 0) == 0 && status == " 200" ? 1 : 0;
    auto const view = harness.engine()->getRenderView(harness.viewName());
    ASSERT_NE(view, nullptr);
    auto const contents = std::dynamic_pointer_cast<content::AsyncContentManager>(view->getContentManager());
    ASSERT_NE(contents, nullptr);
    std::size_t decoded = contents->getReadCount(content::ContentType("vector"));
    for (int copy = 2; copy <= kManyLayers; ++copy)
        decoded += contents->getReadCount(content::ContentType("vector-" + std::to_string(copy)));
    EXPECT_EQ(decoded, static_cast<std::size_t>(served))
        << "vector tile decodes for " << served << " served tiles";
    EXPECT_EQ(requests.count("styles/vector@2x-1.5x.json") + requests.count("styles/vector@2x-2x.json") +
                  requests.count("styles/vector@2x-2.5x.json") + requests.count("styles/vector@2x-3x.json"),
              1u);
}

// POI documents of 40,000 labels each: every one is read, gives the first
// kMaxLabels labels and one warning naming it; each is asked for once, and
// the vector layer's tiles are asked for too.
TEST_F(SampleCoastHeavyContent, DensePoiDocumentsAreCappedWithOneWarningEach) {
    LogCapture log;
    startAndSettle(heavySite(false, true));
    if (HasFatalFailure() || IsSkipped())
        return;
    auto const requests = requestsByAddress();
    std::set<std::string> denseDocuments;
    bool vectorAsked = false;
    for (auto const& [address, count] : requests) {
        EXPECT_EQ(count, 1) << address << " answered" << statuses[address];
        if (address.rfind("poi/" + std::to_string(kStartLevel) + "/", 0) == 0)
            denseDocuments.insert(address);
        vectorAsked = vectorAsked || address.rfind("vector/", 0) == 0;
    }
    EXPECT_TRUE(vectorAsked);
    ASSERT_FALSE(denseDocuments.empty()) << "no POI document of the start level was asked for";
    // A document whose tile left the view before it was read gives none.
    constexpr std::size_t kCap = geometry::reader::JsonTypeReaderToLabelsShape::kMaxLabels;
    std::string const capped = ": " + std::to_string(kDenseLabels - kCap) + " labels past the first " +
                               std::to_string(kCap) + " dropped";
    std::size_t warned = 0;
    for (auto const& address : denseDocuments) {
        std::size_t const lines = log.count(address + capped);
        EXPECT_LE(lines, 1u) << address;
        warned += lines;
    }
    EXPECT_GT(warned, 0u);
    EXPECT_EQ(log.count(capped), warned) << "a warning that names no document of the start level";
}

}  // namespace
}  // namespace varmo::test::sample_coast

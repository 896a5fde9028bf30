#pragma once

// The sample map view the map-view benchmarks run on: nginx serves the
// sample documents over TLS, the harness starts the engine and builds the
// view under "/<folder>/", looking straight down at the sample at level 14.

#include <chrono>
#include <memory>
#include <string>

#include "fixtures/MapSample.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace varmo::bench {

// The built view, or null with `error` set.
inline std::shared_ptr<view::IRenderView> MakeSampleMapView(test::NginxServer& server, test::MapViewHarness& harness,
                                                           std::string const& folder, std::string& error) {
    if (!server.start()) {
        error = "nginx did not start: " + server.error();
        return nullptr;
    }
    test::MapViewHarness::Options options;
    options.assetRoot = VARMO_ASSET_ROOT;
    if (!harness.start(options, error)) {
        return nullptr;
    }
    auto made = harness.makeMapView(server, folder);
    if (!made ||
        !harness.framesUntil([&harness] { return !harness.viewEvents().empty(); }, 1000000, std::chrono::minutes(2)) ||
        harness.viewEvents().front() != 3) {
        error = "the map view was not built";
        return nullptr;
    }
    auto const site = fixtures::mapSampleSite();
    harness.lookAt(*made, site.centre.x, site.centre.y, 14);
    return made;
}

}  // namespace varmo::bench

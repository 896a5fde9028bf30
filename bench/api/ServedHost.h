#pragma once

// What the public-host benchmarks run in: the controller over the headless
// OpenGL ES container, the sample map served by nginx over TLS, on real time
// (the queue budgets and frames of a host), with the controller's own view
// objects as a host gets them. A failed step leaves `map` empty and says why
// in `error`. Also the POIs they fill it with: one style of a 12-pixel dot
// and a one-letter text, on a grid over the view's area.
// VARMO_KEEP_FREED_HEAP=1 makes the host opt in to keeping freed heap memory
// in the process (the container's allocator setting) before its engine
// starts, as a host that draws many labels on a software driver would.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/ControllerHarness.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/platform/Image.h"

namespace varmo::bench {

// A square image of one opaque colour.
inline platform::ImagePtr solidImage(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < size * size; ++i) {
        pixels.insert(pixels.end(), {r, g, b, 255});
    }
    return platform::Image::fromPixels(size, size, std::move(pixels));
}

struct ServedHost {
    test::ControllerHarness harness;
    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<app::IAppEngine> engine;
    std::string error;
    double longitude = 0.0;
    double latitude = 0.0;

    // A view of `width` x `height` points at screen scale 2 over the site's
    // centre; `folder` is the served folder, one per benchmark.
    ServedHost(double width, double height, std::string folder) {
        test::ControllerHarness::Options options;
        options.frame = {{0.0, 0.0}, {width, height}};
        options.screenScale = 2.0;
        options.manualClock = false;
        options.factoryObjects = true;
        options.folder = std::move(folder);
        if (std::getenv("VARMO_KEEP_FREED_HEAP") != nullptr) {
            bridge::QMViewContainer::setKeepsFreedHeapMemory(true);
        }
        if (!harness.start(options, error)) {
            return;
        }
        engine = harness.engine();
        map = std::dynamic_pointer_cast<sdk::VarmoMap>(harness.controller().getView("map"));
        if (!map) {
            error = "no map view object";
            return;
        }
        std::tie(longitude, latitude) = harness.siteCentre();
    }

    // `n` drawn frames, each asked for; answers how many ran.
    int frames(int n) {
        int ran = 0;
        for (int i = 0; i < n; ++i) {
            engine->needDrawing();
            ran += harness.pumpFrames(1);
        }
        return ran;
    }

    // A point of the view's area (about 0.02 x 0.015 degrees), spread over a
    // grid of `count` cells, moved `dx` degrees east.
    std::shared_ptr<sdk::MapPoint> spot(int i, int count, double dx = 0.0) const {
        int const side = static_cast<int>(std::ceil(std::sqrt(count)));
        double const x = ((i % side) + 0.5) / side - 0.5;
        double const y = ((i / side) + 0.5) / side - 0.5;
        return sdk::MapPoint::create(longitude + 0.02 * x + dx, latitude + 0.015 * y);
    }

    // `count` POIs of the dot style on the grid, in a label layer `layerID`
    // without competition, all shown; `pending` goes up by one now and down
    // when the batch is built.
    std::vector<std::shared_ptr<sdk::Poi>> addDotPois(std::string const& layerID, int count, int& pending) {
        auto const& labels = map->getLabelManager();
        labels->addPoiStyle(sdk::PoiStyle::create(
            "dot", {sdk::PerLevelPoiStyle::create(
                       sdk::PoiIconStyle::create(solidImage(12, 30, 90, 220), {0.5, 0.5}, {}, false, true, {}),
                       sdk::PoiTextStyle::create({sdk::TransitionType::None, sdk::TransitionType::None}, false, true,
                                                 {sdk::PoiTextLineStyle::create(
                                                     sdk::TextStyle::create(12, {0.0, 0.0, 0.0, 1.0}))}),
                       0.0f, 0)}));
        auto const layer = labels->addLabelLayer(sdk::LabelLayerOptions::create(
            layerID, sdk::CompetitionType::None, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 10));
        std::vector<std::shared_ptr<sdk::MapPoint>> at;
        for (int i = 0; i < count; ++i) {
            at.push_back(spot(i, count));
        }
        auto options = sdk::PoiOptions::create("dot");
        options->addText(sdk::PoiText::create("P", 0));
        ++pending;
        auto made = layer->addPois(options, at, [&pending](auto const&...) { --pending; });
        layer->showAllPois();
        return made;
    }
};

}  // namespace varmo::bench

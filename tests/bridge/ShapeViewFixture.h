#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "support/ControllerHarness.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {

// The map view "map" of a controller harness, held beyond the document's
// levels (at its highest), where only the map's clear colour shows around
// the site's centre: the ground the shape and dimming-screen bridge tests
// draw on.
class ShapeViewFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t kClearColour = 0xF2EFE9FFu;

    void SetUp() override {
        ControllerHarness::Options options;
        options.defaultLevel = 30;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        engine = harness.engine();
        view = engine->getRenderView("map");
        ASSERT_NE(view, nullptr);
        auto const [longitude, latitude] = harness.siteCentre();
        centre = bridge::QMCoordConverter::to3857(longitude, latitude);
    }

    void frame() { harness.pumpFrames(1); }

    std::shared_ptr<sdk::MapPoint> wgsAt(double x, double y) const {
        auto const wgs = bridge::QMCoordConverter::to4326(x, y);
        return sdk::MapPoint::create(wgs.x, wgs.y);
    }
    // A square about (cx, cy) in metres, `half` metres each way.
    std::vector<std::shared_ptr<sdk::MapPolygon>> squareAt(double cx, double cy, double half) const {
        return {sdk::MapPolygon::create({wgsAt(cx - half, cy - half), wgsAt(cx + half, cy - half),
                                         wgsAt(cx + half, cy + half), wgsAt(cx - half, cy + half)},
                                        std::nullopt, 0)};
    }

    ControllerHarness harness;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<view::IRenderView> view;
    bridge::QMCoordConverter::Vector2 centre{};
};

}  // namespace varmo::test

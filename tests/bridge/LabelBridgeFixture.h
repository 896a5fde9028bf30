/*
 * Starts a fresh controller for each test and gets hold of both ends of the label bridge: labels,
 * which takes a host's requests, and engineLabels, the engine's own manager for the same view,
 * where tests read what those requests did. SetUp() fetches them in that order and then calls
 * populate(), which a suite overrides to add its layers and POIs. The lookups read the engine's
 * tables as they stand, so a test pumps frames between a request and its check. Pixel checks use
 * colourAt() and nearRgba() on a frame read back by the harness.
 */
#pragma once

// The label bridge's tests share these: images and styles as a host makes
// them, and a map view built through the controller with the bridge and the
// view's engine label manager at hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ControllerHarness.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/api/label/LabelGroup.h"
#include "varmo/app/api/label/LodLabelGroup.h"
#include "varmo/bridge/managers/MapLabelManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::label_bridge_test {

using sdk::LabelLayerType;
using sdk::MapPoint;
using EngineLabels = app::api::MapLabelManager;
namespace label = app::api::label;
namespace style = app::api::label::style;

// A type that is neither Label nor Lod, for showing how the bridge answers values outside the two.
inline constexpr LabelLayerType kOtherType{2};

// A w × h image of one RGBA colour, through PNG bytes as a host would load it.
inline platform::ImagePtr solidPng(int w, int h, std::uint32_t rgba) {
    image::ImageData pixels(static_cast<unsigned>(w), static_cast<unsigned>(h), image::PixelFormat::RGBA8888);
    unsigned char* p = pixels.getBuffer();
    // Four bytes a pixel with no gap between rows, red taken from the top byte: 0x00FF00FF is
    // written as 0, 255, 0, 255, an opaque green.
    for (int i = 0; i < w * h; ++i, p += 4) {
        p[0] = static_cast<unsigned char>(rgba >> 24);
        p[1] = static_cast<unsigned char>(rgba >> 16);
        p[2] = static_cast<unsigned char>(rgba >> 8);
        p[3] = static_cast<unsigned char>(rgba);
    }
    // The encoded bytes are passed on as a pointer and a length, so png must be held until
    // fromEncoded() returns.
    auto const png = image::ImageEncoder().encode(pixels, image::ImageFormat::PNG, false);
    return platform::Image::fromEncoded({png->getConstBuffer(), png->getLength()});
}

inline std::shared_ptr<sdk::TextStyle> textStyle(std::uint64_t size) {
    return sdk::TextStyle::create(size, {0.0, 0.0, 0.0, 1.0});
}

inline std::shared_ptr<sdk::PoiTextStyle> textPart(std::vector<std::shared_ptr<sdk::PoiTextLineStyle>> lines) {
    // The two transitions differ, and so do the two flags, so a test can notice a field that lands
    // in its neighbour's place.
    return sdk::PoiTextStyle::create({sdk::TransitionType::Fade, sdk::TransitionType::Scale}, false, true,
                                     std::move(lines));
}

// Badges left out are an empty optional, which is not the same as an empty list.
inline std::shared_ptr<sdk::PoiIconStyle> iconPart(platform::ImagePtr symbol,
                                            std::optional<std::vector<std::shared_ptr<sdk::PoiBadge>>> badges = {},
                                            sdk::PoiTransition transition = {sdk::TransitionType::Scale,
                                                                             sdk::TransitionType::None}) {
    return sdk::PoiIconStyle::create(std::move(symbol), {0.25, 1.0}, transition, false, true, std::move(badges));
}

// Whether two RGBA colours differ by at most 8 in each colour channel.
inline bool nearRgba(std::uint32_t a, std::uint32_t b) {
    // Starts at 8 because alpha is the low byte and is left out. The channels become int before
    // the subtraction, since unsigned ones would wrap below zero: 0x20 against 0x28 is -8 and
    // passes, against 0x29 it is -9 and fails.
    for (int shift = 8; shift < 32; shift += 8) {
        int const d = static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu);
        if (d < -8 || d > 8) {
            return false;
        }
    }
    return true;
}

class LabelBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
        engine = harness.engine();
        view = engine->getRenderView("map");
        ASSERT_NE(view, nullptr);
        auto const protocol = harness.controller().engineInterface()->getManagerProtocol("MapLabelManagerProtocol");
        // The manager is asked for by protocol name and comes as a more general type. The cast
        // gives null if the name leads to another manager, and the assertion then ends SetUp()
        // before labels is used.
        labels = std::dynamic_pointer_cast<bridge::MapLabelManager>(protocol);
        ASSERT_NE(labels, nullptr);
        EXPECT_EQ(harness.controller().engineInterface()->getManagerProtocol("MapLabelManagerProtocol"), protocol)
            << "one bridge for every caller";
        engineLabels = EngineLabels::Get(engine.get(), view.get());
        ASSERT_NE(engineLabels, nullptr);
        // Comes last, because populate() already uses labels, engineLabels and the harness.
        populate();
    }
    // What a suite adds to the map view before each test, once it is up.
    virtual void populate() {}

    // A style of one opaque 16 × 16 icon centred on its point, shown and
    // hidden without a transition.
    void addIconStyle(std::string const& id, std::uint32_t rgba) {
        labels->createPoiStyle({sdk::PerLevelPoiStyle::createWithIconStyle(
                                   sdk::PoiIconStyle::create(solidPng(16, 16, rgba), {0.5, 0.5},
                                                             {sdk::TransitionType::None, sdk::TransitionType::None},
                                                             true, true, std::nullopt),
                                   0.0f, 0)},
                               id, "map");
    }

    void addLabelLayer(std::string const& id, std::int64_t zOrder = 10) {
        labels->createLabelLayer(sdk::LabelLayerOptions::create(id, sdk::CompetitionType::None,
                                                                sdk::CompetitionUnit::IconAndText,
                                                                sdk::OrderingType::Rank, zOrder),
                                 "map");
    }
    void addLodLayer(std::string const& id, float radius = 20.0f) {
        labels->createLodLabelLayer(sdk::LodLabelLayerOptions::create(id, sdk::CompetitionType::None,
                                                                      sdk::CompetitionUnit::IconAndText,
                                                                      sdk::OrderingType::Rank, 10, radius),
                                    "map");
    }
    std::shared_ptr<label::LabelGroup> group(std::string const& id) const {
        // An unknown layer gives null. Both getGroups() calls must refer to the same map, or their
        // iterators could not be compared.
        auto const found = engineLabels->getGroups().find(id);
        return found != engineLabels->getGroups().end() ? found->second : nullptr;
    }
    std::shared_ptr<label::LodLabelGroup> lodGroup(std::string const& id) const {
        auto const found = engineLabels->getLodGroups().find(id);
        return found != engineLabels->getLodGroups().end() ? found->second : nullptr;
    }
    // The POI a layer holds under the id, null when it holds none.
    std::shared_ptr<label::IPointLabel> poi(std::string const& layerID, std::string const& id) const {
        // Label layers alone are searched, so a POI on a LOD layer is not found here.
        if (auto const layer = group(layerID)) {
            auto const found = layer->getPointLabels().find(id);
            return found != layer->getPointLabels().end() ? found->second : nullptr;
        }
        return nullptr;
    }
    static bool initialised(std::shared_ptr<label::IPointLabel> const& poi) {
        // A null POI gives a null cast and so false, which lets a test poll with poi() before the
        // POI exists.
        auto const object = std::dynamic_pointer_cast<app::api::IApiObject>(poi);
        return object && object->isInitialize() && object->isEnable();
    }
    std::shared_ptr<MapPoint> centre() const {
        auto const [longitude, latitude] = harness.siteCentre();
        return MapPoint::create(longitude, latitude);
    }

    // The colour of the last read-back frame at a point in metres; none
    // before a frame was read back.
    std::optional<std::uint32_t> colourAt(double x, double y) const {
        auto const frame = harness.lastFrame();
        if (!frame) {
            return std::nullopt;
        }
        auto const point = view->project2d({x, y, 0.0});
        // A point left of or above the picture has no pixel, and converting a coordinate of -1 or
        // less to unsigned is undefined in C++, so it is turned away before the casts.
        if (point.x < 0.0 || point.y < 0.0) {
            return std::nullopt;
        }
        return container::rgbaAt(*frame, static_cast<unsigned>(point.x), static_cast<unsigned>(point.y));
    }

    // Members are destroyed in reverse order, so the harness, declared first, goes after the
    // pointers below have let go of what it runs.
    ControllerHarness harness;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<bridge::MapLabelManager> labels;
    std::shared_ptr<EngineLabels> engineLabels;
};

}  // namespace varmo::test::label_bridge_test

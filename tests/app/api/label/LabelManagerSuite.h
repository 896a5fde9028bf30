/*
 * Gives label tests a shared base: SetUp takes the label manager of the view the suite has
 * started, and TearDown empties it again, so tests can follow each other on one view. Between the
 * two, pois() makes layer, style and labels in one call, frames() and framesUntilStopped() move
 * the engine on, and screenOf() turns a label's map position into screen pixels for comparison. A
 * derived suite has to start the view before its first test and stop it after the last.
 */
#pragma once

// The view's label manager on a configured map view of the real engine
// (nginx over TLS, OpenGL ES on Mesa), frames on the test clock (16 ms
// each): label layers and styles made through it, POIs added to its layers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/CompletionCalls.h"
#include "support/ConfiguredMapViewTest.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/animation/IAnimator.h"
#include "varmo/app/api/label/ILabelGroup.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/api/label/style/PointLabelStyleData.h"
#include "varmo/image/ImageData.h"

namespace varmo::test::label_manager {

// Makes one style entry per level, with an icon filled in memory, so no image has to be loaded,
// and one default text line style.
inline app::api::label::style::PointLabelStyleDatas poiStyleRecord(std::string const& id,
                                                                    std::vector<int> const& levels = {0}) {
    app::api::label::style::PointLabelStyleDatas datas;
    datas.id = id;
    for (int level : levels) {
        app::api::label::style::PointLabelStyleData entry;
        entry.level = level;
        entry.style.iconStyle.symbol = std::make_shared<image::ImageData>(8u, 8u, image::PixelFormat::RGBA8888);
        entry.style.iconStyle.symbol->fillColor(image::Color(0x3080C0FFu));
        entry.style.textStyle.textLineStyles.emplace_back();
        datas.datas.push_back(entry);
    }
    return datas;
}

class LabelManagerSuite : public ConfiguredMapViewTest {
protected:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Vector2d = math::algebra::Vector2T<double, double>;

    void SetUp() override {
        ConfiguredMapViewTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before engine and view are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        labels = app::api::MapLabelManager::Get(&engine(), view.get());
        ASSERT_TRUE(labels);
        centre = view->getViewPosition({MapViewHarness::kWidth / 2.0, MapViewHarness::kHeight / 2.0});
    }
    void TearDown() override {
        // TearDown also runs when SetUp gave up early, hence the null checks. Animators go before
        // the groups whose labels they play on.
        if (labels) {
            labels->clearAllAnimators();
            labels->clearAllGroups();
            labels->removeStyle("poi");
        }
        if (harness && view) {
            frames(2);
        }
    }

    static app::AppEngine& engine() { return harness->engine(); }
    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            harness->frame();
        }
    }
    // Frames until `animator` stops, at most `limit`; answers how many.
    template <class A>
    static int framesUntilStopped(A const& animator, int limit = 200) {
        int count = 0;
        while (animator->isStart() && count < limit) {
            harness->frame();
            ++count;
        }
        // An answer equal to limit can mean that the animator is still running.
        return count;
    }

    // POIs of layer `group` (made on first use) spread round the view's
    // centre, `pixels` apart on the screen.
    std::vector<std::shared_ptr<app::api::label::IPointLabel>> pois(int count, std::string const& group = "poi-layer",
                                                                    double pixels = 20.0) {
        app::api::label::LabelGroupData layer;
        layer.id = group;
        auto const made = labels->addGroup(layer);
        auto const style = labels->addStyle(poiStyleRecord("poi"));
        std::vector<std::shared_ptr<app::api::label::IPointLabel>> result;
        for (int i = 0; i < count; ++i) {
            app::api::label::PointLabelData data;
            // The counter runs on across calls, so ids stay distinct within a test even when a
            // layer is used again.
            data.id = group + "-" + std::to_string(next++);
            data.style = style;
            // Labels stand in rows of five: at 20 pixels apart, i = 0 lies 40 to the left of the
            // centre, i = 2 on it, and i = 5 begins a row 20 lower.
            data.position = view->getViewPosition(
                {MapViewHarness::kWidth / 2.0 + pixels * (i % 5 - 2), MapViewHarness::kHeight / 2.0 + pixels * (i / 5)});
            result.push_back(made->addLabel(data, nullptr));
        }
        return result;
    }

    Vector2d screenOf(app::api::label::IPointLabel const& label) const { return view->project2d(label.getPosition()); }
    double ratio() const { return harness->appInfo().graphicsDeviceInfo.densityRatio; }

    std::shared_ptr<app::api::MapLabelManager> labels;
    Vector3 centre;
    int next = 0;
};

}  // namespace varmo::test::label_manager

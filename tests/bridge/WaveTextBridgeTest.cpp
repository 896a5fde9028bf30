// The label bridge's wave texts: the style and creation records it fills,
// and, on a map view built through the controller, wave texts created with
// their completions, restyled, given new text, shown, hidden and removed.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bridge/LabelBridgeFixture.h"
#include "support/LogCapture.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/app/api/label/API_PolylineLabel.h"
#include "varmo/app/api/label/style/PolylineLabelStyle.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/QMCoordConverter.h"

namespace varmo::test {
namespace {

using namespace label_bridge_test;
using bridge::MapLabelManager;

// The level comes first here and last in create, so that the lists in the tests read as level,
// then look. A null text is passed on as it is; the first test relies on that to get an entry
// without a text style.
std::shared_ptr<sdk::PerLevelWaveTextStyle> level(std::int64_t at, std::shared_ptr<sdk::TextStyle> text) {
    return sdk::PerLevelWaveTextStyle::create(std::move(text), at);
}

// The points are set even when the list is empty, which is not the same as options whose points
// were never set. The creation record test checks both and expects no points from either.
std::shared_ptr<sdk::WaveTextOptions> waveOptions(std::string const& styleID, std::string const& text,
                                                  std::vector<std::shared_ptr<MapPoint>> points) {
    auto options = sdk::WaveTextOptions::create(styleID);
    options->setText(text);
    options->setPoints(std::move(points));
    return options;
}

TEST(WaveTextRecords, StylesTakeFontSizeColoursAndOutlineAndKeepTheEnginesSpacing) {
    auto const full =
        sdk::TextStyle::create(14, {1.0, 0.0, 0.0, 1.0}, 2, {0.0, 0.0, 1.0, 0.5}, "serif", 3, 1.5f, 0.8f);
    LogCapture log;
    // Three entries go in and two come out: the null one is logged and skipped, so index 1 below
    // is the third entry. Its level is 2^32 + 12 = 4294967308, of which the low 32 bits are 12,
    // the level expected further down.
    auto const records = MapLabelManager::waveTextStyleDataOf(
        {level(8, full), nullptr, level((std::int64_t{1} << 32) + 12, nullptr)}, "wave");
    EXPECT_EQ(records.id, "wave");
    EXPECT_EQ(log.count("createWaveTextStyle: style wave has a missing per-level entry"), 1u);
    ASSERT_EQ(records.datas.size(), 2u);

    auto const& first = records.datas[0];
    EXPECT_EQ(first.level, 8);
    EXPECT_EQ(first.style.symbol, nullptr);
    EXPECT_TRUE(first.style.scaleWithDisplay);
    auto const& line = first.style.textLineStyle;
    EXPECT_EQ(line.font, "serif");
    EXPECT_EQ(line.fontSize, 14);
    EXPECT_EQ(line.strokeThickness, 2);
    // Both sides go through the same conversion, so this pins which colour lands in which field,
    // not how a colour is converted.
    EXPECT_EQ(line.fontColor, bridge::EngineInterface::uiColorToNative(full->fontColor()));
    EXPECT_EQ(line.strokeColor, bridge::EngineInterface::uiColorToNative(full->strokeColor()));
    // The style was created with 3, 1.5 and 0.8 as its last arguments, and none of them arrives:
    // the record holds 0, 1 and 1 instead.
    EXPECT_EQ(line.charSpace, 0);
    EXPECT_EQ(line.lineSpace, 1.0f);
    EXPECT_EQ(line.aspectRatio, 1.0f);
    EXPECT_FALSE(line.useEmoji);

    // Without a text style: the text defaults, in opaque white.
    auto const& bare = records.datas[1];
    EXPECT_EQ(bare.level, 12);
    EXPECT_EQ(bare.style.textLineStyle.font, "");
    EXPECT_EQ(bare.style.textLineStyle.fontColor, image::Color(0xFFFFFFFFu));
    EXPECT_EQ(bare.style.textLineStyle.strokeThickness, 0);
    EXPECT_FALSE(bare.style.textLineStyle.useEmoji);
    EXPECT_TRUE(bare.style.scaleWithDisplay);
}

TEST(WaveTextRecords, TheCreationRecordCarriesThePathInMetresAndTheRankBitForBit) {
    LogCapture log;
    auto const options = waveOptions("s", "along",
                                     {MapPoint::create(0.0, 0.0), nullptr, MapPoint::create(10.0, 50.0)});
    // The largest unsigned value has all 64 bits set. Carried over bit for bit into a signed rank
    // it reads as -1, where a clamping conversion would give the largest signed value.
    options->setRank(std::numeric_limits<std::uint64_t>::max());
    auto const data = MapLabelManager::waveTextDataOf(*options, "w");
    EXPECT_EQ(data.id, "w");
    EXPECT_EQ(data.rank, -1);
    EXPECT_EQ(data.text.text, "along");
    EXPECT_EQ(data.text.styleIndex, 0);
    EXPECT_EQ(data.style, nullptr) << "the task looks the style up";
    EXPECT_EQ(log.count("a path point is missing; skipped"), 1u);
    // The null between the two points is dropped and the order is kept, so index 1 is the point at
    // longitude 10, latitude 50.
    ASSERT_EQ(data.points.size(), 2u);
    // Longitude 0, latitude 0 projects to the origin; the tolerance leaves room for rounding in
    // the projection.
    EXPECT_NEAR(data.points[0].x, 0.0, 1e-6);
    EXPECT_NEAR(data.points[0].y, 0.0, 1e-6);
    EXPECT_EQ(data.points[0].z, 0.0);
    // The expected point comes from the converter the engine coordinates are defined by, which is
    // why the comparison can be exact.
    auto const expected = bridge::QMCoordConverter::to3857(10.0, 50.0);
    EXPECT_EQ(data.points[1].x, expected.x);
    EXPECT_EQ(data.points[1].y, expected.y);

    // An empty list of points and points that were never set must both work, and both leave the
    // path empty.
    EXPECT_TRUE(MapLabelManager::waveTextDataOf(*waveOptions("s", "", {}), "e").points.empty());
    EXPECT_TRUE(MapLabelManager::waveTextDataOf(*sdk::WaveTextOptions::create("s"), "n").points.empty());
}

// Gives each test a layer "layer" and a registered style "wave" on the map "map", with helpers to
// look up a wave text in the layer's table and to ask whether it is finished.
class WaveTextBridgeTest : public LabelBridgeTest {
protected:
    void populate() override {
        addLabelLayer("layer");
        labels->createWaveTextStyle({level(0, textStyle(16))}, "wave", "map");
        // Styles are registered in a frame and not in the call, so without this frame a test could
        // not yet find "wave".
        harness.pumpFrames(1);
    }

    // Two points 0.02 degrees of longitude apart, on either side of the site's centre and at its
    // latitude.
    std::vector<std::shared_ptr<MapPoint>> path() const {
        auto const [longitude, latitude] = harness.siteCentre();
        return {MapPoint::create(longitude - 0.01, latitude), MapPoint::create(longitude + 0.01, latitude)};
    }
    // Null stands for an id that the layer does not hold, be it not yet built, refused or removed.
    // Tests use that answer to check absence.
    std::shared_ptr<label::API_PolylineLabel> waveText(std::string const& id) const {
        auto const& table = group("layer")->getPolylineLabels();
        auto const found = table.find(id);
        return found != table.end() ? found->second : nullptr;
    }
    // A null label counts as not ready, so this can be polled before the label exists.
    static bool ready(std::shared_ptr<label::API_PolylineLabel> const& label) {
        return label && label->isInitialize() && label->isEnable();
    }
};

TEST_F(WaveTextBridgeTest, OneEntryAtLevelZeroMakesASingleLevelStyleAndOtherwiseAPerLevelOne) {
    struct Case {
        char const* id;
        std::vector<std::int64_t> levels;
        bool single;
    };
    // A single entry is not enough for the single-level style: its level must be 0 as well.
    // "eight" has one entry at another level and "two" has level 0 among others, and both become
    // per-level styles.
    std::vector<Case> const cases{{"zero", {0}, true}, {"eight", {8}, false}, {"two", {0, 8}, false}};
    for (auto const& c : cases) {
        std::vector<std::shared_ptr<sdk::PerLevelWaveTextStyle>> entries;
        for (auto const at : c.levels) {
            entries.push_back(level(at, textStyle(12)));
        }
        labels->createWaveTextStyle(entries, c.id, "map");
    }
    // Asks for "zero" a second time, before any frame has run. The last check of the test expects
    // level 0 and not 5, so the earlier request wins.
    labels->createWaveTextStyle({level(5, textStyle(30))}, "zero", "map");
    // An id that is not registered yet is answered with a style whose own id is empty, not with
    // null; that is why the result can be dereferenced here.
    EXPECT_EQ(engineLabels->getPolylineStyle("zero")->getDatas().id, "") << "registered in the frame";
    harness.pumpFrames(1);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        auto const registered = engineLabels->getPolylineStyle(c.id);
        ASSERT_EQ(registered->getDatas().id, c.id);
        // The two casts are checked against opposite values, so a style has to be exactly one of
        // the two kinds.
        EXPECT_EQ(std::dynamic_pointer_cast<style::PolylineLabelStyle>(registered) != nullptr, c.single);
        EXPECT_EQ(std::dynamic_pointer_cast<style::PerLevelPolylineLabelStyle>(registered) != nullptr, !c.single);
        ASSERT_EQ(registered->getDatas().datas.size(), c.levels.size());
    }
    EXPECT_EQ(engineLabels->getPolylineStyle("zero")->getDatas().datas[0].level, 0) << "the first of an id stays";
}

TEST_F(WaveTextBridgeTest, AWaveTextIsBuiltFromTheOptionsAtTheCallAndCompletesInALaterFrame) {
    int completions = 0;
    auto const options = waveOptions("wave", "river", path());
    options->setRank(7);
    labels->createWaveText(options, "w", "layer", "map", [&] { ++completions; });
    // Changed after the call: not what is created.
    options->setText("changed");
    options->setRank(9);
    options->setPoints(std::nullopt);
    options->setStyleID("other");
    harness.pumpFrames(1);
    auto const w = waveText("w");
    ASSERT_NE(w, nullptr);
    // One frame puts the label into the layer's table, but its completion must wait until the
    // background build is done.
    EXPECT_EQ(completions, 0) << "built in the background first";
    EXPECT_EQ(w->getLabelData().text.text, "river");
    EXPECT_EQ(w->getLabelData().rank, 7);
    EXPECT_EQ(w->getLabelData().points.size(), 2u);
    // The style is the one registered as "wave", although the options name "other" by the time the
    // frame runs.
    EXPECT_EQ(w->getLabelData().style, engineLabels->getPolylineStyle("wave"));
    ASSERT_TRUE(harness.pumpUntil([&] { return completions > 0; }));
    EXPECT_TRUE(ready(w));
    // The extra frames give a wrongly repeated completion the chance to show up in the count.
    harness.pumpFrames(2);
    EXPECT_EQ(completions, 1);

    // Without points, an unknown style, no completion: still made.
    labels->createWaveText(waveOptions("no such style", "empty", {}), "bare", "layer", "map", {});
    harness.pumpFrames(1);
    auto const bare = waveText("bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->getLabelData().points.empty());
    // An unknown style does not stop the creation: the label holds the very object the engine
    // answers for that id.
    EXPECT_EQ(bare->getLabelData().style, engineLabels->getPolylineStyle("no such style"));

    LogCapture log;
    labels->createWaveText(nullptr, "none", "layer", "map", [&] { ++completions; });
    // The line is checked without pumping a frame, so missing options are noticed in the call
    // itself.
    EXPECT_EQ(log.count("createWaveText(map): wave text none has no options; nothing is created"), 1u);
}

TEST_F(WaveTextBridgeTest, ATakenIdIsWarnedAboutAndItsCompletionNeverRuns) {
    // A POI in the same layer takes the id "poi", to show that a wave text cannot have an id held
    // by another kind of label.
    labels->createPoi("poi", sdk::PoiOptions::create("s"), centre(), "layer", LabelLayerType::Label, "map", {});
    labels->createWaveText(waveOptions("wave", "first", path()), "w", "layer", "map", {});
    harness.pumpFrames(1);
    ASSERT_TRUE(harness.pumpUntil([&] { return ready(waveText("w")); }));

    LogCapture log;
    int completions = 0;
    labels->createWaveText(waveOptions("wave", "second", path()), "w", "layer", "map", [&] { ++completions; });
    labels->createWaveText(waveOptions("wave", "third", path()), "poi", "layer", "map", [&] { ++completions; });
    // A completion would come only some frames after the call, so one frame would not prove that
    // it never runs.
    harness.pumpFrames(20);
    EXPECT_EQ(log.count("A polyline label with the same ID( w ) already exists."), 1u);
    EXPECT_EQ(log.count("A polyline label with the same ID( poi ) already exists."), 1u);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(waveText("w")->getLabelData().text.text, "first");
    EXPECT_EQ(waveText("poi"), nullptr);
}

TEST_F(WaveTextBridgeTest, StyleAndTextChangesKeepThePathAndTheRank) {
    labels->createWaveTextStyle({level(0, textStyle(20)), level(10, textStyle(24))}, "big", "map");
    auto const options = waveOptions("wave", "old", path());
    options->setRank(4);
    labels->createWaveText(options, "w", "layer", "map", {});
    harness.pumpFrames(1);
    auto const w = waveText("w");
    ASSERT_TRUE(harness.pumpUntil([&] { return ready(w); }));
    // This is a copy made before the changes, so the comparison at the end is not one of the
    // label's points with themselves.
    auto const points = w->getLabelData().points;

    // The new look is built in the background and taken in a later frame.
    labels->changeWaveTextStyle("w", "layer", "big", "map");
    ASSERT_TRUE(harness.pumpUntil([&] { return w->getLabelData().style == engineLabels->getPolylineStyle("big"); }));

    // The order of the arguments differs from changeWaveTextStyle: text, style, layer and then the
    // label's id.
    labels->changeWaveTextData("new", "wave", "layer", "w", "map");
    ASSERT_TRUE(harness.pumpUntil([&] { return w->getLabelData().text.text == "new"; }));
    EXPECT_EQ(w->getLabelData().text.styleIndex, 0);
    // The change of text names a style too, so the label goes from "big" back to "wave" while its
    // rank and path stay.
    EXPECT_EQ(w->getLabelData().style, engineLabels->getPolylineStyle("wave"));
    EXPECT_EQ(w->getLabelData().rank, 4);
    ASSERT_EQ(w->getLabelData().points.size(), points.size());
    EXPECT_EQ(w->getLabelData().points[1].x, points[1].x);
    EXPECT_TRUE(ready(w));
}

TEST_F(WaveTextBridgeTest, TheGetterSeesShowAndHideOnlyAfterTheirFrame) {
    labels->createWaveText(waveOptions("wave", "a", path()), "a", "layer", "map", {});
    labels->createWaveText(waveOptions("wave", "b", path()), "b", "layer", "map", {});
    harness.pumpFrames(1);
    ASSERT_TRUE(harness.pumpUntil([&] { return ready(waveText("a")) && ready(waveText("b")); }));
    labels->hideWaveTexts({"a", "b"}, "layer", "map");
    harness.pumpFrames(1);
    ASSERT_FALSE(labels->getWaveTextIsShow("a", "layer", "map"));

    // The unknown id must not keep "a" from being shown, and "b", which is not named, has to stay
    // hidden.
    labels->showWaveTexts({"a", "unknown"}, "layer", "map");
    EXPECT_FALSE(labels->getWaveTextIsShow("a", "layer", "map")) << "the old state until the frame";
    harness.pumpFrames(1);
    EXPECT_TRUE(labels->getWaveTextIsShow("a", "layer", "map"));
    EXPECT_FALSE(labels->getWaveTextIsShow("b", "layer", "map"));
    // A map name that does not exist is answered with false.
    EXPECT_FALSE(labels->getWaveTextIsShow("a", "layer", "nowhere"));

    labels->hideWaveTexts({"a"}, "layer", "map");
    harness.pumpFrames(1);
    EXPECT_FALSE(labels->getWaveTextIsShow("a", "layer", "map"));
}

TEST_F(WaveTextBridgeTest, RemovalCompletesInItsTaskWhetherTheLayerHeldTheIdsOrNot) {
    labels->createWaveText(waveOptions("wave", "a", path()), "a", "layer", "map", {});
    labels->createWaveText(waveOptions("wave", "b", path()), "b", "layer", "map", {});
    labels->createWaveText(waveOptions("wave", "c", path()), "c", "layer", "map", {});
    harness.pumpFrames(1);

    struct Case {
        std::vector<std::string> ids;
        bool single;
    };
    // Covers an id that is held, one that never was, an empty list, and a list with an unknown id
    // between two held ones, which must not stop the removal of "c".
    for (auto const& c : {Case{{"a"}, true}, Case{{"unknown"}, true}, Case{{}, false}, Case{{"b", "x", "c"}, false}}) {
        SCOPED_TRACE(c.ids.size());
        int completions = 0;
        if (c.single) {
            labels->removeWaveText(c.ids.front(), "layer", "map", [&] { ++completions; });
        } else {
            labels->removeWaveTexts(c.ids, "layer", "map", [&] { ++completions; });
        }
        EXPECT_EQ(completions, 0);
        // The completion writes to a counter local to this round, so the frame has to run before
        // the round ends. It is called once per request and not per id: three ids still give 1.
        harness.pumpFrames(1);
        EXPECT_EQ(completions, 1);
        for (auto const& id : c.ids) {
            EXPECT_EQ(waveText(id), nullptr) << id;
        }
    }
    // "a" is long gone, and there is no completion to call; both have to be tolerated.
    labels->removeWaveText("a", "layer", "map", {});
    harness.pumpFrames(1);
    EXPECT_TRUE(group("layer")->getPolylineLabels().empty());
}

}  // namespace
}  // namespace varmo::test

// The label bridge's POI animators: the drop and key-frame records it fills
// (points to pixels, 32-bit counts, the first frame's kind), and, on a map
// view built through the controller, animators created, filled, started,
// stopped and removed, with their completions on the test clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bridge/LabelBridgeFixture.h"
#include "support/LogCapture.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/app/api/label/animation/PointLabelAnimators.h"

namespace varmo::test {
namespace {

using namespace label_bridge_test;
namespace animation = app::api::label::animation;
using bridge::MapLabelManager;
using sdk::AnimationInterpolation;
using sdk::InterpolationMethodType;
using sdk::Vector2;

// The method is a raw 64-bit number, so a test can pass values that do not fit in 32 bits and see
// what the bridge sends on.
AnimationInterpolation timing(std::uint32_t duration, std::int64_t method = 0) {
    return {duration, InterpolationMethodType{method}};
}

TEST(LabelAnimatorRecords, ADropTakesPixelsAndTheLow32BitsOfItsCounts) {
    // Pairs what the host passes with what the record must hold: both counts are cut to their low
    // 32 bits and read as signed. So 2^32 + 3 plays become 3, method 2^32 + 5 becomes 5, and
    // 4294967295, with its 32 bits all set, becomes -1. Nothing is clamped, and 0 stays 0.
    struct Case {
        std::uint64_t playCount;
        std::int64_t method;
        std::int32_t playCountSent;
        std::int32_t methodSent;
    };
    for (auto const& c : {Case{1, 3, 1, 3}, Case{(std::uint64_t{1} << 32) + 3, (std::int64_t{1} << 32) + 5, 3, 5},
                          Case{4294967295u, -1, -1, -1}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(c.playCount);
        // The height is given in points and multiplied by the scale passed last: 10 × 2 = 20
        // pixels. The two stop flags get different values, so a record that swapped them would
        // fail.
        auto const data =
            MapLabelManager::dropAnimationDataOf("drop", timing(250, c.method), c.playCount, 10.0f, true, false, 2.0f);
        EXPECT_EQ(data.id, "drop");
        EXPECT_EQ(data.pixelHeight, 20.0f);
        EXPECT_EQ(data.interpolation.duration, 250u);
        EXPECT_EQ(data.interpolation.playCount, c.playCountSent);
        EXPECT_EQ(data.interpolation.method, c.methodSent);
        EXPECT_TRUE(data.hideAtStop);
        EXPECT_FALSE(data.removeAtStop);
    }
    // The product is taken in single precision.
    EXPECT_EQ(MapLabelManager::dropAnimationDataOf("d", {}, 1, 0.1f, false, true, 3.0f).pixelHeight, 0.1f * 3.0f);
}

TEST(LabelAnimatorRecords, TransformFramesTakePixelTranslationsAndFloatsInOrder) {
    // The scale passed to the bridge touches the translation alone: at 2, (5, -2.5) becomes (10,
    // -5), while the frame's own scale, rotation and alpha go through as they are. The methods are
    // cut to 32 bits here too, so 2^32 + 2 arrives as 2.
    MapLabelManager::KeyFrames const frames{
        sdk::TransformAnimationKeyFrame::create({5.0, -2.5}, 0.75f, {1.5, 2.0}, 0.25f, timing(300, 4)),
        sdk::TransformAnimationKeyFrame::create({0.1, 0.0}, -1.0f, {1.0, 1.0}, 1.0f,
                                                timing(40, (std::int64_t{1} << 32) + 2))};
    auto const records = MapLabelManager::keyFrameAnimationDataOf("t", frames, true, false, true, 2.0f);
    auto const* transform = std::get_if<animation::TransformAnimationDatas>(&records);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->id, "t");
    EXPECT_TRUE(transform->hideAtStop);
    EXPECT_FALSE(transform->removeAtStop);
    EXPECT_TRUE(transform->resetAtStop);
    ASSERT_EQ(transform->datas.size(), 2u);
    auto const& first = transform->datas[0];
    EXPECT_EQ(first.translation.x, 10.0f);
    EXPECT_EQ(first.translation.y, -5.0f);
    EXPECT_EQ(first.scale.x, 1.5f);
    EXPECT_EQ(first.scale.y, 2.0f);
    EXPECT_EQ(first.rotation, 0.75f);
    EXPECT_EQ(first.alpha, 0.25f);
    EXPECT_EQ(first.method, 4);
    EXPECT_EQ(first.duration, 300u);
    // Multiplied in double precision, then narrowed.
    EXPECT_EQ(transform->datas[1].translation.x, static_cast<float>(0.1 * 2.0));
    EXPECT_EQ(transform->datas[1].rotation, -1.0f);
    EXPECT_EQ(transform->datas[1].method, 2);
    EXPECT_EQ(transform->datas[1].duration, 40u);
}

TEST(LabelAnimatorRecords, TheFirstFrameChoosesTheKindAndFramesOfAnotherKindAreSkipped) {
    auto const scale = sdk::ScaleAnimationKeyFrame::create({0.5, 3.0}, timing(100, 1));
    auto const alpha = sdk::AlphaAnimationKeyFrame::create(0.5f, timing(200, 2));
    auto const both = sdk::ScaleAlphaAnimationKeyFrame::create({2.0, 0.5}, 0.75f, timing(300, 3));

    {
        // The same frame object may stand in the list more than once: three entries give three
        // records, with no merging.
        auto const records = MapLabelManager::keyFrameAnimationDataOf("sa", {both, both, both}, false, true, false, 2.0f);
        auto const* kind = std::get_if<animation::ScaleAlphaAnimationDatas>(&records);
        ASSERT_NE(kind, nullptr);
        ASSERT_EQ(kind->datas.size(), 3u) << "one record per frame";
        EXPECT_EQ(kind->datas[2].scale.x, 2.0f);
        EXPECT_EQ(kind->datas[2].scale.y, 0.5f);
        EXPECT_EQ(kind->datas[2].alpha, 0.75f);
        EXPECT_EQ(kind->datas[2].duration, 300u);
        EXPECT_TRUE(kind->removeAtStop);
        EXPECT_FALSE(kind->resetAtStop);
    }
    {
        LogCapture log;
        // The first frame is a scale, so frames 1 (alpha) and 2 (null) are skipped and the records
        // come from frames 0 and 3. The log names the position in the host's list, not in the
        // shorter list of records, and a null is reported in the same words as a wrong kind.
        auto const records =
            MapLabelManager::keyFrameAnimationDataOf("mixed", {scale, alpha, nullptr, scale}, false, false, true, 2.0f);
        auto const* kind = std::get_if<animation::ScaleAnimationDatas>(&records);
        ASSERT_NE(kind, nullptr);
        ASSERT_EQ(kind->datas.size(), 2u) << "the alpha frame has no scale to read";
        EXPECT_EQ(kind->datas[1].scale.y, 3.0f);
        EXPECT_EQ(kind->datas[1].method, 1);
        EXPECT_EQ(log.count("key frame 1 of animator mixed is not a scale key frame; skipped"), 1u);
        EXPECT_EQ(log.count("key frame 2 of animator mixed is not a scale key frame; skipped"), 1u);
    }
    {
        // The second frame does carry an alpha, 0.75, yet it is of the scale-and-alpha kind and is
        // skipped: the kind has to match, and a shared field is not enough.
        auto const records = MapLabelManager::keyFrameAnimationDataOf("a", {alpha, both}, false, false, true, 2.0f);
        auto const* kind = std::get_if<animation::AlphaAnimationDatas>(&records);
        ASSERT_NE(kind, nullptr);
        ASSERT_EQ(kind->datas.size(), 1u);
        EXPECT_EQ(kind->datas[0].alpha, 0.5f);
    }
    // With nothing to choose a kind from, the variant stays empty. A null in first place counts as
    // that too, even though a usable scale frame follows it.
    for (auto const& none : {MapLabelManager::KeyFrames{}, MapLabelManager::KeyFrames{nullptr, scale}}) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(
            MapLabelManager::keyFrameAnimationDataOf("none", none, false, false, true, 2.0f)));
    }
}

// Puts three POIs on a label layer and keeps them in two forms: ids, to look up the engine's
// labels, and pois, the host's handles that addPois() takes. Index i means the same POI in both.
class LabelAnimatorBridgeTest : public LabelBridgeTest {
protected:
    void populate() override {
        addLabelLayer("layer");
        auto const [longitude, latitude] = harness.siteCentre();
        for (int i = 0; i < 3; ++i) {
            ids.push_back("p" + std::to_string(i));
            labels->createPoi(ids.back(), sdk::PoiOptions::create("s"),
                              MapPoint::create(longitude + 0.001 * i, latitude), "layer", LabelLayerType::Label,
                              "map", {});
        }
        // A failed assertion here leaves populate() alone, but googletest then does not run the
        // test body, because populate() is called from SetUp().
        ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", ids.back())); }));
        for (auto const& id : ids) {
            pois.push_back(sdk::Poi::create("layer", id, true, {}));
        }
    }

    // The engine's animator under the id (its placeholder for none).
    std::shared_ptr<animation::PointLabelAnimatorBase> animator(std::string const& id) const {
        // To check that an animator is gone, tests compare this result with the one for an id that
        // was not created. Should the cast turn the placeholder into null, the two would still be
        // equal.
        return std::dynamic_pointer_cast<animation::PointLabelAnimatorBase>(engineLabels->getAnimator(id));
    }
    // A completion that counts its calls.
    std::function<void()> counting(int& calls) {
        // The int is captured by reference, so it must outlive any completion still pending.
        return [&calls] { ++calls; };
    }
    std::vector<std::string> ids;
    std::vector<std::shared_ptr<sdk::Poi>> pois;
};

TEST_F(LabelAnimatorBridgeTest, ADropFallsOntoItsPoisAndCompletesOnceAfterItsPlays) {
    // The play count has a bit above the low 32, so 3 plays are expected. Creating and adding are
    // requests applied in the order sent; one frame is enough for both, and the animator is looked
    // up after it.
    labels->createDropPoiAnimator("drop", timing(160), (std::uint64_t{1} << 32) + 3, 10.0f, false, false, "map");
    labels->addPois(pois, "drop", "map");
    harness.pumpFrames(1);
    auto const drop = std::dynamic_pointer_cast<animation::DropAnimator>(animator("drop"));
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->getPixelHeight(), 20.0f) << "10 points at the base scale 2";
    EXPECT_EQ(drop->getPlayCount(), 3);
    EXPECT_EQ(drop->getLabels().size(), 3u);
    // The places are noted before the start, so that the fall shows as a change of y and the end
    // as an exact return.
    std::vector<label::IPointLabel::Vector3> places;
    for (auto const& id : ids) {
        places.push_back(poi("layer", id)->getPosition());
    }

    int first = 0;
    int second = 0;
    labels->startAnimator("drop", "map", counting(first));
    EXPECT_FALSE(labels->getIsStartAnimator("drop", "map")) << "the start is still queued";
    harness.pumpFrames(1);
    EXPECT_TRUE(labels->getIsStartAnimator("drop", "map"));
    // A start while the animator runs is refused and the completion given with it is dropped; the
    // run keeps the completion of the first start.
    labels->startAnimator("drop", "map", counting(second));
    harness.pumpFrames(2);
    EXPECT_NE(poi("layer", "p0")->getPosition().y, places[0].y) << "falling";

    // Three plays of 160 ms: not done after two, done by four.
    harness.pumpFrames(18);
    // At 16 ms a frame, the 2 + 18 frames since the start was seen make 320 ms, two plays out of
    // the 480 ms that three take.
    EXPECT_TRUE(labels->getIsStartAnimator("drop", "map"));
    EXPECT_EQ(first, 0);
    ASSERT_TRUE(harness.pumpUntil([&] { return first > 0; }));
    EXPECT_FALSE(labels->getIsStartAnimator("drop", "map"));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(poi("layer", ids[i])->getPosition().x, places[i].x);
        EXPECT_EQ(poi("layer", ids[i])->getPosition().y, places[i].y) << ids[i] << " back at its place";
    }

    // A stopped animator posts nothing; the refused start's completion never comes.
    labels->stopAnimator("drop", "map");
    harness.pumpFrames(3);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(LabelAnimatorBridgeTest, AllThirtyTwoBitsOfAPlayCountReadAsOnePlay) {
    // The count reaches the animator as -1 and still means one play. Were it taken as endless, or
    // as four billion plays, the completion would not have come after the 13 frames below, which
    // are 208 ms.
    labels->createDropPoiAnimator("once", timing(160), 4294967295u, 10.0f, false, false, "map");
    labels->addPois({pois[0]}, "once", "map");
    int calls = 0;
    labels->startAnimator("once", "map", counting(calls));
    harness.pumpFrames(1);
    EXPECT_EQ(animator("once")->getPlayCount(), -1);
    // One play of 160 ms ends within the next dozen 16 ms frames.
    harness.pumpFrames(13);
    EXPECT_EQ(calls, 1);
}

TEST_F(LabelAnimatorBridgeTest, KeyFrameAnimatorsTakeTheirKindAndPlayEachFrameOnce) {
    auto const transform = sdk::TransformAnimationEffect::create();
    transform->addKeyframe(
        sdk::TransformAnimationKeyFrame::create({5.0, -2.5}, 0.5f, {1.5, 2.0}, 0.5f, timing(160)));
    auto const both = sdk::ScaleAlphaAnimationKeyFrame::create({2.0, 2.0}, 0.5f, timing(160));
    labels->createKeyFramePoiAnimator("transform", transform->keyFrames(), 1, false, false, true, "map");
    // Play count 5 with three key frames keeps the two numbers apart: the animator must report 3.
    labels->createKeyFramePoiAnimator("three", {both, both, both}, 5, false, false, true, "map");
    labels->createKeyFramePoiAnimator("empty", {}, 1, false, false, true, "map");
    // Opened before the mixed list is sent and still open when the frame runs, so the message is
    // caught whichever of the two writes it.
    LogCapture log;
    labels->createKeyFramePoiAnimator(
        "mixed", {both, sdk::AlphaAnimationKeyFrame::create(0.1f, timing(100)), both}, 1, false, false, true, "map");
    harness.pumpFrames(1);

    auto const moved = std::dynamic_pointer_cast<animation::TransformAnimator>(animator("transform"));
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->getData().datas.size(), 1u);
    EXPECT_EQ(moved->getData().datas[0].translation.x, 10.0f);
    EXPECT_EQ(moved->getData().datas[0].translation.y, -5.0f);
    auto const three = std::dynamic_pointer_cast<animation::ScaleAlphaAnimator>(animator("three"));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->getData().datas.size(), 3u);
    EXPECT_EQ(three->getPlayCount(), 3) << "one run per key frame, whatever the play count";
    auto const mixed = std::dynamic_pointer_cast<animation::ScaleAlphaAnimator>(animator("mixed"));
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->getData().datas.size(), 2u);
    EXPECT_EQ(log.count("is not a scale-and-alpha key frame; skipped"), 1u);
    EXPECT_EQ(animator("empty"), animator("never made")) << "no animator for an empty list";

    int threeCalls = 0;
    int emptyCalls = 0;
    labels->addPois(pois, "three", "map");
    // Requests naming an animator that was not made have no effect: it does not read as started
    // and its completion is not called, so a host cannot wait on it.
    labels->addPois(pois, "empty", "map");
    labels->startAnimator("three", "map", counting(threeCalls));
    labels->startAnimator("empty", "map", counting(emptyCalls));
    harness.pumpFrames(1);
    EXPECT_FALSE(labels->getIsStartAnimator("empty", "map"));
    // Three frames of 160 ms: the third runs at 384 ms, all are done by 704.
    harness.pumpFrames(24);
    // 24 × 16 = 384 ms lies between 320 and 480, so the third key frame is playing and the repeat
    // index, counted from 0, is 2. The completion is due after the whole run, not after each key
    // frame.
    EXPECT_EQ(threeCalls, 0);
    EXPECT_EQ(three->getRepeatIndex(), 2);
    harness.pumpFrames(20);
    EXPECT_EQ(threeCalls, 1);
    EXPECT_EQ(emptyCalls, 0);
}

TEST_F(LabelAnimatorBridgeTest, PoisAreAddedOnlyWhileStoppedAndARemovalOrClearEndsARun) {
    // Ten seconds is far longer than the frames pumped here, so the completions in this test come
    // from a stop, a removal or a clear and not from a run reaching its end.
    labels->createDropPoiAnimator("drop", timing(10'000), 1, 10.0f, false, false, "map");
    LogCapture log;
    // Duplicates are kept: the POI named twice counts twice, and the null between them is logged
    // and skipped without losing the rest.
    labels->addPois({pois[0], nullptr, pois[0]}, "drop", "map");
    int calls = 0;
    labels->startAnimator("drop", "map", counting(calls));
    // These two calls are sent before a frame has run, but they stand behind the start in the
    // queue. By their turn the animator is running, so the add and the clear are both ignored and
    // the count stays 2.
    labels->addPois({pois[1], pois[2]}, "drop", "map");
    labels->clearAllPoisInAnimator("drop", "map");
    harness.pumpFrames(1);
    auto const drop = animator("drop");
    EXPECT_EQ(drop->getLabels().size(), 2u) << "the same POI twice; none while it runs";
    EXPECT_EQ(log.count("addPois(map): a POI for animator drop is missing; skipped"), 1u);

    // The stop is ahead of the add in the queue, so the add finds the animator at rest. Stopping a
    // run that is under way does deliver its completion, unlike stopping one that has already
    // ended.
    labels->stopAnimator("drop", "map");
    labels->addPois({pois[1], pois[2]}, "drop", "map");
    harness.pumpFrames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(drop->getLabels().size(), 2u) << "after the stop the POIs are added";
    labels->clearAllPoisInAnimator("drop", "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(drop->getLabels().empty());

    // Removing or clearing a running animator ends its run with its completion.
    struct Case {
        bool clear;
    };
    for (auto const c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.clear ? "clear" : "remove");
        int ended = 0;
        // The id is free again once the first pass has removed its animator, so the second pass
        // can create it anew.
        labels->createDropPoiAnimator("long", timing(10'000), 1, 10.0f, false, false, "map");
        labels->addPois(pois, "long", "map");
        labels->startAnimator("long", "map", counting(ended));
        harness.pumpFrames(2);
        ASSERT_TRUE(labels->getIsStartAnimator("long", "map"));
        if (c.clear) {
            labels->clearAllPoiAnimators("map");
        } else {
            labels->removePoiAnimator("long", "map");
        }
        harness.pumpFrames(2);
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(labels->getIsStartAnimator("long", "map"));
        EXPECT_EQ(animator("long"), animator("never made"));
    }
    EXPECT_EQ(animator("drop"), animator("never made")) << "cleared with the others";
    EXPECT_FALSE(labels->getIsStartAnimator("drop", "nowhere"));
}

}  // namespace
}  // namespace varmo::test

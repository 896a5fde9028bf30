// The label bridge's badges on a map view built through the controller:
// badges added, shown, hidden, removed and cleared by id over the layer
// types, an id the POI already holds, style-badge requests that wait for the
// POI's parts, and a badge drawn beside its POI in the read-back frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/LabelBridgeFixture.h"
#include "support/LogCapture.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/app/api/label/API_Badge.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/component/IPointLabelComponents.h"
#include "varmo/bridge/QMCoordConverter.h"

namespace varmo::test {
namespace {

using namespace label_bridge_test;

// p sits on a label layer and q on a LOD layer, both at the view's centre, so the tests can try
// one call with different layer types. Both are the engine's own objects: requests go in through
// labels, and what they did is read off p and q after a frame.
class LabelBadgeBridgeTest : public LabelBridgeTest {
protected:
    void populate() override {
        addLabelLayer("layer");
        addLodLayer("lod");
        labels->createPoi("p", sdk::PoiOptions::create("s"), centre(), "layer", LabelLayerType::Label, "map", {});
        labels->createPoi("q", sdk::PoiOptions::create("s"), centre(), "lod", LabelLayerType::Lod, "map", {});
        ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", "p")); }));
        p = poi("layer", "p");
        // poi() looks among the label layers alone, so a POI of a LOD layer has to be fetched from
        // its own group.
        q = lodGroup("lod")->getLabel("q");
    }

    static std::shared_ptr<sdk::PoiBadge> badge(std::string const& id, std::int64_t zOrder = 0) {
        return sdk::PoiBadge::create(id, solidPng(2, 2, 0x00FF00FFu), {1.0, 0.5}, zOrder);
    }
    // What a POI answers for an id it does not hold.
    std::shared_ptr<label::IBadge> placeholder() const {
        return label::API_PointLabel::GetNullBadge(engine.get(), view.get());
    }
    bool holds(std::shared_ptr<label::IPointLabel> const& target, std::string const& id) const {
        // getBadge() answers an unknown id with a shared placeholder and not with null, so absence
        // is tested by comparing pointers.
        return target->getBadge(id) != placeholder();
    }
    bool shown(std::shared_ptr<label::IPointLabel> const& target, std::string const& id) const {
        // The placeholder must be ruled out first, or its own isShow() would be taken for the
        // badge's.
        return holds(target, id) && target->getBadge(id)->isShow();
    }

    std::shared_ptr<label::IPointLabel> p;
    std::shared_ptr<label::IPointLabel> q;
};

TEST_F(LabelBadgeBridgeTest, BadgesAreAddedShownHiddenAndRemovedById) {
    labels->addBadges({}, "p", "layer", LabelLayerType::Label, "map");
    labels->addBadges({badge("a"), badge("b")}, "p", "layer", LabelLayerType::Label, "map");
    EXPECT_FALSE(holds(p, "a")) << "nothing before the frame";
    harness.pumpFrames(1);
    EXPECT_TRUE(shown(p, "a"));
    EXPECT_TRUE(shown(p, "b"));

    labels->hideBadges({"b"}, "p", "layer", LabelLayerType::Label, "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(shown(p, "a"));
    EXPECT_TRUE(holds(p, "b"));
    EXPECT_FALSE(shown(p, "b"));

    labels->removeBadges({"a", "x"}, "p", "layer", LabelLayerType::Label, "map");
    labels->showBadges({"never"}, "p", "layer", LabelLayerType::Label, "map");
    harness.pumpFrames(1);
    EXPECT_FALSE(holds(p, "a"));
    EXPECT_TRUE(holds(p, "b")) << "x was never added; b stays";
    EXPECT_FALSE(holds(p, "never")) << "showing an unknown id adds nothing";

    // The LOD layer's POI is reached by type 1 only.
    labels->addBadges({badge("c")}, "q", "lod", LabelLayerType::Lod, "map");
    // The layer and POI ids are right, but with type Label they do not lead to q, and the badge is
    // dropped.
    labels->addBadges({badge("d")}, "q", "lod", LabelLayerType::Label, "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(shown(q, "c"));
    EXPECT_FALSE(holds(q, "d"));
}

TEST_F(LabelBadgeBridgeTest, ClearingTakesEveryTypeButOneForALabelLayerAndTheOthersTakeOnlyTheirTwo) {
    labels->addBadges({badge("a"), badge("b")}, "p", "layer", LabelLayerType::Label, "map");
    labels->addBadges({badge("c")}, "q", "lod", LabelLayerType::Lod, "map");
    // With a hidden and b shown, the requests of the loop below would leave a mark if they were
    // applied: a shown, b hidden or gone, z held.
    labels->hideBadges({"a"}, "p", "layer", LabelLayerType::Label, "map");
    harness.pumpFrames(1);
    ASSERT_FALSE(shown(p, "a"));

    constexpr LabelLayerType kFive{5};
    // Types 5 and 2 are neither Label nor Lod; adding, showing, hiding and removing with them has
    // no effect.
    for (auto const type : {kFive, kOtherType}) {
        labels->addBadges({badge("z")}, "p", "layer", type, "map");
        labels->showBadges({"a"}, "p", "layer", type, "map");
        labels->hideBadges({"b"}, "p", "layer", type, "map");
        labels->removeBadges({"b"}, "p", "layer", type, "map");
    }
    harness.pumpFrames(1);
    EXPECT_FALSE(holds(p, "z"));
    EXPECT_FALSE(shown(p, "a"));
    EXPECT_TRUE(shown(p, "b"));

    // Clearing is wider: type 5 is taken for a label layer, so p loses its badges, the hidden one
    // included. q keeps c, since the clear names one POI of one layer.
    labels->clearBadges("p", "layer", kFive, "map");
    harness.pumpFrames(1);
    EXPECT_FALSE(holds(p, "a"));
    EXPECT_FALSE(holds(p, "b"));
    EXPECT_TRUE(shown(q, "c"));
    labels->clearBadges("q", "lod", LabelLayerType::Lod, "map");
    harness.pumpFrames(1);
    EXPECT_FALSE(holds(q, "c"));
}

TEST_F(LabelBadgeBridgeTest, AnIdThePoiHoldsIsRefusedAndTheHeldBadgeStaysAsItWas) {
    labels->addBadges({badge("a", 1)}, "p", "layer", LabelLayerType::Label, "map");
    labels->hideBadges({"a"}, "p", "layer", LabelLayerType::Label, "map");
    harness.pumpFrames(1);
    // The pointer is kept to tell the held badge from a replacement under the same id.
    auto const held = p->getBadge("a");
    ASSERT_FALSE(held->isShow());

    LogCapture log;
    // One request with four outcomes, handled in list order: a (7) is refused because p holds a
    // (1), the null is skipped, n (2) is added, and n (3) is refused because n (2) is by then
    // held. A refused entry does not undo the others.
    labels->addBadges({badge("a", 7), nullptr, badge("n", 2), badge("n", 3)}, "p", "layer", LabelLayerType::Label,
                      "map");
    harness.pumpFrames(1);
    EXPECT_EQ(p->getBadge("a"), held);
    EXPECT_FALSE(held->isShow()) << "the second add must not show the badge the host hid";
    EXPECT_EQ(held->getZOrder(), 1);
    EXPECT_EQ(log.count("addBadges(map): POI p already holds badge a; the badge is not added"), 1u);
    EXPECT_EQ(log.count("addBadges(map): a badge of POI p is missing; skipped"), 1u);
    // Within one request too: the first of an id is the one kept.
    ASSERT_TRUE(shown(p, "n"));
    EXPECT_EQ(p->getBadge("n")->getZOrder(), 2);
    EXPECT_EQ(log.count("already holds badge n"), 1u);

    // Removed, the id can be added again.
    labels->removeBadges({"a"}, "p", "layer", LabelLayerType::Label, "map");
    // Both requests fall in one frame, and it works because the removal was sent first; the other
    // way round, the add would be refused and the removal would leave p without a.
    labels->addBadges({badge("a", 9)}, "p", "layer", LabelLayerType::Label, "map");
    harness.pumpFrames(1);
    ASSERT_TRUE(shown(p, "a"));
    EXPECT_EQ(p->getBadge("a")->getZOrder(), 9);
}

TEST_F(LabelBadgeBridgeTest, StyleBadgeRequestsWaitForThePoisPartsAndApplyInOrder) {
    auto const badges = std::vector{sdk::PoiBadge::create("b1", solidPng(2, 2, 0xFF00FFFFu), {0.0, 0.0}, 0),
                                    sdk::PoiBadge::create("b2", solidPng(2, 2, 0x00FFFFFFu), {1.0, 1.0}, 1)};
    // These badges belong to the icon's style and are not added to the POI, so they come into
    // being with the POI's parts and are addressed by the style-badge calls.
    labels->createPoiStyle({sdk::PerLevelPoiStyle::createWithIconStyle(iconPart(solidPng(8, 8, 0xFFu), badges),
                                                                       0.0f, 0)},
                           "badged", "map");
    labels->createPoi("s", sdk::PoiOptions::create("badged"), centre(), "layer", LabelLayerType::Label, "map", {});
    // Sent before the POI has built its parts: kept, then applied in order.
    labels->showAllStyleBadges("s", "layer", LabelLayerType::Label, "map");
    labels->hideAllStyleBadges("s", "layer", kOtherType, "map");
    // The last three requests decide the outcome: b2 is shown, b1 is hidden, and the show of b1
    // with type 2 is ignored. Had that one counted, or had the show-all been applied last, b1
    // would end shown.
    labels->showStyleBadges("s", "layer", LabelLayerType::Label, "b2", "map");
    labels->hideStyleBadges("s", "layer", LabelLayerType::Label, "b1", "map");
    labels->showStyleBadges("s", "layer", kOtherType, "b1", "map");
    harness.pumpFrames(1);
    auto const s = std::dynamic_pointer_cast<label::API_PointLabel>(poi("layer", "s"));
    ASSERT_NE(s, nullptr);
    // The frame before makes the POI findable; its parts may come later, so the test waits for
    // them and then gives the kept requests one more frame.
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(s) && s->getComponents() != nullptr; }));
    harness.pumpFrames(1);
    auto const& table = s->getComponents()->getBadgeTable();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_FALSE(table.at("b1")->isShow());
    EXPECT_TRUE(table.at("b2")->isShow());

    // Once built, a request applies in its frame; type 5 takes the label layer.
    labels->hideAllStyleBadges("s", "layer", LabelLayerType{5}, "map");
    harness.pumpFrames(1);
    EXPECT_FALSE(table.at("b2")->isShow());
    labels->showAllStyleBadges("s", "layer", LabelLayerType{5}, "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(table.at("b1")->isShow());
    EXPECT_TRUE(table.at("b2")->isShow());
}

TEST_F(LabelBadgeBridgeTest, AnAddedBadgeIsDrawnBesideItsPoi) {
    constexpr std::uint32_t kIcon = 0x2040E0FFu;
    constexpr std::uint32_t kBadge = 0xF0C010FFu;
    addLabelLayer("top", 10001);
    addIconStyle("icon", kIcon);
    auto const at = centre();
    labels->createPoi("d", sdk::PoiOptions::create("icon"), at, "top", LabelLayerType::Label, "map", {});
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("top", "d")); }));
    labels->showAllPois("top", "map");
    harness.readBackFrames(true);
    // Degrees are turned into EPSG:3857 metres, the unit in which the view projects points to
    // pixels.
    auto const metres = bridge::QMCoordConverter::to3857(at->wgsCoord().longitude, at->wgsCoord().latitude);
    // The row through the POI, from its point 24 pixels to the right.
    auto const badgeSeen = [&] {
        // False also stands for no frame read back yet, so the checks for an absent badge come
        // after the wait that saw the icon in a frame.
        auto const frame = harness.lastFrame();
        if (!frame) {
            return false;
        }
        auto const point = view->project2d({metres.x, metres.y, 0.0});
        for (int dx = 0; dx <= 24; ++dx) {
            auto const colour = container::rgbaAt(*frame, static_cast<unsigned>(point.x) + dx,
                                                  static_cast<unsigned>(point.y));
            if (nearRgba(colour, kBadge)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(harness.pumpUntil([&] {
        // Asked for on each try, so the wait does not depend on the view having a reason of its
        // own to redraw.
        engine->needDrawing();
        auto const colour = colourAt(metres.x, metres.y);
        return colour && nearRgba(*colour, kIcon);
    }));
    EXPECT_FALSE(badgeSeen());

    // Centred on the icon's right edge.
    labels->addBadges({sdk::PoiBadge::create("badge", solidPng(8, 8, kBadge), {1.0, 0.5}, 1)}, "d", "top",
                      LabelLayerType::Label, "map");
    EXPECT_TRUE(harness.pumpUntil([&] {
        engine->needDrawing();
        return badgeSeen();
    }));
    // The icon reaches 8 image pixels to the right of its centre and the 8-wide badge is centred
    // there, covering 4 to 12, so the POI's own pixel keeps the icon's colour. With no pixel to
    // read, 0 stands in, which is far from that colour, and the check fails.
    EXPECT_TRUE(nearRgba(colourAt(metres.x, metres.y).value_or(0), kIcon)) << "the POI itself is still drawn";
    labels->hideBadges({"badge"}, "d", "top", LabelLayerType::Label, "map");
    EXPECT_TRUE(harness.pumpUntil([&] {
        engine->needDrawing();
        return !badgeSeen();
    }));
}

}  // namespace
}  // namespace varmo::test

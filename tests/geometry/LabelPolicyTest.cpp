/*
 * Exercises a policy around its deployment: which labels leave with an exit, what hiding does, and
 * in which order parts are written out. Labels come in through addLabel or, for a whole frame,
 * through PolicyFixture::frame. When a shown label goes, its transition copy plays the exit from
 * the policy's exit lists while the label itself returns to the entering state.
 * extractVisibleLabels advances the animations, writes into one component or a list of them and
 * reports whether another frame is wanted. Further tests cover how a component list fills up and
 * what the factory returns.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/PlacementTestSupport.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/ShapeDataComponents.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/ReferenceData.h"
#include "varmo/geometry/label/policy/collection/CollectorParam.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"

namespace varmo::test::placement {
namespace {

using geometry::label::ShapeDataComponents;
using geometry::label::policy::LabelPolicy;
using physics::label::policy::PolicyData;

// A label with a transition copy, both parts animated by the given
// animators; its text has one line.
struct AnimatedLabel : BoxLabel {
    std::shared_ptr<TestLabel> copy = std::make_shared<TestLabel>();

    AnimatedLabel(Box const& iconBox, ScriptedTransition* iconExit, ScriptedTransition* textExit,
                  ScriptedTransition* entrance = nullptr)
        : BoxLabel(iconBox) {
        // The text lies on the label's own icon, which does not block it, so it needs no free
        // space of its own.
        setText({iconBox}, {LayoutType::Center}, LayoutType::Center);
        label->icon.setTransition({entrance, iconExit});
        label->text.setTransition({entrance, textExit});
        // The exit lists hold the copy and not the label, so the copy needs the same animators for
        // its parts to leave.
        copy->icon.setTransition({entrance, iconExit});
        copy->text.setTransition({entrance, textExit});
        copy->text.setImages(label->text.getImages());
        label->transitionLabel = copy;
    }
};

struct PolicyFixture {
    // Declared before the policy, which points to its view and info, so that members are destroyed
    // in the right order.
    PlacementView pv;
    std::unique_ptr<LabelPolicy> policy;

    explicit PolicyFixture(int unit = 0) {
        PolicyData data;
        data.name = "p";
        data.competitionType = 1;
        data.competitionUnit = unit;
        policy = std::make_unique<LabelPolicy>(&pv.view, data);
        policy->setReferenceData({&pv.info});
    }
    void frame(std::vector<ILabel*> const& labels) {
        pv.newFrame();
        // Needed before each handover: addLabels adds to what is there, and a label added twice is
        // kept twice.
        policy->reset();
        policy->addLabels(labels.begin(), labels.end());
        geometry::label::policy::collection::CollectorParam param;
        param.viewMin = Vector2f(-50, -50);
        param.viewMax = Vector2f(1074, 818);
        policy->collect(param);
        policy->deploy();
    }
};

// Whether an exit starts depends first on the entrance flag, then on the icon's animator, and only
// then on the text's. Removing a label makes it enter again in every case, but the weight returns
// to 1 only if it had been shown, even when its icon declines the exit.
TEST(LabelPolicy, ExitsStartOnlyForShownLabelsAndFollowTheIconExit) {
    struct Case {
        bool entrance;
        bool iconNeeds;
        bool textNeeds;
        std::size_t iconExits;
        std::size_t textExits;
    };
    Case const cases[] = {
        {true, true, true, 0, 0},    // never shown: no exit, weight kept
        {false, true, true, 1, 1},   // shown: both parts leave
        {false, false, true, 0, 0},  // the icon declines, so the text gets none
        {false, true, false, 1, 0},
    };
    for (auto const& c : cases) {
        PolicyFixture f;
        ScriptedTransition iconExit(c.iconNeeds);
        ScriptedTransition textExit(c.textNeeds);
        AnimatedLabel label(box(100, 100, 40, 40), &iconExit, &textExit);
        label.label->setEntrance(c.entrance);
        // A value apart from 1 tells a weight that was kept from one that was reset.
        label.label->setCompetitionWeight(0.7f);
        f.policy->addLabel(label.label);
        f.policy->removeLabel(label.label);
        EXPECT_TRUE(f.policy->getLabels().empty());
        EXPECT_EQ(f.policy->getExitIconLabels().size(), c.iconExits);
        EXPECT_EQ(f.policy->getExitTextLabels().size(), c.textExits);
        EXPECT_TRUE(label.label->isEntrance());
        EXPECT_FLOAT_EQ(label.label->getCompetitionWeight(), c.entrance ? 0.7f : 1.0f);
        if (c.iconExits > 0) {
            EXPECT_EQ(f.policy->getExitIconLabels()[0], label.copy);
            ASSERT_FALSE(iconExit.initialized.empty());
            // The exit animates the copy and takes the label it replaces as its source.
            EXPECT_EQ(iconExit.initialized[0].first, label.copy.get());
            EXPECT_EQ(iconExit.initialized[0].second, label.get());
        }
    }
}

// The loser is still entering when it is turned away, so there is nothing on screen to fade out,
// and its weight of 0.8 stays as it was.
TEST(LabelPolicy, FailedPlacementOfAnEnteringLabelLeavesNoExit) {
    PolicyFixture f;
    ScriptedTransition exit;
    BoxLabel winner(box(100, 100, 40, 40));
    AnimatedLabel loser(box(110, 110, 40, 40), &exit, &exit);
    loser.label->setCompetitionWeight(0.8f);
    f.frame({winner.get(), loser.get()});
    EXPECT_EQ(f.policy->getDeployer()->getIconRenderableLabels(), std::vector<ILabel*>{winner.get()});
    EXPECT_TRUE(f.policy->getExitIconLabels().empty());
    EXPECT_FLOAT_EQ(loser.label->getCompetitionWeight(), 0.8f);
}

// Adding does not filter duplicates, so removal has to take out every entry of the label; stopping
// at the first would leave a pointer to a removed label. The others keep their order.
TEST(LabelPolicy, RemovingALabelAddedTwiceRemovesBothEntries) {
    PolicyFixture f;
    auto a = std::make_shared<TestLabel>();
    auto b = std::make_shared<TestLabel>();
    auto c = std::make_shared<TestLabel>();
    for (auto const& label : {a, b, a, c}) {
        f.policy->addLabel(label);
    }
    EXPECT_EQ(a->getPolicy(), f.policy.get());
    f.policy->removeLabel(a);
    EXPECT_EQ(f.policy->getLabels(), (std::vector<ILabel*>{b.get(), c.get()}));
}

TEST(LabelPolicy, HidingStartsExitsForPlacedIconsAndShowingWaitsForLabels) {
    PolicyFixture f;
    // The second argument sets how many extractions the animation lasts; with 3 the exits are
    // still running after the single one below.
    ScriptedTransition exit(true, 3);
    AnimatedLabel a(box(100, 100, 40, 40), &exit, nullptr);
    AnimatedLabel b(box(300, 100, 40, 40), &exit, nullptr);
    AnimatedLabel blocked(box(110, 110, 40, 40), &exit, nullptr);
    for (auto* l : {&a, &b, &blocked}) {
        // Without images only icons take part, so the exit list is all there is to check.
        l->label->text.setImages({});
    }
    f.frame({a.get(), b.get(), blocked.get()});
    // The first frame marks a and b as shown. The second places them again and must not start
    // exits for labels that simply stay; blocked loses both times and is never shown.
    f.frame({a.get(), b.get(), blocked.get()});
    ASSERT_EQ(f.policy->getDeployer()->getIconRenderableLabels().size(), 2u);
    ASSERT_TRUE(f.policy->getExitIconLabels().empty());

    f.policy->setVisible(false);
    // Only the two placed labels leave, in placement order. blocked was handed over as well but
    // has nothing to fade out.
    EXPECT_EQ(f.policy->getExitIconLabels(),
              (std::vector<std::shared_ptr<ILabel>>{a.copy, b.copy}));
    EXPECT_EQ(f.policy->getLength(), 0);
    EXPECT_TRUE(f.policy->getLabels().empty());
    EXPECT_TRUE(f.policy->isValid()) << "exits still run";

    // Becoming visible brings no labels back, since hiding emptied the list. Until new ones are
    // handed over, only the running exits of the copies are written.
    f.policy->setVisible(true);
    RecordingComponent component;
    EXPECT_TRUE(f.policy->extractVisibleLabels(&component, 0.1f));
    ASSERT_EQ(component.written.size(), 2u);
    EXPECT_EQ(component.written[0].icon, &a.copy->getConstIcon());
    EXPECT_EQ(component.written[1].icon, &b.copy->getConstIcon());
}

TEST(LabelPolicy, ExitIconIsWrittenOnItsLastFrameExitTextIsNot) {
    PolicyFixture f;
    // A single step, so the animation starts and ends within the first extraction.
    ScriptedTransition exit(true, 1);
    AnimatedLabel label(box(100, 100, 40, 40), &exit, &exit);
    label.label->setEntrance(false);
    f.policy->addExitLabel(label.get());
    ASSERT_EQ(f.policy->getExitIconLabels().size(), 1u);
    ASSERT_EQ(f.policy->getExitTextLabels().size(), 1u);

    ShapeDataComponents components;
    auto recording = std::make_shared<RecordingComponent>();
    components.components.push_back(recording);
    // Every animation ends in this call, and still another frame is asked for.
    EXPECT_TRUE(f.policy->extractVisibleLabels(&components, 0.1f));
    ASSERT_EQ(recording->written.size(), 1u);
    EXPECT_EQ(recording->written[0].kind, "icon");
    // The one copy stands in both exit lists, and its screen position is updated twice in the
    // call.
    EXPECT_EQ(label.copy->screenPositionUpdates, 2);
    EXPECT_TRUE(f.policy->getExitIconLabels().empty());
    EXPECT_TRUE(f.policy->getExitTextLabels().empty());
    EXPECT_FALSE(f.policy->isValid());
    // With the lists emptied by the call before, no further frame is wanted. The extra frame asked
    // for there is what lets the last icon disappear from the screen.
    EXPECT_FALSE(f.policy->extractVisibleLabels(&components, 0.1f));
}

// One animator serves three labels, so its progress must be kept per label. It lasts two steps:
// the first extraction reports true, the second ends all three and reports false.
TEST(LabelPolicy, OneComponentWritesLastPlacedFirstAndReportsEntrances) {
    PolicyFixture f;
    ScriptedTransition entrance(true, 2);
    BoxLabel a(box(100, 100, 40, 40)), b(box(300, 100, 40, 40)), c(box(500, 100, 40, 40));
    float x = 100;
    for (auto* l : {&a, &b, &c}) {
        // Each text lies on its own icon.
        l->setText({box(x, 100, 40, 40)}, {LayoutType::Center}, LayoutType::Center);
        l->label->icon.setTransition({&entrance, nullptr});
        x += 200;
    }
    f.frame({a.get(), b.get(), c.get()});
    // Icons and texts count separately: three of each.
    EXPECT_EQ(f.policy->getLength(), 6);
    for (auto* l : {&a, &b, &c}) {
        entrance.initializeLabel(l->get(), *l->get());
    }
    RecordingComponent component;
    EXPECT_TRUE(f.policy->extractVisibleLabels(&component, 0.1f));
    ASSERT_EQ(component.written.size(), 6u);
    IIcon const* expectedIcons[] = {&c.label->icon, &b.label->icon, &a.label->icon};
    IText const* expectedTexts[] = {&c.label->text, &b.label->text, &a.label->text};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(component.written[i].icon, expectedIcons[i]);
        // The texts follow after all icons, again with the last placed label first.
        EXPECT_EQ(component.written[3 + i].text, expectedTexts[i]);
    }
    // The entrances end now; nothing is leaving.
    EXPECT_FALSE(f.policy->extractVisibleLabels(&component, 0.1f));
}

// The writers walk the placed labels a window at a time; with many more
// labels than a window each is written once, in placement order for the
// component list and in reverse for a single component.
TEST(LabelPolicy, ManyPlacedLabelsAreEachWrittenOnceInOrder) {
    PolicyFixture f;
    std::vector<std::unique_ptr<BoxLabel>> labels;
    std::vector<ILabel*> handed;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 6; ++column) {
            // The boxes are 40 wide and 150 apart, so all 24 labels are placed and the order
            // written is simply the order handed over.
            Box const at = box(60.0f + 150.0f * static_cast<float>(column), 60.0f + 150.0f * static_cast<float>(row),
                               40, 40);
            labels.push_back(std::make_unique<BoxLabel>(at));
            labels.back()->setText({at}, {LayoutType::Center}, LayoutType::Center);
            handed.push_back(labels.back()->get());
        }
    }
    f.frame(handed);
    // 24 icons and 24 texts. Should one be left out, the comparisons below would have nothing
    // sound to compare with.
    ASSERT_EQ(f.policy->getLength(), 2 * static_cast<int>(labels.size()));

    std::vector<RecordingComponent::Entry> inOrder;
    for (auto const& l : labels) {
        inOrder.push_back({"icon", &l->label->icon, nullptr});
    }
    for (auto const& l : labels) {
        inOrder.push_back({"text", nullptr, &l->label->text});
    }
    // An ASSERT inside a lambda leaves just the lambda; it protects the indexing below it, while
    // the test itself goes on.
    auto const same = [](std::vector<RecordingComponent::Entry> const& written,
                         std::vector<RecordingComponent::Entry> const& expected) {
        ASSERT_EQ(written.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(written[i].kind, expected[i].kind) << i;
            EXPECT_EQ(written[i].icon, expected[i].icon) << i;
            EXPECT_EQ(written[i].text, expected[i].text) << i;
        }
    };

    ShapeDataComponents components;
    auto recording = std::make_shared<RecordingComponent>();
    components.components.push_back(recording);
    f.policy->extractVisibleLabels(&components, 0.1f);
    same(recording->written, inOrder);

    std::vector<RecordingComponent::Entry> reversed;
    std::size_t const half = labels.size();
    // Only the order within each half is reversed; icons still come before texts. The last 24
    // elements of the reverse range are the icons 23 down to 0, and its first 24 are the texts 23
    // down to 0. Reversing the whole list would put the texts first.
    reversed.insert(reversed.end(), inOrder.rend() - static_cast<std::ptrdiff_t>(half), inOrder.rend());
    reversed.insert(reversed.end(), inOrder.rbegin(), inOrder.rbegin() + static_cast<std::ptrdiff_t>(half));
    RecordingComponent single;
    // Extraction leaves the placed labels where they are, so a second call without a new frame
    // writes them all again.
    f.policy->extractVisibleLabels(&single, 0.1f);
    same(single.written, reversed);
}

TEST(ShapeDataComponents, ItemsFillAComponentToExactlyItsSize) {
    ShapeDataComponents components;
    for (int i = 0; i < 2; ++i) {
        components.components.push_back(std::make_shared<RecordingComponent>());
    }
    EXPECT_EQ(components.getComponent(8000), &components.components[0]);
    // 8000 + 192 = 8192 fills the first component exactly and still fits; the limit is inclusive.
    EXPECT_EQ(components.getComponent(192), &components.components[0]);
    EXPECT_EQ(components.usedInComponent, 8192u);
    // One more item moves on to the next component, where counting starts again at the size of
    // that item.
    EXPECT_EQ(components.getComponent(1), &components.components[1]);
    EXPECT_EQ(components.componentIndex, 1u);
    EXPECT_EQ(components.usedInComponent, 1u);
    EXPECT_EQ(components.getComponent(8191), &components.components[1]);
    // 1 + 8191 has filled the second component too. With no further component and no maker set,
    // the request throws instead of overfilling.
    EXPECT_THROW(components.getComponent(1), std::out_of_range);
}

// A part that does not fit the last component gets a new one, reset before
// it is filled, and only then.
TEST(ShapeDataComponents, AMakerAddsAComponentOnlyWhenAPartOverflowsTheLast) {
    ShapeDataComponents components;
    int made = 0;
    components.make = [&made] {
        ++made;
        auto component = std::make_shared<RecordingComponent>();
        // Marks the new component as used, so that an empty list afterwards proves it was reset
        // before being handed out.
        component->written.push_back({"left over", nullptr, nullptr});
        return component;
    };
    components.components.push_back(std::make_shared<RecordingComponent>());
    EXPECT_EQ(components.getComponent(8190), &components.components[0]);
    EXPECT_EQ(made, 0);
    // 8190 + 3 = 8193 is one over the limit. A part is not split, so the last two places of the
    // first component stay empty and all 3 go to the new one.
    auto* const next = components.getComponent(3);
    ASSERT_EQ(made, 1);
    ASSERT_EQ(components.components.size(), 2u);
    EXPECT_EQ(next, &components.components[1]);
    EXPECT_TRUE(static_cast<RecordingComponent&>(*components.components[1]).written.empty()) << "not reset";
    EXPECT_EQ(components.usedInComponent, 3u);
}

// A policy fresh from the factory is visible, texts included, but not valid, as it has neither
// labels nor exits yet.
TEST(LabelPolicy, FactoryMakesAPolicyWithItsData) {
    TestRenderView view;
    PolicyData data;
    data.name = "roads";
    data.zOrder = 7;
    auto policy = geometry::factory::LabelFactory::CreatePolicy(&view, data);
    ASSERT_NE(dynamic_cast<LabelPolicy*>(policy.get()), nullptr);
    EXPECT_EQ(policy->getPolicyData().name, "roads");
    EXPECT_TRUE(policy->getVisible());
    EXPECT_TRUE(policy->getVisibleText());
    EXPECT_FALSE(policy->isValid());
    EXPECT_THROW(policy->toString(), std::logic_error);
    // Cloning is not supported and yields null, while toString throws, so callers have to check
    // the result of a clone.
    EXPECT_EQ(policy->memberwiseClone(), nullptr);
    // The z order lives in the policy data, so the setter has to show up there.
    policy->setZOrder(9);
    EXPECT_EQ(policy->getPolicyData().zOrder, 9);
}

}  // namespace
}  // namespace varmo::test::placement

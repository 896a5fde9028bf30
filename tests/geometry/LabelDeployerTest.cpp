/*
 * Checks how label policies place icons and texts, which labels give way when boxes overlap, and
 * what state a frame leaves behind. A typical test makes policies on a PlacementView and passes
 * them with their labels to deployFrame, then reads the results from the deployer, the exit lists,
 * the labels and the shared pv.info. The order of policies and labels is part of the scenario,
 * since earlier ones claim space first. Successive frames on one view build on each other:
 * entrance flags, weights, shown texts and started exits carry over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/PlacementTestSupport.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/ReferenceData.h"
#include "varmo/geometry/label/policy/collection/CollectorParam.h"
#include "varmo/geometry/label/policy/deployment/LabelDeployerCompetition.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::test::placement {
namespace {

using geometry::label::policy::LabelPolicy;
using geometry::label::policy::deployment::LabelDeployerCompetition;
using physics::label::policy::PolicyData;

// The policy receives raw pointers into pv, so callers declare pv first and it is destroyed last.
// The type, 0 to 7, decides whom the policy avoids and whether others can avoid it. With unit 0 a
// label's icon and text stand or fall together; with unit 1 the icon stays even when the text
// finds no place.
std::unique_ptr<LabelPolicy> makePolicy(PlacementView& pv, std::string name, unsigned type, int unit = 0) {
    PolicyData data;
    data.name = std::move(name);
    data.competitionType = type;
    data.competitionUnit = unit;
    auto policy = std::make_unique<LabelPolicy>(&pv.view, data);
    policy->setReferenceData({&pv.info});
    return policy;
}

// One drawn frame as the label manager runs it, without sorting: each policy
// is handed its labels, collects them and deploys, in the given order.
void deployFrame(PlacementView& pv, std::vector<std::pair<LabelPolicy*, std::vector<ILabel*>>> const& order) {
    // Called once ahead of the loop, so that policies later in the order still meet what earlier
    // ones placed and listed in this frame.
    pv.newFrame();
    geometry::label::policy::collection::CollectorParam param;
    param.viewMin = Vector2f(-50, -50);
    param.viewMax = Vector2f(1074, 818);
    for (auto const& [policy, labels] : order) {
        // Drops the labels of the previous frame, which addLabels would otherwise add to. Exits
        // already under way survive it.
        policy->reset();
        policy->addLabels(labels.begin(), labels.end());
        policy->collect(param);
        policy->deploy();
    }
}

std::vector<ILabel*> const& icons(LabelPolicy const& policy) {
    return policy.getDeployer()->getIconRenderableLabels();
}
std::vector<ILabel*> const& texts(LabelPolicy const& policy) {
    return policy.getDeployer()->getTextRenderableLabels();
}

// B's icon sits where A's text goes at every layout; C's icon overlaps A's.
struct TextBlockedScene {
    BoxLabel b{box(300, 100, 40, 40), "b"};
    BoxLabel a{box(100, 100, 40, 40), "a"};
    BoxLabel c{box(120, 100, 40, 40), "c"};

    TextBlockedScene() {
        // The same box serves all five layouts and lies inside b's icon, so no layout can succeed
        // while b is placed.
        Box const blocked = box(305, 105, 10, 10);
        a.setText({blocked, blocked, blocked, blocked, blocked}, {LayoutType::Top, LayoutType::Bottom},
                  LayoutType::Top);
    }
    // b has to come first to hold its space before a's text is tried. c comes last, so whether it
    // is placed tells whether a's icon kept its space.
    std::vector<ILabel*> order() const { return {b.get(), a.get(), c.get()}; }
};

// With unit 0 the icon of a is placed, both text layouts hit b, and the icon is taken back. c
// shares space with that icon, so its placement proves the space was really released and not just
// the label dropped from the list.
TEST(LabelDeployer, UnitLabelWhoseTextFitsNowhereFreesItsIconSpace) {
    PlacementView pv;
    auto policy = makePolicy(pv, "p", 1, 0);
    TextBlockedScene s;
    deployFrame(pv, {{policy.get(), s.order()}});
    EXPECT_EQ(icons(*policy), (std::vector<ILabel*>{s.b.get(), s.c.get()}));
    EXPECT_TRUE(texts(*policy).empty());
    EXPECT_EQ(policy->getLength(), 2);
    EXPECT_EQ(s.a.triedLayouts, (std::vector<LayoutType>{LayoutType::Top, LayoutType::Bottom}));
    // The attempts end on Bottom, so Top here means the failed search put the old layout back.
    EXPECT_EQ(s.a.label->getText().getLayout(), LayoutType::Top) << "layout restored";
    // A label taken down again counts as never shown: it keeps its entrance flag and the starting
    // weight of 1 instead of the 0.95 a placed label gets.
    EXPECT_TRUE(s.a.label->isEntrance());
    EXPECT_FLOAT_EQ(s.a.label->getCompetitionWeight(), 1.0f);
}

TEST(LabelDeployer, IconFirstKeepsTheIconAndFadesTheShownTextOutAndInAgain) {
    PlacementView pv;
    auto policy = makePolicy(pv, "p", 1, 1);
    TextBlockedScene s;
    ScriptedTransition textEntrance;
    ScriptedTransition textExit;
    s.a.label->text.setTransition({&textEntrance, &textExit});
    auto copy = std::make_shared<TestLabel>();
    copy->text.setImages(s.a.label->text.getImages());
    // The copy starts at Bottom, unlike the label's Top, so that finding it at Top later shows
    // that deployment wrote the layout to it.
    copy->text.setLayouts({LayoutType::Top, LayoutType::Bottom}, LayoutType::Bottom);
    s.a.label->transitionLabel = copy;
    // Only a text that was showing plays an exit when it loses its place; without this line the
    // exit list would stay empty.
    s.a.label->text.setShow(true);

    deployFrame(pv, {{policy.get(), s.order()}});
    EXPECT_EQ(icons(*policy), (std::vector<ILabel*>{s.b.get(), s.a.get()})) << "C loses to A's icon";
    EXPECT_TRUE(texts(*policy).empty());
    EXPECT_EQ(policy->getLength(), 2 + 1) << "two icons and the leaving text";
    EXPECT_FALSE(s.a.label->text.getShow());
    ASSERT_EQ(policy->getExitTextLabels().size(), 1u);
    EXPECT_EQ(policy->getExitTextLabels()[0], copy);
    EXPECT_EQ(copy->text.getLayout(), LayoutType::Top) << "exits where it was";
    // The entrance is prepared at the moment the text leaves, with the label as both arguments, so
    // that the text can animate in when it returns.
    ASSERT_EQ(textEntrance.initialized.size(), 1u);
    EXPECT_EQ(textEntrance.initialized[0].first, s.a.get());
    EXPECT_EQ(textEntrance.initialized[0].second, s.a.get());

    // A hidden text leaving again plays no second exit; once B is gone the
    // text comes back.
    deployFrame(pv, {{policy.get(), s.order()}});
    // Nothing extracts labels in this test, so the first exit is still in the list; a count of 1
    // means the second frame added none.
    EXPECT_EQ(policy->getExitTextLabels().size(), 1u);
    deployFrame(pv, {{policy.get(), {s.a.get()}}});
    EXPECT_EQ(texts(*policy), std::vector<ILabel*>{s.a.get()});
    EXPECT_TRUE(s.a.label->text.getShow());
}

// The current layout is tried first, then the list from its start without repeating the current
// one, and the search stops at the first fit. In the last case Right and Top fail, Bottom fits and
// Left is never reached. A text at Center has no alternatives: it is tried there alone, although
// the other boxes are free.
TEST(LabelDeployer, TextLayoutsAreTriedOnceEachInListOrder) {
    Box const blocked = box(305, 105, 10, 10);
    Box const free = box(600, 600, 10, 10);
    struct Case {
        LayoutType current;
        std::vector<Box> boxes;  // by layout value
        std::vector<LayoutType> tried;
        bool placed;
    };
    std::vector<LayoutType> const layouts{LayoutType::Top, LayoutType::Right, LayoutType::Bottom,
                                          LayoutType::Left};
    Case const cases[] = {
        {LayoutType::Center, {blocked, free, free, free, free}, {LayoutType::Center}, false},
        {LayoutType::Right,
         {blocked, blocked, blocked, blocked, blocked},
         {LayoutType::Right, LayoutType::Top, LayoutType::Bottom, LayoutType::Left},
         false},
        {LayoutType::Right,
         {blocked, blocked, free, blocked, blocked},
         {LayoutType::Right, LayoutType::Top, LayoutType::Bottom},
         true},
    };
    for (auto const& c : cases) {
        PlacementView pv;
        auto policy = makePolicy(pv, "p", 1, 1);
        BoxLabel blocker(box(300, 100, 40, 40), "blocker");
        BoxLabel label(box(100, 100, 40, 40), "label");
        label.setText(c.boxes, layouts, c.current);
        ScriptedTransition textExit;
        label.label->text.setTransition({nullptr, &textExit});
        auto copy = std::make_shared<TestLabel>();
        copy->text.setImages(label.label->text.getImages());
        label.label->transitionLabel = copy;
        // Starting hidden separates the two reasons for an exit: a text that fails to fit now adds
        // none, so the single exit of the placed case must come from the change of layout.
        label.label->text.setShow(false);

        deployFrame(pv, {{policy.get(), {blocker.get(), label.get()}}});
        EXPECT_EQ(label.triedLayouts, c.tried);
        EXPECT_EQ(texts(*policy).size(), c.placed ? 1u : 0u);
        if (c.placed) {
            EXPECT_EQ(label.label->text.getLayout(), LayoutType::Bottom);
            // The text fades out at its old layout while the new one fades in.
            ASSERT_EQ(policy->getExitTextLabels().size(), 1u);
            // The label has moved on to Bottom, while its copy stays at Right, the layout it is
            // leaving.
            EXPECT_EQ(copy->text.getLayout(), LayoutType::Right);
        } else {
            EXPECT_TRUE(policy->getExitTextLabels().empty());
        }
    }
}

TEST(LabelDeployer, IconOnlyLabelsAndHiddenTextsCountOnlyIcons) {
    struct Case {
        int unit;
        bool withImages;
        bool visibleText;
    };
    // Both units are run with a label that has no text images and with one whose text is switched
    // off for the whole policy.
    Case const cases[] = {{0, false, true}, {1, false, true}, {0, true, false}, {1, true, false}};
    for (auto const& c : cases) {
        PlacementView pv;
        auto policy = makePolicy(pv, "p", 1, c.unit);
        policy->setVisibleText(c.visibleText);
        BoxLabel label(box(100, 100, 40, 40));
        // The text would overlap another label's icon if it were tried.
        BoxLabel other(box(300, 100, 40, 40));
        if (c.withImages) {
            // Trying this text would show up twice: in triedLayouts, and with unit 0 also as a
            // missing icon, because the label would be taken down with its text.
            Box const onOther = box(305, 105, 10, 10);
            label.setText({onOther}, {LayoutType::Center}, LayoutType::Center);
        }
        deployFrame(pv, {{policy.get(), {other.get(), label.get()}}});
        EXPECT_EQ(icons(*policy).size(), 2u) << "unit " << c.unit;
        EXPECT_TRUE(texts(*policy).empty());
        EXPECT_TRUE(label.triedLayouts.empty());
        EXPECT_EQ(policy->getLength(), 2);
    }
}

TEST(LabelDeployer, FirstPlacingFrameSetsTheWeightLaterFramesLeaveIt) {
    PlacementView pv;
    auto policy = makePolicy(pv, "p", 1);
    BoxLabel label(box(100, 100, 40, 40));
    ASSERT_TRUE(label.label->isEntrance());
    deployFrame(pv, {{policy.get(), {label.get()}}});
    EXPECT_FALSE(label.label->isEntrance());
    EXPECT_FLOAT_EQ(label.label->getCompetitionWeight(), 0.95f);
    // Any value other than 0.95 works here; a frame that set the weight again would overwrite it.
    label.label->setCompetitionWeight(0.5f);
    deployFrame(pv, {{policy.get(), {label.get()}}});
    EXPECT_FLOAT_EQ(label.label->getCompetitionWeight(), 0.5f);
}

// Every way of deploying marks a label shown only once its icon and text
// have their places: a label whose text took its icon down enters again.
TEST(LabelDeployer, OnlyLabelsLeftStandingAreMarkedShown) {
    struct Case {
        int unit;
        bool visibleText;
        bool textFits;
        bool standing;
    };
    // Just one combination fails to stand: unit 0 with a visible text that does not fit. A hidden
    // text is not tried, so it cannot take the icon down, and with unit 1 the icon does not depend
    // on the text.
    Case const cases[] = {
        {0, true, true, true}, {0, true, false, false}, {0, false, false, true},
        {1, true, true, true}, {1, true, false, true},  {1, false, false, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << ", text visible " << c.visibleText
                                        << ", text fits " << c.textFits);
        PlacementView pv;
        auto policy = makePolicy(pv, "p", 1, c.unit);
        policy->setVisibleText(c.visibleText);
        BoxLabel blocker(box(300, 100, 40, 40));
        BoxLabel label(box(100, 100, 40, 40));
        // The fitting box lies clear of both icons; the other one lies inside the blocker's icon.
        Box const text = c.textFits ? box(100, 150, 20, 10) : box(305, 105, 10, 10);
        label.setText({text}, {LayoutType::Center}, LayoutType::Center);
        deployFrame(pv, {{policy.get(), {blocker.get(), label.get()}}});
        EXPECT_FALSE(blocker.label->isEntrance());
        EXPECT_FLOAT_EQ(blocker.label->getCompetitionWeight(), 0.95f);
        EXPECT_EQ(label.label->isEntrance(), !c.standing);
        EXPECT_FLOAT_EQ(label.label->getCompetitionWeight(), c.standing ? 0.95f : 1.0f);
    }
}

TEST(LabelDeployer, CompetitionBoundsGrowWithTheCameraTilt) {
    PlacementView pv;
    auto policy = makePolicy(pv, "p", 1);
    BoxLabel label(box(100, 100, 40, 40));
    deployFrame(pv, {{policy.get(), {label.get()}}});
    EXPECT_FLOAT_EQ(label.label->icon.lastCompetitionFactor, 1.0f);

    auto const& camera = pv.view.getSceneManager()->getCamera();
    double const angle = 60.0 * 3.14159265358979323846 / 180.0;
    // A quaternion carries half the rotation angle, so 60 degrees about x gives sin 30 = 0.5 for x
    // and cos 30, about 0.866, for w.
    camera->setOrientation(math::algebra::QuaternionT<double, double>(std::sin(angle / 2), 0, 0, std::cos(angle / 2)));
    camera->updateTransform();
    deployFrame(pv, {{policy.get(), {label.get()}}});
    EXPECT_NEAR(label.label->icon.lastCompetitionFactor, 1.5f, 1e-6);
}

// Whom a policy deployed second avoids, for every pair of types: each policy
// deploys two labels on one box.
TEST(LabelDeployer, CompetitionTypesDecideWhomPoliciesAvoid) {
    // These three tables are the expected meaning of the types, written out apart from the
    // implementation. Type 1 does all three things and type 0 none; type 3, for instance, avoids
    // listed policies and is listed itself but lets its own labels overlap.
    auto const avoidsListed = [](unsigned t) { return t >= 1 && t <= 4; };
    auto const avoidsOwn = [](unsigned t) { return t == 1 || t == 4 || t == 5 || t == 6; };
    auto const lists = [](unsigned t) { return t == 1 || t == 3 || t == 6 || t == 7; };
    for (unsigned first = 0; first < 8; ++first) {
        for (unsigned second = 0; second < 8; ++second) {
            PlacementView pv;
            auto a = makePolicy(pv, "a", first);
            auto b = makePolicy(pv, "b", second);
            // Every box here overlaps every other, so a policy that avoids its own labels places
            // one of its two, and a policy that has to avoid the other places none.
            BoxLabel a1(box(100, 100, 40, 40)), a2(box(110, 110, 40, 40));
            BoxLabel b1(box(100, 100, 40, 40)), b2(box(110, 110, 40, 40));
            deployFrame(pv, {{a.get(), {a1.get(), a2.get()}}, {b.get(), {b1.get(), b2.get()}}});

            std::size_t const placedA = avoidsOwn(first) ? 1 : 2;
            // Being blocked takes both sides: the first policy must be listed and the second must
            // look at the list. Types 3 then 4 give 2 and 0 icons; types 5 then 1 give 1 and 1, as
            // type 5 is not listed.
            bool const bBlocked = lists(first) && avoidsListed(second);
            std::size_t const placedB = bBlocked ? 0 : (avoidsOwn(second) ? 1 : 2);
            SCOPED_TRACE("types " + std::to_string(first) + " then " + std::to_string(second));
            EXPECT_EQ(icons(*a).size(), placedA);
            EXPECT_EQ(icons(*b).size(), placedB);

            std::vector<std::string> listed;
            // A policy is listed by its type alone, in deployment order, even if it placed
            // nothing: types 1 then 1 list both names although b has no icon.
            for (auto const& [name, type] : {std::pair{"a", first}, std::pair{"b", second}}) {
                if (lists(type)) {
                    listed.emplace_back(name);
                }
            }
            EXPECT_EQ(pv.info.competingPolicyNames, listed);
            auto const* deployer = dynamic_cast<LabelDeployerCompetition const*>(b->getDeployer().get());
            // The competitors gathered for a deployment must not outlive it, or the next frame
            // would start with old ones.
            EXPECT_TRUE(deployer->getCompetitors().empty());
        }
    }
}

TEST(LabelDeployer, ClickablePoliciesAreListedAndBadTypesRefused) {
    PlacementView pv;
    auto a = makePolicy(pv, "a", 0);
    auto b = makePolicy(pv, "b", 0);
    PolicyData data = b->getPolicyData();
    data.clickable = true;
    b->setPolicyData(data);
    // Neither policy has labels and type 0 does not compete, so listing clickable policies depends
    // on neither.
    deployFrame(pv, {{a.get(), {}}, {b.get(), {}}});
    EXPECT_EQ(pv.info.clickablePolicyNames, std::vector<std::string>{"b"});

    // One past the last valid type; the constructor itself refuses it.
    data.competitionType = 8;
    EXPECT_THROW({ LabelPolicy refused(&pv.view, data); }, std::out_of_range);
}

// With every label entering (weight 1) and no padding, placement over
// icon-only labels of one "all" policy is the plain greedy pass: a box is
// placed when it meets no box placed before it, touching edges included.
TEST(LabelDeployer, PlacementMatchesAPlainGreedyPass) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        // With sizes up to 120 the boxes end by 1020 and 770, inside the view of 1074 by 818 that
        // deployFrame sets, so the expected pass needs no visibility test.
        std::uniform_real_distribution<float> x(-40.0f, 900.0f);
        std::uniform_real_distribution<float> y(-40.0f, 650.0f);
        std::uniform_int_distribution<int> size(4, 120);
        PlacementView pv;
        auto policy = makePolicy(pv, "p", 1);
        std::vector<std::unique_ptr<BoxLabel>> labels;
        std::vector<Box> boxes;
        std::vector<ILabel*> order;
        for (int i = 0; i < 300; ++i) {
            // Whole pixels on half of the labels, so touching edges occur.
            float const w = static_cast<float>(size(random));
            float const h = static_cast<float>(size(random));
            float const px = i % 2 == 0 ? std::round(x(random)) : x(random);
            float const py = i % 2 == 0 ? std::round(y(random)) : y(random);
            boxes.push_back(box(px, py, w, h));
            labels.push_back(std::make_unique<BoxLabel>(boxes.back()));
            order.push_back(labels.back()->get());
        }
        std::vector<ILabel*> expected;
        std::vector<Box> placed;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // Comparing with <= makes boxes that merely share an edge collide, as the deployer
            // does.
            bool const free = std::none_of(placed.begin(), placed.end(), [&](Box const& p) {
                return p.min.x <= boxes[i].max.x && boxes[i].min.x <= p.max.x && p.min.y <= boxes[i].max.y &&
                       boxes[i].min.y <= p.max.y;
            });
            if (free) {
                placed.push_back(boxes[i]);
                expected.push_back(order[i]);
            }
        }
        // Guards the test itself: a draw where nearly nothing or everything fits would say little
        // about the order of placement.
        ASSERT_GT(expected.size(), 10u);
        ASSERT_LT(expected.size(), boxes.size());
        deployFrame(pv, {{policy.get(), order}});
        EXPECT_EQ(icons(*policy), expected) << "seed " << seed;
    }
}

}  // namespace
}  // namespace varmo::test::placement

// Styles sets and the style manager: fallbacks, "first registered wins",
// release and removal, and a group whose bake fails.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "StyleTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestRenderView.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/raster/IIconManager.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/geometry/style/PalleteStyles.h"
#include "varmo/geometry/style/StylesBase.h"

namespace {

using namespace varmo::geometry::style;
using varmo::geometry::factory::StyleFactory;
using varmo::test::style::Texel;
using varmo::test::style::texelAt;

// Checks the rules of styles sets and the style manager, mostly in tables that pair a sentence
// with a function and run it on a new scene. A group is baked when it is added to an initialised
// set, which baked() reads from its image. Lookups by name fall back from the manager to its
// default set and from a set to its default group, and for a name used twice the first one stays.
// Other tests cover use before initialize() and a bake that throws. The last table repeats lookups
// around each change, because answers come from a per-thread cache.
std::shared_ptr<IStyles> lineGroup(std::string const& name, unsigned int color = 0x336699FFu) {
    auto group = StyleFactory::CreatePalletePerLevelStyles(name, 0, 1, {});
    StyleData d;
    d.color = varmo::image::Color(color);
    group->addStyle(0, StyleFactory::CreatePalletePerLevelStyle({d, d}));
    return group;
}

// Initialised before it is returned, so addStyles bakes a group at once and a lookup of an unknown
// group name finds the default group.
std::shared_ptr<IStylesSet> namedSet(std::string const& name) {
    auto set = StyleFactory::CreateStylesSet();
    set->setName(name);
    set->initialize();
    return set;
}

bool baked(std::shared_ptr<IStyles> const& group) {
    return group->getImage() != nullptr;
}

// The view must come first: the manager is made from it, and members are destroyed in reverse, so
// the pointer to the manager goes before the view does.
struct Scene {
    varmo::test::TestRenderView view;
    std::shared_ptr<IStyleManager> manager = StyleFactory::CreateStyleManager(view);
};

TEST(StylesSetTest, SetAndManagerRules) {
    struct Case {
        const char* rule;
        // An ASSERT_ inside one of these functions leaves only that function, so the remaining
        // cases still run.
        std::function<void(Scene&)> check;
    };
    Case const cases[] = {
        {"an initialised manager answers any name with its default set, whose default group draws the "
         "fallback",
         [](Scene& s) {
             auto const set = s.manager->getStylesSet("no such set");
             ASSERT_TRUE(set);
             EXPECT_EQ(set, s.manager->getDefaultStylesSet());
             EXPECT_EQ(set, s.manager->getStylesSet("default"));
             EXPECT_EQ(set->getName(), "default");
             EXPECT_TRUE(set->isValid());
             auto const group = set->getStyles("no such group");
             ASSERT_TRUE(group);
             EXPECT_EQ(group->getName(), "default");
             // The id is arbitrary: a group answers an id it does not hold with a style it has.
             auto const style = group->getStyle(12345);
             ASSERT_TRUE(style);
             EXPECT_EQ(style->getData()->color.getRGBAColor(), 0xFFFCCBFFu);
             EXPECT_EQ(style->getData()->strokeColor.getRGBAColor(), 0xBBBBB3FFu);
             EXPECT_EQ(style->getData()->width, 10.0f);
             EXPECT_EQ(style->getData()->strokeWidth, 1.0f);
             // Baked at once: colour, the stroke colour (a stroke width is
             // set), then the rounded widths.
             auto const& image = *group->getImage();
             // The packed colour reads from the top byte down, so 0xFFFCCBFF becomes red FF, green
             // FC, blue CB and alpha FF.
             EXPECT_EQ(texelAt(image, 0, 0), (Texel{0xFF, 0xFC, 0xCB, 0xFF}));
             EXPECT_EQ(texelAt(image, 0, 1), (Texel{0xBB, 0xBB, 0xB3, 0xFF}));
             EXPECT_EQ(texelAt(image, 0, 2), (Texel{10, 1, 0, 255}));
             EXPECT_TRUE(set->getIconManager());
         }},
        {"a second set of an existing name is ignored",
         [](Scene& s) {
             // ... with one warning each time, where it was silent; the
             // same set again is no second set.
             varmo::test::LogCapture log;
             auto const first = namedSet("city");
             auto const second = namedSet("city");
             s.manager->addStylesSet(first);
             s.manager->addStylesSet(first);
             EXPECT_EQ(log.lines().size(), 0u);
             s.manager->addStylesSet(second);
             EXPECT_EQ(s.manager->getStylesSet("city"), first);
             EXPECT_EQ(log.count("styles set \"city\" is already held"), 1u);
             auto const stranger = namedSet("default");
             s.manager->addStylesSet(stranger);
             EXPECT_NE(s.manager->getStylesSet("default"), stranger);
             EXPECT_EQ(log.count("styles set \"default\" is already held"), 1u);
             // Two lines in all: one for each set turned away and none for the sets that were
             // taken.
             EXPECT_EQ(log.lines().size(), 2u);
         }},
        {"a second group of an existing name is ignored and never baked",
         [](Scene& s) {
             auto const set = namedSet("city");
             auto const first = lineGroup("roads");
             auto const second = lineGroup("roads");
             set->addStyles(first);
             set->addStyles(second);
             EXPECT_EQ(set->getStyles("roads"), first);
             EXPECT_TRUE(baked(first));
             // A missing image shows that the duplicate was turned away before any bake.
             EXPECT_FALSE(baked(second));
             (void)s;
         }},
        {"a released set answers with its default group and is invalid",
         [](Scene& s) {
             auto const set = namedSet("city");
             set->addStyles(lineGroup("roads"));
             auto const fallback = set->getStyles("anything");
             set->release(s.view.getGraphicsDevice());
             EXPECT_FALSE(set->isValid());
             // The default group is the same object before and after, so release() empties the set
             // of its named groups but keeps the fallback.
             EXPECT_EQ(set->getStyles("roads"), fallback);
             EXPECT_EQ(fallback->getName(), "default");
             EXPECT_TRUE(set->getIconManager());
         }},
        {"removing a set releases nothing",
         [](Scene& s) {
             auto const set = namedSet("city");
             auto const group = lineGroup("roads");
             set->addStyles(group);
             s.manager->addStylesSet(set);
             s.manager->removeStylesSet("city");
             EXPECT_EQ(s.manager->getStylesSet("city"), s.manager->getDefaultStylesSet());
             EXPECT_TRUE(set->isValid());
             EXPECT_EQ(set->getStyles("roads"), group);
             // The name is free again after the removal, so the same set goes back in and can be
             // removed by pointer this time.
             s.manager->addStylesSet(set);
             s.manager->removeStylesSet(set);
             EXPECT_EQ(s.manager->getStylesSet("city"), s.manager->getDefaultStylesSet());
             EXPECT_TRUE(set->isValid());
         }},
        {"clear releases every set, the default one included, and keeps the default set",
         [](Scene& s) {
             auto const set = namedSet("city");
             set->addStyles(lineGroup("roads"));
             s.manager->addStylesSet(set);
             auto const fallbackSet = s.manager->getDefaultStylesSet();
             s.manager->clear();
             EXPECT_FALSE(set->isValid());
             EXPECT_FALSE(fallbackSet->isValid());
             // The default set is released along with the others, yet it stays the same object and
             // keeps answering.
             EXPECT_EQ(s.manager->getStylesSet("city"), fallbackSet);
             EXPECT_EQ(s.manager->getStylesSet("default"), fallbackSet);
         }},
        {"release drops the default set",
         [](Scene& s) {
             // Fetched first, because after release() the manager no longer hands it out; the kept
             // pointer shows that the set itself was released too.
             auto const fallbackSet = s.manager->getDefaultStylesSet();
             s.manager->release();
             EXPECT_FALSE(s.manager->getDefaultStylesSet());
             EXPECT_FALSE(s.manager->getStylesSet("default"));
             EXPECT_FALSE(fallbackSet->isValid());
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.rule);
        // Each case gets its own manager, so sets left behind by one case cannot change the next.
        Scene scene;
        scene.manager->initialize();
        c.check(scene);
    }
}

TEST(StylesSetTest, ManagerBeforeInitializeHasNoSet) {
    varmo::test::TestRenderView view;
    auto const manager = StyleFactory::CreateStyleManager(view);
    EXPECT_FALSE(manager->getStylesSet("default"));
    EXPECT_FALSE(manager->getDefaultStylesSet());
    // Both calls run with no default set in place; the test passes as long as they return.
    manager->clear();
    manager->release();
}

TEST(StylesSetTest, FailedBakeLeavesTheSetUsable) {
    auto const set = namedSet("city");
    auto const broken = StyleFactory::CreatePalleteStyles("broken");
    broken->addStyle(0, StyleFactory::CreatePalleteStyle(StyleData()));
    // Ids 0 and 2 leave a gap at 1, and the bake's map lookup throws on the missing key.
    broken->addStyle(2, StyleFactory::CreatePalleteStyle(StyleData()));
    try {
        set->addStyles(broken);
        FAIL() << "the bake should fail";
    } catch (std::out_of_range const& error) {
        EXPECT_STREQ(error.what(), "unordered_map::at: key not found");
    }
    // The group that threw was not kept under its name, so the name falls back and stays free for
    // the later group.
    EXPECT_EQ(set->getStyles("broken")->getName(), "default");
    EXPECT_FALSE(baked(broken));
    // The lock was let go: the next group goes in.
    auto const good = lineGroup("roads");
    set->addStyles(good);
    EXPECT_EQ(set->getStyles("roads"), good);
    // So does a group of the failed name once it can bake.
    auto const repaired = StyleFactory::CreatePalleteStyles("broken");
    repaired->addStyle(0, StyleFactory::CreatePalleteStyle(StyleData()));
    set->addStyles(repaired);
    EXPECT_EQ(set->getStyles("broken"), repaired);
}

TEST(StylesSetTest, GroupsAddedBeforeInitializeStay) {
    auto const set = StyleFactory::CreateStylesSet();
    EXPECT_FALSE(set->isValid());
    // Before initialize() there is no default group to fall back to, so the answer is null.
    EXPECT_FALSE(set->getStyles("roads"));
    EXPECT_FALSE(set->getIconManager());
    auto const group = lineGroup("roads");
    set->addStyles(group);
    // A null group is ignored; the set must still initialise and keep the real one.
    set->addStyles(nullptr);
    set->initialize();
    EXPECT_TRUE(set->isValid());
    EXPECT_EQ(set->getStyles("roads"), group);
}

TEST(StylesSetTest, StyleLookupFallsBackToAStyleOfTheGroup) {
    PalleteStyles group("g");
    EXPECT_EQ(group.getStyle(0), nullptr);
    auto const only = StyleFactory::CreatePalleteStyle(StyleData());
    group.addStyle(4, only);
    // A second style under an id already taken is dropped, as with groups and sets, so id 4 still
    // gives the first.
    group.addStyle(4, StyleFactory::CreatePalleteStyle(StyleData()));
    EXPECT_EQ(group.getStyle(4), only);
    EXPECT_EQ(group.getStyle(99), only);
}

// Lookups are answered from a cache of the calling thread: one made before a
// change must never answer after it, and what a thread looked up must not
// outlive its removal beyond that thread's next lookup.
TEST(StylesSetTest, LookupsMadeBeforeAChangeNeverAnswerAfterIt) {
    struct Case {
        const char* change;
        std::function<void(Scene&)> check;
    };
    Case const cases[] = {
        {"a set added, removed and replaced under a name already looked up",
         [](Scene& s) {
             auto const fallback = s.manager->getDefaultStylesSet();
             // Puts the fallback in the thread's cache under city, so the checks below would see
             // it again if adding a set did not invalidate the entry.
             EXPECT_EQ(s.manager->getStylesSet("city"), fallback);
             auto const first = namedSet("city");
             s.manager->addStylesSet(first);
             EXPECT_EQ(s.manager->getStylesSet("city"), first);
             s.manager->removeStylesSet("city");
             EXPECT_EQ(s.manager->getStylesSet("city"), fallback);
             auto const second = namedSet("city");
             s.manager->addStylesSet(second);
             EXPECT_EQ(s.manager->getStylesSet("city"), second);
             s.manager->clear();
             EXPECT_EQ(s.manager->getStylesSet("city"), fallback);
             s.manager->release();
             EXPECT_FALSE(s.manager->getStylesSet("city"));
             EXPECT_FALSE(s.manager->getStylesSet("default"));
             s.manager->initialize();
             // The new default set must be a different object. The old one is still held by
             // fallback, so its address cannot have been reused.
             EXPECT_NE(s.manager->getStylesSet("city"), fallback);
             EXPECT_EQ(s.manager->getStylesSet("city"), s.manager->getDefaultStylesSet());
         }},
        {"a group added to and released from a set under a name already looked up",
         [](Scene& s) {
             auto const set = namedSet("city");
             auto const fallback = set->getStyles("roads");
             EXPECT_EQ(fallback->getName(), "default");
             auto const roads = lineGroup("roads");
             set->addStyles(roads);
             EXPECT_EQ(set->getStyles("roads"), roads);
             set->release(s.view.getGraphicsDevice());
             EXPECT_EQ(set->getStyles("roads"), fallback);
         }},
        {"two managers looked up by the same names keep their own sets",
         [](Scene& s) {
             Scene other;
             other.manager->initialize();
             auto const mine = namedSet("city");
             auto const theirs = namedSet("city");
             s.manager->addStylesSet(mine);
             other.manager->addStylesSet(theirs);
             // The first round fills the cache for both managers and the second reads from it; a
             // cache keyed by name alone would give one manager the other's set.
             for (int round = 0; round < 2; ++round) {
                 EXPECT_EQ(s.manager->getStylesSet("city"), mine);
                 EXPECT_EQ(other.manager->getStylesSet("city"), theirs);
             }
         }},
        {"a removed set is let go at the thread's next lookup",
         [](Scene& s) {
             std::weak_ptr<IStylesSet> watched;
             {
                 // The inner scope drops the local pointer, so after the removal only the thread's
                 // cache could still hold the set.
                 auto const set = namedSet("city");
                 watched = set;
                 s.manager->addStylesSet(set);
                 EXPECT_EQ(s.manager->getStylesSet("city"), set);
                 s.manager->removeStylesSet("city");
             }
             // The result does not matter; the lookup itself makes the thread drop what it cached.
             s.manager->getStylesSet("city");
             EXPECT_TRUE(watched.expired());
         }},
        {"the sets of a manager gone are let go at the thread's next lookup",
         [](Scene& s) {
             std::weak_ptr<IStylesSet> watched;
             {
                 // Destroyed at the end of the scope without a call to release(), so the thread's
                 // cache may still hold the set of a manager that is gone.
                 Scene gone;
                 gone.manager->initialize();
                 auto const set = namedSet("city");
                 watched = set;
                 gone.manager->addStylesSet(set);
                 EXPECT_EQ(gone.manager->getStylesSet("city"), set);
             }
             // A different manager and a different name are enough: the cleanup is not tied to
             // asking for the set that went.
             s.manager->getStylesSet("harbour");
             EXPECT_TRUE(watched.expired());
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.change);
        Scene scene;
        scene.manager->initialize();
        c.check(scene);
    }
}

}  // namespace

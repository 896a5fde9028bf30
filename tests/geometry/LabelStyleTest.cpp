// Label styles, groups, sets and the view's label style manager.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "support/TestRenderView.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/raster/IIconManager.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo::geometry::style;
using varmo::geometry::factory::LabelStyleFactory;

LabelStyleData dataOfScale(float scale) {
    LabelStyleData data;
    data.scale = scale;
    return data;
}

// Numbers the scales 1, 2, 3 by position, so a style read back by level tells which entry it came
// from, even when two entries name the same level.
PerLevelLabelStyleDatas entriesAt(std::vector<std::uint32_t> const& levels) {
    PerLevelLabelStyleDatas entries;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        entries.push_back({levels[i], dataOfScale(static_cast<float>(i + 1))});
    }
    return entries;
}

// Each case: entry levels, then (level, expected entry index or -1 for a
// throw). The scale of entry i is i + 1.
struct LevelCase {
    std::vector<std::uint32_t> levels;
    std::vector<std::pair<std::uint32_t, int>> probes;
    std::size_t indexCount;
};

TEST(LabelStyle, PerLevelEntriesMapLevelRanges) {
    // The table length follows the last entry's level, held between 25 and 256: {5, 12} gives 25,
    // {30} gives 30 and 4000000000 gives 256. Levels below the first entry use that entry, so
    // level 0 maps to entry 0 in {5, 12}. Of two entries at one level the later wins, so level 3
    // in {0, 3, 3, 7} gives entry 2. The first level past the table throws.
    std::vector<LevelCase> const cases{
        {{5, 12}, {{0, 0}, {4, 0}, {5, 0}, {11, 0}, {12, 1}, {24, 1}, {25, -1}}, 25},
        {{30}, {{0, 0}, {29, 0}, {30, -1}}, 30},
        {{0, 3, 3, 7}, {{0, 0}, {2, 0}, {3, 2}, {6, 2}, {7, 3}, {24, 3}}, 25},
        {{0}, {{0, 0}, {24, 0}, {25, -1}}, 25},
        // Levels from a downloaded document cannot make a huge table.
        {{4000000000u}, {{0, 0}, {255, 0}, {256, -1}}, 256},
        {{0, 4000000000u}, {{0, 0}, {255, 0}, {256, -1}}, 256},
    };
    for (auto const& c : cases) {
        auto style = LabelStyleFactory::CreatePerLevelStyle(entriesAt(c.levels));
        EXPECT_EQ(style->getCount(), c.levels.size());
        EXPECT_EQ(style->getIndices().size(), c.indexCount) << c.levels.front();
        for (auto const& [level, index] : c.probes) {
            if (index < 0) {
                EXPECT_THROW(style->getData(level), std::out_of_range) << "level " << level;
            } else {
                EXPECT_EQ(style->getData(level).scale, static_cast<float>(index + 1)) << "level " << level;
            }
        }
    }
}

TEST(LabelStyle, EmptyPerLevelListIsOneDefaultEntry) {
    // The capture is set up before the style is created, so that the log line about the missing
    // entries falls within its lifetime.
    varmo::test::LogCapture log;
    auto style = LabelStyleFactory::CreatePerLevelStyle({});
    ASSERT_EQ(style->getCount(), 1u);
    ASSERT_EQ(style->getDatas().size(), 1u);
    EXPECT_EQ(style->getDatas().front().level, 0u);
    // The default entry sits at level 0 but answers level 10 as well, and it carries one text
    // format, so formats.front() can be read.
    ASSERT_EQ(style->getData(10).text.formats.size(), 1u);
    EXPECT_EQ(style->getData(10).text.formats.front().size, 16u);
    EXPECT_TRUE(log.contains("per-level label style without entries"));
}

TEST(LabelStyle, SingleStyleAnswersEveryLevel) {
    auto style = LabelStyleFactory::CreateStyle(dataOfScale(3.0f));
    EXPECT_EQ(style->getCount(), 1u);
    EXPECT_EQ(&style->getData(0), &style->getData(20));
    EXPECT_EQ(style->getData(20).scale, 3.0f);
    EXPECT_EQ(style->getIndices(), std::vector<std::uint32_t>{0});
    auto other = LabelStyleFactory::CreateStyle(dataOfScale(1.0f));
    // The two styles hand out the same index list object, so the list must not be treated as
    // belonging to one style.
    EXPECT_EQ(&style->getIndices(), &other->getIndices());
}

TEST(LabelStyles, UnknownIdGivesDefaultStyleAndFirstStyleStays) {
    auto group = LabelStyleFactory::CreateStyles("poi");
    EXPECT_EQ(group->getName(), "poi");
    // An id that was not added still yields a usable style with one text format and no icon image.
    auto const& fallback = group->getStyle(42)->getData(0);
    ASSERT_EQ(fallback.text.formats.size(), 1u);
    EXPECT_EQ(fallback.text.formats[0].fontName, "");
    EXPECT_EQ(fallback.text.formats[0].size, 16u);
    EXPECT_EQ(fallback.text.formats[0].color, varmo::image::Color(0x222222FFu));
    EXPECT_EQ(fallback.icon.image, nullptr);

    auto first = LabelStyleFactory::CreateStyle(dataOfScale(2.0f));
    group->addStyle(7, first);
    // A second style under a used id is dropped: id 7 keeps the object with scale 2.
    group->addStyle(7, LabelStyleFactory::CreateStyle(dataOfScale(5.0f)));
    EXPECT_EQ(group->getStyle(7), first);
}

TEST(LabelStylesSet, InitializeMakesDefaultGroupAndIconsReleaseKeepsThem) {
    auto set = LabelStyleFactory::CreateStylesSet();
    EXPECT_FALSE(set->isValid());
    // Before initialize there is no default group to fall back on, hence null.
    EXPECT_EQ(set->getStyles("x"), nullptr);
    set->initialize();
    set->setName("doc");
    EXPECT_TRUE(set->isValid());
    EXPECT_EQ(set->getName(), "doc");
    ASSERT_NE(set->getIconManager(), nullptr);
    auto fallback = set->getStyles("missing");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->getName(), "default");

    auto group = LabelStyleFactory::CreateStyles("road");
    set->addStyles(group);
    set->addStyles(LabelStyleFactory::CreateStyles("road"));
    EXPECT_EQ(set->getStyles("road"), group);

    set->release();
    EXPECT_FALSE(set->isValid());
    // release drops the named group but keeps the default one, so a late lookup on a released set
    // still gets a group.
    EXPECT_EQ(set->getStyles("road"), fallback);
    EXPECT_NE(set->getIconManager(), nullptr);
}

TEST(LabelStyleManager, DefaultSetFallbackReleaseClearAndScale) {
    varmo::test::TestRenderView view;
    auto manager = LabelStyleFactory::CreateStyleManager(view);
    EXPECT_EQ(manager->getStylesSet("default"), nullptr);
    EXPECT_EQ(manager->getExtraStyleScale(), 1.0f);
    manager->initialize();
    auto defaultSet = manager->getDefaultStylesSet();
    ASSERT_NE(defaultSet, nullptr);
    EXPECT_EQ(defaultSet->getName(), "default");
    EXPECT_EQ(manager->getStylesSet("nothing"), defaultSet);

    auto doc = LabelStyleFactory::CreateStylesSet();
    doc->initialize();
    doc->setName("doc");
    manager->addStylesSet(doc);
    EXPECT_EQ(manager->getStylesSet("doc"), doc);
    manager->removeStylesSet("doc");
    // Removal takes the set out of the table without releasing it, so its holder can add it again,
    // as happens below. clear differs: it releases the set as well.
    EXPECT_TRUE(doc->isValid());
    EXPECT_EQ(manager->getStylesSet("doc"), defaultSet);
    manager->addStylesSet(doc);
    {
        // The first set of a name stays, and a second one is not dropped
        // without a word.
        varmo::test::LogCapture log;
        auto other = LabelStyleFactory::CreateStylesSet();
        other->initialize();
        other->setName("doc");
        manager->addStylesSet(other);
        // Adding the very set that is already held is silent, so the line count below stays at
        // one.
        manager->addStylesSet(doc);
        EXPECT_EQ(manager->getStylesSet("doc"), doc);
        EXPECT_EQ(log.count("label styles set \"doc\" is already held"), 1u);
        EXPECT_EQ(log.lines().size(), 1u);
        // The manager refused this set and so will not release it in clear; that stays with its
        // creator.
        other->release();
    }

    manager->setExtraStyleScale(1.5f);
    EXPECT_EQ(manager->getExtraStyleScale(), 1.5f);

    // release drops only the default set; the table keeps it, released.
    manager->release();
    EXPECT_EQ(manager->getDefaultStylesSet(), nullptr);
    EXPECT_EQ(manager->getStylesSet("default"), defaultSet);
    EXPECT_FALSE(defaultSet->isValid());
    EXPECT_TRUE(doc->isValid());

    manager->clear();
    EXPECT_FALSE(doc->isValid());
    // The default set is gone as well by now, so an unknown name has no fallback left.
    EXPECT_EQ(manager->getStylesSet("doc"), nullptr);
}

// Importers look sets and groups up on workers while the render thread adds,
// removes and clears them.
TEST(LabelStylesConcurrency, LookupsWhileSetsComeAndGo) {
    varmo::test::TestRenderView view;
    auto manager = LabelStyleFactory::CreateStyleManager(view);
    manager->initialize();
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop variable changes while the threads run. t % 2
        // puts two workers on each name, so lookups of one name overlap.
        workers.emplace_back([&, t] {
            while (!stop.load()) {
                auto set = manager->getStylesSet("doc" + std::to_string(t % 2));
                if (set) {
                    auto group = set->getStyles("poi");
                    if (group) {
                        EXPECT_EQ(group->getStyle(1)->getCount(), 1u);
                    }
                }
                lookups.fetch_add(1);
            }
        });
    }
    for (int round = 0; round < 300; ++round) {
        for (int n = 0; n < 2; ++n) {
            auto set = LabelStyleFactory::CreateStylesSet();
            set->initialize();
            set->setName("doc" + std::to_string(n));
            auto group = LabelStyleFactory::CreateStyles("poi");
            group->addStyle(1, LabelStyleFactory::CreateStyle(LabelStyleData{}));
            set->addStyles(group);
            manager->addStylesSet(set);
        }
        if (round % 2 == 0) {
            // Clearing releases sets that a worker may still be using, while the odd rounds merely
            // take them out by name, so both ways of losing a set run against the lookups.
            manager->clear();
        } else {
            manager->removeStylesSet("doc0");
            manager->removeStylesSet("doc1");
        }
    }
    while (lookups.load() < 1000) std::this_thread::yield();
    // The wait above makes sure that the workers really ran before they are stopped. The joins
    // come before release, so no lookup reaches the manager afterwards.
    stop = true;
    for (auto& w : workers) w.join();
    manager->release();
}

}  // namespace

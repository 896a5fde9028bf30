/*
 * Pins the defaults, ordering, copy behaviour and presets of the types that configure content
 * loading. Compile-time checks cover the interface hierarchy; the tests then compare plain values,
 * with no manager or network running behind them. The tests share no state, so their order doesn't
 * matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <type_traits>

#include "varmo/content/ContentManagerOption.h"
#include "varmo/content/ContentType.h"
#include "varmo/content/IContentManager.h"
#include "varmo/base/io/net/DownloaderInfo.h"
#include "varmo/content/LoadingOption.h"

namespace varmo::content {
namespace {

// These fail the build rather than a test run. is_base_of_v also accepts a private base, so they
// don't prove that a pointer converts.
static_assert(std::is_base_of_v<base::invoke::IInvokable, IDownloaderManager>);
static_assert(std::is_base_of_v<base::event::IEventDispatcher, IContentManager>);
static_assert(std::is_base_of_v<base::object::IObject, ILazyCacheUpdator>);

TEST(ContentTypeTest, DefaultsToUnknownAndOrdersByteWiseByName) {
    EXPECT_EQ(ContentType().getName(), "unknown");
    EXPECT_EQ(ContentType("font"), ContentType(std::string("font")));
    EXPECT_NE(ContentType("font"), ContentType("fonts"));

    // Listed out of order on purpose, since the map sorts through operator<. Bytes decide, not the
    // alphabet: 'B' (0x42) comes before 'a' (0x61), and a prefix such as "a" comes before "ab".
    std::map<ContentType, int> ordered{{"b", 3}, {"ab", 2}, {"a", 1}, {"B", 0}};
    std::vector<std::string> names;
    for (auto const& [type, value] : ordered) {
        names.push_back(type.getName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b"}));
    EXPECT_TRUE(ContentType("a") < ContentType("ab"));
    EXPECT_FALSE(ContentType("ab") < ContentType("a"));
}

TEST(LoadingOptionTest, DefaultsDescribeAPlainNormalPriorityRequest) {
    LoadingOption const option;
    EXPECT_EQ(option.uri.getUri(), "");
    EXPECT_EQ(option.contentType.getName(), "unknown");
    EXPECT_EQ(option.priority, 1);
    EXPECT_EQ(option.retryMode, 0);
    EXPECT_EQ(option.timeout, 12000);
    EXPECT_EQ(option.tileKey, LoadingTileKey(0, 0, 0));
    EXPECT_EQ(option.group, "default");
    EXPECT_EQ(option.cacheType, -1);
    EXPECT_EQ(option.downloaderInfo, nullptr);
    EXPECT_FALSE(option.memoryCache);
    EXPECT_FALSE(option.lazyUpdate);
}

TEST(LoadingOptionTest, CopiesShareTheDownloadResult) {
    LoadingOption original;
    original.downloaderInfo = std::make_shared<base::io::net::DownloaderInfo>();
    // Copies the shared_ptr, not the object behind it, while priority is a plain value that each
    // option holds for itself.
    LoadingOption copy = original;
    copy.priority = kLoadingPriorityLow;
    // The content manager writes the result through its own copy; the caller's
    // option must see it.
    copy.downloaderInfo->code = 200;
    copy.downloaderInfo->cached = true;
    EXPECT_EQ(original.downloaderInfo, copy.downloaderInfo);
    EXPECT_EQ(original.downloaderInfo->code, 200);
    EXPECT_TRUE(original.downloaderInfo->cached);
    EXPECT_EQ(original.priority, kLoadingPriorityNormal);
}

TEST(ContentManagerOptionTest, PresetsFollowThePerformanceLevel) {
    struct Case {
        int level;
        ContentManagerOption expected;
    };
    // Level 7 stands for values outside 0 to 2: it gets the preset of level 0, and the last field
    // becomes 0, not 7.
    for (Case const& c : {Case{2, {8, 2, 2, 50, 5, 5, -1, 2}}, Case{1, {8, 1, 2, 40, 5, 5, -1, 1}},
                          Case{0, {6, 1, 2, 30, 5, 5, -1, 0}}, Case{7, {6, 1, 2, 30, 5, 5, -1, 0}}}) {
        EXPECT_EQ(MakePerformanceContentManagerOption(c.level), c.expected) << "level " << c.level;
    }
    EXPECT_EQ(MakeFontContentManagerOption(2), (ContentManagerOption{1, 1, 1, 0, 1, 1, 1, 2}));
}

}  // namespace
}  // namespace varmo::content

/*
 * Checks the in-memory side of the disk cache records: the buffer size chosen per performance
 * level, when an entity counts as valid, what trimming strips, and how header text becomes a map
 * and text again. No cache, database or file is opened. Most tests run a table of cases and build
 * a fresh entity for each, so no state carries over; the last one reuses a single entity on
 * purpose, because it checks what a second set call does to the first map.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/cache/DiskCacheEntity.h"
#include "varmo/base/cache/DiskCacheItem.h"

namespace {

using namespace varmo::base::cache;
using varmo::base::container::ByteArray;

TEST(DiskCacheRecords, BufferCapacityByPerformanceLevel) {
    struct Case {
        int level;
        int capacity;
    };
    // Levels 3 and -1 lie outside the three named by 0 to 2 and must fall back to 5000, the
    // capacity of level 1.
    for (Case c : {Case{0, 2500}, Case{1, 5000}, Case{2, 8000}, Case{3, 5000}, Case{-1, 5000}}) {
        EXPECT_EQ(DiskCacheBufferCapacity(static_cast<DiskCacheSpec>(c.level)), c.capacity) << c.level;
    }
}

TEST(DiskCacheRecords, EntityIsValidWithKeyAndBytes) {
    auto oneByte = std::make_shared<ByteArray>(1);
    oneByte->writeUint8(7);
    struct Case {
        const char* name;
        std::string key;
        std::shared_ptr<ByteArray> data;
        bool valid;
    };
    // Each invalid case breaks just one condition. The 16 passed in the last one is room, not
    // content: nothing is written, so the length stays 0.
    std::vector<Case> const cases = {
        {"key and one byte", "k", oneByte, true},
        {"empty key", "", oneByte, false},
        {"no data", "k", nullptr, false},
        {"data of length 0", "k", std::make_shared<ByteArray>(16), false},
    };
    for (auto const& c : cases) {
        DiskCacheEntity entity;
        entity.setKey(c.key);
        entity.setData(c.data);
        EXPECT_EQ(entity.isValid(), c.valid) << c.name;
    }
}

TEST(DiskCacheRecords, TrimStripsOnlyTabsAndLineEnds) {
    struct Case {
        std::string in, out;
    };
    // Spaces survive at the ends as well as inside, which is why " a " comes back unchanged.
    std::vector<Case> const cases = {
        {"\t\r\n", ""},
        {"", ""},
        {" a ", " a "},
        {"\ta b\r\n", "a b"},
        {"\n\nx\t", "x"},
        {"x", "x"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(trim(c.in), c.out) << '"' << c.in << '"';
    }
}

using Headers = std::map<std::string, std::string>;

// Copies the values out so that maps compare by text, not by pointer. The entity must already have
// a map, since the pointer is dereferenced unchecked.
Headers headersOf(DiskCacheEntity const& entity) {
    Headers out;
    for (auto const& [name, value] : *entity.getResponseHeaders()) {
        out[name] = *value;
    }
    return out;
}

TEST(DiskCacheRecords, ParsesAndPrintsResponseHeaders) {
    struct Case {
        const char* name;
        std::string text;
        Headers parsed;
        std::string printed;
    };
    // A value starts right after the first colon and keeps its leading space, while printing adds
    // ": " itself: "B: 2" is held as " 2" and printed with two spaces.
    std::vector<Case> const cases = {
        {"two lines, sorted by name", "B: 2\r\nA: 1\r\n", {{"A", " 1"}, {"B", " 2"}}, "A:  1\r\nB:  2\r\n"},
        {"later line wins", "X:1\nX:2\n", {{"X", "2"}}, "X: 2\r\n"},
        {"no final line feed", "X:1", {}, ""},
        {"text after the last line feed dropped", "A:1\nB:2", {{"A", "1"}}, "A: 1\r\n"},
        {"value with a colon", "Date: 12:30\n", {{"Date", " 12:30"}}, "Date:  12:30\r\n"},
        {"line without a colon skipped", "garbage\nA:1\n", {{"A", "1"}}, "A: 1\r\n"},
        {"empty value not printed", "A:\nB:2\n", {{"A", ""}, {"B", "2"}}, "B: 2\r\n"},
        {"empty name not printed", ":v\nB:2\n", {{"", "v"}, {"B", "2"}}, "B: 2\r\n"},
    };
    for (auto const& c : cases) {
        DiskCacheEntity entity;
        entity.setResponseHeaders(c.text);
        // Must be fatal: headersOf would dereference the null map.
        ASSERT_NE(entity.getResponseHeaders(), nullptr) << c.name;
        EXPECT_EQ(headersOf(entity), c.parsed) << c.name;
        EXPECT_EQ(*entity.getResponseHeaderString(), c.printed) << c.name;
    }
}

TEST(DiskCacheRecords, HeaderTextReplacesOrKeepsTheMap) {
    DiskCacheEntity entity;
    EXPECT_EQ(entity.getResponseHeaders(), nullptr);
    EXPECT_EQ(*entity.getResponseHeaderString(), "");

    entity.setResponseHeaders(std::string("A:1\n"));
    // Holding this pointer keeps the first map alive, so a later map cannot reuse its address and
    // pass for it.
    auto const first = entity.getResponseHeaders();
    entity.setResponseHeaders(std::string());  // empty text: the map stays
    EXPECT_EQ(entity.getResponseHeaders(), first);
    entity.setResponseHeaders(std::string("X:1"));  // no complete line: an empty map replaces it
    ASSERT_NE(entity.getResponseHeaders(), first);
    EXPECT_TRUE(entity.getResponseHeaders()->empty());

    auto shared = std::make_shared<DiskCacheEntity::ResponseHeaders>();
    (*shared)["K"] = std::make_shared<std::string>("v");
    // A map passed in is adopted, not copied, hence the pointer comparison below.
    entity.setResponseHeaders(shared);
    EXPECT_EQ(entity.getResponseHeaders(), shared);
    EXPECT_EQ(*entity.getResponseHeaderString(), "K: v\r\n");
}

}  // namespace

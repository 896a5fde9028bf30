/*
 * Writes a set of cache moves and removals to a journal file, reads it back, and checks what
 * survives when the file is complete, cut short or damaged. One sample goes through all three
 * tests, so its awkward field values meet each of those conditions. The tests reach past the
 * journal to the raw file through two small helpers, which let them measure a record's length and
 * plant a broken text. A missing journal makes the read return false, while a broken one still
 * returns true with whatever whole records it begins with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>
#include <string>

#include "support/FileSizeLimit.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/cache/FileMoveJournal.h"

namespace {

using varmo::base::cache::DiskCacheType;
using varmo::base::cache::FileMoveJournal;

std::string readWhole(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWhole(std::string const& path, std::string const& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

FileMoveJournal::Content sample() {
    FileMoveJournal::Content content;
    content.clearAll = true;
    // The key holds a newline, a colon and a zero byte, so a reader that split on separators would
    // break it. The explicit length 6 is needed because a plain C string would end at the zero
    // byte and lose the last two characters.
    content.moves.push_back({std::string("a\nb:\0c", 6), DiskCacheType::Normal, "12/7", true, DiskCacheType::LongTerm,
                             "", 1234, -5, 1700000000123, 3600});
    content.moves.push_back({"plain", DiskCacheType::LongTerm, "", false, DiskCacheType::Normal, "", 1, 2, 3, 4});
    content.removals.push_back({"gone/key", DiskCacheType::Normal, "0/99"});
    return content;
}

TEST(FileMoveJournal, WrittenRecordsReadBackWhole) {
    varmo::test::ScopedTempDir dir;
    FileMoveJournal journal(dir.file("journal"));
    FileMoveJournal::Content none;
    EXPECT_FALSE(journal.read(&none)) << "no journal yet";

    ASSERT_TRUE(journal.write(sample()));
    FileMoveJournal::Content back;
    ASSERT_TRUE(journal.read(&back));
    EXPECT_TRUE(back.clearAll);
    ASSERT_EQ(back.moves.size(), 2u);
    auto const& m = back.moves[0];
    EXPECT_EQ(m.key, std::string("a\nb:\0c", 6));
    EXPECT_EQ(m.type, DiskCacheType::Normal);
    EXPECT_EQ(m.dir, "12/7");
    EXPECT_TRUE(m.replaces);
    EXPECT_EQ(m.oldType, DiskCacheType::LongTerm);
    EXPECT_EQ(m.size, 1234);
    EXPECT_EQ(m.atime, -5);
    EXPECT_EQ(m.ctime, 1700000000123);
    EXPECT_EQ(m.maxage, 3600);
    EXPECT_FALSE(back.moves[1].replaces);
    ASSERT_EQ(back.removals.size(), 1u);
    EXPECT_EQ(back.removals[0].key, "gone/key");
    EXPECT_EQ(back.removals[0].dir, "0/99");

    journal.remove();
    EXPECT_FALSE(journal.read(&none));
}

// A journal the file system stops short (a full disk) is not left behind:
// the commit it was written for goes on without it, and a stale record would
// be taken, at a later start, for the work of a later commit.
TEST(FileMoveJournal, AJournalCutShortIsNotLeftBehind) {
    varmo::test::ScopedTempDir dir;
    FileMoveJournal journal(dir.file("journal"));
    // A complete journal is in place first, so the failed write below has to get rid of the old
    // records as well as its own prefix.
    ASSERT_TRUE(journal.write(sample()));
    {
        varmo::test::FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(journal.write(sample()));
    }
    FileMoveJournal::Content back;
    EXPECT_FALSE(journal.read(&back)) << readWhole(journal.path());
}

// A process that died while writing leaves a prefix: whole records before the
// cut are used, nothing after it, and no cut reads out of bounds.
TEST(FileMoveJournal, CutOrDamagedTextKeepsOnlyWholeRecords) {
    varmo::test::ScopedTempDir dir;
    FileMoveJournal journal(dir.file("journal"));
    // Where each record ends: the lengths of journals with the first ones only.
    FileMoveJournal::Content const full = sample();
    FileMoveJournal::Content partial;
    partial.clearAll = true;
    std::vector<std::size_t> ends;
    // Moves are written ahead of removals, so each length measured here is also the offset in the
    // full journal at which that move is complete.
    for (auto const& move : full.moves) {
        partial.moves.push_back(move);
        ASSERT_TRUE(journal.write(partial));
        ends.push_back(readWhole(journal.path()).size());
    }
    ASSERT_TRUE(journal.write(full));
    std::string const whole = readWhole(journal.path());
    // The cut stays below the full size, so the removal, being the last record, is incomplete in
    // each pass.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        writeWhole(journal.path(), whole.substr(0, cut));
        FileMoveJournal::Content back;
        ASSERT_TRUE(journal.read(&back)) << cut;
        // The clear mark takes the first two bytes; cuts 0 and 1 lose it.
        EXPECT_EQ(back.clearAll, cut >= 2) << cut;
        std::size_t const wholeMoves = static_cast<std::size_t>(std::count_if(
            ends.begin(), ends.end(), [&](std::size_t end) { return cut >= end; }));
        EXPECT_EQ(back.moves.size(), wholeMoves) << cut;
        EXPECT_TRUE(back.removals.empty()) << cut;
        if (wholeMoves > 0) {
            EXPECT_EQ(back.moves[0].key, full.moves[0].key) << cut;
        }
    }
    // The lengths here overflow 64 bits, equal the largest 64-bit value so that adding an offset
    // would wrap, are negative, or promise more bytes than follow.
    for (std::string const& damaged : {std::string("M99999999999999999999999:x\n"), std::string("M18446744073709551615:\n"),
                                      std::string("D5:abc"), std::string("M3:abc2:x1\n"), std::string("X\n"),
                                      std::string("M-1:\n"), std::string("D1:k1:9999999999999:\n")}) {
        writeWhole(journal.path(), damaged);
        FileMoveJournal::Content back;
        EXPECT_TRUE(journal.read(&back)) << damaged;
        EXPECT_TRUE(back.moves.empty()) << damaged;
        EXPECT_TRUE(back.removals.empty()) << damaged;
    }
}

}  // namespace

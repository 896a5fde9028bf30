/*
 * Checks File against the real file system: opening, reading and writing through ByteArray, and
 * the static calls that create, copy, clear and delete. Each test works in its own temporary
 * directory and judges the outcome with plain stream and lstat helpers, so an error in File cannot
 * hide itself. Misuse of an open or closed File shows up as a runtime_error with a fixed text,
 * whereas the static calls report through a bool, a log line or the state left on disk. A
 * LogCapture therefore has to exist before the call whose message is looked for.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/io/file/File.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::base::io::file::File;
using varmo::base::io::file::FileMode;
using varmo::test::LogCapture;
using varmo::test::ScopedTempDir;

void writeText(std::string const& path, std::string const& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readText(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened also gives an empty string, so comparing with "" does not prove
    // that the file exists.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool isDir(std::string const& path) {
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link to a directory is not counted as a
    // directory.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(std::string const& path) {
    struct stat st;
    // With lstat a dangling link still exists; stat would report it as missing, and the link
    // removal test would pass without the link being gone.
    return ::lstat(path.c_str(), &st) == 0;
}

std::unique_ptr<ByteArray> bytesOf(std::string const& text) {
    // The constructor argument is room, not length: an array built with a size but never written
    // counts as zero length when handed to File::write.
    auto array = std::make_unique<ByteArray>(static_cast<unsigned>(text.size()));
    array->writeBuffer(text.data(), static_cast<unsigned>(text.size()));
    return array;
}

void expectRuntimeError(std::function<void()> const& op, std::string const& message) {
    try {
        op();
        // ADD_FAILURE records the failure without throwing, so it is not caught below. An
        // exception of another type leaves this helper and fails the test by itself.
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(e.what(), message);
    }
}

TEST(File, MisuseThrowsItsMessage) {
    ScopedTempDir dir;
    std::string const existing = dir.file("existing.bin");
    writeText(existing, "0123456789");
    std::string const missing = dir.file("missing.bin");
    LogCapture log;

    File closed;
    expectRuntimeError([&] { closed.close(); }, "need to open a file before close");
    expectRuntimeError([&] {
        ByteArray target(16);
        closed.read(&target);
    }, "need to open a file before read");
    expectRuntimeError([&] { closed.write(*bytesOf("x")); }, "need to open a file before write");
    // The third argument asks for reading only, which is why a missing file is an error here and
    // is created when the argument is false. The same object is used for both failing opens, so a
    // failed open must leave it closed; otherwise the second would say "Already opened".
    expectRuntimeError([&] { closed.open(missing, FileMode::Binary, true, false); }, "Can't open a file: " + missing);
    expectRuntimeError([&] { closed.open(dir.path(), FileMode::Binary, true, false); },
                       "Can't open a file: " + dir.path());

    File open;
    // Opened for writing but without truncation, so the ten bytes must still be there after all
    // the refused calls.
    open.open(existing, FileMode::Binary, false, false);
    expectRuntimeError([&] { open.open(existing, FileMode::Binary, true, false); }, "Already opened: " + existing);
    EXPECT_TRUE(log.contains("Already opened: " + existing));
    expectRuntimeError([&] { open.write(ByteArray(8)); }, "write data length is zero");
    EXPECT_TRUE(log.contains("write data length is zero. " + existing));
    EXPECT_EQ(open.getLength(), 10u) << "a refused write leaves the length alone";
    expectRuntimeError([&] {
        ByteArray tooSmall(9);
        open.read(&tooSmall);
    }, "bytes'length is too short.");
    expectRuntimeError([&] {
        // Room counts from the position on.
        ByteArray target(12);
        // Twelve bytes of room less the three already written leave nine, one short of the ten in
        // the file.
        target.writeBuffer("abc", 3);
        open.read(&target);
    }, "bytes'length is too short.");
    // The refused calls are errors of the caller and do not mark the open file as failed.
    EXPECT_TRUE(open.isOK());
    open.close();
    EXPECT_EQ(readText(existing), "0123456789");
}

TEST(File, WriteCreatesAndReadReturnsTheWholeFile) {
    ScopedTempDir dir;
    std::string const path = dir.file("data.bin");
    std::string payload(70000, '\0');
    // The fixed seed gives the same bytes in each run, so a failure can be repeated. Random bytes
    // include zeros and line ends, which string handling or text translation would damage.
    std::mt19937 random(7);
    for (auto& c : payload) {
        c = static_cast<char>(random());
    }
    {
        File file;
        file.open(path, FileMode::Binary, false, false);
        EXPECT_EQ(file.getLength(), 0u) << "a missing file is created empty";
        EXPECT_TRUE(exists(path));
        auto data = bytesOf(payload);
        data->setPosition(100);  // writing starts from the first byte, not the position
        file.write(*data);
        EXPECT_EQ(file.getLength(), payload.size());
        EXPECT_TRUE(file.isOK());
        file.close();
    }
    EXPECT_EQ(readText(path), payload);

    File file;
    file.open(path, FileMode::Binary, true, false);
    ASSERT_EQ(file.getLength(), payload.size());
    // Room for exactly the file's length is enough; the read needs no spare byte.
    ByteArray target(file.getLength());
    file.read(&target);
    EXPECT_EQ(target.getLength(), payload.size());
    // The position is back at the start after a read, so the caller can decode at once without
    // rewinding.
    EXPECT_EQ(target.getPosition(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.getBegin()), target.getLength()), payload);
    // Reading again starts over.
    ByteArray again(file.getLength());
    file.read(&again);
    EXPECT_EQ(std::memcmp(again.getBegin(), target.getBegin(), payload.size()), 0);
    file.close();

    // Truncating empties the file; without it the old bytes stay past a short write.
    File rewrite;
    rewrite.open(path, FileMode::Binary, false, false);
    // Five bytes go over the first five of 70000, and the size stays 70000.
    rewrite.write(*bytesOf("short"));
    rewrite.close();
    EXPECT_EQ(readText(path).substr(0, 5), "short");
    EXPECT_EQ(readText(path).size(), payload.size());
    File truncated;
    truncated.open(path, FileMode::Binary, false, true);
    EXPECT_EQ(truncated.getLength(), 0u);
    truncated.close();
    EXPECT_EQ(readText(path), "");
}

TEST(File, ReadOfAFileThatShrankThrows) {
    ScopedTempDir dir;
    std::string const path = dir.file("shrinking.bin");
    writeText(path, std::string(4096, 'x'));
    File file;
    file.open(path, FileMode::Binary, true, false);
    // The cut comes after the open: 4096 bytes were there then and 100 are left, so the read
    // cannot fill what it was promised.
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    ByteArray target(file.getLength());
    EXPECT_THROW(file.read(&target), std::runtime_error);
    // The 100 bytes that could be read are not passed off as content: the length stays zero.
    EXPECT_EQ(target.getLength(), 0u);
}

TEST(File, CreateDirectory) {
    ScopedTempDir dir;
    LogCapture log;
    // The flag `created` is both the expected return value and whether a directory stands at the
    // path afterwards.
    struct Case {
        std::string path;
        bool recursive;
        bool created;
    };
    std::vector<Case> const cases = {
        {dir.file("a/b/c"), true, true},
        {dir.file("d/e/f/"), true, true},
        {dir.file("a/b/c"), true, true},  // already there
        {dir.file("single"), false, true},
        {dir.file("g/h"), false, false},  // the parent is missing
        {dir.file("plain.txt/sub"), true, false},
    };
    // Written after the table is built but before it is used, since the table holds nothing but
    // paths. The last case needs a regular file where a parent directory should be.
    writeText(dir.file("plain.txt"), "not a directory");
    for (auto const& c : cases) {
        EXPECT_EQ(File::CreateDirectory(c.path, c.recursive), c.created) << c.path;
        EXPECT_EQ(isDir(c.path), c.created) << c.path;
    }
    // The logged path ends at plain.txt/, the level that could not be made, and not at the full
    // path asked for.
    EXPECT_TRUE(log.contains("cannot create directory : " + dir.file("plain.txt/")));
    // An empty path counts as created, although IsExist says no to it.
    EXPECT_TRUE(File::CreateDirectory("", true));

    EXPECT_FALSE(File::IsExist(""));
    EXPECT_TRUE(File::IsExist(dir.file("plain.txt")));
    EXPECT_TRUE(File::IsExist(dir.file("d/e/f")));
    EXPECT_FALSE(File::IsExist(dir.file("nothing")));
}

TEST(File, DeleteFileIsTrueOnlyWhenTheFileIsGone) {
    ScopedTempDir dir;
    writeText(dir.file("present"), "x");
    writeText(dir.file("regular"), "x");
    ASSERT_EQ(::mkdir(dir.file("directory").c_str(), 0755), 0);
    struct Case {
        std::string path;
        bool result;
    };
    // The result tells whether the name is free afterwards, so a missing file is a success. A path
    // below a regular file is a failure even though nothing is there, because the error is ENOTDIR
    // and not ENOENT.
    std::vector<Case> cases = {
        {dir.file("present"), true},
        {dir.file("missing"), true},
        {dir.file("directory"), false},    // EISDIR
        {dir.file("regular/child"), false},  // ENOTDIR
    };
    if (::geteuid() != 0) {  // root may unlink anywhere
        ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0755), 0);
        writeText(dir.file("locked/file"), "x");
        // Unlinking needs write permission on the directory, not on the file, so the directory is
        // the one made read-only. Its mode is restored at the end, or its content could not be
        // removed later.
        ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
        cases.push_back({dir.file("locked/file"), false});  // EACCES
    }
    for (auto const& c : cases) {
        EXPECT_EQ(File::DeleteFile(c.path), c.result) << c.path;
    }
    EXPECT_FALSE(exists(dir.file("present")));
    EXPECT_TRUE(isDir(dir.file("directory")));
    ::chmod(dir.file("locked").c_str(), 0755);
}

TEST(File, CopyFile) {
    ScopedTempDir dir;
    LogCapture log;
    std::string payload;
    for (int i = 0; i < 5000; ++i) {  // not a whole number of blocks
        // As 31 is odd, the low byte runs through all 256 values before it repeats, so a misplaced
        // or missing stretch is likely to show in the comparison.
        payload.push_back(static_cast<char>(i * 31));
    }
    writeText(dir.file("source"), payload);
    // Without truncation, 4000 of these bytes would remain behind the 5000 copied ones.
    writeText(dir.file("target"), std::string(9000, 'o'));  // longer, so it must be truncated
    EXPECT_TRUE(File::CopyFile(dir.file("source"), dir.file("target")));
    EXPECT_EQ(readText(dir.file("target")), payload);

    EXPECT_FALSE(File::CopyFile(dir.file("missing"), dir.file("other")));
    EXPECT_TRUE(log.contains("copyFile failed to open source file."));
    // A source that cannot be opened must not leave an empty target behind.
    EXPECT_FALSE(exists(dir.file("other")));
    EXPECT_FALSE(File::CopyFile(dir.file("source"), dir.file("no/such/dir/target")));
    EXPECT_TRUE(log.contains("copyFile failed to open destination file."));
    // A directory opens for reading but yields a read error, not an empty copy.
    EXPECT_FALSE(File::CopyFile(dir.path(), dir.file("copy-of-dir")));
}

// root/
//   a.txt, .hidden, .hiddendir/keep, sub/b.txt, sub/deeper/c.txt, sub/.also
void makeTree(std::string const& root) {
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/sub").c_str(), 0755);
    ::mkdir((root + "/sub/deeper").c_str(), 0755);
    ::mkdir((root + "/.hiddendir").c_str(), 0755);
    writeText(root + "/a.txt", "a");
    writeText(root + "/.hidden", "h");
    writeText(root + "/.hiddendir/keep", "k");
    writeText(root + "/sub/b.txt", "b");
    writeText(root + "/sub/deeper/c.txt", "c");
    // This hidden file keeps sub alive when the visible entries around it are removed.
    writeText(root + "/sub/.also", "s");
}

TEST(File, ClearAndRemoveDirectoryLeaveHiddenEntries) {
    ScopedTempDir dir;
    std::string const root = dir.file("tree");
    makeTree(root);
    File::ClearDirectory((root + "/").c_str());
    EXPECT_TRUE(isDir(root));
    EXPECT_FALSE(exists(root + "/a.txt"));
    // The directory deeper holds nothing hidden, so it goes completely, unlike its parent.
    EXPECT_FALSE(exists(root + "/sub/deeper"));
    EXPECT_TRUE(exists(root + "/.hidden"));
    EXPECT_TRUE(exists(root + "/.hiddendir/keep"));
    // A hidden entry inside a child keeps that child too.
    EXPECT_TRUE(exists(root + "/sub/.also"));

    std::string const plain = dir.file("plain");
    ::mkdir(plain.c_str(), 0755);
    ::mkdir((plain + "/x").c_str(), 0755);
    // There is no hidden entry at any level here, so the removal can take the top directory as
    // well.
    writeText(plain + "/x/y", "y");
    File::RemoveDirectory(plain.c_str());
    EXPECT_FALSE(exists(plain));

    File::RemoveDirectory(root.c_str());
    EXPECT_TRUE(exists(root + "/.hidden")) << "removal fails quietly while hidden entries remain";
    File::RemoveDirectory(dir.file("missing").c_str());  // nothing to do
}

TEST(File, RemovalNeverFollowsSymbolicLinks) {
    for (bool clear : {true, false}) {
        ScopedTempDir dir;
        std::string const outside = dir.file("outside");
        ::mkdir(outside.c_str(), 0755);
        ::mkdir((outside + "/nested").c_str(), 0755);
        writeText(outside + "/precious", "p");
        writeText(outside + "/nested/also", "q");
        std::string const root = dir.file("tree");
        makeTree(root);
        // The links cover a directory at the top level, a file one level down and a target that
        // does not exist. A walk that used stat would descend into the first and delete files
        // outside the tree.
        ASSERT_EQ(::symlink(outside.c_str(), (root + "/link-to-dir").c_str()), 0);
        ASSERT_EQ(::symlink((outside + "/precious").c_str(), (root + "/sub/link-to-file").c_str()), 0);
        ASSERT_EQ(::symlink("/nonexistent/target", (root + "/dangling").c_str()), 0);

        if (clear) {
            File::ClearDirectory(root.c_str());
        } else {
            File::RemoveDirectory(root.c_str());
        }
        EXPECT_EQ(readText(outside + "/precious"), "p") << (clear ? "clear" : "remove");
        EXPECT_EQ(readText(outside + "/nested/also"), "q");
        // The links themselves are entries of the tree and go.
        EXPECT_FALSE(exists(root + "/link-to-dir"));
        EXPECT_FALSE(exists(root + "/sub/link-to-file"));
        EXPECT_FALSE(exists(root + "/dangling"));
    }
}

TEST(File, OverLongChildPathsAreSkippedWithALogLine) {
    ScopedTempDir dir;
    // Nest directories until a child path passes 1999 characters.
    std::string deep = dir.file("tree");
    ::mkdir(deep.c_str(), 0755);
    std::string const root = deep;
    std::string const level(200, 'd');
    // Each pass adds 201 characters, the slash included, and the loop stops while the directory
    // path is still below 1900, leaving space for a file name that reaches the limit.
    while (deep.size() + level.size() + 1 < 1900) {
        deep += "/" + level;
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    // The slash is subtracted too. With a directory path of 1850 characters the names get 148 and
    // 149 letters, which makes the paths exactly 1999 and 2000 long.
    std::string const fits = deep + "/" + std::string(1999 - deep.size() - 1, 'f');
    std::string const tooLong = deep + "/" + std::string(2000 - deep.size() - 1, 'f');
    ASSERT_EQ(fits.size(), 1999u);
    ASSERT_EQ(tooLong.size(), 2000u);
    writeText(fits, "fits");
    writeText(tooLong, "too long");
    writeText(root + "/short", "s");
    LogCapture log;
    // One skipped child must not end the walk: the short file and the one just within the limit
    // still go. The directories above the skipped file stay, as they are not empty.
    File::ClearDirectory(root.c_str());
    EXPECT_FALSE(exists(root + "/short"));
    EXPECT_FALSE(exists(fits));
    EXPECT_EQ(readText(tooLong), "too long");
    EXPECT_TRUE(log.contains("path too long"));
}

}  // namespace

/*
 * Exercises asset lookup against a real directory tree: how a name becomes a path, how a file
 * below the root is read, and which paths are refused. The fixture builds that tree on disk for
 * its tests, so symbolic links and parent steps meet the actual file system. The accessor reports
 * a failure by throwing, and the asset manager on top of it turns the same failure into an empty
 * byte array and one logged line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/bridge/AssetAccessorHost.h"
#include "varmo/content/asset/AssetManager.h"

namespace {

using namespace varmo;
using app::host::AssetAccessorHost;
using test::LogCapture;
using test::ScopedTempDir;

// An asset root with one document, an empty file and a secret beside it.
class AssetAccessorHostTest : public ::testing::Test {
protected:
    // Each stream is a temporary, so its file is flushed and closed at the end of the statement,
    // before a test reads it. The body can use dir and accessor because their member initialisers
    // have already run.
    AssetAccessorHostTest() {
        std::filesystem::create_directories(root() + "svc/config/layers");
        std::ofstream(root() + "svc/config/layers/a.json") << "{\"a\":1}";
        std::ofstream(root() + "empty.txt");
        std::ofstream(dir.path() + "/secret.txt") << "secret";
        accessor->setRootPath(root());
    }

    // Ends in a slash because the accessor joins root and name as they are.
    std::string root() const { return dir.path() + "/assets/"; }

    ScopedTempDir dir{"varmo-assets"};
    std::shared_ptr<AssetAccessorHost> accessor = std::make_shared<AssetAccessorHost>();
};

std::string text(base::container::ByteArray const& bytes) {
    return std::string(reinterpret_cast<char const*>(bytes.getBegin()), bytes.getLength());
}

TEST(AssetAccessorHostPathTest, TheNameIsAppendedWithoutASeparator) {
    LogCapture log;
    AssetAccessorHost accessor;
    accessor.setRootPath("/b/assets/");
    EXPECT_EQ(accessor.getAssetPath("svc/config/layers/a.json"), "/b/assets/svc/config/layers/a.json");
    EXPECT_FALSE(accessor.isCachable());
    EXPECT_TRUE(log.contains("[I][VAVEV] ASSET ROOT PATH: /b/assets/"));
}

TEST_F(AssetAccessorHostTest, FilesAreReadWhole) {
    auto const chunk = accessor->getAssetChunk(accessor->getAssetPath("svc/config/layers/a.json"));
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(text(*chunk), "{\"a\":1}");

    auto const empty = accessor->getAssetChunk(accessor->getAssetPath("empty.txt"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getLength(), 0u);
    // An empty file gets a chunk of its own, so a caller can tell zero bytes from the shared null
    // chunk.
    EXPECT_NE(empty, accessor->getNullChunk());
}

TEST_F(AssetAccessorHostTest, AMissingFileRaises) {
    try {
        accessor->getAssetChunk(accessor->getAssetPath("missing.json"));
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "need to open a file before close");
    }
}

TEST_F(AssetAccessorHostTest, PathsLeavingTheRootAreRefused) {
    // Both links have paths that begin with the root, yet lead outside it. Comparing path prefixes
    // would accept them, so the links have to be resolved before the decision.
    std::filesystem::create_symlink(dir.path() + "/secret.txt", root() + "link.txt");
    std::filesystem::create_directory_symlink(dir.path(), root() + "up");
    for (std::string const& path :
         {root() + "../secret.txt", root() + "svc/../../secret.txt", dir.path() + "/secret.txt",
          root() + "link.txt", root() + "up/secret.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(accessor->getAssetChunk(path), std::runtime_error);
    }
    // A link that stays inside the root is followed.
    std::filesystem::create_symlink(root() + "svc/config/layers/a.json", root() + "inside.json");
    EXPECT_EQ(text(*accessor->getAssetChunk(root() + "inside.json")), "{\"a\":1}");
}

TEST_F(AssetAccessorHostTest, TheAssetManagerAnswersEmptyDataWithOneLineForEveryFailure) {
    std::filesystem::create_symlink(dir.path() + "/secret.txt", root() + "link.txt");
    content::asset::AssetManager manager;
    manager.setAssetAccessor(accessor);
    manager.setRootPath(root());
    // "svc" opens but is no file: a read failure after opening.
    for (char const* name : {"missing.json", "link.txt", "svc"}) {
        SCOPED_TRACE(name);
        // A new capture for each name, so the count of 1 covers this lookup alone.
        LogCapture log;
        auto const data = manager.getBinaryResource(name, false);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->getLength(), 0u);
        EXPECT_EQ(log.count("invalid asset chunk: " + root() + name), 1u) << name;
    }
    EXPECT_EQ(text(*manager.getBinaryResource("svc/config/layers/a.json", false)), "{\"a\":1}");
}

}  // namespace

/*
 * Checks how the asset manager reads, converts and caches files below an asset root, and what it
 * answers when a resource is missing, damaged or outside that root. The fixture writes small files
 * into a temporary directory and points a manager with a file accessor at it. Several tests delete
 * or rewrite a file between two requests: an unchanged answer then shows the cache at work, a
 * changed one that nothing was kept. Failures are answered with null objects, recognised through
 * isNullData, rather than with null pointers. The accessor is also tested by itself, and the last
 * test reads from several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "fixtures/Images.h"
#include "varmo/base/io/file/File.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::content::asset {
namespace {

using base::container::ByteArray;
using image::ImageData;
using image::PixelFormat;
using test::LogCapture;
using test::ScopedTempDir;

// Creates the missing directories first and replaces a file that exists, which the caching tests
// use to change an asset under the manager. The path must contain a slash, since everything before
// the last one is taken as the directory.
void writeFile(std::string const& path, std::string const& bytes) {
    auto const slash = path.rfind('/');
    base::io::file::File::CreateDirectory(path.substr(0, slash), true);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(std::string const& path, fixtures::Bytes const& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// Takes the whole array from its beginning, whatever its read position is.
std::string bytesOf(ByteArray const& array) {
    return std::string(reinterpret_cast<const char*>(array.getBegin()), array.getLength());
}

// Pixels without row padding.
std::string pixelsOf(ImageData const& image) {
    std::string out;
    // Only this many bytes of a line are pixels. The loop steps by the line's full byte length,
    // which may be larger, and copies just this part.
    std::size_t const row = std::size_t{image.getWidth()} * image.getPixelSize();
    for (unsigned int y = 0; y < image.getHeight(); ++y) {
        out.append(reinterpret_cast<const char*>(image.getConstBuffer()) + y * image.getLineByteLength(), row);
    }
    return out;
}

// One channel becomes grey, three become RGB888 and any other number RGBA8888. The source rows lie
// back to back while the bitmap's may be padded, so the rows are copied one at a time, each side
// with its own step.
std::shared_ptr<ImageData> bitmapOf(fixtures::Image const& img) {
    PixelFormat const format = img.channels == 1 ? PixelFormat::Gray
                               : img.channels == 3 ? PixelFormat::RGB888
                                                   : PixelFormat::RGBA8888;
    auto bitmap = std::make_shared<ImageData>(img.width, img.height, format);
    std::size_t const row = std::size_t{img.width} * img.channels;
    for (std::uint32_t y = 0; y < img.height; ++y) {
        std::memcpy(bitmap->getBuffer() + y * bitmap->getLineByteLength(), &img.pixels[y * row], row);
    }
    return bitmap;
}

// An asset root with a few packaged files and a file next to it, outside.
class AssetManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.file("assets");
        rgba = fixtures::syntheticImage(33, 17, 4, 1);
        rgb = fixtures::syntheticImage(9, 5, 3, 2);
        grey = fixtures::syntheticImage(6, 4, 1, 3);
        writeFile(root + "/svc/images/rgba.png", fixtures::encodePng(rgba));
        writeFile(root + "/svc/images/rgb.png", fixtures::encodePng(rgb));
        writeFile(root + "/svc/images/grey.png", fixtures::encodePng(grey));
        // Starts like a PNG, but the real signature goes on with a carriage return after "PNG"
        // where this has a space. The length is 15, the lead byte and 14 characters.
        writeFile(root + "/svc/images/broken.png", std::string("\x89PNG not really", 15));
        writeFile(root + "/svc/config/a.json", std::string("{\"a\":1}"));
        writeFile(root + "/svc/fonts/NotoSans-Regular.ttf", std::string("font one"));
        writeFile(root + "/svc/fonts/NotoColorEmoji.ttf", std::string("font two"));
        // Lies next to the asset root and not in it: the target for the paths that try to leave
        // the root.
        writeFile(dir.file("secret.txt"), std::string("outside the root"));
        manager.setAssetAccessor(std::make_shared<FileAssetAccessor>());
        manager.setRootPath(root);
    }

    // Declared before the manager and so destroyed after it: the directory outlives the manager
    // that reads from it.
    ScopedTempDir dir{"content-asset"};
    std::string root;
    fixtures::Image rgba, rgb, grey;
    AssetManager manager;
};

TEST_F(AssetManagerTest, RgbaImageIsDecodedAndPackedToRgba4444BothCached) {
    // The flag asks for the packed form, with 16 bits a pixel; false asks for the image as it was
    // decoded.
    auto const packed = manager.getImageDataResource("svc/images/rgba.png", true);
    ASSERT_FALSE(manager.isNullData(packed));
    EXPECT_EQ(packed->getPixelFormat(), PixelFormat::RGBA4444);
    EXPECT_EQ(packed->getSize(), ImageData::Size(33u, 17u));

    auto const unpacked = manager.getImageDataResource("svc/images/rgba.png", false);
    ASSERT_FALSE(manager.isNullData(unpacked));
    EXPECT_EQ(unpacked->getPixelFormat(), PixelFormat::RGBA8888);
    // The decoder whitens fully transparent pixels.
    std::string expectedPixels(rgba.pixels.begin(), rgba.pixels.end());
    // Steps over the pixels by four bytes, with the alpha at offset 3. Three bytes are replaced by
    // three, so the length and the offsets of the later pixels stay valid.
    for (std::size_t i = 0; i < expectedPixels.size(); i += 4) {
        if (expectedPixels[i + 3] == 0) {
            expectedPixels.replace(i, 3, "\xFF\xFF\xFF");
        }
    }
    EXPECT_TRUE(pixelsOf(*unpacked) == expectedPixels);

    ImageData expected(33, 17, PixelFormat::RGBA4444);
    // The expected pixels are packed from the decoded image, whose transparent pixels are already
    // white, and not from the source pixels.
    image::PixelFormatConverter::RGBAtoRGBA4444(&expected, *unpacked);
    EXPECT_EQ(pixelsOf(*packed), pixelsOf(expected));

    EXPECT_TRUE(manager.hasImageDataResource("svc/images/rgba.png", ImageOption{true}));
    EXPECT_TRUE(manager.hasImageDataResource("svc/images/rgba.png", ImageOption{false}));
    // With the file gone, the same two pointers can only come from the cache.
    base::io::file::File::DeleteFile(root + "/svc/images/rgba.png");
    EXPECT_EQ(manager.getImageDataResource("svc/images/rgba.png", true), packed);
    EXPECT_EQ(manager.getImageDataResource("svc/images/rgba.png", false), unpacked);
}

TEST_F(AssetManagerTest, RgbPacksTo565AndGreyHasNoPackedForm) {
    auto const rgbPacked = manager.getImageDataResource("svc/images/rgb.png", true);
    EXPECT_EQ(rgbPacked->getPixelFormat(), PixelFormat::RGB565);
    EXPECT_EQ(rgbPacked->getSize(), ImageData::Size(9u, 5u));

    auto const greyPacked = manager.getImageDataResource("svc/images/grey.png", true);
    // Grey cannot be packed, so the answer is the null image, which is 1 by 1. The decoding was
    // not wasted: the next check finds the unpacked form cached by this same request.
    EXPECT_TRUE(manager.isNullData(greyPacked));
    EXPECT_EQ(greyPacked->getSize(), ImageData::Size(1u, 1u));
    EXPECT_TRUE(manager.hasImageDataResource("svc/images/grey.png", ImageOption{false}));
    auto const greyUnpacked = manager.getImageDataResource("svc/images/grey.png", false);
    EXPECT_EQ(greyUnpacked->getPixelFormat(), PixelFormat::Gray);
    EXPECT_EQ(pixelsOf(*greyUnpacked), std::string(grey.pixels.begin(), grey.pixels.end()));
    // The null image for packed requests and the one for unpacked requests are two different
    // objects.
    EXPECT_NE(manager.getImageDataResource("svc/images/grey.png", true),
              manager.getImageDataResource("missing.png", false));
}

TEST_F(AssetManagerTest, UndecodableImageGivesTheNullImageAndIsTriedAgainLater) {
    LogCapture log;
    EXPECT_TRUE(manager.isNullData(manager.getImageDataResource("svc/images/broken.png", false)));
    EXPECT_TRUE(log.contains("invalid asset image header : " + root + "/svc/images/broken.png"));
    // A failed decoding leaves nothing in the cache. That is what lets the same path succeed
    // below, once the file holds a proper image.
    EXPECT_FALSE(manager.hasImageDataResource("svc/images/broken.png", ImageOption{false}));
    EXPECT_TRUE(manager.isNullData(manager.getImageDataResource("svc/images/missing.png", true)));

    writeFile(root + "/svc/images/broken.png", fixtures::encodePng(rgb));
    EXPECT_FALSE(manager.isNullData(manager.getImageDataResource("svc/images/broken.png", false)));
}

TEST_F(AssetManagerTest, ImageSideBeyondTheCapIsRefusedBeforeAllocation) {
    // 16385 is 2^14 + 1. With one row of one channel the image is only about 16 KB of pixels, so
    // it is the side and not the amount of data that gets it refused.
    writeFile(root + "/svc/images/wide.png", fixtures::encodePng(fixtures::syntheticImage(16385, 1, 1, 4)));
    LogCapture log;
    EXPECT_TRUE(manager.isNullData(manager.getImageDataResource("svc/images/wide.png", false)));
    EXPECT_TRUE(log.contains("invalid asset image header"));
    EXPECT_FALSE(manager.hasImageDataResource("svc/images/wide.png", ImageOption{false}));
}

TEST_F(AssetManagerTest, AddedImagesFollowFormatAndOverwriteRules) {
    LogCapture log;
    EXPECT_FALSE(manager.addImageDataResource("api://none", nullptr));
    EXPECT_TRUE(log.contains("asset manager error: invalid image data"));
    // Formats that are already packed cannot be added. The log names them by number, 5 for RGB565
    // and 6 for RGBA4444, and asking to overwrite, as the next call does, changes nothing about
    // it.
    EXPECT_FALSE(manager.addImageDataResource("api://565", std::make_shared<ImageData>(2u, 2u, PixelFormat::RGB565)));
    EXPECT_TRUE(log.contains("asset manager error: unsupported pixel format 5"));
    EXPECT_FALSE(manager.addImageDataResource("api://4444", std::make_shared<ImageData>(2u, 2u, PixelFormat::RGBA4444),
                                              ImageOption{}, true));
    EXPECT_TRUE(log.contains("asset manager error: unsupported pixel format 6"));

    // Asked for before it is added: the null answer must not take up the id, or the add that
    // follows without overwriting would fail.
    EXPECT_TRUE(manager.isNullData(manager.getImageDataResource("api://pin", true)));
    auto const first = bitmapOf(rgba);
    EXPECT_TRUE(manager.addImageDataResource("api://pin", first, ImageOption{}, false));
    // The manager keeps the caller's bitmap itself and makes the packed form beside it.
    EXPECT_EQ(manager.getImageDataResource("api://pin", false), first);
    EXPECT_EQ(manager.getImageDataResource("api://pin", true)->getPixelFormat(), PixelFormat::RGBA4444);

    auto const second = bitmapOf(rgb);
    // Without overwriting, both forms are refused, each with a log line of its own, and the first
    // bitmap stays.
    EXPECT_FALSE(manager.addImageDataResource("api://pin", second, ImageOption{}, false));
    EXPECT_TRUE(log.contains("asset manager error: image api://pin is already exists. caching failed."));
    EXPECT_TRUE(log.contains("asset manager error: packed image api://pin is already exists. caching failed."));
    EXPECT_EQ(manager.getImageDataResource("api://pin", false), first);

    EXPECT_TRUE(manager.addImageDataResource("api://pin", second, ImageOption{}, true));
    EXPECT_EQ(manager.getImageDataResource("api://pin", false), second);
    // Overwriting replaces the packed form along with the bitmap: it was RGBA4444 from the first
    // image and is RGB565 from the second.
    EXPECT_EQ(manager.getImageDataResource("api://pin", true)->getPixelFormat(), PixelFormat::RGB565);

    auto const third = bitmapOf(grey);
    // No overwrite flag is given, and the third bitmap still replaces the second, so overwriting
    // is the default.
    EXPECT_TRUE(manager.addImageDataResource("api://pin", third));
    EXPECT_EQ(manager.getImageDataResource("api://pin", false), third);
    // A grey image has no packed form of its own: the stale one stays.
    EXPECT_EQ(manager.getImageDataResource("api://pin", true)->getPixelFormat(), PixelFormat::RGB565);
}

TEST_F(AssetManagerTest, ApiBytesExistOnlyOnceAdded) {
    EXPECT_TRUE(manager.isNullData(manager.getBinaryResource("api://blob", true)));
    auto data = std::make_shared<ByteArray>(4u);
    data->writeUint32(0x04030201);
    EXPECT_TRUE(manager.addBinaryResource("api://blob", data));
    // Bytes have no overwrite flag here: a second add is refused, and the four bytes of the first
    // are read back below.
    EXPECT_FALSE(manager.addBinaryResource("api://blob", std::make_shared<ByteArray>(1u)));
    EXPECT_TRUE(manager.hasBinaryResource("api://blob"));

    auto const got = manager.getBinaryResource("api://blob", true);
    // Reading starts at 0, although the array was filled through its own write call just before.
    EXPECT_EQ(got->getPosition(), 0u);
    EXPECT_EQ(got->readUint32(), 0x04030201u);
    // Added bytes do not serve as text: the same id asked for as a string gives the null string.
    EXPECT_TRUE(manager.isNullData(manager.getStringResource("api://blob", true)));
}

TEST_F(AssetManagerTest, PackagedBytesAndTextAreReadOnceWhenCached) {
    auto const bytes = manager.getBinaryResource("svc/config/a.json", true);
    EXPECT_EQ(bytesOf(*bytes), "{\"a\":1}");
    // Bytes and text are cached apart, so each has to be read once before the file changes.
    auto const text = manager.getStringResource("svc/config/a.json", true);
    EXPECT_EQ(*text, "{\"a\":1}");

    writeFile(root + "/svc/config/a.json", std::string("changed"));
    EXPECT_EQ(bytesOf(*manager.getBinaryResource("svc/config/a.json", true)), "{\"a\":1}");
    // The same pointer, so the text was neither read nor built again.
    EXPECT_EQ(manager.getStringResource("svc/config/a.json", true), text);

    // With false nothing is kept, so the empty answer for the absent file does not hide the file
    // written next.
    EXPECT_EQ(*manager.getStringResource("svc/config/b.json", false), "");
    writeFile(root + "/svc/config/b.json", std::string("late"));
    // The question is about the cache and not the disk: the file exists by now and the answer is
    // still no.
    EXPECT_FALSE(manager.hasStringResource("svc/config/b.json"));
    EXPECT_EQ(*manager.getStringResource("svc/config/b.json", false), "late");
    EXPECT_EQ(bytesOf(*manager.getBinaryResource("svc/config/b.json", false)), "late");
    EXPECT_FALSE(manager.hasBinaryResource("svc/config/b.json"));
}

TEST_F(AssetManagerTest, UnreadableFileIsTheAccessorsEmptyChunkCachedNotAnError) {
    LogCapture log;
    auto const bytes = manager.getBinaryResource("svc/missing.bin", true);
    EXPECT_EQ(bytes->getLength(), 0u);
    // An empty chunk is a valid result and is not the null object, so it is cached like any other.
    // Images differ: a failed one is tried again.
    EXPECT_FALSE(manager.isNullData(bytes));
    EXPECT_TRUE(manager.hasBinaryResource("svc/missing.bin"));
    auto const text = manager.getStringResource("svc/missing.txt", true);
    EXPECT_EQ(*text, "");
    EXPECT_FALSE(manager.isNullData(text));
    EXPECT_TRUE(manager.hasStringResource("svc/missing.txt"));
    EXPECT_FALSE(log.contains("invalid asset"));

    writeFile(root + "/svc/missing.bin", std::string("now here"));
    // The cached empty bytes win over the file that has appeared since.
    EXPECT_EQ(manager.getBinaryResource("svc/missing.bin", true)->getLength(), 0u);
}

TEST_F(AssetManagerTest, ResourceIdsMapToTheTwoFontsAndOthersToNullObjects) {
    EXPECT_EQ(bytesOf(*manager.getBinaryResource(1, false)), "font one");
    EXPECT_EQ(*manager.getStringResource(2, true), "font two");
    // A font read through its id is cached under its path, so both ways of asking share one entry.
    EXPECT_TRUE(manager.hasStringResource("svc/fonts/NotoColorEmoji.ttf"));
    // The values just outside 1 and 2 on both sides, and a negative one.
    for (int id : {0, 3, -1}) {
        EXPECT_TRUE(manager.isNullData(manager.getBinaryResource(id, true))) << id;
        EXPECT_TRUE(manager.isNullData(manager.getStringResource(id, true))) << id;
        auto const packed = manager.getImageDataResourceWithOption(id, ImageOption{true});
        auto const unpacked = manager.getImageDataResourceWithOption(id, ImageOption{false});
        EXPECT_TRUE(manager.isNullData(packed) && manager.isNullData(unpacked)) << id;
        EXPECT_NE(packed, unpacked);
    }
}

TEST_F(AssetManagerTest, PathsLeavingTheAssetRootAreRefused) {
    // The third path goes down two directories and up three, so counting the steps is what reveals
    // it. The last has a zero byte in the middle; its length of 7 is given because the string
    // would otherwise end there.
    for (std::string const& path : std::vector<std::string>{"../secret.txt", "svc/../../secret.txt",
                                                             "svc/config/../../../secret.txt", dir.file("secret.txt"),
                                                             "..", std::string("svc/a\0b", 7)}) {
        LogCapture log;
        EXPECT_TRUE(manager.isNullData(manager.getBinaryResource(path, true))) << path;
        EXPECT_TRUE(manager.isNullData(manager.getStringResource(path, true))) << path;
        EXPECT_TRUE(manager.isNullData(manager.getImageDataResource(path, false))) << path;
        // One line for each of the three requests: a refusal is neither cached nor passed over
        // silently the next time.
        EXPECT_EQ(log.count("asset path outside the asset root"), 3u) << path;
        EXPECT_FALSE(manager.hasBinaryResource(path));
    }
    // Names that only look like parent references stay allowed.
    writeFile(root + "/svc/..hidden/x..y", std::string("ok"));
    EXPECT_EQ(*manager.getStringResource("svc/..hidden/x..y", false), "ok");
}

TEST_F(AssetManagerTest, DirectoriesGetATrailingSlashAndTheAccessorTheRootAsGiven) {
    // Notes each root it is given and passes it on, so that the reads at the end of the test still
    // work.
    struct RecordingAccessor : FileAssetAccessor {
        void setRootPath(std::string const& path) override {
            roots.push_back(path);
            FileAssetAccessor::setRootPath(path);
        }
        std::vector<std::string> roots;
    };
    AssetManager fresh;
    auto accessor = std::make_shared<RecordingAccessor>();
    fresh.setAssetAccessor(accessor);
    fresh.setRootPath(root);
    fresh.setDocumentDirectoryPath("/docs/");
    fresh.setCacheDirectoryPath("/caches");
    // Setting the accessor hands it the root of that moment, still empty, and setting the root
    // hands it the new one. It gets the path without the slash that the manager adds to its own
    // copy.
    EXPECT_EQ(accessor->roots, (std::vector<std::string>{"", root}));
    EXPECT_EQ(fresh.getRootPath(), root + "/");
    EXPECT_EQ(fresh.getDocumentDirectoryPath(), "/docs/");
    EXPECT_EQ(fresh.getCacheDirectoryPath(), "/caches/");
    EXPECT_EQ(bytesOf(*fresh.getBinaryResource("svc/config/a.json", false)), "{\"a\":1}");
}

TEST_F(AssetManagerTest, EachCallGetsItsOwnReadPositionOverSharedBytes) {
    auto const a = manager.getBinaryResource("svc/config/a.json", true);
    a->setPosition(3);
    auto const b = manager.getBinaryResource("svc/config/a.json", true);
    // Two objects over one block of bytes: moving the position of one does not move the other's,
    // and nothing is copied.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getBegin(), b->getBegin());
    EXPECT_EQ(b->getPosition(), 0u);
    EXPECT_EQ(a->getPosition(), 3u);
}

TEST(FileAssetAccessorTest, ReadsRegularFilesInsideTheRootOnly) {
    ScopedTempDir dir("content-accessor");
    writeFile(dir.file("root/a.bin"), std::string("abc"));
    writeFile(dir.file("root/empty.bin"), std::string());
    writeFile(dir.file("outside.bin"), std::string("no"));
    FileAssetAccessor accessor(dir.file("root"));
    EXPECT_FALSE(accessor.isCachable());
    EXPECT_EQ(accessor.getAssetPath("a.bin"), dir.file("root/a.bin"));
    EXPECT_EQ(bytesOf(*accessor.getAssetChunk(accessor.getAssetPath("a.bin"))), "abc");
    auto const empty = accessor.getAssetChunk(accessor.getAssetPath("empty.bin"));
    EXPECT_EQ(empty->getLength(), 0u);

    LogCapture log;
    // Five paths give the null chunk but only four log lines. The missing file lies inside the
    // root and is just unreadable; the root itself, with or without a slash, counts as outside.
    for (std::string const& full : std::vector<std::string>{dir.file("root/missing.bin"), dir.file("root"), dir.file("root/"),
                                   dir.file("outside.bin"), dir.file("root/../outside.bin")}) {
        EXPECT_EQ(accessor.getAssetChunk(full), accessor.getNullChunk()) << full;
    }
    EXPECT_EQ(log.count("asset path outside the asset root refused"), 4u);

    FileAssetAccessor rootless;
    // Without a root no file is inside it, so even one that exists is not read.
    EXPECT_EQ(rootless.getAssetChunk(dir.file("root/a.bin")), rootless.getNullChunk());
}

TEST(AssetManagerConcurrency, ThreadsReadCachedBytesAndImagesIndependently) {
    ScopedTempDir dir("content-asset-mt");
    std::string payload;
    for (int i = 0; i < 4096; ++i) {
        // Only the low byte of i * 7 is kept. As 7 is odd, it takes all 256 values before
        // repeating, 16 times over in 4096 bytes, so a skipped or doubled byte shows up in the
        // comparison.
        payload.push_back(static_cast<char>(i * 7));
    }
    writeFile(dir.file("blob.bin"), payload);
    writeFile(dir.file("img.png"), fixtures::encodePng(fixtures::syntheticImage(64, 64, 4, 5)));
    AssetManager manager;
    manager.setAssetAccessor(std::make_shared<FileAssetAccessor>());
    manager.setRootPath(dir.path());

    constexpr int kThreads = 4;
    std::atomic<int> mismatches{0};
    std::vector<std::shared_ptr<ImageData>> images(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread writes only its
        // own slot of images, which is read after the joins, so the vector needs no lock.
        threads.emplace_back([&, t] {
            images[t] = manager.getImageDataResource("img.png", true);
            for (int round = 0; round < 50; ++round) {
                auto const bytes = manager.getBinaryResource("blob.bin", true);
                std::string read;
                // Reads to the end through the array's own position. If the threads shared one
                // position, each would get only some of the bytes.
                while (bytes->getAvailLength() > 0) {
                    read.push_back(static_cast<char>(bytes->readUint8()));
                }
                if (read != payload) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    // The set leaves one entry per distinct pointer: however the threads raced for the first
    // decoding, all of them got the same image.
    EXPECT_EQ(std::set<std::shared_ptr<ImageData>>(images.begin(), images.end()).size(), 1u);
    EXPECT_FALSE(manager.isNullData(images[0]));
}

}  // namespace
}  // namespace varmo::content::asset

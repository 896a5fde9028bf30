// The depth-map manager on Mesa: depth maps served by nginx over TLS (the
// sample panorama's and hostile ones), loaded through the real content
// manager, kept one at a time and turned into the depth texture.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/DepthMap.h"
#include "fixtures/PanoramaSample.h"
#include "panorama/PanoramaDeviceSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/api/DepthMapManager.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/app/config/uri/UriData.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/panorama/DepthMap.h"
#include "varmo/scene/terrain/TileTypes.h"

namespace varmo::test::panorama {
namespace {

using app::api::DepthMapManager;

TEST(DepthMapAddressTest, TemplatesPathAndSuffix) {
    scene::terrain::TileUriFuncData none;
    scene::terrain::TileUriFuncData one;
    one.templates = {"https://a.test/images/"};
    scene::terrain::TileUriFuncData three;
    three.templates = {"https://0.test/", "https://1.test/", "https://2.test/"};
    struct Case {
        scene::terrain::TileUriFuncData const* data;
        char const* path;
        int k;
        char const* expected;
    };
    for (Case const& c : {
             Case{&one, "/p/q/PANO", 0, "https://a.test/images/p/q/PANO_W.png"},
             Case{&one, "p/q/PANO", 5, "https://a.test/images/p/q/PANO_W.png"},
             Case{&three, "/PANO", 4, "https://1.test/PANO_W.png"},
             Case{&three, "PANO", -5, "https://2.test/PANO_W.png"},
             Case{&three, "", 0, "https://0.test/_W.png"},
         }) {
        EXPECT_EQ(DepthMapManager::MakeDepthMapUri(*c.data, c.path, c.k).getUri(), c.expected) << c.path;
    }
    auto const placeholder = DepthMapManager::MakeDepthMapUri(none, "/p/q/PANO", 0);
    ASSERT_GE(placeholder.getHost().size(), 8u);
    EXPECT_EQ(placeholder.getHost().substr(placeholder.getHost().size() - 8), ".invalid");
}

class DepthMapManagerIntegration : public PanoramaServedTest {
protected:
    void SetUp() override {
        PanoramaServedTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        depthMaps = std::make_shared<DepthMapManager>(nullptr, &view);
        depthMaps->initialize();
        uri = std::make_unique<app::config::uri::TileUri>(view);
        uri->setData(app::config::uri::UriData::MakeUriData(server->tlsUrl("/" + images)));
    }
    void TearDown() override {
        if (depthMaps) {
            depthMaps->release();
        }
        PanoramaServedTest::TearDown();
    }
    void serve(std::string const& name, fixtures::Image const& image) {
        auto const png = fixtures::encodePng(image);
        server->writeFile(images + name + "_W.png", std::string(png.begin(), png.end()));
    }
    bool settled() {
        return framesUntil([&] { return !depthMaps->getPendingCommand(); });
    }

    std::shared_ptr<DepthMapManager> depthMaps;
    std::unique_ptr<app::config::uri::TileUri> uri;
};

TEST_F(DepthMapManagerIntegration, WithoutAnAddressNothingIsRequested) {
    EXPECT_EQ(DepthMapManager::GetName(), "depthmap_manager");
    EXPECT_EQ(depthMaps->getName(), "depthmap_manager");
    {
        LogCapture log;
        depthMaps->downloadDepthMap("/" + imagePath, "P");
        EXPECT_TRUE(log.contains("Depthmap uri not set."));
    }
    EXPECT_FALSE(depthMaps->getPendingCommand());
    EXPECT_TRUE(downloader->options.empty());

    // A download under way stays pending when a later one has no address.
    depthMaps->setUri(uri.get());
    depthMaps->downloadDepthMap("/" + imagePath, "P");
    auto const pending = depthMaps->getPendingCommand();
    ASSERT_TRUE(pending);
    depthMaps->setUri(nullptr);
    LogCapture log;
    depthMaps->downloadDepthMap("/" + imagePath, "Q");
    EXPECT_TRUE(log.contains("Depthmap uri not set."));
    EXPECT_EQ(depthMaps->getPendingCommand(), pending);
    EXPECT_FALSE(pending->isCancelled());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(depthMaps->hasDepthmap("P"));
}

TEST_F(DepthMapManagerIntegration, TheLastCompletedDownloadIsTheOneMapHeld) {
    depthMaps->setUri(uri.get());
    // A second download cancels the first.
    depthMaps->downloadDepthMap("/" + imagePath, "first");
    auto const first = depthMaps->getPendingCommand();
    serve("other/MAP", fixtures::defaultDepthMap());
    depthMaps->downloadDepthMap("other/MAP", "second");
    EXPECT_TRUE(first->isCancelled());
    ASSERT_TRUE(settled());
    EXPECT_FALSE(depthMaps->getDepthMap("first"));
    EXPECT_TRUE(depthMaps->hasDepthmap("second"));

    ASSERT_EQ(downloader->options.size(), 2u);
    auto const& option = *downloader->options.front();
    EXPECT_EQ(option.uri.getUri(), server->tlsUrl("/" + images + imagePath + "_W.png"));
    EXPECT_EQ(option.priority, 0);
    EXPECT_EQ(option.cacheType, -1);
    EXPECT_TRUE(option.memoryCache);
    EXPECT_EQ(option.contentType.getName(), "image");

    // Two completed downloads: only the second map is held, with its texture.
    depthMaps->downloadDepthMap("/" + imagePath, "third");
    ASSERT_TRUE(settled());
    EXPECT_FALSE(depthMaps->getDepthMap("second"));
    auto const map = depthMaps->getDepthMap("third");
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->isValid());
    EXPECT_EQ(map->getWidth(), 512u);
    EXPECT_EQ(map->getMaxDistance(), 300u);
    auto const& texture = map->getDepthTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 512u);
    EXPECT_EQ(texture->getHeight(), 256u);
    EXPECT_TRUE(depthMaps->removeDepthMap("third"));
    EXPECT_FALSE(depthMaps->removeDepthMap("third"));
}

TEST_F(DepthMapManagerIntegration, HostileOrMissingMapsNeverReachPastTheirBytes) {
    depthMaps->setUri(uri.get());
    depthMaps->downloadDepthMap(imagePath, "good");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(depthMaps->hasDepthmap("good"));

    // Not an image: the content type has no reader, so the bytes arrive.
    // (Another address: the good one is in the memory cache.)
    serve("bytes/MAP", fixtures::defaultDepthMap());
    manager->removeTypeReader(depthMaps->getImageReader()->getContentType());
    {
        LogCapture log;
        depthMaps->downloadDepthMap("bytes/MAP", "bytes");
        ASSERT_TRUE(settled());
        EXPECT_TRUE(log.contains("invalid casting: depth map."));
    }
    EXPECT_TRUE(depthMaps->hasDepthmap("good"));
    EXPECT_FALSE(depthMaps->getDepthMap("bytes"));
    manager->addTypeReader(depthMaps->getImageReader());

    // A 1 x 1 image (a missing map) is held, invalid, without texture.
    serve("one/PIXEL", fixtures::brokenDepthMap(fixtures::BrokenDepthMap::OnePixel));
    depthMaps->downloadDepthMap("one/PIXEL", "pixel");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(depthMaps->getDepthMap("pixel"));
    EXPECT_FALSE(depthMaps->getDepthMap("pixel")->isValid());
    EXPECT_FALSE(depthMaps->getDepthMap("pixel")->getDepthTexture());
    EXPECT_FALSE(depthMaps->hasDepthmap("pixel"));
    EXPECT_FALSE(depthMaps->getDepthMap("good"));

    // A valid map of 64 x 32: the texture gets its rows and columns and
    // zeros elsewhere; nothing past the decoded image is read (ASan).
    serve("small/MAP", fixtures::brokenDepthMap(fixtures::BrokenDepthMap::Small));
    depthMaps->downloadDepthMap("small/MAP", "small");
    ASSERT_TRUE(settled());
    auto const small = depthMaps->getDepthMap("small");
    ASSERT_TRUE(small);
    ASSERT_TRUE(small->isValid());
    EXPECT_EQ(small->getImage()->getWidth(), 64u);
    ASSERT_TRUE(small->getDepthTexture());
    EXPECT_EQ(small->getDepthTexture()->getWidth(), 512u);
    EXPECT_EQ(small->getDepthTexture()->getHeight(), 256u);
}

TEST_F(DepthMapManagerIntegration, ReleaseCancelsTheDownloadAndTakesTheReaderAway) {
    depthMaps->setUri(uri.get());
    depthMaps->downloadDepthMap(imagePath, "P");
    auto const pending = depthMaps->getPendingCommand();
    ASSERT_TRUE(pending);
    auto const contentType = depthMaps->getImageReader()->getContentType();
    depthMaps->release();
    EXPECT_TRUE(pending->isCancelled());
    EXPECT_FALSE(depthMaps->getImageReader());
    // The content type has no reader left: a load of it gets the bytes.
    content::LoadingOption option;
    option.uri = server->tlsUrl("/" + images + imagePath + "_W.png");
    option.contentType = contentType;
    std::shared_ptr<base::object::IObject> answer;
    manager->load(option, nullptr, std::make_shared<content::IContentManager::Completion>(
                                       [&answer](std::shared_ptr<base::object::IObject> object) { answer = object; }));
    ASSERT_TRUE(framesUntil([&] { return answer != nullptr; }));
    EXPECT_FALSE(std::dynamic_pointer_cast<image::ImageData>(answer));
    depthMaps.reset();
}

}  // namespace
}  // namespace varmo::test::panorama

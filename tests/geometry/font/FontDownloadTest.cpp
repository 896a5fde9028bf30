// Font downloads from a real nginx serving a font folder: one download per
// font, callbacks in a later update event, failures, and the disk cache.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "geometry/font/FontFixtures.h"
#include "geometry/font/FontManagerFixtures.h"
#include "support/CacheIndex.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/StdoutCapture.h"
#include "varmo/geometry/font/FontManager.h"

namespace varmo::geometry::font {
namespace {

using namespace test::font;

// What a server in trouble answers with status 200.
std::string errorPage() {
    // The page ends up longer than 3000 characters, well above the 1000-byte Short Font, and its
    // test expects the refusal to come from the font parser.
    std::string page = "<!DOCTYPE html><html><head><title>Service unavailable</title></head><body>";
    while (page.size() < 3000) {
        page += "<p>The font service is down for maintenance.</p>";
    }
    return page + "</body></html>";
}

// One server lives for the whole suite, while every test gets its own FontManagerFixture and so
// its own engine and cache folder. The access log therefore adds up over the tests, which is why
// request counts are taken on names used by one test.
class FontDownloadIntegration : public ::testing::Test {
protected:
    // When the server does not start, no files are written but the pointer stays set, so each test
    // opens with VARMO_REQUIRE_SERVER before it relies on them.
    static void SetUpTestSuite() {
        server = new test::NginxServer();
        if (!server->start()) return;
        auto const dejavu = fileBytes(kDejaVuSans);
        auto const noto = fileBytes(kNotoSans);
        // The five names carry the same DejaVu bytes, so the tests tell a loaded font from the
        // default one by comparing renderers.
        for (std::string name : {"Down One", "Down Two", "Disk Kept", "Sentinel", "Loaded Twice"}) {
            server->writeFile("font/" + name + ".otf", std::string(dejavu.begin(), dejavu.end()));
        }
        server->writeFile("font/Short Font.otf", std::string(1000, 'x'));
        server->writeFile("font/Error Page.otf", errorPage());
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // The name has to be given as the access log holds it, percent-encoded: "Down%20One" matches,
    // "Down One" would count 0.
    std::size_t requestsFor(std::string const& name) const {
        std::size_t count = 0;
        for (auto const& line : server->accessLog()) {
            if (line.uri == "/font/" + name + ".otf") ++count;
        }
        return count;
    }

    // The stored file name is the download address encoded once more: the space became %20, and
    // its percent sign then became %25, which gives "Disk%2520Kept.otf". With the error code
    // passed in, a cache folder that does not exist yet gives an empty walk and a count of 0
    // instead of an exception.
    std::size_t storedFiles() const {
        std::size_t count = 0;
        std::error_code error;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(fixture.cache.path(), error)) {
            if (entry.is_regular_file() && entry.path().filename().string().find("Disk%2520Kept.otf") !=
                                               std::string::npos &&
                entry.path().string().find("longterm") != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

    // Managers made here within one test share the fixture's engine and cache folder, so a second
    // one can find what the first one stored.
    std::shared_ptr<FontManager> makeManager() { return fixture.makeManager(server->httpUrl("/font")); }

    // Loads a font that downloads and waits for its callback: downloads run
    // one at a time, so everything asked for earlier has ended by then.
    void drain(FontManager& manager, std::string const& name) {
        // The name must be one this manager has not loaded yet: a loaded font gets no callback,
        // and the wait would run to the fixture's time limit and fail.
        bool done = false;
        manager.loadFont(name, std::make_shared<IFontManager::Callback>([&] { done = true; }));
        ASSERT_TRUE(fixture.runFramesUntil([&] { return done; }));
    }

    static test::NginxServer* server;
    FontManagerFixture fixture;
};

test::NginxServer* FontDownloadIntegration::server = nullptr;

TEST_F(FontDownloadIntegration, DefaultFontNameNeverDownloads) {
    VARMO_REQUIRE_SERVER(server);
    auto manager = makeManager();
    // A pending download holds one update listener on the engine, so an unchanged count right
    // after loadFont shows that nothing was queued.
    auto const listeners = fixture.engine->updateListenerCount();
    bool called = false;
    manager->loadFont(FontManager::DEFAULT_FONT_NAME, std::make_shared<IFontManager::Callback>([&] { called = true; }));
    EXPECT_EQ(fixture.engine->updateListenerCount(), listeners);
    // Waiting for a later download gives a wrongly queued one the time to finish, so the two
    // checks after it cannot pass merely by being early.
    drain(*manager, "Sentinel");
    EXPECT_FALSE(called);
    EXPECT_EQ(requestsFor("Noto%20Sans%20KR%20Medium"), 0u);
    manager->release();
}

// Three requests made before any frame runs must share one download. The cancelled one drops out,
// the other two are called in request order, and the loaded font then answers further requests
// without the server.
TEST_F(FontDownloadIntegration, OneDownloadCallbacksInOrderInALaterUpdateCancelledSkipped) {
    VARMO_REQUIRE_SERVER(server);
    auto manager = makeManager();
    auto const listeners = fixture.engine->updateListenerCount();
    std::vector<int> calls;
    // Set inside the condition of runFramesUntil, which is evaluated before each frame. It is
    // still false while loadFont and cancelFontCallback run, so a callback made directly from
    // those calls fails the expectation in record.
    bool inFrame = false;
    // The id is copied and the rest captured by reference, so the callbacks must not run after
    // this test body. The returned pointer also identifies the request when it is cancelled.
    auto record = [&](int id) {
        return std::make_shared<IFontManager::Callback>([&, id] {
            EXPECT_TRUE(inFrame);
            calls.push_back(id);
        });
    };
    auto first = record(1);
    auto cancelled = record(2);
    auto third = record(3);
    test::StdoutCapture out;
    test::LogCapture log;
    manager->loadFont("Down One", first);
    manager->loadFont("Down One", cancelled);
    manager->loadFont("Down One", third);
    manager->cancelFontCallback("Down One", cancelled);
    // One download, told through the log only: the host's output is its own.
    EXPECT_EQ(log.count("download font: Down One"), 1u);
    EXPECT_EQ(out.stop(), "");
    // Three requests add one listener, not three, and the cancellation does not remove it because
    // two callbacks still wait.
    EXPECT_EQ(fixture.engine->updateListenerCount(), listeners + 1);
    // Until the download ends the name resolves to the default font. Comparing pointers works
    // because getFont gives one thread the same renderer for the same font each time.
    EXPECT_EQ(manager->getFont("Down One"), manager->getFont(""));

    ASSERT_TRUE(fixture.runFramesUntil([&] {
        inFrame = true;
        bool const done = !calls.empty();
        return done;
    }));
    inFrame = false;
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    EXPECT_EQ(fixture.engine->updateListenerCount(), listeners);
    EXPECT_NE(manager->getFont("Down One"), manager->getFont(""));
    // The log line can reach the file after the client already has the body, so it is waited for
    // rather than read at once.
    EXPECT_EQ(server->waitForLogLines("/font/Down%20One.otf", 1).size(), 1u);

    // Loaded now: no callback, no download.
    bool again = false;
    manager->loadFont("Down One", std::make_shared<IFontManager::Callback>([&] { again = true; }));
    EXPECT_EQ(fixture.engine->updateListenerCount(), listeners);
    drain(*manager, "Down Two");
    EXPECT_FALSE(again);
    EXPECT_EQ(requestsFor("Down%20One"), 1u);
    EXPECT_EQ(calls.size(), 2u);
    manager->release();
}

// Both kinds of failure must look the same to the caller: one callback, a log line with address
// and name, the default font as the answer, and no listener left on the engine.
TEST_F(FontDownloadIntegration, ShortFileAndMissingFileAreFailedDownloads) {
    VARMO_REQUIRE_SERVER(server);
    auto manager = makeManager();
    auto const listeners = fixture.engine->updateListenerCount();
    test::LogCapture log;
    for (std::string const name : {"Short Font", "Missing Font"}) {
        int calls = 0;
        manager->loadFont(name, std::make_shared<IFontManager::Callback>([&] { ++calls; }));
        ASSERT_TRUE(fixture.runFramesUntil([&] { return calls != 0; })) << name;
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(log.contains("font download failed[" + server->httpUrl("/font") + "][" + name + "]")) << name;
        EXPECT_EQ(manager->getFont(name), manager->getFont("")) << name;
        EXPECT_EQ(fixture.engine->updateListenerCount(), listeners);

        // A failed download left no font: the next request downloads again
        // and is told when that one ends.
        int later = 0;
        manager->loadFont(name, std::make_shared<IFontManager::Callback>([&] { ++later; }));
        ASSERT_TRUE(fixture.runFramesUntil([&] { return later != 0; })) << name;
        EXPECT_EQ(later, 1);
        EXPECT_EQ(manager->getFont(name), manager->getFont("")) << name;
        EXPECT_EQ(fixture.engine->updateListenerCount(), listeners);
    }
    drain(*manager, "Sentinel");
    // The short file must be fetched exactly once per request. The missing one gets a lower bound,
    // so several attempts within one download are accepted.
    EXPECT_EQ(requestsFor("Short%20Font"), 2u);
    EXPECT_GE(requestsFor("Missing%20Font"), 2u);
    manager->release();
}

// A body FreeType refuses (here an HTML page sent with status 200) is a
// failed download: one line with its address, the callbacks told, the
// default font in its place, nothing in the disk cache's index. Once the
// server has the font, the next request loads it.
TEST_F(FontDownloadIntegration, ABodyThatIsNoFontIsAFailedDownloadAndTheNextRequestLoadsTheFont) {
    VARMO_REQUIRE_SERVER(server);
    auto manager = makeManager();
    // Written the way the manager builds it, with the space as %20, because the log lines are
    // searched for this exact text.
    std::string const address = server->httpUrl("/font") + "/Error%20Page.otf";
    {
        test::LogCapture log;
        int calls = 0;
        manager->loadFont("Error Page", std::make_shared<IFontManager::Callback>([&] { ++calls; }));
        ASSERT_TRUE(fixture.runFramesUntil([&] { return calls != 0; }));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(manager->getFont("Error Page"), manager->getFont(""));
        // Counts the error lines that mention the address: exactly one is allowed, and it has to
        // carry the parser's reason.
        std::size_t naming = 0;
        for (auto const& line : log.lines()) {
            if (line.level == common::LogLevel::Error && line.text.find(address) != std::string::npos) {
                ++naming;
                EXPECT_NE(line.text.find("unknown file format"), std::string::npos) << line.text;
            }
        }
        EXPECT_EQ(naming, 1u);
    }
    // A font downloaded after it is in the index, the page is not.
    drain(*manager, "Sentinel");
    // The index row appears some time after the callback, so it is polled for. Once Sentinel's row
    // is there, a count of 0 for the earlier page means it was left out and not just late.
    ASSERT_TRUE(fixture.runFramesUntil(
        [&] { return test::cacheIndexRows(fixture.cache.path(), server->httpUrl("/font/Sentinel.otf")) == 1; }));
    EXPECT_EQ(test::cacheIndexRows(fixture.cache.path(), server->httpUrl("/font/Error%20Page.otf")), 0);

    // From here the same address serves a real font, so a remembered failure or a cached page
    // would show as the default font below.
    auto const font = fileBytes(kDejaVuSans);
    server->writeFile("font/Error Page.otf", std::string(font.begin(), font.end()));
    int calls = 0;
    manager->loadFont("Error Page", std::make_shared<IFontManager::Callback>([&] { ++calls; }));
    ASSERT_TRUE(fixture.runFramesUntil([&] { return calls != 0; }));
    EXPECT_NE(manager->getFont("Error Page"), manager->getFont(""));
    // One request for the refused page and one for the font.
    EXPECT_EQ(requestsFor("Error%20Page"), 2u);
    // The server outlives this test, so the page is put back for whatever runs next.
    server->writeFile("font/Error Page.otf", errorPage());
    manager->release();
}

// The first manager downloads the font and stays until the file is on disk. The second one, over
// the same cache folder, must then have the font as soon as loadFont returns.
TEST_F(FontDownloadIntegration, NextManagerReadsADownloadedFontFromTheDiskCache) {
    VARMO_REQUIRE_SERVER(server);
    {
        auto manager = makeManager();
        drain(*manager, "Disk Kept");
        EXPECT_NE(manager->getFont("Disk Kept"), manager->getFont(""));
        // The disk cache stores a confirmed download on its own worker, and
        // drops what that worker has not run yet when it is released.
        ASSERT_TRUE(fixture.runFramesUntil([&] { return storedFiles() != 0; }));
        manager->release();
    }
    // The first manager's request has to be in the log before the count is taken; a line arriving
    // later would look like a download by the second manager.
    server->waitForLogLines("/font/Disk%20Kept.otf", 1);
    auto const before = requestsFor("Disk%20Kept");
    auto manager = makeManager();
    auto const listeners = fixture.engine->updateListenerCount();
    bool called = false;
    test::LogCapture log;
    manager->loadFont("Disk Kept", std::make_shared<IFontManager::Callback>([&] { called = true; }));
    // No message, no new listener and a renderer other than the default, all before any frame has
    // run: the font came from disk within the call.
    EXPECT_FALSE(log.contains("download font"));
    EXPECT_EQ(fixture.engine->updateListenerCount(), listeners);
    EXPECT_NE(manager->getFont("Disk Kept"), manager->getFont(""));
    // Gives a stray callback or download the frames it would need to show up.
    drain(*manager, "Loaded Twice");
    EXPECT_FALSE(called);
    EXPECT_EQ(requestsFor("Disk%20Kept"), before);
    manager->release();
}

}  // namespace
}  // namespace varmo::geometry::font

/*
 * Sets up an engine over temporary asset and cache folders, makes initialised font managers on it,
 * and runs its frames until a condition holds. Managers from one fixture share that engine and
 * cache folder, and their callbacks need frames to be run.
 */
#include "geometry/font/FontManagerFixtures.h"

#include <filesystem>
#include <thread>

#include "geometry/font/FontFixtures.h"
#include "varmo/app/EngineFontHost.h"

namespace varmo::test::font {

FontManagerFixture::FontManagerFixture(bool withDefaultFont) {
    namespace fs = std::filesystem;
    // The font files are in place before the engine is built over the folder. Without the default
    // font the folder still exists and holds the emoji font alone.
    fs::create_directories(assets.file("svc/fonts"));
    if (withDefaultFont) {
        fs::copy_file(kNotoSans, assets.file("svc/fonts/NotoSans-Regular.ttf"));
    }
    fs::copy_file(kColourFont, assets.file("svc/fonts/NotoColorEmoji.ttf"));
    engine = std::make_unique<TestEngine>(assets.path(), cache.path());
}

std::shared_ptr<geometry::font::FontManager> FontManagerFixture::makeManager(std::string const& remoteLocation,
                                                                             std::uint32_t maxFaces) {
    geometry::font::FontCacheOption option;
    option.maxFaces = maxFaces;
    auto manager =
        std::make_shared<geometry::font::FontManager>(app::EngineFontHost(*engine), remoteLocation, option);
    manager->initialize();
    return manager;
}

bool FontManagerFixture::runFramesUntil(std::function<bool()> const& done, std::chrono::milliseconds limit) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline and before the first frame: if it already holds,
    // no frame runs, and a result from the last frame still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine->runFrame();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace varmo::test::font

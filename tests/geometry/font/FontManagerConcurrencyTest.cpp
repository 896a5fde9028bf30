// Fonts handed out to worker threads while the render thread loads and
// evicts them.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "geometry/font/FontFixtures.h"
#include "geometry/font/FontManagerFixtures.h"
#include "varmo/geometry/font/TextField.h"
#include "varmo/image/ImageData.h"

namespace varmo::geometry::font {
namespace {

using namespace test::font;

// Eight workers draw with four family names while the cache has room for two, so names keep
// falling out and coming back under them. The pixels are not compared; what counts is that each
// lookup gives a renderer and the drawing runs through.
TEST(FontManagerConcurrency, WorkersDrawWhileTheRenderThreadLoadsAndEvicts) {
    FontManagerFixture fixture;
    auto manager = fixture.makeManager("http://127.0.0.1:9", 2);
    auto const dejavu = readFont(kDejaVuSans);
    auto const noto = readFont(kNotoSans);
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&, t] {
            image::ImageData image(160, 40, image::PixelFormat::RGBA8888);
            int round = 0;
            while (!stop.load()) {
                // Neighbouring workers are one family apart: worker 3 in round 2 takes (3 + 2) %
                // 4, Family 1.
                std::string const name = "Family " + std::to_string((t + round) % 4);
                auto renderer = manager->getFont(name);
                ASSERT_NE(renderer, nullptr);
                TextField field(manager);
                field.setFont(name);
                field.setText("Bahnhof " + std::to_string(round));
                // Sizes run through 14, 18 and 22 and the stroke through 0 and 1, so round 5 draws
                // at size 22 with stroke 1.
                field.setSize(14 + static_cast<unsigned int>(round % 3) * 4);
                field.setStroke(static_cast<unsigned int>(round % 2));
                field.getPixelSize(150);
                field.drawBitmap(&image, {0, 0}, 150);
                ++round;
                drawn.fetch_add(1);
            }
        });
    }
    // Runs until both 200 loads and 400 drawings are done, so a slow side still gets its share.
    // Even families get DejaVu and odd ones Noto every time, since round % 4 and round % 2 agree
    // in parity.
    for (int round = 0; round < 200 || drawn.load() < 400; ++round) {
        manager->loadFontFromMemory("Family " + std::to_string(round % 4), round % 2 == 0 ? dejavu : noto);
    }
    // The workers use the manager and these locals by reference, so they have to be joined before
    // the release.
    stop = true;
    for (auto& worker : workers) worker.join();
    manager->release();
}

// The fault this guards against: evicting a font dropped its faces and bytes
// while a worker was still laying text out with a renderer of it.
TEST(FontManagerConcurrency, WorkerLaysOutWhileItsFontIsEvicted) {
    FontManagerFixture fixture;
    // Two places: each load below evicts the other font.
    auto manager = fixture.makeManager("http://127.0.0.1:9", 2);
    auto const dejavu = readFont(kDejaVuSans);
    ASSERT_TRUE(manager->loadFontFromMemory("Worker Font", dejavu));
    ASSERT_NE(manager->getFont("Worker Font"), manager->getFont(""));
    std::atomic<bool> ready{false};
    std::atomic<bool> stop{false};
    std::atomic<int> layouts{0};
    std::thread worker([&] {
        auto renderer = manager->getFont("Worker Font");
        // Set once the renderer is held. The main thread waits for it, so the evictions start with
        // a renderer in use.
        ready = true;
        RenderGlyphOption option;
        option.size = 18;
        option.stroke = 1;
        // The first layout sets the glyph count that all later ones must repeat; a face lost in
        // between would show as a difference.
        std::size_t first = 0;
        while (!stop.load()) {
            TextGlyphsInfo info;
            renderer->renderTextGlyphs(&info, "Weltzeituhr", option);
            if (first == 0) first = info.glyphs.size();
            EXPECT_EQ(info.glyphs.size(), first);
            renderer->returnTextGlyphsInfo(&info);
            layouts.fetch_add(1);
        }
    });
    while (!ready.load()) std::this_thread::yield();
    // Even rounds load Other Font and odd ones Worker Font, for at least 100 loads and until 50
    // layouts have run beside them.
    for (int round = 0; round < 100 || layouts.load() < 50; ++round) {
        manager->loadFontFromMemory(round % 2 == 0 ? "Other Font" : "Worker Font", dejavu);
    }
    stop = true;
    worker.join();
    manager->release();
}

}  // namespace
}  // namespace varmo::geometry::font

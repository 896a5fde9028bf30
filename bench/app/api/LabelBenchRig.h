/*
 * Builds the fixture that label benchmarks derive from or use directly. Construction goes from the
 * GL host up through device, font files, engine and font manager to the geometry manager, since
 * each stage takes objects made before it. Teardown releases them in reverse, and a derived rig's
 * destructor runs first, so it can still release labels against a live device and geometry
 * manager.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "graphics/gles/GlesTestSupport.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/gles/GraphicsDevice.h"

namespace varmo::bench {

// A test view drawing labels through a real OpenGL ES device, with a real
// geometry manager whose default font is DejaVu Sans. Exits the benchmark
// when the machine has no OpenGL ES.
struct LabelBenchRig {
    LabelBenchRig() {
        std::string why;
        host = test::gles::tryMakeHost(why);
        if (!host) {
            std::fprintf(stderr, "no OpenGL ES: %s\n", why.c_str());
            // Ends the process without unwinding, so the destructor below never meets a half-built
            // rig with null pointers.
            std::exit(1);
        }
        info = test::gles::offscreenDeviceInfo();
        device = std::make_shared<graphics::device::GraphicsDevice>(info,
                                                                    std::make_shared<content::asset::AssetManager>());
        device->setViewSize({64, 64});
        device->initialize();
        view.setGraphicsDevice(device.get());
        // The font must be on disk before the engine and font manager start; DejaVu is stored
        // under the Noto file name, so text is shaped with DejaVu glyphs.
        std::filesystem::create_directories(assets.file("svc/fonts"));
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   assets.file("svc/fonts/NotoSans-Regular.ttf"));
        engine = std::make_unique<test::TestEngine>(assets.path(), cache.path());
        fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        fonts->initialize();
        geometry = geometry::factory::CreateGeometryManager(&view, fonts);
        view.setGeometryManager(geometry);
        geometry->initialize();
    }
    ~LabelBenchRig() {
        // Released while the view still has its device and the fonts are alive.
        geometry->release();
        view.setGeometryManager(nullptr);
        fonts->release();
        view.setGraphicsDevice(nullptr);
        device->release();
    }
    // The geometry manager was given this view's address, which a copied rig would not share.
    LabelBenchRig(LabelBenchRig const&) = delete;
    LabelBenchRig& operator=(LabelBenchRig const&) = delete;

    // Declared first, hence destroyed last, after the device.
    std::unique_ptr<platform::egl::EglHost> host;
    graphics::device::GraphicsDeviceInfo info;
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    test::ScopedTempDir assets{"label-bench-assets"};
    test::ScopedTempDir cache{"label-bench-cache"};
    std::unique_ptr<test::TestEngine> engine;
    test::TestRenderView view;
    std::shared_ptr<geometry::font::FontManager> fonts;
    std::shared_ptr<geometry::GeometryManager> geometry;
};

}  // namespace varmo::bench

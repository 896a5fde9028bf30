/*
 * Prepares a label test with an engine, a font manager and a geometry manager working on temporary
 * directories. SetUp builds them in that order but leaves the geometry manager detached; a test
 * calls start() to attach it to the view and initialize it. TearDown releases geometry before the
 * fonts it was created over.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "geometry/label/LabelGlesFixture.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/font/TextFormat.h"
#include "varmo/geometry/style/LabelStyleData.h"

namespace varmo::test::label {

inline constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A view with a real geometry manager over a font manager whose default font
// is DejaVu Sans.
class GeometryFixture : public LabelGlesFixture {
protected:
    void SetUp() override {
        LabelGlesFixture::SetUp();
        // Returning here leaves the pointers null, which is why TearDown tests them.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        std::filesystem::create_directories(assets.file("svc/fonts"));
        // The copy gives DejaVu Sans the file name NotoSans-Regular.ttf; copy_file throws if the
        // host lacks the source font.
        std::filesystem::copy_file(kDejaVuSans, assets.file("svc/fonts/NotoSans-Regular.ttf"));
        engine = std::make_unique<TestEngine>(assets.path(), cache.path());
        fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        fonts->initialize();
        geometry = geometry::factory::CreateGeometryManager(&view_, fonts);
    }
    void TearDown() override {
        if (geometry) {
            geometry->release();
            view_.setGeometryManager(nullptr);
        }
        if (fonts) {
            fonts->release();
        }
        LabelGlesFixture::TearDown();
    }
    void start() {
        view_.setGeometryManager(geometry);
        geometry->initialize();
    }
    // Makes one format per size, in order: {12, 20} gives two formats, and an empty list adds
    // none.
    static geometry::style::LabelStyleData styleWith(std::vector<unsigned> sizes) {
        geometry::style::LabelStyleData style;
        for (auto size : sizes) {
            geometry::font::TextFormat format;
            format.size = size;
            style.text.formats.push_back(format);
        }
        return style;
    }

    // The directories come before the engine, so they are destroyed after it, as members go in
    // reverse order.
    ScopedTempDir assets{"varmo-label-assets"};
    ScopedTempDir cache{"varmo-label-cache"};
    std::unique_ptr<TestEngine> engine;
    std::shared_ptr<geometry::font::FontManager> fonts;
    std::shared_ptr<geometry::GeometryManager> geometry;
};

}  // namespace varmo::test::label

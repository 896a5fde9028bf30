// The polyline-label builder's overhead over the glyph layout it runs on,
// and the per-glyph cost of laying a road name along its line every frame.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/common/StringUtils.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/builder/PolylineLabelBuilder.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/font/TextFormat.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/PolylineLabel.h"
#include "varmo/geometry/label/PolylineLabelStyleResult.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace {

using namespace varmo;
using Vector3d = math::algebra::Vector3T<double, double>;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kNames = 1000;

// The builder reads the label manager's font scale and transitions and the
// font manager's default renderer; nothing here needs a device.
class BenchGeometry : public base::object::ObjectBase<geometry::IGeometryManager> {
public:
    // The view is kept as a raw pointer by the caller's side of this contract: it is passed on to
    // the label manager, and Setup supplies its own member, which lives as long as the fixture.
    BenchGeometry(view::IRenderView* view, std::shared_ptr<geometry::font::IFontManager> fonts)
        : _labels(std::make_shared<geometry::label::LabelManager>(view)), _fonts(std::move(fonts)) {}
    std::shared_ptr<scene::label::ILabelManager> const& getLabelManager() const override { return _labels; }
    std::shared_ptr<geometry::font::IFontManager> const& getFontManager() const override { return _fonts; }

private:
    // Held by interface type because the getters return references to these very pointers; a
    // member of the concrete type would need a conversion, and the reference would then bind to a
    // temporary.
    std::shared_ptr<scene::label::ILabelManager> _labels;
    std::shared_ptr<geometry::font::IFontManager> _fonts;
};

// The fixture shared by the two text benchmarks. The members are constructed before the
// constructor body runs, so both directories exist when the font is copied. They are destroyed in
// reverse order: the view goes before the fonts and the engine, and the directories go last.
struct Setup {
    Setup() {
        namespace fs = std::filesystem;
        fs::create_directories(assets.file("svc/fonts"));
        // Throws if the source font is not installed, which ends the setup before any engine
        // exists. The copy comes first so that the file is in place when the font manager is
        // initialized.
        fs::copy_file(kFont, assets.file("svc/fonts/NotoSans-Regular.ttf"));
        engine = std::make_unique<test::TestEngine>(assets.path(), cache.path());
        fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        fonts->initialize();
        view.setGeometryManager(std::make_shared<BenchGeometry>(&view, fonts));
        geometry::font::TextFormat format;
        // Size and stroke have to stay equal to those in BM_RenderCharGlyphOnly, or the two
        // benchmarks would no longer lay out the same glyphs.
        format.size = 16;
        format.stroke = 1;
        style.text.formats.push_back(format);
        // Road names of 3 to 15 glyphs from a fixed seed.
        std::mt19937 random(105);
        // Both ends of the range are included, so letter yields 0 to 25 and 'a' + 25 is still 'z'.
        std::uniform_int_distribution<int> length(3, 15);
        std::uniform_int_distribution<int> letter(0, 25);
        for (int i = 0; i < kNames; ++i) {
            std::string name;
            int const n = length(random);
            for (int k = 0; k < n; ++k) {
                // One space lands at index n / 2. With n at least 3 it is neither first nor last:
                // n = 3 gives a capital, a space and a small letter, and n = 15 puts the space at
                // index 7.
                name.push_back(k == n / 2 ? ' ' : static_cast<char>((k == 0 ? 'A' : 'a') + letter(random)));
            }
            names.push_back(name);
        }
    }
    test::ScopedTempDir assets{"varmo-polyline-bench"};
    test::ScopedTempDir cache{"varmo-polyline-bench-cache"};
    std::unique_ptr<test::TestEngine> engine;
    std::shared_ptr<geometry::font::FontManager> fonts;
    test::TestRenderView view;
    geometry::style::LabelStyleData style;
    std::vector<std::string> names;
};

Setup& setup() {
    // Built on the first call and then reused. The library may call a benchmark function several
    // times while it looks for an iteration count, and those calls must not repeat the engine and
    // font setup. Both callers fetch it before their timed loop.
    static Setup instance;
    return instance;
}

void BM_MakeLabelStyle(benchmark::State& state) {
    auto& s = setup();
    std::size_t glyphs = 0;
    for (auto _ : state) {
        for (auto const& name : s.names) {
            auto const result = geometry::builder::PolylineLabelBuilder::MakeLabelStyle(s.view, name, s.style);
            // Counts over all iterations, so the total goes to SetItemsProcessed as it is, without
            // multiplying by the iteration count.
            glyphs += result.horizontalChunks.size();
            benchmark::DoNotOptimize(result.horizontalImage.get());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(glyphs));
    // A rate counter is divided by the elapsed time: 10 iterations over 1000 names in 2 seconds
    // show as 5000 names/s.
    state.counters["names/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNames,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakeLabelStyle)->Unit(benchmark::kMillisecond);

// The reference: the same characters laid out by the renderer alone, their
// bitmaps handed back undrawn.
void BM_RenderCharGlyphOnly(benchmark::State& state) {
    auto& s = setup();
    auto const renderer = s.fonts->getFont("");
    geometry::font::RenderGlyphOption option;
    option.size = 16;
    option.stroke = 1;
    std::vector<std::wstring> texts;
    for (auto const& name : s.names) {
        // Converted ahead of the timed loop, so decoding UTF-8 is not part of this reference. The
        // names are plain ASCII, which makes each character one wchar_t.
        texts.push_back(common::StringUtils::Utf8ToUtf16(name));
    }
    std::size_t glyphs = 0;
    geometry::font::TextGlyphsInfo done;
    for (auto _ : state) {
        for (auto const& text : texts) {
            for (wchar_t const ch : text) {
                geometry::font::GlyphInfo glyph;
                // A character the renderer declines is neither counted nor handed back, so the
                // item rate covers delivered glyphs only.
                if (renderer->renderCharGlyph(&glyph, ch, option, nullptr)) {
                    done.glyphs.push_back(glyph.glyphs);
                    ++glyphs;
                }
            }
            // The bitmaps of a name go back together after its last character, inside the timed
            // loop, so the reference includes the cost of returning them.
            renderer->returnTextGlyphsInfo(&done);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(glyphs));
    state.counters["names/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNames,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderCharGlyphOnly)->Unit(benchmark::kMillisecond);

// Per frame and glyph: the layout along a bent line, the competition boxes
// and the glyph's quad.
void BM_PolylineGlyphFrame(benchmark::State& state) {
    test::TestRenderView view;
    view.setViewport({0, 0, 1280, 720});
    auto& camera = *view.getSceneManager()->getCamera();
    camera.setPosition(Vector3d(0, 0, 1000));
    camera.updateTransform();
    constexpr int kLabels = 200;
    constexpr int kGlyphs = 12;
    geometry::label::PolylineLabelStyleResult style;
    style.horizontalImage = std::make_shared<image::ImageData>(kGlyphs * 10, 20, image::PixelFormat::RGBA8888);
    style.verticalImage = std::make_shared<image::ImageData>(10, kGlyphs * 20, image::PixelFormat::RGBA8888);
    for (int i = 0; i < kGlyphs; ++i) {
        // Each chunk sits at the middle of its 10 by 20 cell: glyph 11 is at x = 115 in the 120
        // wide strip, and at y = 230 in the 240 high vertical one.
        style.horizontalChunks.push_back({5, 10, 10.0f * i + 5, 10, 10, 1, 0});
        style.verticalChunks.push_back({5, 10, 5, 20.0f * i + 10, 10, 0, 1});
    }
    // Equals the sum of the 1 that each of the 12 chunks carries along its writing direction;
    // changing those entries means changing this too.
    style.horizontalOffsetSum = kGlyphs;
    style.verticalOffsetSum = kGlyphs;
    // Read after the camera transform is updated, since the line geometry below is scaled by it to
    // get sizes in pixels.
    double const unit = view.getDistancePerPixel();
    std::vector<std::unique_ptr<geometry::label::PolylineLabel>> labels;
    for (int i = 0; i < kLabels; ++i) {
        labels.push_back(std::make_unique<geometry::label::PolylineLabel>(view));
        // Spreads the labels from -300 to 297 pixels around the centre, which with the 20 pixel
        // bend stays within the 360 pixel half height of the viewport.
        double const y = (i - kLabels / 2) * 3.0 * unit;
        // Two legs of about 201 pixels meet at a bend in the middle, which leaves ample length for
        // 12 glyphs of 10 pixels.
        labels.back()->makeLine({{-200 * unit, y, 0, 0}, {0, y + 20 * unit, 0, 0}, {200 * unit, y, 0, 0}});
        labels.back()->bindStyleResult(style);
        labels.back()->getIcon().setPadding(2.0f);
    }
    // Sized for one frame, 200 * 12 * 80 = 192000 bytes, which is why the loop resets it before
    // each pass.
    base::container::ByteArray bytes(kLabels * kGlyphs * 80);
    for (auto _ : state) {
        bytes.reset();
        for (auto& label : labels) {
            auto& icon = label->getIcon();
            icon.makeBound();
            icon.makeCompetitionBound(1.0f);
            icon.fillVertices(&bytes, {0, 0}, {1.0f / 1024, 1.0f / 1024});
        }
        benchmark::DoNotOptimize(bytes.getBegin());
    }
    // Items are glyphs, 2400 per iteration, so the rate gives the cost per glyph and not per
    // label.
    state.SetItemsProcessed(state.iterations() * kLabels * kGlyphs);
}
BENCHMARK(BM_PolylineGlyphFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

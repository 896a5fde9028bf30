// A w8q tile with one label chunk of 300 point labels, imported on one core,
// against the same labels built by the point-label builder alone: what is
// left over is the chunk reading around the builder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/geometry/style/StyleManager.h"

namespace {

using namespace varmo;

constexpr int kLabels = 300;
constexpr char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string const kName = "road";

class BenchGeometry : public base::object::ObjectBase<geometry::IGeometryManager> {
public:
    BenchGeometry(view::IRenderView& view, std::shared_ptr<geometry::font::IFontManager> fonts)
        : _styles(std::make_shared<geometry::style::StyleManager>(view)),
          _labelStyles(geometry::factory::LabelStyleFactory::CreateStyleManager(view)),
          _labels(std::make_shared<geometry::label::LabelManager>(&view)),
          _fonts(std::move(fonts)) {
        _styles->initialize();
        _labelStyles->initialize();
    }
    std::shared_ptr<geometry::style::IStyleManager> const& getStyleManager() const override { return _styles; }
    std::shared_ptr<geometry::style::ILabelStyleManager> const& getLabelStyleManager() const override {
        return _labelStyles;
    }
    std::shared_ptr<scene::label::ILabelManager> const& getLabelManager() const override { return _labels; }
    std::shared_ptr<geometry::font::IFontManager> const& getFontManager() const override { return _fonts; }

private:
    std::shared_ptr<geometry::style::IStyleManager> _styles;
    std::shared_ptr<geometry::style::ILabelStyleManager> _labelStyles;
    std::shared_ptr<scene::label::ILabelManager> _labels;
    std::shared_ptr<geometry::font::IFontManager> _fonts;
};

struct Setup {
    Setup() {
        std::filesystem::create_directories(assets.file("svc/fonts"));
        std::filesystem::copy_file(kFont, assets.file("svc/fonts/NotoSans-Regular.ttf"));
        engine = std::make_unique<test::TestEngine>(assets.path(), cache.path());
        fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        fonts->initialize();
        geometry = std::make_shared<BenchGeometry>(tiles.view, fonts);
        tiles.view.setGeometryManager(geometry);
        auto set = geometry::factory::StyleFactory::CreateStylesSet();
        set->setName(kName);
        set->initialize();
        geometry->getStyleManager()->addStylesSet(set);
        auto labelSet = geometry::factory::LabelStyleFactory::CreateStylesSet();
        labelSet->setName(kName);
        labelSet->initialize();
        auto styles = geometry::factory::LabelStyleFactory::CreateStyles("poi");
        geometry::font::TextFormat format;
        format.size = 14;
        format.stroke = 1;
        style.text.formats = {format};
        styles->addStyle(1, geometry::factory::LabelStyleFactory::CreateStyle(style));
        labelSet->addStyles(styles);
        geometry->getLabelStyleManager()->addStylesSet(labelSet);

        fixtures::LabelChunk chunk;
        chunk.name = "poi";
        chunk.quantised = 1;
        for (int i = 0; i < kLabels; ++i) {
            fixtures::LabelRecord record;
            record.styleId = 1;
            record.score = static_cast<std::uint16_t>(i + 1);
            std::string const text = "Stop " + std::to_string(i);
            record.lines = {{0, text}};
            record.points = {{static_cast<double>(i % 20) * 10, static_cast<double>(i / 20) * 10, 0, 0}};
            record.tag.add(2, fixtures::TagValue::text("id" + std::to_string(i)));
            chunk.labels.push_back(record);
            geometry::label::PointLabelData data;
            data.position = {record.points[0].x, record.points[0].y, 0, 0};
            data.textLines = {{text, 0}};
            data.data.id = "id" + std::to_string(i);
            direct.push_back(data);
        }
        file = fixtures::W8qWriter(fixtures::TileKind::Vector, fixtures::CoordinateType::Int16).add(chunk).bytes();
    }
    test::ScopedTempDir assets{"varmo-label-chunk-bench"};
    test::ScopedTempDir cache{"varmo-label-chunk-bench-cache"};
    std::unique_ptr<test::TestEngine> engine;
    std::shared_ptr<geometry::font::FontManager> fonts;
    scene::testing::TileFixture tiles;
    std::shared_ptr<BenchGeometry> geometry;
    geometry::style::LabelStyleData style;
    fixtures::Bytes file;
    std::vector<geometry::label::PointLabelData> direct;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_LabelChunkImport(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(s.tiles.view, {5, 3, 4}, kName);
        importer->import(test::serialization::byteArrayOf(s.file), nullptr);
        benchmark::DoNotOptimize(importer->getShapeData().get());
    }
    state.counters["labels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLabels, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LabelChunkImport)->Unit(benchmark::kMillisecond);

// The reference: the builder alone on the same labels.
void BM_PointLabelBuilderOnly(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        for (auto const& data : s.direct) {
            benchmark::DoNotOptimize(geometry::builder::PointLabelBuilder::BuildLabel(s.tiles.view, data, s.style));
        }
    }
    state.counters["labels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLabels, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PointLabelBuilderOnly)->Unit(benchmark::kMillisecond);

}  // namespace

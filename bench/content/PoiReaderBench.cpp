// The POI document reader on a 500-POI document (two text lines each, one in
// ten with a text badge): the whole read on one content worker and its
// completion, beside the same labels made by the point-label builder alone,
// and beside jsoncpp parsing the document alone. What the reader adds of its
// own is the difference. Then a dense document, below.
#include <benchmark/benchmark.h>

#include <json/reader.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "geometry/reader/PoiReaderSupport.h"
#include "varmo/common/Log.h"
#include "varmo/common/SystemLog.h"
#include "varmo/content/reader/JsonDocument.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/reader/JsonTypeReaderToLabelsShape.h"

namespace {

using namespace varmo;
namespace poi = test::poi;

constexpr int kPoiCount = 500;

class QuietLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

std::string const& document() {
    static std::string const text = [] {
        std::vector<std::string> labels;
        for (int i = 0; i < kPoiCount; ++i) {
            std::string label = R"({"sid": 1, "id": "poi-)" + std::to_string(i) + R"(", "score": )" +
                                std::to_string(i + 1) + R"(, "x": )" + std::to_string(126.9 + i * 1e-4) +
                                R"(, "y": 37.5, "dpNames": ["Harbour )" + std::to_string(i) +
                                R"(", "Street )" + std::to_string(i % 37) +
                                R"("], "dpNameStyleOffsets": [0, 1])";
            if (i % 10 == 0) {
                label += R"(, "badges": [{"id": "count", "text": ")" + std::to_string(i % 9 + 1) + R"("}])";
            }
            labels.push_back(label + "}");
        }
        return poi::pointDocument(labels);
    }();
    return text;
}

struct World {
    std::unique_ptr<poi::PoiWorld> world;
    std::string error;

    World() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<QuietLog>());
        world = std::make_unique<poi::PoiWorld>(1);
        if (!world->start(error)) {
            world.reset();
        }
    }
    static World& Get() {
        static World made;
        return made;
    }
};

// One read of the bytes through the reader, its content worker and its
// completion, as a layer's request gets it: the labels it gave.
std::size_t readLabels(poi::PoiWorld& world, std::shared_ptr<content::LoadingOption> const& option,
                       std::shared_ptr<base::container::ByteArray> const& bytes) {
    auto delivered = std::make_shared<std::shared_ptr<base::object::IObject>>();
    world.reader->setOption(option);
    world.reader->read(
        bytes, nullptr,
        std::make_shared<content::reader::ITypeReader::Callback>(
            [delivered](std::shared_ptr<base::object::IObject> result) { *delivered = result; }));
    while (!*delivered) {
        world.rig.manager->execute();
        // The render thread waits for the worker without taking a core
        // from it.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    auto const container = std::dynamic_pointer_cast<scene::node::shape::LabelsContainerShape>(*delivered);
    return container && container->getLabels() ? container->getLabels()->labels.size() : 0;
}

// Reads `text` through the reader on every iteration; a read that does not
// give `expected` labels fails the run with `short_of`.
void readDocument(benchmark::State& state, std::string const& text, std::size_t expected,
                  char const* short_of) {
    auto& made = World::Get();
    if (!made.world) {
        state.SkipWithError(made.error.c_str());
        return;
    }
    auto option = std::make_shared<content::LoadingOption>();
    option->tileKey = {poi::kLevel, 0, 0};
    option->group = poi::kSet;
    auto const bytes = test::bytesOf(text);
    std::size_t labels = 0;
    for (auto _ : state) {
        labels = readLabels(*made.world, option, bytes);
        benchmark::DoNotOptimize(labels);
    }
    if (labels != expected) {
        state.SkipWithError(short_of);
    }
}

void BM_PoiReaderDocument500(benchmark::State& state) {
    readDocument(state, document(), kPoiCount, "the document did not give its 500 labels");
    state.SetItemsProcessed(state.iterations() * kPoiCount);
}
BENCHMARK(BM_PoiReaderDocument500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same label data and styles straight through BuildLabel
// (badge images made once, outside the loop).
void BM_PointLabelBuilderOnly500(benchmark::State& state) {
    auto& made = World::Get();
    if (!made.world) {
        state.SkipWithError(made.error.c_str());
        return;
    }
    auto& world = *made.world;
    auto const& view = world.tiles.view;
    auto const& styles = *world.labelSet->getStyles(poi::kCategory);
    auto const& style = styles.getStyle(poi::kText)->getData(poi::kLevel);
    auto const& badgeStyle = style.icon.badges.at("count");
    std::vector<geometry::label::PointLabelData> datas(kPoiCount);
    for (int i = 0; i < kPoiCount; ++i) {
        auto& data = datas[static_cast<std::size_t>(i)];
        data.position = {14135126.0 + i, 4518366.0, 0.0, 0.0};
        data.data.id = "poi-" + std::to_string(i);
        data.data.name = "Harbour " + std::to_string(i) + " Street " + std::to_string(i % 37);
        data.data.score = i + 1;
        data.data.dimmed = true;
        data.textLines = {{"Harbour " + std::to_string(i), 0}, {"Street " + std::to_string(i % 37), 1}};
        if (i % 10 == 0) {
            geometry::label::badge::BadgeData badge;
            badge.id = "count";
            badge.image = geometry::builder::PointLabelBuilder::MakeBadgeTextImages(
                view, badgeStyle.image, {{std::to_string(i % 9 + 1), 0}}, badgeStyle.textFormats, 1.0f);
            data.badges.push_back(badge);
        }
    }
    bool const withBadgeImages = state.range(0) != 0;
    for (auto _ : state) {
        for (auto& data : datas) {
            if (withBadgeImages && !data.badges.empty()) {
                data.badges.front().image = geometry::builder::PointLabelBuilder::MakeBadgeTextImages(
                    view, badgeStyle.image, {{"7", 0}}, badgeStyle.textFormats, 1.0f);
            }
            benchmark::DoNotOptimize(geometry::builder::PointLabelBuilder::BuildLabel(view, data, style));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoiCount);
}
// 0: badge images made beforehand; 1: made with their labels, as the reader
// does.
BENCHMARK(BM_PointLabelBuilderOnly500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_JsonParseOnly500(benchmark::State& state) {
    auto const& text = document();
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value root;
        std::string errors;
        benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &root, &errors));
        benchmark::DoNotOptimize(root);
    }
    state.SetItemsProcessed(state.iterations() * kPoiCount);
}
BENCHMARK(BM_JsonParseOnly500)->Unit(benchmark::kMillisecond);

// A dense document as heavy content serves it: 40,000 labels (6 MB), of
// which the reader keeps the first kMaxLabels. The whole parse (what the
// reader did before it held the labels back) beside the parse that holds the
// labels arrays back plus the parse of the labels the cap keeps, and the
// reader's whole read of it.
constexpr int kDenseCount = 40000;

std::string const& denseDocument() {
    static std::string const text = [] {
        std::vector<std::string> labels;
        labels.reserve(kDenseCount);
        for (int i = 0; i < kDenseCount; ++i) {
            labels.push_back(R"({"sid": 1, "id": "poi-)" + std::to_string(i) + R"(", "score": )" +
                             std::to_string(i + 1) + R"(, "x": )" + std::to_string(126.9 + (i % 64) * 1e-5) +
                             R"(, "y": )" + std::to_string(37.5 + (i / 64 % 64) * 1e-5) +
                             R"(, "dpNames": ["Harbour )" + std::to_string(i % 500) + R"("]})");
        }
        return poi::pointDocument(labels);
    }();
    return text;
}

void BM_DenseJsonParseWhole40000(benchmark::State& state) {
    auto const bytes = test::bytesOf(denseDocument());
    for (auto _ : state) {
        Json::Value root;
        benchmark::DoNotOptimize(content::reader::ParseJsonDocument(*bytes, root, nullptr));
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(denseDocument().size()));
}
BENCHMARK(BM_DenseJsonParseWhole40000)->Unit(benchmark::kMillisecond);

void BM_DenseJsonLabelsHeldBack40000(benchmark::State& state) {
    auto const bytes = test::bytesOf(denseDocument());
    constexpr std::size_t kCap = geometry::reader::JsonTypeReaderToLabelsShape::kMaxLabels;
    for (auto _ : state) {
        Json::Value root;
        content::reader::DeferredArrays deferred;
        benchmark::DoNotOptimize(
            content::reader::ParseJsonDocumentDeferring(*bytes, "labels", root, deferred, nullptr));
        auto const* texts = deferred.find(root[0]["groups"][0]["labels"]);
        if (texts == nullptr || texts->size() != static_cast<std::size_t>(kDenseCount)) {
            state.SkipWithError("the labels were not held back");
            return;
        }
        for (std::size_t i = 0; i < kCap; ++i) {
            Json::Value label;
            benchmark::DoNotOptimize(content::reader::ParseJsonElement((*texts)[i], label, nullptr));
            benchmark::DoNotOptimize(label);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(denseDocument().size()));
}
BENCHMARK(BM_DenseJsonLabelsHeldBack40000)->Unit(benchmark::kMillisecond);

void BM_PoiReaderDense40000(benchmark::State& state) {
    readDocument(state, denseDocument(), geometry::reader::JsonTypeReaderToLabelsShape::kMaxLabels,
                 "the document did not give the capped labels");
}
BENCHMARK(BM_PoiReaderDense40000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

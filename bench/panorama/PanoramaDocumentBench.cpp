// An information document of 100 spots and 20 past shots through the
// information reader, beside the JSON parse alone on the same bytes: what
// the records, the coordinate conversions and the date ordering add.
#include <benchmark/benchmark.h>

#include <json/reader.h>
#include <json/value.h>

#include <cstdio>
#include <memory>
#include <string>

#include "varmo/app/config/reader/WayscopeDocumentTypeReader.h"
#include "varmo/base/container/ByteArray.h"

namespace {

using namespace varmo;

// Assembles the JSON by hand from two comma-joined lists. The separator is empty for the first
// entry only, so neither list gets a leading or trailing comma. Every value comes from the loop
// index, so both benchmarks work on identical bytes.
std::string informationDocument() {
    std::string spots;
    for (int i = 0; i < 100; ++i) {
        // snprintf cuts off text that doesn't fit, which would leave broken JSON, so enlarge the
        // buffer when adding fields. An entry now takes under 100 characters.
        char spot[160];
        std::snprintf(spot, sizeof(spot),
                      R"(%s{"id": "%d", "st_name": "Street %d", "wtmx": "%.1f", "wtmy": "%.1f", "pan": "%d"})",
                      i ? ", " : "", 2000 + i, i % 7, 200000.0 + i * 3.5, 500000.0 - i * 2.25, (i * 37) % 360);
        spots += spot;
    }
    std::string pasts;
    for (int i = 0; i < 20; ++i) {
        // The dates alternate between 2010 and 2017 while the month advances: 2010-01, 2017-02,
        // 2010-03. From i = 12 they repeat those of i = 0 onward, so the sort also meets equal
        // dates.
        char past[200];
        // Written in no order, so the reader has to sort them.
        std::snprintf(past, sizeof(past),
                      R"(%s{"id": "%d", "wtmx": "200001.0", "wtmy": "499999.0", "angle": "%d", )"
                      R"("img_path": "pano/p/P%d", "shot_date": "20%02d-%02d-01 10:00:00", "shot_tool": "200"})",
                      i ? ", " : "", 3000 + i, i * 5, i, 10 + (i * 7) % 14, 1 + i % 12);
        pasts += past;
    }
    return R"({"street_view": {"cnt": "1", "street": {"id": "1000", "addr": "1 Main St", )"
           R"("shot_date": "2024-05-13 11:20:31", "img_path": "pano/a/A1", "shot_tool": "200", )"
           R"("st_name": "Main", "area_type": "f", "wtmx": "200000.0", "wtmy": "500000.0", "angle": "12", )"
           R"("spot": [)" +
           spots + R"(], "past": [)" + pasts + "]}}}";
}

std::shared_ptr<base::container::ByteArray> bytesOf(std::string const& text) {
    auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(text.size()));
    bytes->writeBuffer(text.data(), static_cast<unsigned>(text.size()));
    bytes->setPosition(0);
    return bytes;
}

// The floor: jsoncpp's parse of the same bytes, with the reader's settings.
void ParseAlone(benchmark::State& state) {
    auto const bytes = bytesOf(informationDocument());
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    // A raw pointer into the array, so bytes has to stay alive and unchanged through the loop.
    auto const* begin = reinterpret_cast<const char*>(bytes->getBegin());
    for (auto _ : state) {
        // Declared inside the loop, so building and freeing the value tree counts in each
        // iteration's time.
        Json::Value root;
        std::string errors;
        benchmark::DoNotOptimize(reader->parse(begin, begin + bytes->getLength(), &root, &errors));
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes->getLength());
}
BENCHMARK(ParseAlone);

void InformationReader(benchmark::State& state) {
    auto const bytes = bytesOf(informationDocument());
    app::config::reader::WayscopeDocumentTypeReader reader(nullptr);
    std::shared_ptr<base::object::IObject> answer;
    // The callback holds a reference to answer, which must therefore outlive every read. Each new
    // result replaces the one before it.
    auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
        [&answer](std::shared_ptr<base::object::IObject> result) { answer = std::move(result); });
    for (auto _ : state) {
        reader.read(bytes, nullptr, callback);
        benchmark::DoNotOptimize(answer);
    }
    // Checked once after the loop, which keeps it out of the timing; a nonzero code reports an
    // error instead of a figure.
    if (reader.getResultCode() != 0) {
        state.SkipWithError("the document was not read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes->getLength());
}
BENCHMARK(InformationReader);

}  // namespace

// Building the style sets of a 300 KB style document with a 256 x 256 PNG
// icon atlas, next to parsing the same document alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "varmo/base/toolkit/Base64.h"
#include "varmo/geometry/builder/StyleBuilder.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"

namespace {

using varmo::geometry::builder::StyleBuilder;
using varmo::geometry::builder::ViewStyleParameters;

// Paints a 16 by 16 grid of 16-pixel icons, encodes it as PNG and returns the bytes as Base64
// text, ready to sit inside a JSON string.
std::string atlasText() {
    varmo::image::ImageData atlas(256u, 256u, varmo::image::PixelFormat::RGBA8888);
    // Flat icons with a soft edge: about the size real icon atlases encode to.
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // The column times 16 plus the row gives each cell its own value from 0 to 255. The
            // pixel (35, 50) lies in column 2, row 3, so its cell is 2 * 16 + 3 = 35.
            auto const cell = static_cast<unsigned char>((x / 16) * 16 + y / 16);
            // Zero along the left column and top row of a cell and at most 15 * 15 = 225, so the
            // cast never wraps. The pixel (35, 50) gives 3 * 2 = 6.
            auto const edge = static_cast<unsigned char>((x % 16) * (y % 16));
            atlas.setColor(varmo::image::ImageData::Point(x, y),
                           varmo::image::Color(cell, static_cast<unsigned char>(255 - cell), edge, 255));
        }
    }
    auto const png = varmo::image::ImageEncoder().encode(atlas, varmo::image::ImageFormat::PNG, false);
    auto const text = varmo::base::toolkit::Base64::Encode(reinterpret_cast<const char*>(png->getBegin()),
                                                           static_cast<int>(png->getLength()));
    return std::string(reinterpret_cast<const char*>(text->getBegin()));
}

// About 300 KB: the atlas, 256 icons, a font table, 16 palette categories of
// 24 styles and 11 per-level label categories of 24 styles.
std::string const& documentText() {
    // Built once, on the first call. The benchmarks call this before their loops, so making the
    // atlas and the text is not timed.
    static std::string const text = [] {
        std::string out = R"({"version": 7, "font_set": {"1": "DejaVu Sans", "2": "DejaVu Sans Bold"}, "icon_set": {"image": ")";
        out += atlasText();
        // Closes the string that the first literal left open after "image".
        out += R"(", "selector": {)";
        for (int i = 0; i < 256; ++i) {
            // The index runs along rows, unlike the cell value in the atlas: icon50 is at x = (50
            // % 16) * 16 = 32, y = (50 / 16) * 16 = 48. The std::string makes the + a
            // concatenation, since two character pointers can't be added.
            out += (i ? "," : "") + std::string("\"icon") + std::to_string(i) + R"(": {"x": )" +
                   std::to_string((i % 16) * 16) + R"(, "y": )" + std::to_string((i / 16) * 16) +
                   R"(, "width": 16, "height": 16})";
        }
        out += R"(}}, "style_set": [)";
        for (int c = 0; c < 16; ++c) {
            out += (c ? "," : "") + std::string(R"({"category_id": "road)") + std::to_string(c) +
                   R"(", "type": "LOD_set", "dash_set": {"scale": 2, "pattern": [{"dash_array": [4, 2]}, {"dash_array": [1, 1, 3, 1]}]}, "styles": {)";
            for (int s = 1; s <= 24; ++s) {
                // Style ids start at 1, so the comma test is s > 1 here. Only the level 10 entry
                // carries a dash_id.
                out += (s > 1 ? "," : "") + std::string("\"") + std::to_string(s) + R"(": [
                    {"level": 5, "size": 2, "color": "#a0a0a0ff", "stroke_size": 1, "stroke_color": "#202020ff", "cap": 0},
                    {"level": 10, "size": 4, "color": "#b0b0b0ff", "stroke_size": 1.5, "stroke_color": "#202020ff", "cap": 1, "dash_id": 1},
                    {"level": 15, "size": 8, "color": "#c0c0c0ff", "stroke_size": 2, "stroke_color": "#202020ff", "cap": 1}])";
            }
            out += "}}";
        }
        for (int c = 0; c < 11; ++c) {
            // The comma is unconditional because the road categories already stand before these in
            // the array.
            out += R"(,{"category_id": "poi)" + std::to_string(c) +
                   R"(", "type": "LOD_set", "category_type": "label", "styles": {)";
            for (int s = 1; s <= 24; ++s) {
                // The remainder keeps the name within icon0 to icon255, the ones the selector
                // defines. The last category passes the end: c = 10, s = 24 gives 264 % 256 = 8.
                out += (s > 1 ? "," : "") + std::string("\"") + std::to_string(s) + R"(": [
                    {"level": 8, "anchor": "all", "icon_image": "icon)" + std::to_string((c * 24 + s) % 256) + R"(", "origin": [0.5, 1], "offset": [0, -2],
                     "text": [{"size": 13, "color": "#000000ff", "stroke_size": 2, "stroke_color": "#ffffffff", "font_id": 1}]},
                    {"level": 14, "anchor": "bottom", "icon_image": "icon1",
                     "text": [{"size": 15, "color": "#000000ff", "stroke_size": 2, "stroke_color": "#ffffffff", "font_id": 2},
                              {"size": 12, "color": "#303030ff", "font_id": 1}]}])";
            }
            out += "}}";
        }
        out += "]}";
        return out;
    }();
    return text;
}

Json::Value parse(std::string const& text) {
    Json::CharReaderBuilder builder;
    // newCharReader hands ownership to the caller, so the unique_ptr frees the reader on return.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

// Reference: the JSON library parsing the document, nothing built.
void BM_ParseStyleDocument(benchmark::State& state) {
    auto const& text = documentText();
    for (auto _ : state) {
        // The parsed value is a temporary that dies at the end of this statement, so freeing the
        // tree is part of the measured time.
        benchmark::DoNotOptimize(parse(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseStyleDocument)->Unit(benchmark::kMillisecond);

// The document is parsed once, ahead of the loop, so the figure leaves parsing out and can be set
// beside the parse-only run.
void BM_BuildStylesSet(benchmark::State& state) {
    auto const document = parse(documentText());
    ViewStyleParameters parameters;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StyleBuilder::BuildStylesSet(parameters, document, 1.5f));
    }
}
BENCHMARK(BM_BuildStylesSet)->Unit(benchmark::kMillisecond);

// What the style reader does per document: parse, then build.
void BM_ParseAndBuildStylesSet(benchmark::State& state) {
    auto const& text = documentText();
    state.counters["document_kb"] = static_cast<double>(text.size()) / 1024.0;
    ViewStyleParameters parameters;
    for (auto _ : state) {
        // Both the parsed tree and the build result are released within the iteration, so their
        // teardown counts too.
        benchmark::DoNotOptimize(StyleBuilder::BuildStylesSet(parameters, parse(text), 1.5f));
    }
}
BENCHMARK(BM_ParseAndBuildStylesSet)->Unit(benchmark::kMillisecond);

}  // namespace

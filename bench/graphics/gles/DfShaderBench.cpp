// 2,000 tile-like lines (ten points each, stroked, every other one dashed)
// drawn into a 1024 x 1024 target on llvmpipe, one frame per iteration with
// a glFinish:
// - BM_DfLines2k: the distance-field line shaders with a real per-level
//   palette.
// - BM_FlatLines2k: the same triangles through a flat-colour pair that
//   extrudes by a constant: the floor.
// - BM_DfLines2kInDraws/<pieces>: the distance-field frame with each buffer's
//   triangles drawn in that many draws, each after its own transforms, as a
//   layer's tiles are drawn; calling_thread_ms is the drawing thread's CPU
//   up to the finish (vertex shading, set-up and binning run there), so the
//   rows side by side say what a draw costs the driver beyond its triangles.
// - BM_DfAreas6k: 6,000 small areas of twelve points (about a landform patch
//   at level 15) with their edge bands, as the tile builder makes them for a
//   style of one colour, through the distance-field pair.
// - BM_FlatAreas6k: the same triangles through the flat-colour pair: the
//   floor, which reads no palette in its vertex stage.

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "OffscreenBenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/time/FrameProfile.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/builder/VectorDataBuilder.h"
#include "varmo/geometry/line/TesselatedLineT.h"
#include "varmo/geometry/line/processing/DfPolylineBufferingT.h"
#include "varmo/geometry/style/PalletePerLevelStyles.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/platform/egl/EglHost.h"

namespace {

using varmo::bench::gles::readText;

using namespace varmo;
using namespace varmo::graphics;
using Vertex = geometry::buffer::DFVertexT<float>;
using Buffering = geometry::line::processing::DfPolylineBufferingT<float>;
using Line = geometry::line::TesselatedLineT<float>;
using Point2 = math::algebra::Vector2T<float, float>;

// One model unit is one pixel of this square target. Clip space spans 2 units over the 1024
// pixels, so kPixel is 2 / 1024, or about 0.00195.
constexpr int kSide = 1024;
constexpr int kLines = 2000;
constexpr int kPoints = 10;
constexpr int kAreas = 6000;
constexpr int kAreaPoints = 12;
constexpr float kPixel = 2.0f / kSide;
// Body half width 2, stroke 1: outer half width 4 style pixels.
constexpr float kBodyWidth = 2.0f;
constexpr float kStrokeWidth = 1.0f;

// The normal arrives as unnormalised shorts, so the shader divides by 16384 itself: a component of
// 16384 becomes 1. The extrusion is added in model units, before u_mvp, and u_view_info.z scales
// it, so drawFrame sets the width once for the whole frame and no style is looked up.
const char* const kFlatVertex = R"(// Extrudes by a constant, for the floor.
attribute vec4 a_position;
attribute vec2 a_normal;
attribute vec4 a_line;
uniform mat4 u_mvp;
uniform vec4 u_view_info;
void main() {
    gl_Position = u_mvp * vec4(a_position.xy + a_normal / 16384.0 * a_line.x * u_view_info.z, 0.0, 1.0);
}
)";
const char* const kFlatFragment = R"(// One colour.
uniform vec4 u_diffuse_color;
void main() { gl_FragColor = u_diffuse_color; }
)";

using Batch = bench::gles::IndexedBuffers;

// Everything the benchmarks draw, built once and shared between them. Members are destroyed in
// reverse order, so the host, declared first, goes after the device, target and textures made
// under it. When the host can't be started, device stays null and the batches stay empty; the
// benchmarks test device before they touch the rest.
struct World {
    std::unique_ptr<platform::egl::EglHost> host;
    device::GraphicsDeviceInfo info;
    std::shared_ptr<device::GraphicsDevice> device;
    std::shared_ptr<device::IRenderTarget> target;
    std::shared_ptr<geometry::style::PalletePerLevelStyles> styles;
    std::shared_ptr<texture::ITexture> palette;
    std::vector<Batch> batches;
    std::size_t triangles = 0;
    std::shared_ptr<geometry::style::PalletePerLevelStyles> areaStyles;
    std::shared_ptr<texture::ITexture> areaPalette;
    std::vector<Batch> areas;
    std::size_t areaTriangles = 0;
    std::string error;

    World() {
        host = bench::gles::StartQuietHost(error);
        if (!host) {
            return;
        }
        info = bench::gles::OffscreenDeviceInfo();
        device = bench::gles::MakeOffscreenDevice<device::GraphicsDevice>(info, kSide, kSide, &target);
        std::string const dir = VARMO_SHADER_ASSETS;
        // Vertex and fragment shaders are registered separately by name, which is why "df" and
        // "floor" can each name one of both. The benchmarks later ask for a pair by its two names.
        device->addVertexShader("df", readText(dir + "/vector/df_vs.glsl"));
        device->addFragmentShader("df", readText(dir + "/vector/df_fs.glsl"));
        device->addVertexShader("floor", kFlatVertex);
        device->addFragmentShader("floor", kFlatFragment);

        geometry::style::DashStyleData dash;
        dash.dashArray = {6, 3};
        dash.flag = 1;
        styles = std::make_shared<geometry::style::PalletePerLevelStyles>(
            "bench", 0, 20, std::vector<geometry::style::DashStyleData>{dash});
        // The two styles differ in dashId alone, so the dashed and undashed lines have the same
        // colours and widths. Each style holds 21 equal entries, one for each level from 0 to 20
        // given to the palette above.
        for (unsigned id = 0; id < 2; ++id) {
            geometry::style::StyleData data;
            data.color = image::Color(0xE0C040FFu);
            data.strokeColor = image::Color(0x604020FFu);
            data.width = kBodyWidth;
            data.strokeWidth = kStrokeWidth;
            data.dashId = static_cast<std::int32_t>(id);
            styles->addStyle(id, std::make_shared<geometry::style::PalletePerLevelStyle>(
                                     std::vector<geometry::style::StyleData>(21, data)));
        }
        styles->build();
        // The texture is fetched after both styles are added and build has run, so it covers the
        // two of them.
        palette = styles->getTexture(device.get());

        // Random walks of ten points over the target, in pixel units.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> start(0.0f, float(kSide));
        // A step moves at most 40 pixels along each axis, so a walk's nine steps can carry it up
        // to 360 pixels past the edge of the target. Such triangles still pass through the vertex
        // stage but fill no pixels.
        std::uniform_real_distribution<float> step(-40.0f, 40.0f);
        std::vector<Vertex> vertices;
        std::vector<std::uint16_t> indices;
        Buffering::Param param;
        // param is carried from line to line while the lists grow, so it has to start afresh
        // whenever the lists are emptied. The reset also drops its pointers to the lists, which
        // the caller must set again before the next MakeVertices.
        auto flush = [&] {
            addBatch(&batches, &triangles, &vertices, &indices);
            param = Buffering::Param();
        };
        for (int i = 0; i < kLines; ++i) {
            std::vector<Point2> points{Point2(start(random), start(random))};
            for (int k = 1; k < kPoints; ++k) {
                points.push_back(points.back() + Point2(step(random), step(random)));
            }
            Line line;
            // A raw pointer into the palette's styles: it stays good because the styles member
            // keeps them for as long as the World exists.
            line.style = styles->getStyle(static_cast<unsigned>(i % 2)).get();
            line.hasStartCap = true;
            line.hasEndCap = true;
            Line::MakeTesselatedLine(&line, 0.0, kPixel, 0.0f, points.begin(), kPoints);
            // The stroke, then its copy as the body, as the tile builder files them.
            for (auto type : {geometry::buffer::LineType::Stroke, geometry::buffer::LineType::Body}) {
                param.lineType = type;
                param.vertices = &vertices;
                param.indices = &indices;
                // A false return is taken to mean that the line no longer fits the batch. The
                // batch is uploaded, param is set up again, and the same line type is repeated on
                // empty lists. A line's stroke and body may thus land in different batches, but
                // batches are drawn in the order they were added, so the body still comes after
                // its stroke.
                if (!Buffering::MakeVertices(&param, line)) {
                    flush();
                    param.lineType = type;
                    param.vertices = &vertices;
                    param.indices = &indices;
                    Buffering::MakeVertices(&param, line);
                }
            }
        }
        // Uploads what remains since the last full batch; without it the final lines would be
        // missing from the frame and from the triangle count.
        flush();
        makeAreas();
    }

    // The gathered vertices and indices as one draw's buffers in `into`,
    // their triangles counted; leaves the two lists empty.
    static void addBatch(std::vector<Batch>* into, std::size_t* triangles, std::vector<Vertex>* vertices,
                         std::vector<std::uint16_t>* indices) {
        // The closing flush runs whether or not anything is left, so an empty list must add no
        // batch.
        if (vertices->empty()) {
            return;
        }
        *triangles += indices->size() / 3;
        // The upload has to come before the two clears, since it reads the vertices through the
        // list's own storage.
        into->push_back(bench::gles::UploadIndexed(vertices->data(), vertices->size() * sizeof(Vertex), *indices));
        vertices->clear();
        indices->clear();
    }

    void makeAreas() {
        // Areas get a palette of their own with no dash styles. The single style again fills the
        // 21 levels from 0 to 20, and its zero widths leave a fill without a stroke.
        areaStyles = std::make_shared<geometry::style::PalletePerLevelStyles>(
            "areas", 0, 20, std::vector<geometry::style::DashStyleData>{});
        geometry::style::StyleData data;
        data.color = image::Color(0xE2DDD3FFu);
        data.width = 0.0f;
        data.strokeWidth = 0.0f;
        auto const style =
            std::make_shared<geometry::style::PalletePerLevelStyle>(std::vector<geometry::style::StyleData>(21, data));
        areaStyles->addStyle(0, style);
        areaStyles->build();
        areaPalette = areaStyles->getTexture(device.get());

        std::mt19937 random(11);
        // With centres at least 8 pixels from the border and radii of at most 7, an outline stays
        // at least 1 pixel inside the target, which leaves room for the one-pixel edge band. So no
        // area is clipped.
        std::uniform_real_distribution<float> centre(8.0f, float(kSide) - 8.0f);
        std::uniform_real_distribution<float> radius(3.0f, 7.0f);
        std::vector<Vertex> vertices;
        std::vector<std::uint16_t> indices;
        auto flush = [&] { addBatch(&areas, &areaTriangles, &vertices, &indices); };
        for (int i = 0; i < kAreas; ++i) {
            geometry::builder::PolygonDataT<float> record;
            record.style = style;
            record.scale = 1.0f;
            record.outlineRunsAreRings = true;
            Point2 const c(centre(random), centre(random));
            for (int k = 0; k < kAreaPoints; ++k) {
                // The angle grows by 30 degrees from point to point while the radius varies, so
                // the outline goes round the centre once and can't cross itself, however uneven
                // the radii are.
                float const a = 6.2831853f * float(k) / float(kAreaPoints);
                float const r = radius(random);
                record.points.emplace_back(c.x + r * std::cos(a), c.y + r * std::sin(a));
            }
            // The one ring and the one outline run both take in the same twelve points, so the
            // whole boundary gets an edge band.
            record.rings = {static_cast<std::uint16_t>(kAreaPoints)};
            record.outlineRuns = {{0, static_cast<std::uint16_t>(kAreaPoints)}};
            std::vector<geometry::buffer::DFBufferT<float>> built;
            geometry::builder::VectorDataBuilder<float>::FillPolygon(&built, record);
            for (auto const& buffer : built) {
                // Indices are 16-bit, so a batch may not pass 65536 vertices. The test comes
                // before the append and counts the whole incoming buffer, so a buffer is never
                // split between batches and base plus index stays below 60000.
                if (vertices.size() + buffer.vertices.size() > 60000) {
                    flush();
                }
                // Must be read after a possible flush, when it is 0 again. The built indices count
                // from the buffer's own first vertex, so with 100 vertices already gathered, index
                // 3 becomes 103.
                auto const base = static_cast<std::uint16_t>(vertices.size());
                vertices.insert(vertices.end(), buffer.vertices.begin(), buffer.vertices.end());
                for (auto index : buffer.indices) {
                    indices.push_back(static_cast<std::uint16_t>(index + base));
                }
            }
        }
        flush();
    }

    // Built on the first call and kept until the process ends. The benchmarks call it ahead of
    // their timed loops, so the set-up isn't measured, and a host that failed to start isn't tried
    // again.
    static World& Get() {
        static World world;
        return world;
    }
};

// Model: pixels from the bottom-left corner to clip space.
constexpr float kModel[16] = {kPixel, 0, 0, 0, 0, kPixel, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};

// Returns the drawing thread's CPU milliseconds up to the finish.
// `areas` draws the areas instead of the lines.
double drawFrame(World& world, GLuint program, bool distanceField, int pieces = 1, bool areas = false) {
    // Batches, styles and palette are switched together: the vertices were built against one
    // palette and would look up wrong entries in the other.
    auto const& batches = areas ? world.areas : world.batches;
    auto const* styles = areas ? world.areaStyles.get() : world.styles.get();
    auto const* palette = areas ? world.areaPalette.get() : world.palette.get();
    std::uint64_t const began = base::time::FrameProfile::threadCpuNs();
    // The frame sets the target, viewport, tests and blending it needs itself, so it doesn't
    // depend on which benchmark ran before it on the shared context.
    glBindFramebuffer(GL_FRAMEBUFFER, world.target->getHandle());
    glViewport(0, 0, kSide, kSide);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Colour is blended by source alpha, while alpha itself adds up as coverage. Over the opaque
    // clear it stays at 1: a source alpha of 0.25 gives 0.25 + 1 * 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    // Uniforms go to the program in use, so glUseProgram has to come first. kModel is stored by
    // columns, as GL expects without a transpose: pixel 512 maps to 512 * 2 / 1024 - 1 = 0, the
    // middle of the target.
    glUniformMatrix4fv(glGetUniformLocation(program, "u_mvp"), 1, GL_FALSE, kModel);
    // Outer half width plus the edge pixel, for the floor's constant.
    // An area's edge band is pushed out by the edge pixel alone.
    float const info[4] = {kPixel, 1.0f, areas ? 1.0f : kBodyWidth + 2 * kStrokeWidth + 1.0f, 0.0f};
    // The third value is 2 + 2 * 1 + 1 = 5 for lines and 1 for areas.
    glUniform4fv(glGetUniformLocation(program, "u_view_info"), 1, info);
    float const white[4] = {1, 1, 1, 1};
    // A name the program doesn't use gives location -1, which GL ignores without an error, so both
    // shader pairs can share these calls.
    glUniform4fv(glGetUniformLocation(program, "u_diffuse_color"), 1, white);
    if (distanceField) {
        glUniformMatrix4fv(glGetUniformLocation(program, "u_m"), 1, GL_FALSE, kModel);
        // Level 12 lies within the palette's 0 to 20. As a style's 21 entries are equal, the
        // choice of level changes neither colours nor widths.
        float const level[4] = {12.0f, 0, 0, 0};
        glUniform4fv(glGetUniformLocation(program, "u_view_level"), 1, level);
        auto const texel = styles->getPixelUv();
        float const paletteInfo[4] = {texel.x, texel.y, 0, 0};
        glUniform4fv(glGetUniformLocation(program, "u_palette_info"), 1, paletteInfo);
        // The sampler is given the number of the texture unit, not the texture's handle, so the 3
        // below must match GL_TEXTURE3 here.
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, palette->getHandle());
        glUniform1i(glGetUniformLocation(program, "u_diffuse_texture"), 3);
    }
    for (auto const& batch : batches) {
        // glVertexAttribPointer records the buffer bound at the time of the call, so the binding
        // must come first and the pointers must be set again for each batch. The last argument is
        // then a byte offset: the fields start at 0, 16, 20, 24 and 40, and the four bytes at 40
        // complete the 44-byte vertex.
        glBindBuffer(GL_ARRAY_BUFFER, batch.vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch.indices);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 44, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_SHORT, GL_FALSE, 44, reinterpret_cast<void*>(16));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_SHORT, GL_FALSE, 44, reinterpret_cast<void*>(20));
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, 44, reinterpret_cast<void*>(24));
        glEnableVertexAttribArray(15);
        glVertexAttribPointer(15, 4, GL_BYTE, GL_FALSE, 44, reinterpret_cast<void*>(40));
        GLsizei const triangles = batch.indexCount / 3;
        for (int piece = 0; piece < pieces; ++piece) {
            // Both ends use the same rounding, so each piece begins where the one before it ended
            // and no triangle is lost or drawn twice. Ten triangles in 4 pieces split at 0, 2, 5,
            // 7 and 10.
            GLsizei const first = triangles * piece / pieces;
            GLsizei const last = triangles * (piece + 1) / pieces;
            if (pieces > 1) {
                // A tile's own origin: a transform that differs from the last
                // draw's, as the next tile's does (by less than a pixel here,
                // so the picture stays the one-draw frame's).
                float model[16];
                std::copy(std::begin(kModel), std::end(kModel), model);
                // Even pieces are shifted and odd ones are not, so neighbouring draws differ. The
                // shift is about 0.0005 pixel (1e-6 * 512), yet large enough not to be rounded
                // away when added to -1 in a float.
                model[12] += (piece % 2 == 0 ? 1e-6f : 0.0f);
                glUniformMatrix4fv(glGetUniformLocation(program, "u_mvp"), 1, GL_FALSE, model);
                if (distanceField) {
                    glUniformMatrix4fv(glGetUniformLocation(program, "u_m"), 1, GL_FALSE, model);
                }
            }
            // The offset is in bytes into the bound index buffer: first = 5 skips 15 indices of 2
            // bytes, which is 30.
            glDrawElements(GL_TRIANGLES, (last - first) * 3, GL_UNSIGNED_SHORT,
                           reinterpret_cast<void*>(std::uintptr_t(first) * 3 * sizeof(std::uint16_t)));
        }
    }
    // Enabled arrays are context state, so they are switched off again lest a later draw with
    // other attributes fetch from these buffers.
    for (GLuint location : {0u, 1u, 2u, 4u, 15u}) {
        glDisableVertexAttribArray(location);
    }
    // Read before glFinish, so the wait for rasterisation stays out of this figure; nanoseconds
    // become milliseconds.
    double const drawing = double(base::time::FrameProfile::threadCpuNs() - began) / 1e6;
    glFinish();
    return drawing;
}

void run(benchmark::State& state, char const* vertex, char const* fragment, bool distanceField,
         bool areas = false) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    // The program is fetched once ahead of the loop, so compiling and linking don't fall into the
    // timed frames.
    GLuint const program = world.device->getShaderProgram(vertex, fragment)->getHandle();
    double drawing = 0.0;
    for (auto _ : state) {
        drawing += drawFrame(world, program, distanceField, 1, areas);
    }
    state.counters["triangles"] = static_cast<double>(areas ? world.areaTriangles : world.triangles);
    // The sum over the frames becomes a mean per frame; the lower bound of 1 keeps the division
    // defined when no iteration has run.
    state.counters["calling_thread_ms"] = drawing / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

void BM_DfLines2k(benchmark::State& state) {
    run(state, "df", "df", true);
}

void BM_FlatLines2k(benchmark::State& state) {
    run(state, "floor", "floor", false);
}

void BM_DfAreas6k(benchmark::State& state) {
    run(state, "df", "df", true, true);
}

void BM_FlatAreas6k(benchmark::State& state) {
    run(state, "floor", "floor", false, true);
}

void BM_DfLines2kInDraws(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    int const pieces = static_cast<int>(state.range(0));
    GLuint const program = world.device->getShaderProgram("df", "df")->getHandle();
    double drawing = 0.0;
    for (auto _ : state) {
        drawing += drawFrame(world, program, true, pieces);
    }
    state.counters["triangles"] = static_cast<double>(world.triangles);
    // Each batch is split into the same number of pieces, so three batches at 16 pieces would make
    // 48 draws.
    state.counters["draws"] = static_cast<double>(world.batches.size()) * pieces;
    state.counters["calling_thread_ms"] = drawing / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

// Wall time is used because llvmpipe rasterises on threads of its own, whose work the benchmark
// thread's CPU time would leave out.
BENCHMARK(BM_DfLines2k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlatLines2k)->Unit(benchmark::kMillisecond)->UseRealTime();
// With 1 piece drawFrame skips the transforms of its own for each draw, so this row does the same
// work as BM_DfLines2k and is the base for the rows with 16 and 128.
BENCHMARK(BM_DfLines2kInDraws)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DfAreas6k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlatAreas6k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

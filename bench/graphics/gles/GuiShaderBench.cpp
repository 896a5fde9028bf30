// The GUI quad and dim-screen shaders on llvmpipe, one frame per iteration
// (clear, draws, glFinish) into a 1170 x 2532 target:
// - BM_SpriteGuis50x40: 50 screen-sprite GUIs of 40 textured 48-pixel quads
//   each, one draw per GUI as a "sprite" pass makes it, with the packed
//   texture and every sprite value set per GUI.
// - BM_FlatGuis50x40: the same quads and draws through a flat-colour pair
//   that only translates: the floor.
// - BM_DimScreenPasses: the two dim-screen passes, four highlight rectangles
//   in distance-field fill vertices setting the stencil bit, then the
//   full-screen dim rectangle where the bit is clear.
// - BM_FlatDimPasses: the same two passes, states and triangles through the
//   flat-colour pair: the floor.
// Each runs a second of frames before timing: llvmpipe compiles its shaders
// and faults in its memory over the first frames.

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "OffscreenBenchSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/geometry/style/PalletePerLevelStyles.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/egl/EglHost.h"
#include "DataPaths.h"

namespace {

using varmo::bench::gles::readText;

using namespace varmo;
using namespace varmo::graphics;
using geometry::serialization::PrimitiveData;
using DfVertex = geometry::buffer::DFVertexT<float>;

// One frame draws 50 * 40 = 2000 quads. A GUI is 8 * 48 = 384 pixels wide and 5 * 48 = 240 high;
// the steps between GUIs in drawGuis are smaller, so neighbours overlap and blend over each other.
constexpr int kWidth = 1170;
constexpr int kHeight = 2532;
constexpr int kGuis = 50;
constexpr int kQuadsPerGui = 40;
constexpr float kQuadSide = 48.0f;

// Maps pixels with y pointing down to clip space: x = 0 gives -1 and x = 1170 gives 1, while y = 0
// gives 1, the top edge. The uniform names are those drawGuis sets for the sprite program too, so
// one drawing path serves both.
const char* const kFlatSpriteVertex = R"(// Translates GUI corners only, for the floor.
attribute vec4 a_normal;
uniform vec4 u_pixel_translation_scale;
uniform vec4 u_sprite_space;
void main() {
    vec2 s = a_normal.xy + u_pixel_translation_scale.xy;
    gl_Position = vec4(2.0 * s.x / u_sprite_space.x - 1.0, 1.0 - 2.0 * s.y / u_sprite_space.y, 0.0, 1.0);
}
)";
// drawDim passes a scale of 1 for the highlights, whose corners are already in clip space, and 2
// for the plane.
const char* const kFlatDimVertex = R"(// Positions in clip space scaled, for the floor.
attribute vec4 a_position;
uniform vec4 u_scale;
void main() { gl_Position = vec4(a_position.xy * u_scale.xy, 0.0, 1.0); }
)";
// Declares no float precision, and GLSL ES has no default for floats in fragment shaders, so one
// has to be put ahead of this text before it compiles.
const char* const kFlatFragment = R"(// One colour.
uniform vec4 u_diffuse_color;
void main() { gl_FragColor = u_diffuse_color; }
)";

using Buffers = bench::gles::IndexedBuffers;
constexpr auto upload = bench::gles::UploadIndexed;

// Holds everything the four benchmarks share, built once so that the loops only draw. The host is
// declared first and therefore destroyed last, after the device and the textures. If it can't
// start, the constructor returns early with device null and error filled, and run skips the
// benchmark.
struct World {
    std::unique_ptr<platform::egl::EglHost> host;
    device::GraphicsDeviceInfo info;
    std::shared_ptr<device::GraphicsDevice> device;
    std::shared_ptr<device::IRenderTarget> target;
    std::shared_ptr<texture::ITexture> atlas;
    std::shared_ptr<texture::ITexture> dimImage;
    std::shared_ptr<geometry::style::PalletePerLevelStyles> styles;
    std::shared_ptr<texture::ITexture> palette;
    // One buffer pair per GUI, its quads at the component's own pixels.
    std::vector<Buffers> guis;
    Buffers highlights;
    Buffers rectangle;
    std::string error;

    World() {
        host = bench::gles::StartQuietHost(error);
        if (!host) {
            return;
        }
        info = bench::gles::OffscreenDeviceInfo();
        // Also fills target, the framebuffer that beginFrame binds for each frame.
        device = bench::gles::MakeOffscreenDevice<device::GraphicsDevice>(info, kWidth, kHeight, &target);
        std::string const dir = VARMO_SHADER_ASSETS;
        device->addVertexShader("sprite", readText(dir + "/sprite/sprite_vs.glsl"));
        device->addFragmentShader("sprite", readText(dir + "/sprite/sprite_fs.glsl"));
        device->addVertexShader("df", readText(dir + "/vector/df_vs.glsl"));
        device->addFragmentShader("df", readText(dir + "/vector/df_fs.glsl"));
        device->addVertexShader("dim", readText(dir + "/dim/dim_rect_vs.glsl"));
        device->addFragmentShader("dim", readText(dir + "/dim/dim_rect_fs.glsl"));
        // The flat fragment shader is registered once and paired by programOf with either flat
        // vertex shader.
        device->addVertexShader("flat_sprite", kFlatSpriteVertex);
        device->addFragmentShader("flat", kFlatFragment);
        device->addVertexShader("flat_dim", kFlatDimVertex);

        // A 64 x 64 packed bitmap with soft alpha, sampled linearly as GUI
        // textures are.
        auto packed = std::make_shared<image::ImageData>(64u, 64u, image::PixelFormat::RGBA8888);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Alpha grows from left to right, 0 at x = 0 and 252 at x = 63, and takes the
                // lowest byte of the colour: x = 16 gives 0xD0402040.
                auto const alpha = static_cast<std::uint32_t>((x * 4) & 0xFF);
                packed->setColor({x, y}, image::Color(0xD04020u << 8 | alpha));
            }
        }
        atlas = device->createTexture2D(64, 64, image::PixelFormat::RGBA8888, SamplerFilterType::Linear,
                                        SamplerFilterType::Linear, SamplerWrapType::ClampToEdge,
                                        SamplerWrapType::ClampToEdge, false, false, true);
        atlas->upload(packed);
        auto dim = std::make_shared<image::ImageData>(2u, 2u, image::PixelFormat::RGBA8888);
        // Black with alpha 0x60, which is 96 / 255 = 0.376, the same alpha that drawDim puts in
        // u_diffuse_color.
        dim->fillColor(image::Color(0x00000060u));
        dimImage = device->createTexture2D(2, 2, image::PixelFormat::RGBA8888, SamplerFilterType::Linear,
                                           SamplerFilterType::Linear, SamplerWrapType::ClampToEdge,
                                           SamplerWrapType::ClampToEdge, false, false, true);
        dimImage->upload(dim);

        // 40 quads of a GUI in an 8 x 5 grid, written by the GUI quad writer.
        for (int g = 0; g < kGuis; ++g) {
            // Four vertices of 32 bytes per quad, 5120 bytes for a GUI. The 32 must agree with the
            // stride in drawGuis. All GUIs hold equal quads, but each has its own buffers, so
            // every draw needs a rebind.
            auto bytes = std::make_shared<base::container::ByteArray>(kQuadsPerGui * 4 * 32);
            for (int q = 0; q < kQuadsPerGui; ++q) {
                // Columns come from the remainder and rows from the integer quotient: quad 13 is
                // at column 5, row 1, so x = 240 and y = 48.
                float const x = float(q % 8) * kQuadSide;
                float const y = float(q / 8) * kQuadSide;
                PrimitiveData::FillSpriteQuadVertices(bytes, {0.0f, 0.0f, 0.0f, 1.0f}, {x, y},
                                                      {x + kQuadSide, y + kQuadSide}, {0.0f, 0.0f},
                                                      {1.0f, 1.0f});
            }
            auto indexBytes = std::make_shared<base::container::ByteArray>(kQuadsPerGui * 12);
            PrimitiveData::FillSpriteQuadIndices(indexBytes, kQuadsPerGui);
            std::vector<std::uint16_t> indices(kQuadsPerGui * 6);
            // Rewinds to the first index before reading; the loop then takes six 16-bit values per
            // quad, the 12 bytes reserved above.
            indexBytes->setPosition(0);
            for (auto& i : indices) {
                i = indexBytes->readUint16();
            }
            guis.push_back(upload(bytes->getConstBuffer(), bytes->getLength(), indices));
        }

        // Four highlight rectangles as fill vertices of one opaque style.
        styles = std::make_shared<geometry::style::PalletePerLevelStyles>(
            "bench", 0, 20, std::vector<geometry::style::DashStyleData>{});
        geometry::style::StyleData data;
        data.color = image::Color(0x3080E0FFu);
        // The 21 equal entries cover levels 0 to 20 inclusive, the range given to the constructor,
        // so the colour doesn't depend on the level drawn.
        styles->addStyle(0, std::make_shared<geometry::style::PalletePerLevelStyle>(
                                std::vector<geometry::style::StyleData>(21, data)));
        // Keep this order: the style is added, then the set is built, and only then are the
        // texture and the style's uv taken, as the uv is baked into the fill vertices below.
        styles->build();
        palette = styles->getTexture(device.get());
        auto const uv = styles->getStyle(0)->getLeftTopUv();
        std::vector<DfVertex> fill;
        std::vector<std::uint16_t> fillIndices;
        float const rectangles[4][4] = {{-0.8f, -0.8f, -0.3f, -0.4f},
                                        {0.1f, -0.6f, 0.7f, -0.1f},
                                        {-0.5f, 0.2f, 0.0f, 0.6f},
                                        {0.3f, 0.5f, 0.9f, 0.9f}};
        for (auto const& r : rectangles) {
            // Indices are relative to the rectangle's first vertex. The second rectangle starts at
            // base 4 and gets 4, 5, 6, 4, 6, 7; all four make 16 vertices and 24 indices.
            auto const base = static_cast<std::uint16_t>(fill.size());
            for (auto [x, y] : {std::pair{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}}) {
                DfVertex v{};
                v.position = {x, y, 0.0f, 0.0f};
                // Stores uv as fixed point with 14 fraction bits: 0.5 becomes 8192 and 1.0 becomes
                // 16384, which still fits a short. drawDim passes these unnormalised, so a shader
                // receives 8192.0 and has to scale it back itself.
                v.uv = {static_cast<short>(uv.x * 16384.0f), static_cast<short>(uv.y * 16384.0f)};
                v.line = {0.0f, 0.0f, 1.0f, 0.0f};
                v.flag = {1, 0, 0, 0};
                fill.push_back(v);
            }
            for (int k : {0, 1, 2, 0, 2, 3}) {
                fillIndices.push_back(static_cast<std::uint16_t>(base + k));
            }
        }
        highlights = upload(fill.data(), fill.size() * sizeof(DfVertex), fillIndices);

        // The unit plane as the dim-screen layer writes it.
        auto planeBytes = std::make_shared<base::container::ByteArray>(96);
        // Six 16-bit indices take these 12 bytes. The 96 bytes of vertices are four corners of 24
        // bytes, four position floats and two uv floats, matching the second half of drawDim.
        auto planeIndices = std::make_shared<base::container::ByteArray>(12);
        PrimitiveData::FillXYUnitPlaneVerticeAndIndices_P4T2(planeBytes, planeIndices, 1.0f, {0.0f, 0.0f},
                                                             false);
        std::vector<std::uint16_t> plane(6);
        planeIndices->setPosition(0);
        for (auto& i : plane) {
            i = planeIndices->readUint16();
        }
        rectangle = upload(planeBytes->getConstBuffer(), 96, plane);
    }

    static World& Get() {
        static World world;
        return world;
    }
};

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sets the state both drawing paths start from, so a frame doesn't depend on which benchmark or
// setup call ran before it. The stencil test is left to the callers.
void beginFrame(World& world) {
    glBindFramebuffer(GL_FRAMEBUFFER, world.target->getHandle());
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target stays opaque: drawing 0.376 over 1.0 gives
    // 0.376 + 1.0 * 0.624 = 1.0.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0.95f, 0.94f, 0.91f, 1.0f);
    glClearStencil(0);
    // glClear obeys the stencil mask, and drawDim ends with the mask at 0. Without this line the
    // clear would leave bit 128 from the last frame in place, and the highlights would fail their
    // stencil test there.
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Acts on the program in use, so glUseProgram must come first with the same program. A name the
// program lacks yields location -1, which GL ignores silently; this lets callers set uniforms that
// only one of the shader pairs has. The lookup by name is repeated on each call and counts in the
// frame time.
void uniform4(GLuint program, const char* name, float x, float y, float z, float w) {
    float const v[4] = {x, y, z, w};
    glUniform4fv(glGetUniformLocation(program, name), 1, v);
}

// Draws one frame of GUIs with either pair. The textured flag adds the atlas and the uniforms only
// the sprite shader needs; buffers, attributes and draw calls are the same in both cases, so the
// difference in time comes from the shaders and their inputs.
void drawGuis(World& world, GLuint program, bool textured) {
    beginFrame(world);
    glDisable(GL_STENCIL_TEST);
    glUseProgram(program);
    if (textured) {
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, world.atlas->getHandle());
        glUniform1i(glGetUniformLocation(program, "u_diffuse_texture"), 3);
    }
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    for (int g = 0; g < kGuis; ++g) {
        // What each GUI's renderable carries: its own place in the view.
        float const tx = float((g % 3) * 380);
        // Three GUIs to a row: g = 4 goes to column 1, row 1, at (380, 150). The last, g = 49,
        // starts at y = 2400 and is 240 high, so its lower 108 pixels fall outside the target.
        float const ty = float((g / 3) * 150);
        uniform4(program, "u_pixel_translation_scale", tx, ty, 1.0f, 1.0f);
        uniform4(program, "u_sprite_space", float(kWidth), float(kHeight), 0.0f, 1.0f);
        // At 0.8 the flat quads remain translucent, so the floor's blending also mixes in what
        // lies beneath.
        uniform4(program, "u_diffuse_color", 1.0f, 1.0f, 1.0f, textured ? 1.0f : 0.8f);
        if (textured) {
            uniform4(program, "u_pixel_anchor", 0.0f, 0.0f, 1.0f, 1.0f);
            uniform4(program, "u_pixel_rotation", 0.0f, 0.0f, 0.0f, 1.0f);
            uniform4(program, "u_viewport", 1.0f / kWidth, 1.0f / kHeight, float(kWidth), float(kHeight));
            glUniformMatrix4fv(glGetUniformLocation(program, "u_sprite_matrix"), 1, GL_FALSE, kIdentity);
        }
        auto const& gui = world.guis[std::size_t(g)];
        glBindBuffer(GL_ARRAY_BUFFER, gui.vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gui.indices);
        // An attribute pointer captures the array buffer bound at the time of the call, so both
        // pointers must be set again after each bind. The stride of 32 is two vec4s, at offsets 0
        // and 16.
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(16));
        glDrawElements(GL_TRIANGLES, gui.indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    // Waits until the frame is rendered; otherwise an iteration would time little more than
    // queuing the commands.
    glFinish();
}

// Runs both passes with one stencil test, and the first pass decides where the second may draw.
// The real flag adds the matrices, palette and textures of the distance-field and dim shaders.
void drawDim(World& world, GLuint highlightProgram, GLuint rectangleProgram, bool real) {
    beginFrame(world);
    glEnable(GL_STENCIL_TEST);
    // Passes where (stored & 128) != 128. After the clear that is everywhere; once a highlight has
    // set the bit, later fragments there are rejected, the dim rectangle's included.
    glStencilFunc(GL_NOTEQUAL, 128, 128);

    // Highlights: set bit 0x80 where drawn.
    glStencilMask(128);
    // GL_REPLACE writes the reference value 128, limited by the mask to that one bit. The depth
    // test is off, so each fragment that passes the stencil test takes this third operation.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glUseProgram(highlightProgram);
    uniform4(highlightProgram, "u_diffuse_color", 1.0f, 1.0f, 1.0f, 1.0f);
    uniform4(highlightProgram, "u_scale", 1.0f, 1.0f, 1.0f, 1.0f);
    if (real) {
        glUniformMatrix4fv(glGetUniformLocation(highlightProgram, "u_mvp"), 1, GL_FALSE, kIdentity);
        glUniformMatrix4fv(glGetUniformLocation(highlightProgram, "u_m"), 1, GL_FALSE, kIdentity);
        uniform4(highlightProgram, "u_view_info", 2.0f / kWidth, 1.0f, 0.0f, 0.0f);
        uniform4(highlightProgram, "u_view_level", 12.0f, 0.0f, 0.0f, 0.0f);
        auto const texel = world.styles->getPixelUv();
        uniform4(highlightProgram, "u_palette_info", texel.x, texel.y, 0.0f, 0.0f);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, world.palette->getHandle());
        glUniform1i(glGetUniformLocation(highlightProgram, "u_diffuse_texture"), 3);
    }
    glBindBuffer(GL_ARRAY_BUFFER, world.highlights.vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, world.highlights.indices);
    // Enabled for the flat pair too, though it reads only a_position, to keep the GL calls alike.
    // Location 15 needs a driver with at least 16 attributes, as ES 2 guarantees just eight.
    GLuint const dfLocations[] = {0, 1, 2, 4, 15};
    for (GLuint location : dfLocations) {
        glEnableVertexAttribArray(location);
    }
    // The stride must equal sizeof(DfVertex): 16 bytes of position, two pairs of shorts at 4 bytes
    // each, 16 bytes of line and 4 of flag make 44.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 44, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_SHORT, GL_FALSE, 44, reinterpret_cast<void*>(16));
    glVertexAttribPointer(2, 2, GL_SHORT, GL_FALSE, 44, reinterpret_cast<void*>(20));
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, 44, reinterpret_cast<void*>(24));
    glVertexAttribPointer(15, 4, GL_BYTE, GL_FALSE, 44, reinterpret_cast<void*>(40));
    glDrawElements(GL_TRIANGLES, world.highlights.indexCount, GL_UNSIGNED_SHORT, nullptr);
    // Arrays left enabled would keep pointing at the highlight buffer during the rectangle draw,
    // which turns on only what it uses.
    for (GLuint location : dfLocations) {
        glDisableVertexAttribArray(location);
    }

    // The rectangle where the bit is clear, writing nothing.
    glStencilMask(0);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glUseProgram(rectangleProgram);
    // Uniform values stay with a program. In the flat case both passes share one program, so scale
    // and colour have to be set again here to replace the highlight values.
    uniform4(rectangleProgram, "u_scale", 2.0f, 2.0f, 1.0f, 1.0f);
    uniform4(rectangleProgram, "u_diffuse_color", 0.0f, 0.0f, 0.0f, 0.376f);
    if (real) {
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, world.dimImage->getHandle());
        glUniform1i(glGetUniformLocation(rectangleProgram, "u_diffuse_texture"), 3);
    }
    glBindBuffer(GL_ARRAY_BUFFER, world.rectangle.vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, world.rectangle.indices);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(0));
    // Location 2 now takes float uv from the plane, where the highlights fed it shorts, so its
    // format has to be given anew.
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
    glDrawElements(GL_TRIANGLES, world.rectangle.indexCount, GL_UNSIGNED_SHORT, nullptr);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(2);
    glDisable(GL_STENCIL_TEST);
    glFinish();
}

// Called from inside the timed loop, so each frame pays for its program lookups as well. Both
// names must have been registered in the World constructor.
GLuint programOf(World& world, const char* vertex, const char* fragment) {
    return world.device->getShaderProgram(vertex, fragment)->getHandle();
}

// Fetches the world before the loop, which keeps its construction out of the timing, and calls
// draw once per iteration. With no device it marks the benchmark as skipped and never calls draw.
template <class Draw>
void run(benchmark::State& state, Draw draw) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    for (auto _ : state) {
        draw(world);
    }
}

void BM_SpriteGuis50x40(benchmark::State& state) {
    run(state, [](World& w) { drawGuis(w, programOf(w, "sprite", "sprite"), true); });
    // A plain counter, not a rate: it reports 2000, the quads in a single frame.
    state.counters["quads"] = kGuis * kQuadsPerGui;
}

void BM_FlatGuis50x40(benchmark::State& state) {
    run(state, [](World& w) { drawGuis(w, programOf(w, "flat_sprite", "flat"), false); });
    state.counters["quads"] = kGuis * kQuadsPerGui;
}

void BM_DimScreenPasses(benchmark::State& state) {
    run(state, [](World& w) { drawDim(w, programOf(w, "df", "df"), programOf(w, "dim", "dim"), true); });
}

void BM_FlatDimPasses(benchmark::State& state) {
    run(state, [](World& w) {
        // One program serves both passes, so this floor does one lookup per frame where
        // BM_DimScreenPasses does two.
        GLuint const flat = programOf(w, "flat_dim", "flat");
        drawDim(w, flat, flat, false);
    });
}

// Wall-clock time is used because llvmpipe rasterises on worker threads, whose work the CPU time
// of the calling thread would miss.
BENCHMARK(BM_SpriteGuis50x40)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);
BENCHMARK(BM_FlatGuis50x40)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);
BENCHMARK(BM_DimScreenPasses)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);
BENCHMARK(BM_FlatDimPasses)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);

}  // namespace

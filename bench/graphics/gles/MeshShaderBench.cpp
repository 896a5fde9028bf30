// Label pages and extruded buildings drawn into a 1024 x 1024 target on
// llvmpipe, one frame per iteration with a glFinish, each beside a
// flat-colour pair on the same geometry (the floor):
// - BM_LabelQuads8k / BM_FlatLabelQuads8k: 8,192 glyph-sized quads (one
//   label component's maximum) from one page, straight-alpha blended.
// - BM_Buildings2k / BM_FlatBuildings2k: 2,000 extruded boxes seen tilted,
//   depth-tested, with their outlines.

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "OffscreenBenchSupport.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/geometry/label/LabelVertexData.h"
#include "varmo/geometry/style/PalletePerLevelStyles.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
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

// Times whole frames drawn by two kinds of shader program over the same vertex buffers, so the gap
// between a benchmark and its flat partner is the cost of the shading. The first benchmark to run
// builds the shared World: EGL host, device, shaders, textures and buffers. Later ones reuse it.
// Each benchmark looks up its program before the loop, then calls drawLabels or drawBuildings,
// which both start with beginFrame and end with glFinish. GL state survives from frame to frame
// and between benchmarks, so the draw functions set the blend, depth and culling state they rely
// on.
constexpr int kSide = 1024;
constexpr int kQuads = 8192;
constexpr int kBoxes = 2000;

// Maps y downwards: with u_viewport.xy = 1/1024, pixel (0, 0) lands at clip (-1, 1) and pixel
// (1024, 1024) at (1, -1). Only the xy of a_position is used; drawLabels feeds the texture
// coordinates in as its zw.
const char* const kFlatLabelVertex = R"(// Screen pixels to clip space, nothing else.
attribute vec4 a_position;
uniform vec4 u_viewport;
void main() {
    gl_Position = vec4(2.0 * a_position.x * u_viewport.x - 1.0, 1.0 - 2.0 * a_position.y * u_viewport.y, 0.0, 1.0);
}
)";
const char* const kFlatMeshVertex = R"(// Position through the matrix, nothing else.
attribute vec4 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position.xyz, 1.0); }
)";
const char* const kFlatFragment = R"(// One colour.
uniform vec4 u_diffuse_color;
void main() { gl_FragColor = u_diffuse_color; }
)";

#pragma pack(push, 1)
// The attribute calls in drawBuildings hard-code this layout: stride 24, position at 0, uv at 16,
// normal at 20. A changed field here needs the same change there.
struct VMVertex {
    float position[4];
    std::int16_t uv[2];
    std::int8_t normal[4];
};
// Outline vertex, the same without a normal: stride 20, uv at 16.
struct VMOVertex {
    float position[4];
    std::int16_t uv[2];
};
#pragma pack(pop)

// Plain GL names with no ownership; copying a Buffers copies the names, not the data.
struct Buffers {
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLsizei indexCount = 0;
};

// Needs a current GL context. glBufferData copies the data, so the caller may clear or drop its
// vectors straight afterwards. The count kept is in indices, not bytes, as glDrawElements expects.
template <typename Vertex>
Buffers upload(std::vector<Vertex> const& vertices, std::vector<std::uint16_t> const& indices) {
    Buffers b;
    glGenBuffers(1, &b.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, b.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &b.indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    b.indexCount = GLsizei(indices.size());
    return b;
}

// Everything the four benchmarks share. Members are destroyed in reverse order, so host is
// declared first to outlive the device and the textures made through it. After a failed start
// device stays null and error holds the reason, which is what the benchmarks test.
struct World {
    std::unique_ptr<platform::egl::EglHost> host;
    device::GraphicsDeviceInfo info;
    std::shared_ptr<device::GraphicsDevice> device;
    std::shared_ptr<device::IRenderTarget> target;
    std::shared_ptr<texture::ITexture> page;
    std::shared_ptr<geometry::style::PalletePerLevelStyles> styles;
    std::shared_ptr<texture::ITexture> palette;
    Buffers labels;
    // Boxes in batches below 65,536 vertices, and their outlines.
    std::vector<Buffers> walls;
    std::vector<Buffers> outlines;
    std::string error;

    World() {
        host = bench::gles::StartQuietHost(error);
        if (!host) {
            return;
        }
        info = bench::gles::OffscreenDeviceInfo();
        device = bench::gles::MakeOffscreenDevice<device::GraphicsDevice>(info, kSide, kSide, &target);
        std::string const dir = VARMO_SHADER_ASSETS;
        for (std::string const pair : {"building/building", "building/building_outline", "label/label"}) {
            // The part after the slash names both shaders of a pair: "building/building_outline"
            // reads building/building_outline_vs.glsl and _fs.glsl and registers them as
            // "building_outline". readText returns an empty string for a file it cannot open and
            // raises nothing itself.
            std::string const name = pair.substr(pair.find('/') + 1);
            device->addVertexShader(name, readText(dir + "/" + pair + "_vs.glsl"));
            device->addFragmentShader(name, readText(dir + "/" + pair + "_fs.glsl"));
        }
        device->addVertexShader("flat_label", kFlatLabelVertex);
        device->addVertexShader("flat_mesh", kFlatMeshVertex);
        device->addFragmentShader("flat", kFlatFragment);
        makeLabels();
        makeBuildings();
    }

    // A page of 12 x 16 glyph cells with soft edges, and quads of that size
    // scattered over the target.
    void makeLabels() {
        auto image = std::make_shared<image::ImageData>(1024, 1024, image::PixelFormat::RGBA8888);
        unsigned char* bytes = image->getBuffer();
        for (int y = 0; y < 1024; ++y) {
            for (int x = 0; x < 1024; ++x) {
                // Addresses the image as tightly packed rows of 4,096 bytes.
                unsigned char* p = bytes + (std::size_t(y) * 1024 + x) * 4;
                // Inks columns 2 to 9 and rows 3 to 12 of a cell, leaving a transparent border
                // around each glyph. The colour is 40 in clear texels too, so linear filtering at
                // an edge changes only the alpha.
                bool const ink = (x % 12) > 1 && (x % 12) < 10 && (y % 16) > 2 && (y % 16) < 13;
                p[0] = p[1] = p[2] = 40;
                p[3] = ink ? 255 : 0;
            }
        }
        page = device->createTexture2D(1024, 1024, image::PixelFormat::RGBA8888, SamplerFilterType::Linear,
                                       SamplerFilterType::Linear, SamplerWrapType::ClampToEdge,
                                       SamplerWrapType::ClampToEdge, false, false, true);
        page->upload(image);
        // A fixed seed gives the same layout on each run with the same standard library; the
        // distributions may differ between library implementations.
        std::mt19937 random(11);
        // The upper limit of 1,008 keeps a 12 x 16 quad inside the target.
        std::uniform_real_distribution<float> where(0.0f, float(kSide - 16));
        // 80 columns of 12 texels and 60 rows of 16 both span 960, so a cell picked here lies
        // fully on the page.
        std::uniform_int_distribution<int> cell(0, 80 * 60 - 1);
        std::vector<geometry::label::LabelVertexData> vertices;
        std::vector<std::uint16_t> indices;
        float const t = 1.0f / 1024.0f;
        for (int q = 0; q < kQuads; ++q) {
            float const x = where(random);
            float const y = where(random);
            int const c = cell(random);
            // Runs from the centre of the cell's first texel to the centre of its last, hence 11
            // and 15 rather than 12 and 16, so filtering does not reach into the next cell. Cell
            // 81 is column 1, row 1: u0 = 12.5/1024, u1 = 23.5/1024, v0 = 16.5/1024.
            float const u0 = (float(c % 80) * 12 + 0.5f) * t;
            float const v0 = (float(c / 80) * 16 + 0.5f) * t;
            float const u1 = u0 + 11 * t;
            float const v1 = v0 + 15 * t;
            std::array<std::uint8_t, 4> const color{0, 255, 255, 255};
            vertices.push_back({{x, y + 16}, {u0, v1}, color});
            vertices.push_back({{x, y}, {u0, v0}, color});
            vertices.push_back({{x + 12, y}, {u1, v0}, color});
            vertices.push_back({{x + 12, y + 16}, {u1, v1}, color});
            // The last quad starts at 4 * 8,191 = 32,764 and ends at 32,767, within 16 bits. More
            // than 16,384 quads would wrap and need batches as in makeBuildings.
            auto const b = static_cast<std::uint16_t>(4 * q);
            // The two triangles wind in opposite directions, so both show only because beginFrame
            // turns face culling off.
            for (int k : {0, 1, 2, 2, 0, 3}) {
                indices.push_back(static_cast<std::uint16_t>(b + k));
            }
        }
        labels = upload(vertices, indices);
    }

    // Boxes 8 to 24 units wide and 4 to 40 high on a 1024 x 1024 ground.
    void makeBuildings() {
        styles = std::make_shared<geometry::style::PalletePerLevelStyles>("bench", 0, 20, std::vector<geometry::style::DashStyleData>{});
        geometry::style::StyleData data;
        data.color = image::Color(0xC0B0A0FFu);
        data.strokeColor = image::Color(0x605040FFu);
        data.width = 1.0f;
        data.strokeWidth = 1.0f;
        // 21 equal entries, one for each level from 0 to 20 inclusive, so the 12 sent by
        // bindPalette falls within them.
        styles->addStyle(0, std::make_shared<geometry::style::PalletePerLevelStyle>(
                                std::vector<geometry::style::StyleData>(21, data)));
        styles->build();
        palette = styles->getTexture(device.get());
        auto const uvTexel = styles->getStyle(0)->getLeftTopUv();
        // Fixed point with 16,384 standing for 1.0: a coordinate of 0.25 becomes 4,096. The
        // fraction is truncated, and values must stay below 2.0 to fit 16 bits.
        std::int16_t const uv[2] = {static_cast<std::int16_t>(uvTexel.x * 16384.0f),
                                    static_cast<std::int16_t>(uvTexel.y * 16384.0f)};
        std::mt19937 random(5);
        // A corner below 1,000 plus a side of at most 24 keeps boxes on the 1,024-unit ground.
        std::uniform_real_distribution<float> where(0.0f, float(kSide - 24));
        std::uniform_real_distribution<float> side(8.0f, 24.0f);
        std::uniform_real_distribution<float> tall(4.0f, 40.0f);
        std::vector<VMVertex> vertices;
        std::vector<std::uint16_t> indices;
        std::vector<VMOVertex> lines;
        std::vector<std::uint16_t> lineIndices;
        // Closes a batch. Walls and outlines go together, so entry i of both lists covers the same
        // boxes, and clearing the vectors restarts the 16-bit indices at 0.
        auto flush = [&] {
            walls.push_back(upload(vertices, indices));
            outlines.push_back(upload(lines, lineIndices));
            vertices.clear();
            indices.clear();
            lines.clear();
            lineIndices.clear();
        };
        for (int n = 0; n < kBoxes; ++n) {
            // A box takes 21 vertices: 5 for the roof ring and 4 for each of 4 walls. A batch
            // holds 3,120 boxes (65,520 vertices); the 2,000 here need 42,000, so they fit in one.
            if (vertices.size() + 21 > 65535) {
                flush();
            }
            float const x0 = where(random);
            float const y0 = where(random);
            float const x1 = x0 + side(random);
            float const y1 = y0 + side(random);
            float const top = tall(random);
            // The first corner is repeated at the end so that edge i can use i + 1 without
            // wrapping round.
            float const ring[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
            auto const first = static_cast<std::uint16_t>(vertices.size());
            auto const firstLine = static_cast<std::uint16_t>(lines.size());
            for (auto const& p : ring) {
                vertices.push_back({{p[0], p[1], top, 0}, {uv[0], uv[1]}, {0, 0, 127, 0}});
                lines.push_back({{p[0], p[1], top, 0}, {uv[0], uv[1]}});
            }
            for (int k : {0, 1, 2, 0, 2, 3}) {
                indices.push_back(static_cast<std::uint16_t>(first + k));
            }
            for (int i = 0; i < 4; ++i) {
                float const dx = ring[i + 1][0] - ring[i][0];
                float const dy = ring[i + 1][1] - ring[i][1];
                // Sides are at least 8 long, so the divisions below never meet a zero length.
                float const length = std::sqrt(dx * dx + dy * dy);
                std::int8_t const nx = static_cast<std::int8_t>(-dy / length * 127.0f);
                std::int8_t const ny = static_cast<std::int8_t>(dx / length * 127.0f);
                auto const w = static_cast<std::uint16_t>(vertices.size());
                // Wall corners are not shared with the roof or the next wall, because each face
                // needs its own normal. Order is start low, start high, end low, end high, which
                // the index pattern below depends on. Each ring row decays to a pointer in the
                // pair, so p points into ring.
                for (auto const& [p, z] : {std::pair{ring[i], 0.0f}, std::pair{ring[i], top},
                                           std::pair{ring[i + 1], 0.0f}, std::pair{ring[i + 1], top}}) {
                    vertices.push_back({{p[0], p[1], z, 0}, {uv[0], uv[1]}, {nx, ny, 0, 0}});
                }
                for (int k : {0, 2, 1, 1, 2, 3}) {
                    indices.push_back(static_cast<std::uint16_t>(w + k));
                }
                // Lines trace the roof edge only; the last one joins points 3 and 4, the latter
                // being the repeated first corner.
                lineIndices.push_back(static_cast<std::uint16_t>(firstLine + i));
                lineIndices.push_back(static_cast<std::uint16_t>(firstLine + i + 1));
            }
        }
        // Uploads the last, partly filled batch; without it those boxes would never be drawn.
        flush();
    }

    // Built on the first call, before that benchmark's timed loop. A failed start is kept too, so
    // every benchmark then reports the same error.
    static World& Get() {
        static World world;
        return world;
    }
};

// Ground units seen from the south, tilted by 45 degrees.
constexpr float kC = 0.70710678f;
// Column-major and orthographic: clip x = x/512 - 1, y = (y + z) * kC/512 - 1, depth = (y - z) *
// kC/2048. Ground point (512, 512, 0) lands at about (0, -0.29) with depth 0.18. Height lowers the
// depth, so roofs come in front of what stands behind them.
constexpr float kCamera[16] = {2.0f / kSide, 0, 0,           0, 0, 2.0f * kC / kSide, kC / 2048.0f, 0,
                               0,           2.0f * kC / kSide, -kC / 2048.0f, 0, -1, -1, 0, 1};

void beginFrame(World& world, GLuint program) {
    glBindFramebuffer(GL_FRAMEBUFFER, world.target->getHandle());
    glViewport(0, 0, kSide, kSide);
    glClearColor(0.9f, 0.9f, 0.85f, 1);
    glClearDepthf(1.0f);
    // glClear obeys the depth mask, and drawBuildings leaves it off. Without this line the depth
    // of the previous frame would survive the clear.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glUseProgram(program);
    float const white[4] = {1, 1, 1, 1};
    // Must follow glUseProgram, since glUniform writes to the current program. A name the program
    // lacks gives location -1, which GL ignores, so the draw functions can serve both the full and
    // the flat programs.
    glUniform4fv(glGetUniformLocation(program, "u_diffuse_color"), 1, white);
}

// Records the buffer bound to GL_ARRAY_BUFFER at the time of the call, so bind that first.
// Attributes the program lacks are skipped, as a_color is for the flat pair. Integers are not
// normalised: a byte of 255 reaches the shader as 255.0 and a uv of 16,384 as 16384.0.
void attribute(GLuint program, const char* name, GLint count, GLenum type, GLsizei stride, std::size_t offset) {
    GLint const location = glGetAttribLocation(program, name);
    if (location < 0) {
        return;
    }
    glEnableVertexAttribArray(GLuint(location));
    glVertexAttribPointer(GLuint(location), count, type, GL_FALSE, stride, reinterpret_cast<void*>(offset));
}

void drawLabels(World& world, GLuint program) {
    beginFrame(world, program);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Alpha takes its own source factor of one, so the target's cleared alpha of 1 stays 1: 0.5 +
    // 1 * 0.5. With GL_SRC_ALPHA there it would fall to 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    float const viewport[4] = {1.0f / kSide, 1.0f / kSide, kSide, kSide};
    glUniform4fv(glGetUniformLocation(program, "u_viewport"), 1, viewport);
    float const dimmed[4] = {1, 1, 1, 1};
    glUniform4fv(glGetUniformLocation(program, "u_dimmed_color"), 1, dimmed);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, world.page->getHandle());
    glUniform1i(glGetUniformLocation(program, "u_diffuse_texture"), 3);
    glBindBuffer(GL_ARRAY_BUFFER, world.labels.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, world.labels.indexBuffer);
    attribute(program, "a_position", 4, GL_FLOAT, 20, 0);
    attribute(program, "a_color", 4, GL_UNSIGNED_BYTE, 20, 16);
    glDrawElements(GL_TRIANGLES, world.labels.indexCount, GL_UNSIGNED_SHORT, nullptr);
    // llvmpipe rasterises on worker threads; without the wait an iteration could end before its
    // pixels are drawn.
    glFinish();
}

// The given program must already be current, as the uniforms go to whichever one is in use. The
// sampler value 3 has to match the texture unit activated here.
void bindPalette(World& world, GLuint program) {
    float const level[4] = {12.0f, 0, 0, 0};
    glUniform4fv(glGetUniformLocation(program, "u_view_level"), 1, level);
    float const scale[4] = {1, 1, 1, 1};
    glUniform4fv(glGetUniformLocation(program, "u_view_scale"), 1, scale);
    auto const texel = world.styles->getPixelUv();
    float const paletteInfo[4] = {texel.x, texel.y, 0, 1};
    glUniform4fv(glGetUniformLocation(program, "u_palette_info"), 1, paletteInfo);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, world.palette->getHandle());
    glUniform1i(glGetUniformLocation(program, "u_diffuse_texture"), 3);
}

void drawBuildings(World& world, GLuint program, GLuint outlineProgram) {
    beginFrame(world, program);
    glEnable(GL_DEPTH_TEST);
    // Outlines share the height of the roof edges, so equal depths must pass; GL_LESS would reject
    // them there.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_mvp"), 1, GL_FALSE, kCamera);
    bindPalette(world, program);
    for (auto const& b : world.walls) {
        glBindBuffer(GL_ARRAY_BUFFER, b.vertexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indexBuffer);
        attribute(program, "a_position", 4, GL_FLOAT, 24, 0);
        attribute(program, "a_uv", 2, GL_SHORT, 24, 16);
        attribute(program, "a_normal", 4, GL_BYTE, 24, 20);
        glDrawElements(GL_TRIANGLES, b.indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    // Outlines are still tested against the walls but leave the depth buffer unchanged.
    glDepthMask(GL_FALSE);
    glUseProgram(outlineProgram);
    glUniformMatrix4fv(glGetUniformLocation(outlineProgram, "u_mvp"), 1, GL_FALSE, kCamera);
    float const outlineColor[4] = {0.4f, 0.3f, 0.2f, 1};
    // Uniform values stay with their program. When the flat program serves for both walls and
    // outlines, this replaces the white of beginFrame, which the next frame sets again.
    glUniform4fv(glGetUniformLocation(outlineProgram, "u_diffuse_color"), 1, outlineColor);
    // An outline program that has palette uniforms gets the palette and a white colour; one
    // without them keeps the brown above.
    if (glGetUniformLocation(outlineProgram, "u_palette_info") >= 0) {
        bindPalette(world, outlineProgram);
        float const white[4] = {1, 1, 1, 1};
        glUniform4fv(glGetUniformLocation(outlineProgram, "u_diffuse_color"), 1, white);
    }
    for (auto const& b : world.outlines) {
        glBindBuffer(GL_ARRAY_BUFFER, b.vertexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indexBuffer);
        attribute(outlineProgram, "a_position", 4, GL_FLOAT, 20, 0);
        attribute(outlineProgram, "a_uv", 2, GL_SHORT, 20, 16);
        glDrawElements(GL_LINES, b.indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    // Programs may place their attributes at different locations, so the sweep turns off whatever
    // this frame enabled without keeping track of it.
    for (GLuint location = 0; location < 16; ++location) {
        glDisableVertexAttribArray(location);
    }
    glFinish();
}

// Takes names registered in World's constructor; the vertex and fragment names may differ, as in
// "flat_label" with "flat".
GLuint programOf(World& world, char const* vertex, char const* fragment) {
    return world.device->getShaderProgram(vertex, fragment)->getHandle();
}

void BM_LabelQuads8k(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        // SkipWithError does not leave the function, so the return is needed to keep the null
        // device from being used.
        state.SkipWithError(world.error.c_str());
        return;
    }
    GLuint const program = programOf(world, "label", "label");
    for (auto _ : state) {
        drawLabels(world, program);
    }
    state.counters["quads"] = kQuads;
}

// Buffers, blending and draw call match BM_LabelQuads8k; only the colour attribute and the texture
// drop out, as the flat program has neither.
void BM_FlatLabelQuads8k(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    GLuint const program = programOf(world, "flat_label", "flat");
    for (auto _ : state) {
        drawLabels(world, program);
    }
    state.counters["quads"] = kQuads;
}

void BM_Buildings2k(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    GLuint const program = programOf(world, "building", "building");
    GLuint const outline = programOf(world, "building_outline", "building_outline");
    for (auto _ : state) {
        drawBuildings(world, program, outline);
    }
    state.counters["boxes"] = kBoxes;
}

void BM_FlatBuildings2k(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    GLuint const program = programOf(world, "flat_mesh", "flat");
    for (auto _ : state) {
        // One program fills both roles, so walls and outlines differ only in u_diffuse_color.
        drawBuildings(world, program, program);
    }
    state.counters["boxes"] = kBoxes;
}

// Wall-clock time is used because the CPU time of the calling thread would leave out the work of
// llvmpipe's threads.
BENCHMARK(BM_LabelQuads8k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlatLabelQuads8k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Buildings2k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlatBuildings2k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

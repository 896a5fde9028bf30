// A full street-level panorama frame on llvmpipe, one frame per iteration
// (clear, draws, glFinish) into a 1170 x 2532 target:
// - BM_PanoramaFrame: the sphere shader pair of the asset set drawing the
//   coarse preview sphere (4,160 vertices) and over it the 32 level-1 tiles
//   (8,320 vertices, 24,576 indices each, as the sphere cuts them), each
//   with its own image, blended by the material alpha.
// - BM_FlatPanoramaFrame: the same draws and triangles through a flat-colour
//   pair that only transforms: the floor.
// The camera sits at the centre with a 90° vertical view, so every fragment
// is drawn at least twice (preview, then tile) and the back half of the
// sphere is clipped away. Each runs a second of frames before timing.

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "OffscreenBenchSupport.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "fixtures/PanoramaSample.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/egl/EglHost.h"

namespace {

using varmo::bench::gles::readText;
using namespace varmo;
using namespace varmo::graphics;

constexpr int kWidth = 1170;
constexpr int kHeight = 2532;
constexpr double kPi = std::numbers::pi;

const char* const kFlatVertex = R"(// The sphere's transform only, for the floor.
attribute vec3 a_position;
uniform mat4 u_mvp;
uniform float u_distance_max;
void main() { gl_Position = u_mvp * vec4(a_position * u_distance_max, 1.0); }
)";
const char* const kFlatFragment = R"(// One colour.
uniform vec4 u_diffuse_color;
void main() { gl_FragColor = u_diffuse_color; }
)";

struct Mesh : bench::gles::IndexedBuffers {
    std::shared_ptr<texture::ITexture> image;
};

// Bands of (top, bottom) vertex pairs in the layout PTD, each band `columns`
// + 1 pairs, polar angle from phi0 over `bands` steps of dPhi, azimuth from
// theta0 over `columns` steps of dTheta; a_uv runs over the patch, a_uv2 over
// the panorama.
Mesh patch(double phi0, double dPhi, int bands, double theta0, double dTheta, int columns) {
    std::vector<float> vertices;
    std::vector<std::uint16_t> indices;
    auto vertex = [&](double phi, double theta, float u, float v) {
        float const p = float(phi);
        float const t = float(theta) + float(kPi);
        vertices.insert(vertices.end(), {-std::sin(t) * std::sin(p), -std::cos(t) * std::sin(p), std::cos(p),
                                         u, v, float(theta / (2.0 * kPi)), float(phi / kPi)});
    };
    for (int i = 0; i < bands; ++i) {
        auto const base = static_cast<int>(vertices.size() / 7);
        for (int j = 0; j <= columns; ++j) {
            double const theta = theta0 + dTheta * j;
            float const u = float(j) / float(columns);
            vertex(phi0 + dPhi * i, theta, u, float(i) / float(bands));
            vertex(phi0 + dPhi * (i + 1), theta, u, float(i + 1) / float(bands));
            if (j >= 1) {
                int const b = base + 2 * j;
                indices.insert(indices.end(), {std::uint16_t(b - 2), std::uint16_t(b - 1), std::uint16_t(b),
                                               std::uint16_t(b), std::uint16_t(b - 1), std::uint16_t(b + 1)});
            }
        }
    }
    Mesh mesh;
    static_cast<bench::gles::IndexedBuffers&>(mesh) =
        bench::gles::UploadIndexed(vertices.data(), vertices.size() * sizeof(float), indices);
    return mesh;
}

struct World {
    std::unique_ptr<platform::egl::EglHost> host;
    device::GraphicsDeviceInfo info;
    std::shared_ptr<device::GraphicsDevice> device;
    std::shared_ptr<device::IRenderTarget> target;
    Mesh preview;
    std::vector<Mesh> tiles;
    float mvp[16] = {};
    std::string error;

    std::shared_ptr<texture::ITexture> upload(fixtures::Image const& rgb, std::uint32_t x0, std::uint32_t y0,
                                              std::uint32_t width, std::uint32_t height) {
        auto image = std::make_shared<image::ImageData>(width, height, image::PixelFormat::RGBA8888);
        for (std::uint32_t y = 0; y < height; ++y) {
            unsigned char* row = image->getBuffer() + std::size_t(y) * image->getLineByteLength();
            for (std::uint32_t x = 0; x < width; ++x) {
                auto const* p = &rgb.pixels[((std::size_t(y0) + y) * rgb.width + x0 + x) * 3];
                row[4 * x] = p[0];
                row[4 * x + 1] = p[1];
                row[4 * x + 2] = p[2];
                row[4 * x + 3] = 255;
            }
        }
        auto result = device->createTexture2D(int(width), int(height), image::PixelFormat::RGBA8888,
                                              SamplerFilterType::Linear, SamplerFilterType::Linear,
                                              SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge,
                                              false, true, false);
        result->upload(image);
        return result;
    }

    World() {
        host = bench::gles::StartQuietHost(error);
        if (!host) {
            return;
        }
        info = bench::gles::OffscreenDeviceInfo();
        device = bench::gles::MakeOffscreenDevice<device::GraphicsDevice>(info, kWidth, kHeight, &target);
        std::string const dir = VARMO_SHADER_ASSETS;
        device->addVertexShader("sphere", readText(dir + "/sphere/sphere_vs.glsl"));
        device->addFragmentShader("sphere", readText(dir + "/sphere/sphere_fs.glsl"));
        device->addVertexShader("flat", kFlatVertex);
        device->addFragmentShader("flat", kFlatFragment);

        // The coarse sphere: 32 bands of 64 columns.
        preview = patch(0.0, kPi / 32.0, 32, 0.0, 2.0 * kPi / 64.0, 64);
        preview.image = upload(fixtures::panoramaPicture(512, 256), 0, 0, 512, 256);
        // Level 1: 4 rows of 8 tiles, 64 bands of 64 segments each, each
        // with a 256-pixel image of its part of the picture.
        fixtures::Image const picture = fixtures::panoramaPicture(2048, 1024);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 8; ++column) {
                Mesh tile = patch(row * kPi / 4.0, kPi / 256.0, 64, column * kPi / 4.0, kPi / 256.0, 64);
                tile.image = upload(picture, std::uint32_t(column) * 256, std::uint32_t(row) * 256, 256, 256);
                tiles.push_back(tile);
            }
        }

        // Camera at the centre facing bearing 30°, level, 90° vertically.
        double const bearing = kPi / 6.0;
        double const right[3] = {std::cos(bearing), -std::sin(bearing), 0.0};
        double const up[3] = {0.0, 0.0, 1.0};
        double const back[3] = {-std::sin(bearing), -std::cos(bearing), 0.0};
        double const focal = 1.0, n = 1.0, f = 2000.0;
        double const aspect = double(kWidth) / kHeight;
        double const scale[4] = {focal / aspect, focal, (f + n) / (n - f), -1.0};
        for (int c = 0; c < 3; ++c) {
            mvp[4 * c] = float(scale[0] * right[c]);
            mvp[4 * c + 1] = float(scale[1] * up[c]);
            mvp[4 * c + 2] = float(scale[2] * back[c]);
            mvp[4 * c + 3] = float(scale[3] * back[c]);
        }
        mvp[14] = float(2.0 * f * n / (n - f));
    }

    static World& Get() {
        static World world;
        return world;
    }
};

void drawFrame(World& world, GLuint program, bool textured) {
    glBindFramebuffer(GL_FRAMEBUFFER, world.target->getHandle());
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_mvp"), 1, GL_FALSE, world.mvp);
    glUniform1f(glGetUniformLocation(program, "u_distance_max"), 300.0f);
    GLint const colour = glGetUniformLocation(program, "u_diffuse_color");
    auto const position = GLuint(glGetAttribLocation(program, "a_position"));
    GLint const uv = glGetAttribLocation(program, "a_uv");
    glEnableVertexAttribArray(position);
    if (uv >= 0) {
        glEnableVertexAttribArray(GLuint(uv));
    }
    if (textured) {
        glActiveTexture(GL_TEXTURE3);
        glUniform1i(glGetUniformLocation(program, "u_diffuse_texture"), 3);
    }
    auto draw = [&](Mesh const& mesh, float alpha) {
        glUniform4f(colour, 0.5f, 0.5f, 0.5f, alpha);
        if (textured) {
            glBindTexture(GL_TEXTURE_2D, mesh.image->getHandle());
        }
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices);
        glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 28, reinterpret_cast<void*>(0));
        if (uv >= 0) {
            glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 28, reinterpret_cast<void*>(12));
        }
        glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr);
    };
    draw(world.preview, 1.0f);
    for (auto const& tile : world.tiles) {
        draw(tile, 1.0f);
    }
    glDisableVertexAttribArray(position);
    if (uv >= 0) {
        glDisableVertexAttribArray(GLuint(uv));
    }
    glFinish();
}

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
    state.counters["tiles"] = double(world.tiles.size());
}

void BM_PanoramaFrame(benchmark::State& state) {
    run(state,
        [](World& w) { drawFrame(w, w.device->getShaderProgram("sphere", "sphere")->getHandle(), true); });
}

void BM_FlatPanoramaFrame(benchmark::State& state) {
    run(state,
        [](World& w) { drawFrame(w, w.device->getShaderProgram("flat", "flat")->getHandle(), false); });
}

BENCHMARK(BM_PanoramaFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);
BENCHMARK(BM_FlatPanoramaFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0);

}  // namespace

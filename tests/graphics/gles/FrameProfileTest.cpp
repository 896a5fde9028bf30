// The frame profile on Mesa: what the profiling driver table counts for each
// kind of upload and draw, that a context made with the counters off calls
// the driver directly, and how stage time is booked by thread.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GlesTestSupport.h"
#include "varmo/base/time/FrameProfile.h"
#include "varmo/graphics/gles/GlesFunctions.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"

namespace {

using varmo::base::time::FrameProfile;
using varmo::base::time::FrameStage;
using varmo::graphics::device::GlesFunctions;
using varmo::graphics::device::RenderingContextGLES2;

class FrameProfileIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        FrameProfile::setEnabled(true);
    }
    void TearDown() override {
        FrameProfile::setEnabled(false);
        if (host_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        host_.reset();
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
};

// Bytes counted for one upload through the profiling table.
struct UploadCase {
    std::string name;
    bool texture;
    bool withData;
    GLenum format;
    GLenum type;
    std::uint64_t bufferBytes;
    std::uint64_t textureBytes;
};

TEST_F(FrameProfileIntegration, UploadsCountTheBytesHandedToTheDriver) {
    GlesFunctions const& gl = GlesFunctions::Profiled();
    std::vector<unsigned char> const data(64 * 32 * 4, 7);
    std::vector<UploadCase> const cases{
        {"a buffer store made empty is no upload", false, false, 0, 0, 0, 0},
        {"a buffer store made with its data", false, true, 0, 0, 1000 + 200, 0},
        {"an RGBA texture", true, true, GL_RGBA, GL_UNSIGNED_BYTE, 0, 64 * 32 * 4 + 16 * 8 * 4},
        {"an RGB565 texture", true, true, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, 64 * 32 * 2 + 16 * 8 * 2},
        {"an alpha texture", true, true, GL_ALPHA, GL_UNSIGNED_BYTE, 0, 64 * 32 + 16 * 8},
        {"a texture made empty, then a part written", true, false, GL_RGBA, GL_UNSIGNED_BYTE, 0, 16 * 8 * 4},
    };
    for (UploadCase const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const before = FrameProfile::snapshot();
        if (c.texture) {
            GLuint name = 0;
            gl.GenTextures(1, &name);
            gl.BindTexture(GL_TEXTURE_2D, name);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.format), 64, 32, 0, c.format, c.type,
                          c.withData ? data.data() : nullptr);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 4, 4, 16, 8, c.format, c.type, data.data());
            gl.DeleteTextures(1, &name);
        } else {
            GLuint name = 0;
            gl.GenBuffers(1, &name);
            gl.BindBuffer(GL_ARRAY_BUFFER, name);
            gl.BufferData(GL_ARRAY_BUFFER, 1000, c.withData ? data.data() : nullptr, GL_STATIC_DRAW);
            if (c.withData) {
                gl.BufferSubData(GL_ARRAY_BUFFER, 100, 200, data.data());
            }
            gl.DeleteBuffers(1, &name);
        }
        auto const counted = FrameProfile::snapshot().since(before);
        EXPECT_EQ(counted.bufferBytes, c.bufferBytes);
        EXPECT_EQ(counted.textureBytes, c.textureBytes);
        EXPECT_GE(counted.glCalls, 4u);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(FrameProfileIntegration, StateCallsAreCountedButOnlyWorkCallsAreTimed) {
    GlesFunctions const& gl = GlesFunctions::Profiled();
    auto const before = FrameProfile::snapshot();
    for (int i = 0; i < 100; ++i) {
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }
    auto const state = FrameProfile::snapshot().since(before);
    EXPECT_EQ(state.glCalls, 100u);
    EXPECT_EQ(state.glNs, 0u);

    std::vector<unsigned char> const data(4 << 20, 5);
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    auto const beforeUpload = FrameProfile::snapshot();
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size()), data.data(), GL_STATIC_DRAW);
    auto const upload = FrameProfile::snapshot().since(beforeUpload);
    gl.DeleteBuffers(1, &buffer);
    EXPECT_EQ(upload.glCalls, 1u);
    EXPECT_GT(upload.glNs, 0u);
}

TEST_F(FrameProfileIntegration, ContextTakesTheProfilingTableOnlyWhenMadeWithTheCountersOn) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    std::vector<unsigned char> const data(256, 1);
    for (bool const on : {true, false}) {
        SCOPED_TRACE(on ? "made with the counters on" : "made with the counters off");
        FrameProfile::setEnabled(on);
        auto context = std::make_shared<RenderingContextGLES2>();
        context->initialize();
        // Counted or not by how the context was made, not by the switch now.
        FrameProfile::setEnabled(true);
        unsigned const made = context->makeBufferObject(varmo::graphics::BufferObjectType::ArrayBuffer, 256,
                                                        varmo::graphics::BufferUsageType::StaticDraw);
        auto const before = FrameProfile::snapshot();
        context->updateBufferObject(buffer, varmo::graphics::BufferObjectType::ArrayBuffer, data.data(), 0, 0);
        context->updateBufferObject(buffer, varmo::graphics::BufferObjectType::ArrayBuffer, data.data(), 0, 0);
        auto const counted = FrameProfile::snapshot().since(before);
        EXPECT_EQ(counted.glCalls, on ? 4u : 0u);
        context->deleteBufferObject(varmo::graphics::BufferObjectType::ArrayBuffer, made);
    }
    glDeleteBuffers(1, &buffer);
}

TEST_F(FrameProfileIntegration, StagesBookTheFrameThreadsTimeAndIgnoreOtherThreads) {
    FrameProfile::frameBegins();
    FrameProfile::enter(FrameStage::Passes);
    // Work on this thread, in the passes.
    GlesFunctions const& gl = GlesFunctions::Profiled();
    std::vector<unsigned char> const data(1 << 20, 3);
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    for (int i = 0; i < 20; ++i) {
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size()), data.data(), GL_STATIC_DRAW);
    }
    gl.DeleteBuffers(1, &buffer);
    // Another thread's stage change is not this frame's.
    std::thread([] { FrameProfile::enter(FrameStage::Collection); }).join();
    FrameProfile::enter(FrameStage::Other);
    FrameProfile::frameEnds(true);
    // Outside a frame, nothing is booked.
    FrameProfile::enter(FrameStage::LabelPlacement);

    auto const t = FrameProfile::snapshot();
    EXPECT_EQ(t.frames, 1u);
    EXPECT_EQ(t.drawnFrames, 1u);
    EXPECT_GT(t.stageCpuNs[std::size_t(FrameStage::Passes)], 0u);
    EXPECT_EQ(t.stageCpuNs[std::size_t(FrameStage::Collection)], 0u);
    EXPECT_EQ(t.stageCpuNs[std::size_t(FrameStage::LabelPlacement)], 0u);
    // The driver's share is booked inside the stage that called it.
    EXPECT_EQ(t.stageGlNs[std::size_t(FrameStage::Passes)], t.glNs);
    EXPECT_LE(t.stageGlNs[std::size_t(FrameStage::Passes)], t.stageCpuNs[std::size_t(FrameStage::Passes)]);
    EXPECT_EQ(t.cpuNs(), t.stageCpuNs[std::size_t(FrameStage::Commands)] +
                             t.stageCpuNs[std::size_t(FrameStage::Passes)] + t.stageCpuNs[std::size_t(FrameStage::Other)]);
}

// A frame's uploads are booked to the stage that asked for them; another
// thread's, and any outside a frame, to Other.
TEST_F(FrameProfileIntegration, UploadsAreBookedToTheStageThatMadeThem) {
    GlesFunctions const& gl = GlesFunctions::Profiled();
    std::vector<unsigned char> const data(16 * 16 * 4, 9);
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);

    FrameProfile::frameBegins();
    FrameProfile::enter(FrameStage::ContentDelivery);
    gl.BufferData(GL_ARRAY_BUFFER, 1000, data.data(), GL_STATIC_DRAW);
    FrameProfile::enter(FrameStage::LabelBuilding);
    gl.BufferData(GL_ARRAY_BUFFER, 300, data.data(), GL_STATIC_DRAW);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    std::thread([] { FrameProfile::noteBufferBytes(7); }).join();
    FrameProfile::frameEnds(true);
    gl.BufferData(GL_ARRAY_BUFFER, 20, data.data(), GL_STATIC_DRAW);
    gl.DeleteTextures(1, &texture);
    gl.DeleteBuffers(1, &buffer);

    auto const t = FrameProfile::snapshot();
    auto const at = [](auto const& table, FrameStage stage) { return table[std::size_t(stage)]; };
    EXPECT_EQ(at(t.stageBufferBytes, FrameStage::ContentDelivery), 1000u);
    EXPECT_EQ(at(t.stageBufferBytes, FrameStage::LabelBuilding), 300u);
    EXPECT_EQ(at(t.stageTextureBytes, FrameStage::LabelBuilding), 16u * 16u * 4u);
    EXPECT_EQ(at(t.stageBufferBytes, FrameStage::Other), 7u + 20u);
    EXPECT_EQ(at(t.stageBufferBytes, FrameStage::Passes), 0u);
    std::uint64_t bufferSum = 0;
    std::uint64_t textureSum = 0;
    for (std::size_t i = 0; i < t.stageBufferBytes.size(); ++i) {
        bufferSum += t.stageBufferBytes[i];
        textureSum += t.stageTextureBytes[i];
    }
    EXPECT_EQ(bufferSum, t.bufferBytes);
    EXPECT_EQ(textureSum, t.textureBytes);
}

// What a pass draws is booked to the collection it is drawing as well as to
// the totals; draws between collections, from another thread or outside a
// frame reach the totals only. A later snapshot less an earlier one keeps
// only the rows that moved.
TEST_F(FrameProfileIntegration, DrawsCoverageAndTilesAreBookedToTheirLayer) {
    FrameProfile::frameBegins();
    FrameProfile::enter(FrameStage::Passes);
    FrameProfile::drawLayer("area");
    FrameProfile::noteDraw(6);
    FrameProfile::noteDraw(3);
    std::thread([] { FrameProfile::noteDraw(100); }).join();
    FrameProfile::drawLayer("road");
    FrameProfile::noteDraw(12);
    FrameProfile::drawLayer({});
    FrameProfile::noteDraw(50);
    FrameProfile::noteCoverage("area", 0.25);
    FrameProfile::noteCoverage("area", 0.5);
    FrameProfile::noteTile("tiles", 15, false);
    FrameProfile::noteTile("tiles", 15, false);
    FrameProfile::noteTile("tiles", 14, false);
    FrameProfile::noteTile("tiles", 99, false);
    FrameProfile::noteTile("tiles", 0, true);
    FrameProfile::frameEnds(true);
    FrameProfile::drawLayer("area");
    FrameProfile::noteDraw(1000);

    auto const first = FrameProfile::layerSnapshot();
    EXPECT_EQ(FrameProfile::snapshot().indices, 6u + 3u + 100u + 12u + 50u + 1000u);
    ASSERT_EQ(first.count("area"), 1u);
    ASSERT_EQ(first.count("road"), 1u);
    ASSERT_EQ(first.count("tiles"), 1u);
    EXPECT_EQ(first.at("area").draws, 2u);
    EXPECT_EQ(first.at("area").indices, 9u);
    EXPECT_DOUBLE_EQ(first.at("area").screens, 0.75);
    EXPECT_EQ(first.at("road").draws, 1u);
    EXPECT_EQ(first.at("road").indices, 12u);
    auto const& tiles = first.at("tiles");
    EXPECT_EQ(tiles.tiles[15], 2u);
    EXPECT_EQ(tiles.tiles[14], 1u);
    EXPECT_EQ(tiles.standIns, 1u);
    std::uint64_t levels = 0;
    for (std::uint64_t const count : tiles.tiles) {
        levels += count;
    }
    EXPECT_EQ(levels, 3u);

    FrameProfile::frameBegins();
    FrameProfile::drawLayer("road");
    FrameProfile::noteDraw(4);
    FrameProfile::drawLayer({});
    FrameProfile::frameEnds(true);
    auto const moved = FrameProfile::layersSince(FrameProfile::layerSnapshot(), first);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved.begin()->first, "road");
    EXPECT_EQ(moved.begin()->second.draws, 1u);
    EXPECT_EQ(moved.begin()->second.indices, 4u);

    // Switched off, nothing is booked; switched on again, the rows start over.
    FrameProfile::setEnabled(false);
    FrameProfile::noteCoverage("area", 1.0);
    FrameProfile::noteTile("tiles", 3, false);
    FrameProfile::setEnabled(true);
    EXPECT_TRUE(FrameProfile::layerSnapshot().empty());
}

// Draws on the frame's thread are timed by sample. A path that makes the
// same draws frame after frame must have each of them timed once over
// kDrawSampleStride frames, whatever its draw count (a counter that runs on
// across frames times the same draws every frame when the count is a
// multiple of the stride, and one that adds the frame's number when it is
// one short of it); each frame's weights stand for all its draws, give or take
// one stride; draws from another thread or outside a frame are all timed.
TEST_F(FrameProfileIntegration, SampledDrawsCoverEveryDrawOfARepeatedPath) {
    constexpr std::uint64_t kStride = FrameProfile::kDrawSampleStride;
    for (std::uint64_t const drawsPerFrame : {std::uint64_t{1}, kStride - 1, kStride, kStride + 1, 3 * kStride + 5}) {
        SCOPED_TRACE(drawsPerFrame);
        FrameProfile::setEnabled(true);
        std::vector<int> timesTimed(drawsPerFrame, 0);
        for (std::uint64_t frame = 0; frame < kStride; ++frame) {
            FrameProfile::frameBegins();
            std::uint64_t weights = 0;
            for (std::uint64_t draw = 0; draw < drawsPerFrame; ++draw) {
                std::uint64_t const weight = FrameProfile::drawTimeWeight();
                EXPECT_TRUE(weight == 0 || weight == kStride);
                timesTimed[draw] += weight > 0 ? 1 : 0;
                weights += weight;
            }
            FrameProfile::frameEnds(true);
            EXPECT_LE(weights, drawsPerFrame + kStride);
            EXPECT_GE(weights + kStride, drawsPerFrame);
        }
        for (std::uint64_t draw = 0; draw < drawsPerFrame; ++draw) {
            EXPECT_EQ(timesTimed[draw], 1) << "draw " << draw;
        }
    }
    std::uint64_t other = 0;
    std::thread([&] { other = FrameProfile::drawTimeWeight(); }).join();
    EXPECT_EQ(other, 1u);
    EXPECT_EQ(FrameProfile::drawTimeWeight(), 1u);
}

}  // namespace

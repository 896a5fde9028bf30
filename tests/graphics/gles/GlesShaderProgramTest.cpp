// Shader programs of the OpenGL ES back end on Mesa: reflection into sampler
// slots, bound parameters and vertex inputs, and value uploads.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "GlesTestSupport.h"
#include "RecordingGl.h"
#include "support/LogCapture.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "DataPaths.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::device;
using varmo::graphics::effect::EffectParameterType;
using varmo::graphics::effect::ShaderProgram;
using varmo::test::LogCapture;
using varmo::test::gles::RecordingGl;

// Compiles small shader pairs and compares what ShaderProgram reflects and uploads with the
// locations and values the driver reports. Tests get their programs from the fixture's program(),
// which compiles both shaders, keeps them for TearDown and calls upload() with the kinds to bind,
// by default the whole table from allKinds(). The context runs over a RecordingGl, so a test can
// also check which calls were made. Uniform values go to the program in use, so a test binds its
// program before uploading.
std::string asset(std::string const& name) {
    std::ifstream in(std::string(VARMO_GLES_TEST_ASSETS) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return "precision highp float;\n" + text.str();
}

std::vector<EffectParameterType> allKinds() {
    std::vector<EffectParameterType> kinds;
    for (auto const& row : effect::EffectParameterTypeToString) {
        kinds.push_back(row.first);
    }
    return kinds;
}

class GlesShaderProgramIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        recorder_ = std::make_unique<RecordingGl>(&GlesFunctions::System());
        context_ = std::make_shared<RenderingContextGLES2>(recorder_->table());
        context_->initialize();
    }
    void TearDown() override {
        // Programs go before shaders, since a shader still attached to a program is only marked
        // for deletion. When SetUp ends early shaders_ is empty, so the loop does not touch the
        // null context_.
        programs_.clear();
        for (unsigned shader : shaders_) {
            context_->deleteShader(shader);
        }
        if (context_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        // The context makes its GL calls through the recorder, and these need the host, so the
        // three are let go in this order.
        context_.reset();
        recorder_.reset();
        host_.reset();
    }

    std::shared_ptr<ShaderProgram> program(std::string const& vertex, std::string const& fragment,
                                           std::vector<EffectParameterType> const& kinds = allKinds()) {
        unsigned const v = context_->compileVertexShader(asset(vertex));
        unsigned const f = context_->compileFragmentShader(asset(fragment));
        shaders_.push_back(v);
        shaders_.push_back(f);
        auto p = std::make_shared<ShaderProgram>(context_);
        // Stored before upload(), which can throw: TearDown still cleans up, and a test can look
        // at the failed program through programs_.back().
        programs_.push_back(p);
        p->upload(v, f, kinds);
        return p;
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    std::unique_ptr<RecordingGl> recorder_;
    std::shared_ptr<RenderingContextGLES2> context_;
    std::vector<unsigned> shaders_;
    std::vector<std::shared_ptr<ShaderProgram>> programs_;
};

TEST_F(GlesShaderProgramIntegration, ReflectsSamplersParametersAndInputs) {
    auto p = program("textured.vert", "textured.frag");
    auto const& samplers = p->getActiveSamplers();
    ASSERT_EQ(samplers.size(), 7u);
    // The slots are indexed by texture kind, and the texture unit equals the index:
    // u_diffuse_texture has kind 3 and so takes slot 3 and unit 3. The other slots stay empty.
    for (std::size_t kind = 0; kind < samplers.size(); ++kind) {
        if (kind == 3) {
            ASSERT_TRUE(samplers[3]);
            EXPECT_EQ(samplers[3]->target, TextureTargetType::Target2D);
            EXPECT_EQ(samplers[3]->unit, 3u);
            EXPECT_EQ(samplers[3]->location, glGetUniformLocation(p->getHandle(), "u_diffuse_texture"));
        } else {
            EXPECT_FALSE(samplers[kind]) << kind;
        }
    }
    auto const& parameters = p->getActiveParameters();
    EXPECT_EQ(parameters.size(), 4u);  // mvp, texture, colour, weight
    EXPECT_EQ(p->getParameter(EffectParameterType::Mvp)->getDataType(), UniformDataType::Float4x4);
    EXPECT_TRUE(p->getVertexAttributes().count(buffer::VertexSemantic::Position));
    EXPECT_TRUE(p->getVertexAttributes().count(buffer::VertexSemantic::Uv));
}

TEST_F(GlesShaderProgramIntegration, KindsTheDeviceDoesNotSupplyAreNotBound) {
    auto p = program("textured.vert", "textured.frag", {EffectParameterType::DiffuseColor});
    // The shaders also use a matrix, a texture and a weight, but only kinds in the list passed to
    // upload() are bound.
    EXPECT_EQ(p->getActiveParameters().size(), 1u);
    EXPECT_FALSE(p->getActiveParameters().count(EffectParameterType::Mvp));
    // The sampler slot does not depend on the parameter being bound.
    EXPECT_TRUE(p->getActiveSamplers()[3]);
}

TEST_F(GlesShaderProgramIntegration, FirstReflectedOfASharedKindStays) {
    auto p = program("pixel.vert", "solid.frag");
    auto const& parameter = p->getParameter(EffectParameterType::PixelMatrix);
    // The parameter's handle is its uniform location, so this comparison tells which of the
    // uniforms sharing the kind was kept.
    EXPECT_EQ(parameter->getHandle(),
              static_cast<unsigned>(glGetUniformLocation(p->getHandle(), "MATRIX_PARAMETER_BEGIN")))
        << "kept " << parameter->getName();
}

TEST_F(GlesShaderProgramIntegration, CubeSamplerIsNotImplemented) {
    try {
        program("textured.vert", "cube.frag");
        FAIL() << "no exception";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "not implemented");
    }
    // The exception leaves upload() before a parameter is stored, so the program does not end up
    // partly filled.
    EXPECT_TRUE(programs_.back()->getActiveParameters().empty());
}

TEST_F(GlesShaderProgramIntegration, SamplerKindsBeyondTheTextureKinds) {
    // Must start before the program is made, because the line is written during upload().
    LogCapture log;
    auto p = program("textured.vert", "samplers.frag");
    // Slot 6 is the last of the seven. The sampler of kind 203 lies beyond them and is only
    // logged; upload() goes on.
    ASSERT_TRUE(p->getActiveSamplers()[6]);
    EXPECT_EQ(p->getActiveSamplers()[6]->unit, 6u);
    EXPECT_TRUE(log.contains("u_diffuse_sampler of kind 203 has no texture unit"));
}

TEST_F(GlesShaderProgramIntegration, InactiveParameterIsLoggedByName) {
    auto p = program("textured.vert", "solid.frag");
    // Started after the program is made, so the line found can only come from getParameter(). The
    // log names the uniform, while the exception text is the same fixed phrase.
    LogCapture log;
    try {
        p->getParameter(EffectParameterType::Viewport);
        FAIL() << "no exception";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "invalid parameter type");
    }
    EXPECT_TRUE(log.contains("INVALID SHADER PARAM u_viewport"));
}

TEST_F(GlesShaderProgramIntegration, UploadsReachTheUniforms) {
    auto p = program("textured.vert", "textured.frag");
    context_->bindProgram(p->getHandle());
    varmo::math::algebra::Matrix4T<float, float> matrix;
    // Sixteen different values make a transposed upload visible: read[1] would then be 5 instead
    // of 2.
    for (int i = 0; i < 16; ++i) {
        matrix.m[i] = float(i + 1);
    }
    p->uploadMatrixParameter(p->getParameter(EffectParameterType::Mvp), matrix);
    p->uploadVectorParameter(p->getParameter(EffectParameterType::DiffuseColor), {0.25f, 0.5f, 0.75f, 1.0f});
    float const weight = 3.5f;
    // The last argument is the size in bytes, here one float.
    p->uploadParameter(p->getParameter(EffectParameterType::ExtrudeWeight), &weight, 4);

    float read[16] = {};
    glGetUniformfv(p->getHandle(), glGetUniformLocation(p->getHandle(), "u_mvp"), read);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(read[i], float(i + 1)) << i;  // storage order, not transposed
    }
    glGetUniformfv(p->getHandle(), glGetUniformLocation(p->getHandle(), "u_diffuse_color"), read);
    EXPECT_EQ(read[2], 0.75f);
    glGetUniformfv(p->getHandle(), glGetUniformLocation(p->getHandle(), "u_extrude_weight"), read);
    EXPECT_EQ(read[0], 3.5f);

    // Types the program does not upload, whichever operation is asked.
    EXPECT_THROW(p->uploadVectorParameter(p->getParameter(EffectParameterType::Mvp), {}), std::runtime_error);
    // The types are checked in both directions: a matrix is refused as a vector, and a
    // four-component colour as a matrix.
    EXPECT_THROW(p->uploadMatrixParameter(p->getParameter(EffectParameterType::DiffuseColor), matrix),
                 std::runtime_error);
}

TEST_F(GlesShaderProgramIntegration, Float3UploadIsRefused) {
    auto p = program("textured.vert", "tint3.frag");
    context_->bindProgram(p->getHandle());
    float const values[3] = {1, 2, 3};
    recorder_->clear();
    try {
        // Twelve bytes are exactly three floats, so it is the type that is refused, not the size.
        p->uploadParameter(p->getParameter(EffectParameterType::DiffuseColor), values, 12);
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "integer uniform parameter type is not supported.");
    }
    // The refusal comes before the driver is called, so the uniform keeps its value.
    EXPECT_EQ(recorder_->count("Uniform3fv"), 0u);
}

TEST_F(GlesShaderProgramIntegration, ReleaseDetachesAndDestructionDeletes) {
    auto p = program("textured.vert", "solid.frag");
    unsigned const handle = p->getHandle();
    p->release();
    GLint attached = -1;
    glGetProgramiv(handle, GL_ATTACHED_SHADERS, &attached);
    // After release() the program object still exists and can be queried, but it has no shaders;
    // the object itself goes with the last owner.
    EXPECT_EQ(attached, 0);
    // The fixture holds a second pointer. It is dropped first, so that p.reset() runs the
    // destructor and its calls are the only ones recorded.
    programs_.clear();
    recorder_->clear();
    p.reset();
    ASSERT_EQ(recorder_->count("DeleteProgram"), 1u);
    EXPECT_EQ(recorder_->calls().back().args[0], handle);
}

}  // namespace

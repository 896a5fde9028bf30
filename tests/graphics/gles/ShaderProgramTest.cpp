// Compiling, linking and reflecting programs through the rendering context on
// Mesa.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GlesTestSupport.h"
#include "RecordingGl.h"
#include "support/LogCapture.h"
#include "varmo/graphics/effect/IEffectParameter.h"
#include "varmo/graphics/effect/ShaderVertexAttribute.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::device;
using varmo::graphics::effect::EffectParameterType;
using varmo::common::LogLevel;
using varmo::test::LogCapture;
using varmo::test::gles::linkProgram;
using varmo::test::gles::RecordingGl;

using Attributes = std::vector<std::shared_ptr<effect::ShaderVertexAttribute>>;
using Parameters = std::vector<std::shared_ptr<effect::IEffectParameter>>;

// It reads no varying, so it links with whatever vertex shader a test supplies, which is what lets
// link() use it as the default.
const char* const kPlainFragment = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// The context under test runs on the recorder's function table, and the recorder is laid over the
// system's GL functions. Calls made by the context are therefore counted and still reach the
// driver, while the tests' own direct gl* calls check the resulting driver state.
class GlesProgramIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        // Introduces the local `host` that the next line moves into the fixture.
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        // Order matters: the GL host comes first, then the recorder, whose table the context is
        // built on, and only then initialize(), which needs both.
        recorder_ = std::make_unique<RecordingGl>(&GlesFunctions::System());
        context_ = std::make_unique<RenderingContextGLES2>(recorder_->table());
        context_->initialize();
    }

    void TearDown() override {
        // programs_ is filled only through link(), so when SetUp stopped early the loop is empty
        // and the null context_ is not touched.
        for (unsigned program : programs_) {
            context_->deleteProgram(program);
        }
        if (context_) {
            // GL keeps an error flag until it is read, so an error left behind anywhere in the
            // test, or by the deletions above, fails here. The check has to come before the host
            // goes away.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        // Released in the reverse of the order SetUp built them, so the context goes while its
        // table and the GL host still exist.
        context_.reset();
        recorder_.reset();
        host_.reset();
    }

    // Hands the program to TearDown for deletion, so callers must not delete it themselves. If
    // linkProgram throws, nothing is registered.
    unsigned link(std::string const& vertex, std::string const& fragment = kPlainFragment) {
        unsigned const program = linkProgram(*context_, vertex, fragment);
        programs_.push_back(program);
        return program;
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    std::unique_ptr<RecordingGl> recorder_;
    std::unique_ptr<RenderingContextGLES2> context_;
    std::vector<unsigned> programs_;
};

TEST_F(GlesProgramIntegration, CompileErrorIsLoggedAndTheShaderDeleted) {
    LogCapture log;
    // Drops the calls recorded during SetUp, so the counts below belong to this one compile.
    recorder_->clear();
    try {
        context_->compileVertexShader("void main() { gl_Position = nonsense; }");
        // Reached only if the compile returned normally; the catch below takes just
        // std::logic_error, so another exception type fails the test as well.
        ADD_FAILURE() << "no exception";
    } catch (std::logic_error const& error) {
        EXPECT_STREQ(error.what(), "SHADER COMPILE ERROR");
    }
    ASSERT_EQ(recorder_->count("CreateShader"), 1u);
    // The throw means no shader name is returned, so it is recovered from the recorded
    // ShaderSource call, whose first argument is the shader.
    std::vector<double> created;
    for (auto const& call : recorder_->calls()) {
        if (call.name == "ShaderSource") {
            created.push_back(call.args.at(0));
        }
    }
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(recorder_->count("DeleteShader"), 1u);
    // An unattached shader disappears as soon as it is deleted, so the driver itself confirms what
    // the recorded DeleteShader call suggests.
    EXPECT_EQ(glIsShader(static_cast<GLuint>(created[0])), GL_FALSE);

    bool found = false;
    for (auto const& line : log.lines()) {
        if (line.text.find("shader compile error: (") != std::string::npos) {
            found = true;
            EXPECT_EQ(line.level, LogLevel::Info);
            // The offending identifier can only come from the driver's info log, so finding it
            // shows that the log text was passed on and not just a fixed message.
            EXPECT_NE(line.text.find("nonsense"), std::string::npos) << line.text;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(GlesProgramIntegration, LinkErrorIsLoggedAndTheProgramDeleted) {
    LogCapture log;
    // Both shaders compile on their own; the mismatch between v_uv and v_other shows up only when
    // they are linked.
    unsigned const vertex = context_->compileVertexShader(
        "attribute vec3 a_position;\nvarying vec2 v_uv;\n"
        "void main() { v_uv = a_position.xy; gl_Position = vec4(a_position, 1.0); }\n");
    // Reads a varying the vertex shader does not write.
    unsigned const fragment = context_->compileFragmentShader(
        "precision mediump float;\nvarying vec3 v_other;\nvoid main() { gl_FragColor = vec4(v_other, 1.0); "
        "}\n");
    // Kept out of programs_ because the failed compileProgram is expected to delete it.
    unsigned const program = context_->makeProgram();
    try {
        context_->compileProgram(program, vertex, fragment);
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& error) {
        EXPECT_STREQ(error.what(), "link program error");
    }
    EXPECT_EQ(glIsProgram(program), GL_FALSE);
    EXPECT_EQ(log.count("link program error."), 1u);
    EXPECT_EQ(log.count("program link error: ("), 1u);
    // Applies to each captured line, so an extra message at another level during the compiles or
    // the link would fail too.
    for (auto const& line : log.lines()) {
        EXPECT_EQ(line.level, LogLevel::Error) << line.text;
    }
    // The failed link leaves the shaders to the caller. glDeleteShader raises GL_INVALID_VALUE for
    // a name that no longer exists, which TearDown's error check would report.
    context_->deleteShader(vertex);
    context_->deleteShader(fragment);
}

TEST_F(GlesProgramIntegration, AttributesLandAtTheLocationsOfTheirSemantics) {
    LogCapture log;
    // No a_position: without the bound locations a_color would get 0.
    unsigned const program = link(
        "attribute vec4 a_color;\nattribute vec2 a_uv;\nattribute vec3 position;\nvarying vec4 v_color;\n"
        "void main() { v_color = a_color + vec4(a_uv, 0.0, 0.0); gl_Position = vec4(position, 1.0); }\n",
        "precision mediump float;\nvarying vec4 v_color;\nvoid main() { gl_FragColor = v_color; }\n");
    EXPECT_EQ(glGetAttribLocation(program, "a_color"), 7);
    EXPECT_EQ(glGetAttribLocation(program, "a_uv"), 2);
    // More bindings than the three attributes declared here: GL accepts names the shader lacks,
    // and bindings take effect at the next link, so they are all made beforehand.
    EXPECT_EQ(recorder_->count("BindAttribLocation"), 16u);

    Attributes attributes;
    Parameters parameters;
    context_->extractProgramParameters(program, attributes, parameters);
    // Three attributes are active, but `position` has no semantic and is dropped with a warning,
    // leaving two.
    ASSERT_EQ(attributes.size(), 2u);
    for (auto const& attribute : attributes) {
        // The driver chooses the order in which it lists attributes, so they are told apart by
        // semantic and not by index.
        if (attribute->semantic == buffer::VertexSemantic::Color) {
            EXPECT_EQ(attribute->location, 7);
            EXPECT_EQ(attribute->dataType, UniformDataType::Float4);
        } else {
            EXPECT_EQ(attribute->semantic, buffer::VertexSemantic::Uv);
            EXPECT_EQ(attribute->location, 2);
            EXPECT_EQ(attribute->dataType, UniformDataType::Float2);
        }
    }
    std::string const warning =
        "not mapped shader progran[" + std::to_string(program) + "] attrib parameter: position";
    EXPECT_EQ(log.count(warning), 1u);
    for (auto const& line : log.lines()) {
        if (line.text.find(warning) != std::string::npos) {
            EXPECT_EQ(line.level, LogLevel::Warning);
        }
    }
    // Neither shader declares a uniform.
    EXPECT_TRUE(parameters.empty());
}

TEST_F(GlesProgramIntegration, UniformsBecomeParametersByTheirNames) {
    // Each uniform is used in main(), since the driver may drop an unused one and it would then
    // never be listed.
    unsigned const program = link(
        "attribute vec3 a_position;\nuniform mat4 u_mvp;\nuniform mat4 mvp;\nuniform ivec2 u_index_vec;\n"
        "uniform vec4 u_view_scale;\n"
        "void main() { gl_Position = u_mvp * mvp * vec4(a_position * float(u_index_vec.x), u_view_scale.x); "
        "}\n",
        "precision mediump float;\nuniform sampler2D u_diffuse_texture;\nuniform samplerCube "
        "u_screen_texture;\n"
        "void main() { gl_FragColor = texture2D(u_diffuse_texture, vec2(0.5)) + "
        "textureCube(u_screen_texture, vec3(1.0)); }\n");
    // Unbinds whatever linking left current, so the GL_CURRENT_PROGRAM check below shows that
    // extractProgramParameters itself makes the program current.
    glUseProgram(0);
    Attributes attributes;
    Parameters parameters;
    context_->extractProgramParameters(program, attributes, parameters);

    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, static_cast<GLint>(program));
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(attributes[0]->semantic, buffer::VertexSemantic::Position);
    EXPECT_EQ(attributes[0]->location, 0);
    EXPECT_EQ(attributes[0]->dataType, UniformDataType::Float3);

    struct Expected {
        EffectParameterType kind;
        UniformDataType type;
        const char* name;
    };
    // An ivec2 is reported as NoType yet still becomes a parameter, because the name decides
    // whether a uniform is kept. Six uniforms are declared and five are expected.
    std::vector<Expected> const expected = {
        {EffectParameterType::Mvp, UniformDataType::Float4x4, "u_mvp"},
        {EffectParameterType::IndexVec, UniformDataType::NoType, "u_index_vec"},
        {EffectParameterType::ViewScale, UniformDataType::Float4, "u_view_scale"},
        {EffectParameterType::DiffuseTexture, UniformDataType::Sampler2D, "u_diffuse_texture"},
        {EffectParameterType::ScreenTexture, UniformDataType::SamplerCube, "u_screen_texture"},
    };
    // "mvp" has no kind and is left out.
    ASSERT_EQ(parameters.size(), expected.size());
    // Parameters are looked up by kind, as their order is the driver's. With equal sizes and five
    // distinct kinds, finding each one also rules out extras.
    for (auto const& want : expected) {
        SCOPED_TRACE(want.name);
        bool found = false;
        for (auto const& parameter : parameters) {
            if (parameter->getId() == want.kind) {
                found = true;
                EXPECT_EQ(parameter->getDataType(), want.type);
                EXPECT_EQ(parameter->getCount(), 1);
                EXPECT_EQ(parameter->getHandle(),
                          static_cast<std::uint32_t>(glGetUniformLocation(program, want.name)));
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(GlesProgramIntegration, UniformsTheDriverReservesArePassedOver) {
    // Mesa lists the members of gl_DepthRange as active uniforms without a
    // location.
    unsigned const program = link(
        "attribute vec3 a_position;\nuniform vec4 u_view_info;\n"
        "void main() { gl_Position = vec4(a_position * gl_DepthRange.far, u_view_info.w); }\n");
    // Checks the premise first: if the driver listed no reserved uniform, the extraction below
    // would pass without having skipped anything.
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    bool reserved = false;
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        reserved = reserved || std::string(name).rfind("gl_", 0) == 0;
    }
    EXPECT_TRUE(reserved) << "the driver no longer lists gl_DepthRange; this test shows nothing";

    Attributes attributes;
    Parameters parameters;
    ASSERT_NO_THROW(context_->extractProgramParameters(program, attributes, parameters));
    // Only u_view_info remains, although the driver lists the gl_ members next to it.
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0]->getId(), EffectParameterType::ViewInfo);
}

// Each upload reaches the uniform of its shape in the current program.
TEST_F(GlesProgramIntegration, UploadsReachTheCurrentProgram) {
    // Each uniform feeds s or gl_Position, which keeps it active; an inactive one would have
    // location -1.
    unsigned const program = link(
        "attribute vec3 a_position;\n"
        "uniform float f1; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4;\n"
        "uniform int i1; uniform ivec2 i2; uniform ivec3 i3; uniform ivec4 i4;\n"
        "uniform mat2 m2; uniform mat3 m3; uniform mat4 m4;\n"
        "void main() {\n"
        "  float s = f1 + f2.x + f3.x + f4.x + float(i1 + i2.x + i3.x + i4.x) + m2[0][0] + m3[0][0];\n"
        "  gl_Position = m4 * vec4(a_position, s);\n"
        "}\n");
    // glUniform* calls write to the current program, so it has to be bound before the uploads.
    context_->bindProgram(program);
    // Values are distinct and most uploads start at a different offset, so a value landing in the
    // wrong uniform is noticed: f3 gets 3, 4, 5 and m3 gets 6 to 14, still inside the 16 entries.
    float const floats[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    int const ints[4] = {-1, -2, -3, -4};
    auto const at = [program](const char* name) {
        return static_cast<unsigned>(glGetUniformLocation(program, name));
    };

    context_->updateParameter1fv(program, at("f1"), floats, 1);
    context_->updateParameter2fv(program, at("f2"), floats + 1, 1);
    context_->updateParameter3fv(program, at("f3"), floats + 2, 1);
    context_->updateParameter4fv(program, at("f4"), floats + 3, 1);
    context_->updateParameter1iv(program, at("i1"), ints, 1);
    context_->updateParameter2iv(program, at("i2"), ints, 1);
    context_->updateParameter3iv(program, at("i3"), ints, 1);
    context_->updateParameter4iv(program, at("i4"), ints, 1);
    context_->updateParameterMatrix2fv(program, at("m2"), floats + 4, 1, false);
    context_->updateParameterMatrix3fv(program, at("m3"), floats + 5, 1, false);
    context_->updateParameterMatrix4fv(program, at("m4"), floats, 1, false);
    // Stops before the readback, so a rejected upload is reported as a GL error and not as a
    // string of wrong values.
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    struct FloatCase {
        const char* name;
        int count;
        const float* want;
    };
    // The count is in components, not array elements. Matrices are compared in upload order, so m2
    // must read back as 5, 6, 7, 8, untransposed.
    for (auto const& [name, count, want] : std::vector<FloatCase>{{"f1", 1, floats},
                                                                  {"f2", 2, floats + 1},
                                                                  {"f3", 3, floats + 2},
                                                                  {"f4", 4, floats + 3},
                                                                  {"m2", 4, floats + 4},
                                                                  {"m3", 9, floats + 5},
                                                                  {"m4", 16, floats}}) {
        SCOPED_TRACE(name);
        float got[16] = {};
        glGetUniformfv(program, glGetUniformLocation(program, name), got);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(got[i], want[i]) << i;
        }
    }
    for (auto const& [name, count] :
         std::vector<std::pair<const char*, int>>{{"i1", 1}, {"i2", 2}, {"i3", 3}, {"i4", 4}}) {
        SCOPED_TRACE(name);
        int got[4] = {};
        glGetUniformiv(program, glGetUniformLocation(program, name), got);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(got[i], ints[i]) << i;
        }
    }
    // Validation must come before the relink, because a failed link leaves the program without a
    // valid link status.
    EXPECT_TRUE(context_->_validateProgram(program));
    // The helper detached the shaders after linking: a relink has nothing.
    EXPECT_FALSE(context_->_linkProgram(program));
}

}  // namespace

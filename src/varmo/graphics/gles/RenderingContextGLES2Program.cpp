// Shader compilation, program linking, reflection and uniform uploads of the
// OpenGL ES 2 rendering context.

#include <array>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "varmo/common/Log.h"
#include "varmo/graphics/NameTable.h"
#include "varmo/graphics/effect/EffectParameter.h"
#include "varmo/graphics/effect/ShaderVertexAttribute.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"

namespace varmo::graphics::device {

namespace {

using UniformTypeRow = NameTableEntry<GLenum, UniformDataType>;

// The type glGetActiveAttrib and glGetActiveUniform report -> the engine's.
inline constexpr auto GLTypeToUniformDataType = MakeNameTable<15>(std::array<UniformTypeRow, 15>{{
    {GL_BYTE, UniformDataType::Int8},
    {GL_SHORT, UniformDataType::Int16},
    {GL_INT, UniformDataType::Int32},
    {GL_UNSIGNED_BYTE, UniformDataType::UInt8},
    {GL_UNSIGNED_SHORT, UniformDataType::UInt16},
    {GL_UNSIGNED_INT, UniformDataType::UInt32},
    {GL_FLOAT, UniformDataType::Float32},
    {GL_FLOAT_VEC2, UniformDataType::Float2},
    {GL_FLOAT_VEC3, UniformDataType::Float3},
    {GL_FLOAT_VEC4, UniformDataType::Float4},
    {GL_FLOAT_MAT2, UniformDataType::Float2x2},
    {GL_FLOAT_MAT3, UniformDataType::Float3x3},
    {GL_FLOAT_MAT4, UniformDataType::Float4x4},
    {GL_SAMPLER_2D, UniformDataType::Sampler2D},
    {GL_SAMPLER_CUBE, UniformDataType::SamplerCube},
}});

// A type the table lacks gives NoType instead of an error. GL_BOOL and GL_INT_VEC2 are legal
// uniform types in OpenGL ES 2 but have no row, so a uniform of either type with a known name is
// still recorded, as NoType.
UniformDataType ToUniformDataType(GLenum type) {
    auto const it = GLTypeToUniformDataType.find(type);
    return it != GLTypeToUniformDataType.end() ? it->second : UniformDataType::NoType;
}

// Names the driver reserves ("gl_DepthRange.near" and its siblings). Mesa
// lists them among the active uniforms with location -1; they are never the
// engine's, so they are passed over before the location is checked.
bool IsBuiltInName(const char* name) {
    // GLSL reserves the gl_ prefix, so a shader's own variable cannot match. All three characters
    // count: "gl_DepthRange.near" matches, "glow" does not.
    return std::strncmp(name, "gl_", 3) == 0;
}

}  // namespace

unsigned RenderingContextGLES2::makeProgram() {
    return gl.CreateProgram();
}

unsigned RenderingContextGLES2::compileVertexShader(std::string const& source) {
    return _compileShader(GL_VERTEX_SHADER, source);
}

unsigned RenderingContextGLES2::compileFragmentShader(std::string const& source) {
    return _compileShader(GL_FRAGMENT_SHADER, source);
}

// Returns a compiled shader that the caller owns, or throws std::logic_error after deleting it, so
// a failed compile leaves no shader object behind.
unsigned RenderingContextGLES2::_compileShader(GLenum type, std::string const& source) {
    GLuint const shader = gl.CreateShader(type);
    const GLchar* text = source.c_str();
    // A null length array makes the driver read up to the terminating NUL, so a source with a NUL
    // inside it would end there.
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    // Starts at 0 because a query that fails writes nothing; a shader that could not be created
    // therefore takes the error path too.
    GLint status = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0) {
        return shader;
    }
    char log[1024] = {};
    GLsizei length = 0;
    // The limit includes the terminating NUL, so at most 1022 characters of the log arrive and a
    // longer one is cut.
    gl.GetShaderInfoLog(shader, 1023, &length, log);
    common::log2Info(common::kTagCore, "shader compile error: (%d)%s", length, log);
    gl.DeleteShader(shader);
    throw std::logic_error("SHADER COMPILE ERROR");
}

// Gives each vertex semantic its own enumerator value as attribute location, so the semantic with
// value 3 sits at location 3 in every program linked through compileProgram. This relies on the
// enumerators running from 0 to kVertexSemanticCount - 1 without gaps. Binding a name the shader
// does not declare is allowed and has no effect.
void RenderingContextGLES2::__internal_BIND_VERTEX_SEMANTC_TO_SHADER_ATTRIBUTE_LOCATION(unsigned program) {
    for (std::size_t location = 0; location < buffer::kVertexSemanticCount; ++location) {
        auto const semantic = static_cast<buffer::VertexSemantic>(location);
        std::string_view const name = buffer::VertexSemanticToString.at(semantic);
        // The table's names are literals, so they end in a NUL.
        gl.BindAttribLocation(program, static_cast<GLuint>(location), name.data());
    }
}

// On failure the program is deleted before std::runtime_error is thrown, so the caller must not
// use or delete that name again. The shaders are neither detached nor deleted here, whether the
// link succeeds or fails.
void RenderingContextGLES2::compileProgram(unsigned program, unsigned vertexShader, unsigned fragmentShader) {
    // Has to come before the link: attribute bindings take effect only when a program is next
    // linked.
    __internal_BIND_VERTEX_SEMANTC_TO_SHADER_ATTRIBUTE_LOCATION(program);
    gl.AttachShader(program, vertexShader);
    gl.AttachShader(program, fragmentShader);
    gl.LinkProgram(program);
    GLint status = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != 0) {
        return;
    }
    common::log2Error(common::kTagCore, "link program error.");
    char log[1024] = {};
    GLsizei length = 0;
    gl.GetProgramInfoLog(program, 1023, &length, log);
    common::log2Error(common::kTagCore, "program link error: (%d)%s", length, log);
    if (program != 0) {
        gl.DeleteProgram(program);
    }
    throw std::runtime_error("link program error");
}

// Needs a linked program, since locations exist only after linking. Results are appended to both
// vectors without clearing them, and a throw part way leaves the entries added so far.
void RenderingContextGLES2::extractProgramParameters(
    unsigned program, std::vector<std::shared_ptr<effect::ShaderVertexAttribute>>& attributes,
    std::vector<std::shared_ptr<effect::IEffectParameter>>& parameters) {
    // The program stays current after the return, replacing whichever one was bound before.
    gl.UseProgram(program);

    char name[256] = {};
    GLint count = 0;
    gl.GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint index = 0; index < count; ++index) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        // The 255 leaves the last byte of the buffer unused; the driver ends the name with a NUL
        // within that limit, so the code below can ignore the length.
        gl.GetActiveAttrib(program, static_cast<GLuint>(index), 255, &length, &size, &type, name);
        if (IsBuiltInName(name)) {
            continue;
        }
        GLint const location = gl.GetAttribLocation(program, name);
        if (location == -1) {
            throw std::logic_error("unreachable code");
        }
        auto const semantic = buffer::StringToVertexSemantic.find(name);
        if (semantic == buffer::StringToVertexSemantic.end()) {
            common::log2Warn(common::kTagCore, "not mapped shader progran[%d] attrib parameter: %s",
                             static_cast<int>(program), name);
            // An attribute without a semantic is left out of the result but does not fail the
            // program; the uniform loop does the same without a warning.
            continue;
        }
        attributes.push_back(std::make_shared<effect::ShaderVertexAttribute>(
            semantic->second, ToUniformDataType(type), location));
    }

    // Cleared so that a failed query cannot leave the attribute count to drive the uniform loop.
    count = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint index = 0; index < count; ++index) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(program, static_cast<GLuint>(index), 255, &length, &size, &type, name);
        if (IsBuiltInName(name)) {
            continue;
        }
        GLint const location = gl.GetUniformLocation(program, name);
        if (location == -1) {
            throw std::logic_error("unreachable code");
        }
        auto const kind = effect::StringToEffectParameterType.find(name);
        if (kind == effect::StringToEffectParameterType.end()) {
            continue;
        }
        // For an array, size is the highest element index in use plus one: a shader that reads
        // elements 0 to 3 gives 4, and a plain uniform gives 1.
        parameters.push_back(std::make_shared<effect::EffectParameter>(
            kind->second, ToUniformDataType(type), size, static_cast<std::uint32_t>(location)));
    }
}

// No check against the program already bound: every call reaches the driver.
void RenderingContextGLES2::bindProgram(unsigned program) {
    gl.UseProgram(program);
}

void RenderingContextGLES2::deleteProgram(unsigned program) {
    if (program == 0) {
        throw std::runtime_error("invalid param");
    }
    // If the program is current, the driver only marks it and frees it once another program is
    // bound.
    gl.DeleteProgram(program);
}

void RenderingContextGLES2::deleteShader(unsigned shader) {
    if (shader == 0) {
        return;
    }
    // A shader still attached to a program is only marked here and goes away once detached, so
    // deleteShader and detachShader may come in either order.
    gl.DeleteShader(shader);
}

void RenderingContextGLES2::detachShader(unsigned program, unsigned shader) {
    if (program == 0 || shader == 0) {
        return;
    }
    gl.DetachShader(program, shader);
}

// Unlike compileProgram, this binds no attribute locations, logs nothing and keeps the program on
// failure; the caller acts on the result.
bool RenderingContextGLES2::_linkProgram(unsigned program) {
    gl.LinkProgram(program);
    GLint status = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &status);
    return status != 0;
}

bool RenderingContextGLES2::_validateProgram(unsigned program) {
    // Validation judges the program against the OpenGL state of the moment, so the answer holds
    // only until that state changes.
    gl.ValidateProgram(program);
    GLint status = 0;
    gl.GetProgramiv(program, GL_VALIDATE_STATUS, &status);
    return status != 0;
}

// Uploads go to the current program: the caller binds it first.

void RenderingContextGLES2::updateParameter1iv(unsigned, unsigned location, const int* values, int count) {
    gl.Uniform1iv(static_cast<GLint>(location), count, values);
}
// Here and in the other vector uploads, count is in vectors, not numbers: a count of 3 reads six
// ints here.
void RenderingContextGLES2::updateParameter2iv(unsigned, unsigned location, const int* values, int count) {
    gl.Uniform2iv(static_cast<GLint>(location), count, values);
}
void RenderingContextGLES2::updateParameter3iv(unsigned, unsigned location, const int* values, int count) {
    gl.Uniform3iv(static_cast<GLint>(location), count, values);
}
void RenderingContextGLES2::updateParameter4iv(unsigned, unsigned location, const int* values, int count) {
    gl.Uniform4iv(static_cast<GLint>(location), count, values);
}
void RenderingContextGLES2::updateParameter1fv(unsigned, unsigned location, const float* values, int count) {
    gl.Uniform1fv(static_cast<GLint>(location), count, values);
}
void RenderingContextGLES2::updateParameter2fv(unsigned, unsigned location, const float* values, int count) {
    gl.Uniform2fv(static_cast<GLint>(location), count, values);
}
void RenderingContextGLES2::updateParameter3fv(unsigned, unsigned location, const float* values, int count) {
    gl.Uniform3fv(static_cast<GLint>(location), count, values);
}
void RenderingContextGLES2::updateParameter4fv(unsigned, unsigned location, const float* values, int count) {
    gl.Uniform4fv(static_cast<GLint>(location), count, values);
}
// Here count is in matrices, tightly packed column by column: a count of 2 reads eight floats.
// OpenGL ES 2 accepts only false for transpose; true raises GL_INVALID_VALUE and leaves the
// uniform unchanged. The same holds for the 3x3 and 4x4 versions, at 9 and 16 floats a matrix.
void RenderingContextGLES2::updateParameterMatrix2fv(unsigned, unsigned location, const float* values,
                                                     int count, bool transpose) {
    gl.UniformMatrix2fv(static_cast<GLint>(location), count, transpose ? GL_TRUE : GL_FALSE, values);
}
void RenderingContextGLES2::updateParameterMatrix3fv(unsigned, unsigned location, const float* values,
                                                     int count, bool transpose) {
    gl.UniformMatrix3fv(static_cast<GLint>(location), count, transpose ? GL_TRUE : GL_FALSE, values);
}
void RenderingContextGLES2::updateParameterMatrix4fv(unsigned, unsigned location, const float* values,
                                                     int count, bool transpose) {
    gl.UniformMatrix4fv(static_cast<GLint>(location), count, transpose ? GL_TRUE : GL_FALSE, values);
}

}  // namespace varmo::graphics::device

/*
 * Keeps the list of OpenGL ES entry points in one place and generates code from it. Each user
 * passes a macro as X, and the preprocessor expands it once per row, so the table's members, the
 * bindings to the driver and the timed wrappers stay in step. System() and Profiled() each build a
 * table once and hand out the same constant one afterwards. The profiled entries forward through
 * the system table, so building the profiled one also builds the other, and the need for a current
 * context applies to whichever is asked for first.
 */
#pragma once

// The platform headers must not pull in X11: its macros (None, Always, ...)
// clash with the graphics enumerations.
#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#ifndef MESA_EGL_NO_X11_HEADERS
#define MESA_EGL_NO_X11_HEADERS
#endif

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// Every OpenGL ES entry point the rendering context calls, as
// X(return type, name without "gl", (typed parameters), (argument names)).
// The context calls the driver only through a table of these, so a table of
// recording functions can stand in for the driver, or sit in front of it.
#define VARMO_GLES2_CORE_FUNCTIONS(X)                                                                       \
    X(void, ActiveTexture, (GLenum texture), (texture))                                                     \
    X(void, AttachShader, (GLuint program, GLuint shader), (program, shader))                               \
    X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name), (program, index, name)) \
    X(void, BindBuffer, (GLenum target, GLuint buffer), (target, buffer))                                   \
    X(void, BindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))                    \
    X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))                 \
    X(void, BindTexture, (GLenum target, GLuint texture), (target, texture))                                \
    X(void, BlendColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),                          \
      (red, green, blue, alpha))                                                                            \
    X(void, BlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha), (modeRGB, modeAlpha))                \
    X(void, BlendFuncSeparate, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha),            \
      (srcRGB, dstRGB, srcAlpha, dstAlpha))                                                                 \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),                   \
      (target, size, data, usage))                                                                          \
    X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),             \
      (target, offset, size, data))                                                                         \
    X(GLenum, CheckFramebufferStatus, (GLenum target), (target))                                            \
    X(void, Clear, (GLbitfield mask), (mask))                                                               \
    X(void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),                          \
      (red, green, blue, alpha))                                                                            \
    X(void, ClearDepthf, (GLfloat depth), (depth))                                                          \
    X(void, ClearStencil, (GLint s), (s))                                                                   \
    X(void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),                   \
      (red, green, blue, alpha))                                                                            \
    X(void, CompileShader, (GLuint shader), (shader))                                                       \
    X(GLuint, CreateProgram, (), ())                                                                        \
    X(GLuint, CreateShader, (GLenum type), (type))                                                          \
    X(void, CullFace, (GLenum mode), (mode))                                                                \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                                \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                 \
    X(void, DeleteProgram, (GLuint program), (program))                                                     \
    X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))              \
    X(void, DeleteShader, (GLuint shader), (shader))                                                        \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                             \
    X(void, DepthFunc, (GLenum func), (func))                                                               \
    X(void, DepthMask, (GLboolean flag), (flag))                                                            \
    X(void, DetachShader, (GLuint program, GLuint shader), (program, shader))                               \
    X(void, Disable, (GLenum cap), (cap))                                                                   \
    X(void, DisableVertexAttribArray, (GLuint index), (index))                                              \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                    \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),                   \
      (mode, count, type, indices))                                                                         \
    X(void, Enable, (GLenum cap), (cap))                                                                    \
    X(void, EnableVertexAttribArray, (GLuint index), (index))                                               \
    X(void, Finish, (), ())                                                                                 \
    X(void, Flush, (), ())                                                                                  \
    X(void, FramebufferRenderbuffer,                                                                        \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                   \
      (target, attachment, renderbuffertarget, renderbuffer))                                               \
    X(void, FramebufferTexture2D,                                                                           \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                    \
      (target, attachment, textarget, texture, level))                                                      \
    X(void, GenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                        \
    X(void, GenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                         \
    X(void, GenRenderbuffers, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))                      \
    X(void, GenTextures, (GLsizei n, GLuint * textures), (n, textures))                                     \
    X(void, GenerateMipmap, (GLenum target), (target))                                                      \
    X(void, GetActiveAttrib,                                                                                \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type,        \
       GLchar * name),                                                                                      \
      (program, index, bufSize, length, size, type, name))                                                  \
    X(void, GetActiveUniform,                                                                               \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type,        \
       GLchar * name),                                                                                      \
      (program, index, bufSize, length, size, type, name))                                                  \
    X(GLint, GetAttribLocation, (GLuint program, const GLchar* name), (program, name))                      \
    X(void, GetBufferParameteriv, (GLenum target, GLenum pname, GLint * params), (target, pname, params))   \
    X(GLenum, GetError, (), ())                                                                             \
    X(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),       \
      (program, bufSize, length, infoLog))                                                                  \
    X(void, GetProgramiv, (GLuint program, GLenum pname, GLint * params), (program, pname, params))         \
    X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog),         \
      (shader, bufSize, length, infoLog))                                                                   \
    X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params))            \
    X(const GLubyte*, GetString, (GLenum name), (name))                                                     \
    X(GLint, GetUniformLocation, (GLuint program, const GLchar* name), (program, name))                     \
    X(void, Hint, (GLenum target, GLenum mode), (target, mode))                                             \
    X(void, LinkProgram, (GLuint program), (program))                                                       \
    X(void, PixelStorei, (GLenum pname, GLint param), (pname, param))                                       \
    X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                                \
    X(void, ReadPixels,                                                                                     \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),          \
      (x, y, width, height, format, type, pixels))                                                          \
    X(void, RenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),     \
      (target, internalformat, width, height))                                                              \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))              \
    X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length), \
      (shader, count, string, length))                                                                      \
    X(void, StencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))                          \
    X(void, StencilMask, (GLuint mask), (mask))                                                             \
    X(void, StencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))                     \
    X(void, TexImage2D,                                                                                     \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,       \
       GLenum format, GLenum type, const void* pixels),                                                     \
      (target, level, internalformat, width, height, border, format, type, pixels))                         \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))              \
    X(void, TexSubImage2D,                                                                                  \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,             \
       GLenum format, GLenum type, const void* pixels),                                                     \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                               \
    X(void, Uniform1fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))    \
    X(void, Uniform2fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))    \
    X(void, Uniform3fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))    \
    X(void, Uniform4fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))    \
    X(void, Uniform1iv, (GLint location, GLsizei count, const GLint* value), (location, count, value))      \
    X(void, Uniform2iv, (GLint location, GLsizei count, const GLint* value), (location, count, value))      \
    X(void, Uniform3iv, (GLint location, GLsizei count, const GLint* value), (location, count, value))      \
    X(void, Uniform4iv, (GLint location, GLsizei count, const GLint* value), (location, count, value))      \
    X(void, UniformMatrix2fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),   \
      (location, count, transpose, value))                                                                  \
    X(void, UniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),   \
      (location, count, transpose, value))                                                                  \
    X(void, UniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),   \
      (location, count, transpose, value))                                                                  \
    X(void, UseProgram, (GLuint program), (program))                                                        \
    X(void, ValidateProgram, (GLuint program), (program))                                                   \
    X(void, VertexAttribPointer,                                                                            \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),   \
      (index, size, type, normalized, stride, pointer))                                                     \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// Extension entry points, looked up by name at run time; null when the
// driver has none.
#define VARMO_GLES2_EXTENSION_FUNCTIONS(X)                                 \
    X(void, GenVertexArraysOES, (GLsizei n, GLuint * arrays), (n, arrays)) \
    X(void, BindVertexArrayOES, (GLuint array), (array))                   \
    X(void, DeleteVertexArraysOES, (GLsizei n, const GLuint* arrays), (n, arrays))

// Both lists joined, for users that treat core and extension rows alike: the member declarations,
// the timed wrappers and the profiled binding. Binding to the driver uses the two lists
// separately, because a core row becomes a direct reference such as ::glBindTexture, which must
// link, while an extension row becomes a lookup of a string such as "glBindVertexArrayOES", which
// may give null. Rows follow each other with no separator, so X must supply its own semicolon or
// function body. A row's parameters and arguments stay in parentheses so that their commas do not
// split it into more macro arguments.
#define VARMO_GLES2_FUNCTIONS(X)  \
    VARMO_GLES2_CORE_FUNCTIONS(X) \
    VARMO_GLES2_EXTENSION_FUNCTIONS(X)

namespace varmo::graphics::device {

// A table of OpenGL ES entry points.
struct GlesFunctions {
// Turns a row into a function pointer member; args is not needed here. The BindTexture row, for
// example, becomes void(*BindTexture) (GLenum target, GLuint texture) = nullptr. The null default
// matters for tables filled by hand: an entry left out stays null and must not be called.
// Extension entries can be null in the driver's table too, and the profiled table copies that null
// instead of wrapping it, so a caller can test the pointer in either table before using the
// extension.
#define VARMO_GLES2_DECLARE_ENTRY(ret, name, params, args) ret(*name) params = nullptr;
    // Declares the members in row order, core entries first and extensions after them, so
    // reordering rows changes the layout of the struct and breaks positional initialisation. A new
    // row adds a member here and a wrapper in the profiled table without further edits, but it is
    // only counted there; to have its time measured as well, its name must also be added to the
    // list in isWorkCall. A row may not be called System or Profiled, as those names are taken by
    // the static functions below.
    VARMO_GLES2_FUNCTIONS(VARMO_GLES2_DECLARE_ENTRY)
#undef VARMO_GLES2_DECLARE_ENTRY

    // The driver's entry points. The extension ones are looked up on the first
    // call; call it with a context current (EGL may answer only then).
    static GlesFunctions const& System();
    // The driver's entry points, each timed into base::time::FrameProfile,
    // with the draws, indices and bytes uploaded counted there. The same
    // first-call rule as System().
    static GlesFunctions const& Profiled();
};

}  // namespace varmo::graphics::device

#include "varmo/graphics/gles/GlesFunctions.h"

#include <EGL/egl.h>

#include <cstdint>

#include "varmo/base/time/FrameProfile.h"

namespace varmo::graphics::device {

namespace {

GlesFunctions MakeSystemTable() {
    GlesFunctions table;
#define VARMO_GLES2_BIND_CORE(ret, name, params, args) table.name = &::gl##name;
    VARMO_GLES2_CORE_FUNCTIONS(VARMO_GLES2_BIND_CORE)
#undef VARMO_GLES2_BIND_CORE
#define VARMO_GLES2_BIND_EXTENSION(ret, name, params, args) \
    table.name = reinterpret_cast<ret(*) params>(::eglGetProcAddress("gl" #name));
    VARMO_GLES2_EXTENSION_FUNCTIONS(VARMO_GLES2_BIND_EXTENSION)
#undef VARMO_GLES2_BIND_EXTENSION
    return table;
}

using base::time::FrameProfile;

// The calling thread's CPU time in one driver call, booked when it returns.
// CPU, not wall time: a call that waits for the rasteriser's threads (a
// buffer still in use, a flush) would otherwise count their work as this
// thread's.
class CallTimer {
public:
    // `weight`: how many calls this one's time stands for.
    explicit CallTimer(std::uint64_t weight = 1) : weight_(weight), began_(FrameProfile::threadCpuNs()) {}
    ~CallTimer() { FrameProfile::noteGlCall(FrameProfile::timedSince(began_) * weight_); }
    CallTimer(CallTimer const&) = delete;
    CallTimer& operator=(CallTimer const&) = delete;

private:
    std::uint64_t weight_;
    std::uint64_t began_;
};

// A draw timed when its turn in the frame's sample comes, counted either way.
template <class Draw>
void sampledDraw(Draw const& draw) {
    if (std::uint64_t const weight = FrameProfile::drawTimeWeight(); weight > 0) {
        CallTimer const timer(weight);
        draw();
    } else {
        FrameProfile::noteGlCall(0);
        draw();
    }
}

// Bytes per pixel of the formats the context uploads.
std::uint64_t pixelBytes(GLenum format, GLenum type) {
    switch (type) {
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_5_5_5_1:
        case GL_UNSIGNED_SHORT:
            return 2;
        case GL_UNSIGNED_INT:
            return 4;
        default:
            break;
    }
    switch (format) {
        case GL_RGBA:
            return 4;
        case GL_RGB:
            return 3;
        case GL_LUMINANCE_ALPHA:
            return 2;
        default:
            return 1;
    }
}

// The calls in which the driver does its work on this thread: vertex
// shading and binning, uploads, clears, flushes and read-back, shader
// compiles. Only these are timed: the thread clock is a system call, dearer
// than most state calls it would time, so a state call's own driver time is
// booked to the engine.
constexpr bool isWorkCall(char const* name) {
    constexpr char const* kWork[] = {"DrawArrays", "DrawElements", "BufferData",  "BufferSubData", "TexImage2D",
                                     "TexSubImage2D", "GenerateMipmap", "Clear",     "Flush",
                                     "Finish",       "ReadPixels",   "CompileShader", "LinkProgram"};
    for (char const* work : kWork) {
        char const* a = work;
        char const* b = name;
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == '\0' && *b == '\0') {
            return true;
        }
    }
    return false;
}

// Each entry forwards to the driver's; every call is counted, the work
// calls timed.
struct Timed {
#define VARMO_GLES2_TIMED_ENTRY(ret, name, params, args) \
    static ret name params {                             \
        if constexpr (isWorkCall(#name)) {               \
            CallTimer const timer;                       \
            return GlesFunctions::System().name args;    \
        } else {                                         \
            FrameProfile::noteGlCall(0);                 \
            return GlesFunctions::System().name args;    \
        }                                                \
    }
    VARMO_GLES2_FUNCTIONS(VARMO_GLES2_TIMED_ENTRY)
#undef VARMO_GLES2_TIMED_ENTRY

    static void CountedDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
        FrameProfile::noteDraw(static_cast<std::uint64_t>(count));
        sampledDraw([&] { GlesFunctions::System().DrawElements(mode, count, type, indices); });
    }
    static void CountedDrawArrays(GLenum mode, GLint first, GLsizei count) {
        FrameProfile::noteDraw(0);
        sampledDraw([&] { GlesFunctions::System().DrawArrays(mode, first, count); });
    }
    static void CountedBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        // A store made without data is allocated, not uploaded.
        if (data != nullptr) {
            FrameProfile::noteBufferBytes(static_cast<std::uint64_t>(size));
        }
        BufferData(target, size, data, usage);
    }
    static void CountedBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
        FrameProfile::noteBufferBytes(static_cast<std::uint64_t>(size));
        BufferSubData(target, offset, size, data);
    }
    static void CountedTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                                  GLint border, GLenum format, GLenum type, const void* pixels) {
        if (pixels != nullptr) {
            FrameProfile::noteTextureBytes(std::uint64_t(width) * std::uint64_t(height) * pixelBytes(format, type));
        }
        TexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
    }
    static void CountedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                     GLsizei height, GLenum format, GLenum type, const void* pixels) {
        FrameProfile::noteTextureBytes(std::uint64_t(width) * std::uint64_t(height) * pixelBytes(format, type));
        TexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
    }
};

GlesFunctions MakeProfiledTable() {
    GlesFunctions const& system = GlesFunctions::System();
    GlesFunctions table;
#define VARMO_GLES2_BIND_TIMED(ret, name, params, args) \
    table.name = system.name != nullptr ? &Timed::name : nullptr;
    VARMO_GLES2_FUNCTIONS(VARMO_GLES2_BIND_TIMED)
#undef VARMO_GLES2_BIND_TIMED
    table.DrawArrays = &Timed::CountedDrawArrays;
    table.DrawElements = &Timed::CountedDrawElements;
    table.BufferData = &Timed::CountedBufferData;
    table.BufferSubData = &Timed::CountedBufferSubData;
    table.TexImage2D = &Timed::CountedTexImage2D;
    table.TexSubImage2D = &Timed::CountedTexSubImage2D;
    return table;
}

}  // namespace

GlesFunctions const& GlesFunctions::System() {
    static GlesFunctions const table = MakeSystemTable();
    return table;
}

GlesFunctions const& GlesFunctions::Profiled() {
    static GlesFunctions const table = MakeProfiledTable();
    return table;
}

}  // namespace varmo::graphics::device

#pragma once

#include <cstddef>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "varmo/graphics/gles/GlesFunctions.h"

namespace varmo::test::gles {

// One OpenGL ES call: the entry point's name without "gl" and its arguments
// as numbers (pointers as addresses).
struct GlCall {
    std::string name;
    std::vector<double> args;

    bool operator==(GlCall const& other) const = default;
};

void PrintTo(GlCall const& call, std::ostream* out);

// A table of entry points that records every call. With a table to forward
// to, each call then goes on to it (the driver, typically), so a test sees
// both what was asked and what the driver made of it. Without one, the calls
// answer like a driver with nothing behind it: generated names count up from
// 1, compiles and links succeed, framebuffers are complete, strings and
// errors come from the fields below. One recorder is active at a time, on the
// test's thread.
class RecordingGl {
public:
    explicit RecordingGl(graphics::device::GlesFunctions const* forward = nullptr);
    ~RecordingGl();
    RecordingGl(RecordingGl const&) = delete;
    RecordingGl& operator=(RecordingGl const&) = delete;

    graphics::device::GlesFunctions const& table() const { return table_; }
    std::vector<GlCall> const& calls() const { return calls_; }
    std::size_t count(std::string const& name) const;
    void clear() { calls_.clear(); }

    // Answers without forwarding.
    std::string vendor = "Recorder";
    std::string renderer = "recording table";
    std::string version = "OpenGL ES 2.0";
    std::string extensions = "GL_OES_vertex_array_object GL_OES_depth_texture GL_OES_packed_depth_stencil";
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    std::deque<GLenum> errors;

    // For the generated entry points.
    static RecordingGl& Active();
    void record(const char* name, std::vector<double> args) { calls_.push_back({name, std::move(args)}); }
    graphics::device::GlesFunctions const* forward() const { return forward_; }
    GLuint nextName() { return ++lastName_; }

private:
    graphics::device::GlesFunctions table_;
    graphics::device::GlesFunctions const* forward_;
    std::vector<GlCall> calls_;
    GLuint lastName_ = 0;
};

}  // namespace varmo::test::gles

/*
 * Puts a stand-alone table of OpenGL ES entry points in front of a driver, or in place of one, and
 * notes each call made through it. Macros generate one recorder per entry point, which writes its
 * name and arguments to the active RecordingGl and then forwards the call or returns a zero value.
 * When there is nothing to forward to, the constructor replaces some recorders with answers that
 * report success or read the recorder's fields. All of them find their recorder through one global
 * pointer, so a RecordingGl must exist while its table is used.
 */
#include "RecordingGl.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <type_traits>

namespace varmo::test::gles {

namespace {

// Entry points are plain function pointers with no room for a context argument, so they reach
// their recorder through this.
RecordingGl* gActive = nullptr;

// A double holds every 32-bit integer exactly, so handles and enums compare without rounding.
// Pointers become addresses.
template <class T>
double toNumber(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<double>(reinterpret_cast<std::uintptr_t>(value));
    } else {
        return static_cast<double>(value);
    }
}

template <class... A>
void recordCall(const char* name, std::tuple<A...> const& args) {
    // The comma fold below runs left to right, which keeps the arguments in call order.
    std::vector<double> numbers;
    std::apply([&numbers](auto const&... a) { (numbers.push_back(toNumber(a)), ...); }, args);
    RecordingGl::Active().record(name, std::move(numbers));
}

// What an entry point without a driver behind it returns when nothing
// better is known.
template <class R>
R quietAnswer() {
    if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

// `args` arrives with its parentheses, so the same text serves make_tuple and the forwarded call.
// Recording comes first, so the list shows the order in which calls were asked for.
#define VARMO_RECORDER(ret, name, params, args)                      \
    ret Record##name params {                                        \
        recordCall(#name, std::make_tuple args);                     \
        if (auto const* forward = RecordingGl::Active().forward()) { \
            return forward->name args;                               \
        }                                                            \
        return quietAnswer<ret>();                                   \
    }
VARMO_GLES2_FUNCTIONS(VARMO_RECORDER)
#undef VARMO_RECORDER

// Entry points that must answer like a driver when there is none.

void generate(const char* name, GLsizei n, GLuint* out) {
    // The address of `out` is recorded, not the names, so tests cannot know this argument
    // beforehand.
    recordCall(name, std::make_tuple(n, out));
    for (GLsizei i = 0; i < n; ++i) {
        out[i] = RecordingGl::Active().nextName();
    }
}
void AnswerGenBuffers(GLsizei n, GLuint* out) {
    generate("GenBuffers", n, out);
}
void AnswerGenFramebuffers(GLsizei n, GLuint* out) {
    generate("GenFramebuffers", n, out);
}
void AnswerGenRenderbuffers(GLsizei n, GLuint* out) {
    generate("GenRenderbuffers", n, out);
}
void AnswerGenTextures(GLsizei n, GLuint* out) {
    generate("GenTextures", n, out);
}
void AnswerGenVertexArraysOES(GLsizei n, GLuint* out) {
    generate("GenVertexArraysOES", n, out);
}

GLuint AnswerCreateProgram() {
    recordCall("CreateProgram", std::make_tuple());
    return RecordingGl::Active().nextName();
}
GLuint AnswerCreateShader(GLenum type) {
    recordCall("CreateShader", std::make_tuple(type));
    return RecordingGl::Active().nextName();
}
void AnswerGetShaderiv(GLuint shader, GLenum pname, GLint* out) {
    recordCall("GetShaderiv", std::make_tuple(shader, pname, out));
    *out = pname == GL_COMPILE_STATUS ? 1 : 0;
}
void AnswerGetProgramiv(GLuint program, GLenum pname, GLint* out) {
    recordCall("GetProgramiv", std::make_tuple(program, pname, out));
    *out = pname == GL_LINK_STATUS || pname == GL_VALIDATE_STATUS ? 1 : 0;
}
const GLubyte* AnswerGetString(GLenum name) {
    recordCall("GetString", std::make_tuple(name));
    RecordingGl& gl = RecordingGl::Active();
    std::string const* text = name == GL_VENDOR       ? &gl.vendor
                              : name == GL_RENDERER   ? &gl.renderer
                              : name == GL_VERSION    ? &gl.version
                              : name == GL_EXTENSIONS ? &gl.extensions
                                                      : nullptr;
    // The pointer leads into the recorder's own string, so it lasts until that field is changed or
    // the recorder goes. Other names get null.
    return text != nullptr ? reinterpret_cast<const GLubyte*>(text->c_str()) : nullptr;
}
GLenum AnswerCheckFramebufferStatus(GLenum target) {
    recordCall("CheckFramebufferStatus", std::make_tuple(target));
    return RecordingGl::Active().framebufferStatus;
}
GLenum AnswerGetError() {
    recordCall("GetError", std::make_tuple());
    // Each call takes the oldest queued error, and an empty queue reports none, so a loop that
    // drains errors ends.
    auto& errors = RecordingGl::Active().errors;
    if (errors.empty()) {
        return GL_NO_ERROR;
    }
    GLenum const error = errors.front();
    errors.pop_front();
    return error;
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup and prints calls readably when a comparison
// fails.
void PrintTo(GlCall const& call, std::ostream* out) {
    *out << "gl" << call.name << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        *out << (i == 0 ? "" : ", ") << call.args[i];
    }
    *out << ")";
}

RecordingGl::RecordingGl(graphics::device::GlesFunctions const* forward) : forward_(forward) {
    // Checked before gActive is set, so a refused second recorder leaves the first one active.
    if (gActive != nullptr) {
        throw std::logic_error("one recording table at a time");
    }
    gActive = this;
#define VARMO_BIND_RECORDER(ret, name, params, args) table_.name = &Record##name;
    VARMO_GLES2_FUNCTIONS(VARMO_BIND_RECORDER)
#undef VARMO_BIND_RECORDER
    if (forward_ == nullptr) {
        // These overwrite the plain recorders bound above, whose zero answers would read as name 0
        // or leave an output unwritten.
        table_.GenBuffers = &AnswerGenBuffers;
        table_.GenFramebuffers = &AnswerGenFramebuffers;
        table_.GenRenderbuffers = &AnswerGenRenderbuffers;
        table_.GenTextures = &AnswerGenTextures;
        table_.GenVertexArraysOES = &AnswerGenVertexArraysOES;
        table_.CreateProgram = &AnswerCreateProgram;
        table_.CreateShader = &AnswerCreateShader;
        table_.GetShaderiv = &AnswerGetShaderiv;
        table_.GetProgramiv = &AnswerGetProgramiv;
        table_.GetString = &AnswerGetString;
        table_.CheckFramebufferStatus = &AnswerCheckFramebufferStatus;
        table_.GetError = &AnswerGetError;
    }
}

RecordingGl::~RecordingGl() {
    // Frees the slot, so the next recorder can be made.
    gActive = nullptr;
}

RecordingGl& RecordingGl::Active() {
    if (gActive == nullptr) {
        throw std::logic_error("no recording table is active");
    }
    return *gActive;
}

std::size_t RecordingGl::count(std::string const& name) const {
    std::size_t n = 0;
    for (auto const& call : calls_) {
        n += call.name == name ? 1 : 0;
    }
    return n;
}

}  // namespace varmo::test::gles

#include "varmo/graphics/gles/GlesFunctions.h"

#include <EGL/egl.h>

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

}  // namespace

GlesFunctions const& GlesFunctions::System() {
    static GlesFunctions const table = MakeSystemTable();
    return table;
}

}  // namespace varmo::graphics::device

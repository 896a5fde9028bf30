/*
 * Turns device calls for buffers, textures, framebuffers, render state and draws into OpenGL ES 2
 * calls made through a table of driver functions. Beside the driver it keeps records of the bound
 * framebuffer and array buffer, the enabled arrays and the blend, depth and stencil state, and
 * several setters compare with them to skip redundant calls, so code that changes the driver
 * directly must restore it or update the record. A binding epoch moves on when buffer, texture or
 * vertex array bindings may have changed, and a revision counter marks new contents of buffers and
 * textures. Large buffers are kept for reuse on deletion instead of being freed. The calls need a
 * current GL context, and initialize has to run before optional features are queried.
 */
#include "varmo/graphics/gles/RenderingContextGLES2.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "varmo/base/time/Clock.h"
#include "varmo/base/time/FrameProfile.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/gles/GlesConstants.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/image/ImageData.h"

namespace varmo::graphics::device {

namespace {

GLboolean glBool(bool value) {
    return value ? GL_TRUE : GL_FALSE;
}

// The driver returns null when it has no string to give, for instance without a current context,
// and building a std::string from null is undefined, so that case becomes an empty string.
std::string glText(GlesFunctions const& gl, GLenum name) {
    const GLubyte* text = gl.GetString(name);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// The buffer name behind a vertex or index buffer of this back end.
template <class Buffer>
GLuint bufferName(Buffer const& buffer) {
    // getBuffer yields a pointer to the GL name, not the name itself, so it must be dereferenced
    // while the buffer object is alive.
    return *static_cast<const GLuint*>(buffer.getBuffer());
}

}  // namespace

// The profiling table only when the frame counters are on as the context is
// made: an ordinary frame calls the driver directly.
RenderingContextGLES2::RenderingContextGLES2()
    : RenderingContextGLES2(base::time::FrameProfile::enabled() ? GlesFunctions::Profiled()
                                                                 : GlesFunctions::System()) {}

RenderingContextGLES2::RenderingContextGLES2(GlesFunctions const& functions)
    : gl(functions), errorDetector(std::make_unique<GraphicsErrorDetector>()) {}

// The resources are gone by now (each holds the context), so the stores kept
// for reuse are the last buffers of this context.
RenderingContextGLES2::~RenderingContextGLES2() {
    // Both kNoProgram (not built yet) and 0 (the build failed) mean there is nothing to delete.
    for (unsigned const program : {stencilProgram, imageProgram}) {
        if (program != kNoProgram && program != 0) {
            gl.DeleteProgram(program);
        }
    }
    // These names passed through deleteBufferObject without reaching the driver, so this is their
    // last chance to be freed. The context must still be current here.
    for (auto const& [kind, names] : reusableStores) {
        for (GLuint const name : names) {
            gl.DeleteBuffers(1, &name);
        }
    }
}

void RenderingContextGLES2::initialize() {
    // This has to come first: both feature tests below search the extension string it reads.
    initializeDriverInfo();
    // The extension string alone is not enough, since the entry points are looked up separately
    // and may be null. With this flag false, makeVertexArrayObject returns 0 and calls none of
    // them.
    vertexArrayObjectSupported = extensions.find("GL_OES_vertex_array_object") != std::string::npos &&
                                 gl.GenVertexArraysOES != nullptr && gl.BindVertexArrayOES != nullptr &&
                                 gl.DeleteVertexArraysOES != nullptr;
    // Checked by makeTexture, which refuses depth formats when this is false.
    depthTextureSupported = extensions.find("GL_OES_depth_texture") != std::string::npos;
    gl.Hint(GL_GENERATE_MIPMAP_HINT, GL_FASTEST);
    setBlendColor(Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

void RenderingContextGLES2::initializeDriverInfo() {
    extensions = glText(gl, GL_EXTENSIONS);
    // The three strings are joined without separators, so the description suits logging or
    // substring searches but cannot be split again.
    driverDescription = glText(gl, GL_VENDOR);
    driverDescription += glText(gl, GL_RENDERER);
    driverDescription += glText(gl, GL_VERSION);
}

// ---- buffers ----

unsigned RenderingContextGLES2::makeBufferObject(BufferObjectType type, unsigned size,
                                                 BufferUsageType usage) {
    // The buffer ends up bound to its target on both paths below, so anything remembered about
    // bindings is out of date.
    ++bindingEpoch;
    bool const reusable = size >= kReusedStoreBytes;
    StoreKind const kind{type, usage, size};
    // Only large stores are worth keeping. Smaller ones never enter reusableKinds, so
    // deleteBufferObject frees them at once.
    if (reusable) {
        // lower_bound gives the first kept kind that does not sort before the request, which may
        // be of another type or usage, hence the comparisons. A store may be at most a quarter
        // larger than asked: a request for 100000 bytes accepts a kept store of up to 125000, and
        // one of 130000 is left alone.
        auto const kept = reusableStores.lower_bound(kind);
        if (kept != reusableStores.end() && kept->first.type == type && kept->first.usage == usage &&
            kept->first.size - size <= size / 4) {
            // Copied because the erase below would invalidate the iterator and the key it refers
            // to.
            StoreKind const keptKind = kept->first;
            // Names are added at the back and taken from the front, so the store released longest
            // ago goes first, the one the driver is least likely to be still reading.
            GLuint const name = kept->second.front();
            kept->second.pop_front();
            // An empty list must not stay in the map: front() above relies on each entry holding
            // at least one name.
            if (kept->second.empty()) {
                reusableStores.erase(kept);
            }
            reusableStoreBytes -= keptKind.size;
            // The kept kind is recorded, not the requested one, so the byte count is right when
            // the store is released again: a 120000 byte store serving a 100000 byte request still
            // counts as 120000.
            reusableKinds.emplace(name, keptKind);
            // The store still holds its former bytes and is not allocated anew. The fresh revision
            // tells holders of an older number that the name now stands for something else.
            bufferRevisions[name] = ++lastRevision;
            gl.BindBuffer(static_cast<GLenum>(type), name);
            _noteBufferBinding(type, name);
            return name;
        }
    }
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    gl.BindBuffer(static_cast<GLenum>(type), name);
    _noteBufferBinding(type, name);
    // A null pointer allocates the store without filling it. The contents are undefined until
    // updateBufferObject writes them.
    gl.BufferData(static_cast<GLenum>(type), static_cast<GLsizeiptr>(size), nullptr,
                  static_cast<GLenum>(usage));
    // GenBuffers leaves the name at 0 when it fails, and 0 must not be kept as a reusable store.
    if (reusable && name != 0) {
        reusableKinds.emplace(name, kind);
    }
    bufferRevisions[name] = ++lastRevision;
    return name;
}

// Binding an index buffer also stores it in the vertex array object bound at that moment, so the
// order of the two binds matters.
void RenderingContextGLES2::bindBufferObject(BufferObjectType type, unsigned name) {
    ++bindingEpoch;
    gl.BindBuffer(static_cast<GLenum>(type), name);
    _noteBufferBinding(type, name);
}

// Only the array buffer is recorded, because enableVertexAttribute uses that record to skip binds.
// The index buffer binding belongs to the vertex array object and changes with it.
void RenderingContextGLES2::_noteBufferBinding(BufferObjectType type, unsigned name) {
    if (type == BufferObjectType::ArrayBuffer) {
        arrayBuffer = name;
    }
}

// Either hands the store to the reuse pool or deletes it. In both cases the revision entry goes,
// so getBufferRevision answers 0 until the name is issued again.
void RenderingContextGLES2::deleteBufferObject(BufferObjectType, unsigned name) {
    ++bindingEpoch;
    bufferRevisions.erase(name);
    // A deleted buffer is unbound by the driver, a kept one stays bound:
    // either way the name may come back for other contents.
    if (name == arrayBuffer) {
        arrayBuffer = kUnknownBuffer;
    }
    auto const live = reusableKinds.find(name);
    if (live != reusableKinds.end()) {
        // Copied before the erase that destroys the entry.
        StoreKind const kind = live->second;
        reusableKinds.erase(live);
        // The pool has a fixed budget: a store that would take the total above kReusedStoresBytes
        // is deleted instead, and stores already kept are not evicted to make room for it.
        if (reusableStoreBytes + kind.size <= kReusedStoresBytes) {
            reusableStores[kind].push_back(name);
            reusableStoreBytes += kind.size;
            return;
        }
    }
    GLuint const handle = name;
    gl.DeleteBuffers(1, &handle);
}

// Replaces part of an existing store. The range from offset to offset + size has to lie inside the
// size the buffer was made with, or the driver rejects the write. The buffer stays bound
// afterwards.
void RenderingContextGLES2::updateBufferObject(unsigned name, BufferObjectType type, const void* data,
                                               unsigned offset, unsigned size) {
    ++bindingEpoch;
    // Any write counts as new contents, even one that sends identical bytes.
    bufferRevisions[name] = ++lastRevision;
    gl.BindBuffer(static_cast<GLenum>(type), name);
    _noteBufferBinding(type, name);
    gl.BufferSubData(static_cast<GLenum>(type), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                     data);
}

void RenderingContextGLES2::enableVertexAttribute(buffer::VertexAttribute const& attribute,
                                                  std::shared_ptr<buffer::IVertexBuffer> const& buffer) {
    ++bindingEpoch;
    GLenum const type = GlesConstant(GL_CONSTANT_DATA_TYPE, attribute.dataType);
    // The numeric value of the semantic is the attribute location, so shader programs must have
    // their attributes at these same numbers.
    auto const location = static_cast<GLuint>(attribute.semantic);
    GLuint const name = bufferName(*buffer);
    // VertexAttribPointer captures whichever array buffer is bound at the time of the call, so the
    // bind has to come first. Interleaved attributes from one buffer pay for it once.
    if (name != arrayBuffer) {
        gl.BindBuffer(GL_ARRAY_BUFFER, name);
        arrayBuffer = name;
    }
    // Shifting a 32 bit value by 32 or more is undefined, so such locations get no bit. The test
    // below is then true each time and the array is enabled on every call, which costs a call but
    // is correct.
    std::uint32_t const bit = location < 32 ? 1u << location : 0u;
    if ((enabledArrays & bit) == 0) {
        gl.EnableVertexAttribArray(location);
        enabledArrays |= bit;
    }
    // With an array buffer bound, the last argument is read as a byte offset into it, not as an
    // address. This call is never skipped, as the pointer is not recorded.
    gl.VertexAttribPointer(location, static_cast<GLint>(attribute.componentCount), type, GL_FALSE,
                           static_cast<GLsizei>(attribute.stride),
                           reinterpret_cast<const void*>(static_cast<std::uintptr_t>(attribute.offset)));
}

void RenderingContextGLES2::disableVertexAttribute(buffer::VertexSemantic semantic) {
    auto const location = static_cast<GLuint>(semantic);
    gl.DisableVertexAttribArray(location);
    if (location < 32) {
        // Location 3, for example, clears the bit with value 8, so the next enableVertexAttribute
        // for it calls the driver again.
        enabledArrays &= ~(1u << location);
    }
}

// ---- render buffers and framebuffers ----

unsigned RenderingContextGLES2::makeRenderBuffer(unsigned width, unsigned height, DevicePixelFormat format) {
    GLuint name = 0;
    gl.GenRenderbuffers(1, &name);
    gl.BindRenderbuffer(GL_RENDERBUFFER, name);
    gl.RenderbufferStorage(GL_RENDERBUFFER, static_cast<GLenum>(format), static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height));
    return name;
}

void RenderingContextGLES2::deleteRenderBuffer(unsigned name) {
    GLuint const handle = name;
    gl.DeleteRenderbuffers(1, &handle);
}

// Gives the bound framebuffer its depth and stencil storage. With make set, new render buffers are
// generated and their names written to the attachment; without it, the names already there get
// storage of the new size, so a resize keeps its handles. A descriptor without a depth attachment
// gets no stencil either, since the method returns first.
void RenderingContextGLES2::_attachDepthStencil(int width, int height,
                                                RenderTargetDescriptor const& descriptor,
                                                RenderTargetAttachment* attachment, bool make) {
    if (descriptor.depthAttachment == kNoAttachment) {
        return;
    }
    if (make) {
        gl.GenRenderbuffers(1, &attachment->depthHandle);
    }
    gl.BindRenderbuffer(GL_RENDERBUFFER, attachment->depthHandle);
    // Allocating storage again for an existing render buffer discards its old contents, so after a
    // resize depth and stencil have to be cleared before they are used.
    gl.RenderbufferStorage(GL_RENDERBUFFER, static_cast<GLenum>(descriptor.depthFormat), width, height);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, attachment->depthHandle);
    attachment->depthKind = GL_RENDERBUFFER;

    if (descriptor.stencilAttachment == kNoAttachment) {
        return;
    }
    if (descriptor.depthFormat == DevicePixelFormat::Depth24Stencil8) {
        // One packed buffer serves as both attachments.
        attachment->stencilHandle = attachment->depthHandle;
    } else {
        if (make) {
            gl.GenRenderbuffers(1, &attachment->stencilHandle);
        }
        gl.BindRenderbuffer(GL_RENDERBUFFER, attachment->stencilHandle);
        gl.RenderbufferStorage(GL_RENDERBUFFER, static_cast<GLenum>(descriptor.stencilFormat), width, height);
    }
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                               attachment->stencilHandle);
    attachment->stencilKind = GL_RENDERBUFFER;
}

// Asks about the framebuffer bound now, so callers bind it and attach everything first.
void RenderingContextGLES2::_checkFramebufferComplete() {
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        throw std::logic_error("invalid fbo");
    }
}

unsigned RenderingContextGLES2::makeFrameBufferObject(RenderTargetType, int width, int height,
                                                      RenderTargetDescriptor const& descriptor,
                                                      RenderTargetAttachment* attachment) {
    GLuint name = 0;
    gl.GenFramebuffers(1, &name);
    gl.BindFramebuffer(GL_FRAMEBUFFER, name);
    // The bind above bypassed bindRenderTarget, so its record is corrected here. The target is
    // dropped because this framebuffer has no IRenderTarget bound through this context yet.
    currentFramebuffer = name;
    boundTarget.reset();
    if (descriptor.colorAttachment == kTextureAttachment) {
        // Revision 0 marks a texture that is drawn into: its contents change without passing
        // through updateTexture, so no number could stand for them. updateTexture leaves a 0 in
        // place.
        textureRevisions[attachment->colorHandle] = 0;
    }
    if (descriptor.colorAttachment != kNoAttachment) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, attachment->colorHandle,
                                0);
    }
    _attachDepthStencil(width, height, descriptor, attachment, true);
    _checkFramebufferComplete();
    return name;
}

// Attaches the colour texture named in the attachment and gives the existing depth and stencil
// buffers new storage. The colour texture must already have the new size, because a framebuffer in
// GLES 2 is only complete when its attachments agree in size.
unsigned RenderingContextGLES2::resizeFrameBufferObject(unsigned framebuffer, int width, int height,
                                                        RenderTargetDescriptor const& descriptor,
                                                        RenderTargetAttachment* attachment) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    currentFramebuffer = framebuffer;
    boundTarget.reset();
    if (descriptor.colorAttachment == kTextureAttachment) {
        // The attachment may carry a different colour texture after a resize, so the mark for
        // drawn textures is set again.
        textureRevisions[attachment->colorHandle] = 0;
    }
    if (descriptor.colorAttachment != kNoAttachment) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, attachment->colorHandle,
                                0);
    }
    _attachDepthStencil(width, height, descriptor, attachment, false);
    _checkFramebufferComplete();
    return framebuffer;
}

void RenderingContextGLES2::deleteFrameBufferObject(unsigned name) {
    GLuint const handle = name;
    gl.DeleteFramebuffers(1, &handle);
    // Deleting the bound framebuffer binds 0, and the driver hands the name
    // out again: a record of the old name would filter out the binding of
    // the next framebuffer that gets it.
    if (name == currentFramebuffer) {
        currentFramebuffer = 0;
        boundTarget.reset();
    }
}

// ---- textures ----

unsigned RenderingContextGLES2::makeTexture(TextureTargetType target, image::PixelFormat format,
                                            unsigned width, unsigned height) {
    ++bindingEpoch;
    switch (target) {
        case TextureTargetType::Target2D:
            break;
        case TextureTargetType::CubePositiveX:
        case TextureTargetType::CubeNegativeX:
        case TextureTargetType::CubePositiveY:
        case TextureTargetType::CubeNegativeY:
        case TextureTargetType::CubePositiveZ:
        case TextureTargetType::CubeNegativeZ:
            throw std::logic_error("cubemap texture is not implemented.");
        case TextureTargetType::Target3D:
            throw std::logic_error("3d texture is not unsupported.");
        default:
            throw std::logic_error("unreachable code");
    }
    GLenum const glFormat = GlesConstant(PixelFormatToGLTextureFormat, format);
    GLenum const glType = GlesConstant(PixelFormatToGLType, format);
    // A translation of 0 means the pixel format has no GL counterpart.
    if (glFormat == 0) {
        throw std::logic_error("invalid enum");
    }
    if (glFormat == GL_DEPTH_COMPONENT && !depthTextureSupported) {
        throw std::logic_error("depth texture is not supported");
    }
    GLuint name = 0;
    gl.ActiveTexture(GL_TEXTURE0);
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    // GLES 2 requires the internal format to equal the pixel format, so glFormat is passed twice.
    // The null pointer reserves storage only.
    gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(glFormat), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), 0, glFormat, glType, nullptr);
    textureRevisions[name] = ++lastRevision;
    return name;
}

// Leaves the given unit active. Later calls that name no unit, such as updateTextureParameters and
// updateTexture, then act on this one.
void RenderingContextGLES2::bindTexture(TextureTargetType target, unsigned unit, unsigned name) {
    ++bindingEpoch;
    GLenum const glTarget = GlesConstant(GL_CONSTANT_TEXTURE_TARGET, target);
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.BindTexture(glTarget, name);
}

// Takes no texture name: the values go to whatever is bound to this target on the active unit, so
// bind the texture first.
void RenderingContextGLES2::updateTextureParameters(TextureTargetType target, unsigned minFilter,
                                                    unsigned magFilter, unsigned wrapS, unsigned wrapT) {
    GLenum const glTarget = GlesConstant(GL_CONSTANT_TEXTURE_TARGET, target);
    // All four are translated before the first driver call, so if a translation throws, the
    // texture keeps its old parameters.
    GLenum const values[4] = {
        GlesConstant(GL_CONSTANT_SAMPLER_FILTER, minFilter),
        GlesConstant(GL_CONSTANT_SAMPLER_FILTER, magFilter),
        GlesConstant(GL_CONSTANT_SAMPLER_WRAP, wrapS),
        GlesConstant(GL_CONSTANT_SAMPLER_WRAP, wrapT),
    };
    gl.TexParameteri(glTarget, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(values[0]));
    gl.TexParameteri(glTarget, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(values[1]));
    gl.TexParameteri(glTarget, GL_TEXTURE_WRAP_S, static_cast<GLint>(values[2]));
    gl.TexParameteri(glTarget, GL_TEXTURE_WRAP_T, static_cast<GLint>(values[3]));
}

void RenderingContextGLES2::updateTexture(unsigned name, TextureTargetType target, image::PixelFormat format,
                                          unsigned x, unsigned y, unsigned width, unsigned height,
                                          const void* pixels, bool generateMipmap) {
    ++bindingEpoch;
    if (target != TextureTargetType::Target2D) {
        throw std::runtime_error("2D Texture이외의 텍스처 생성은 지원하지 않습니다.");
    }
    GLenum const glFormat = GlesConstant(PixelFormatToGLTextureFormat, format);
    GLenum const glType = GlesConstant(PixelFormatToGLType, format);
    if (glFormat == 0) {
        throw std::logic_error("invalid enum");
    }
    auto const revision = textureRevisions.find(name);
    // A texture without an entry, or one marked 0 as a render target, is not given a number here;
    // only textures already counted move on.
    if (revision != textureRevisions.end() && revision->second != 0) {
        revision->second = ++lastRevision;
    }
    // Binds on the unit that happens to be active and so replaces what was bound there. The epoch
    // raised above signals that.
    gl.BindTexture(GL_TEXTURE_2D, name);
    // Bitmap rows are padded to 4 bytes. Said at every upload: a host that
    // shares the context may have set another row alignment for its own.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // With an alignment of 4, a row of 5 one-byte pixels takes 8 bytes in the source, so the pixel
    // data must include that padding.
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y),
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), glFormat, glType, pixels);
    // Mipmaps are derived from the base level, so they can only be built after the upload.
    if (generateMipmap) {
        gl.GenerateMipmap(GL_TEXTURE_2D);
    }
}

void RenderingContextGLES2::deleteTexture(unsigned name) {
    ++bindingEpoch;
    textureRevisions.erase(name);
    GLuint const handle = name;
    gl.DeleteTextures(1, &handle);
}

// ---- masks and clears ----

void RenderingContextGLES2::setColorMasks(bool r, bool g, bool b, bool a) {
    gl.ColorMask(glBool(r), glBool(g), glBool(b), glBool(a));
}

void RenderingContextGLES2::setDepthMask(bool on) {
    // The record is what the driver was last told and also what clearBuffers restores, so both
    // must change together.
    if (depthMask == on) {
        return;
    }
    depthMask = on;
    gl.DepthMask(glBool(on));
}

// The mask lives inside stencilState, so a following setStencilTest compares against the value set
// here.
void RenderingContextGLES2::setStencilMask(unsigned mask) {
    if (stencilState.writeMask == mask) {
        return;
    }
    stencilState.writeMask = mask;
    gl.StencilMask(mask);
}

// Like the two setters below it, this only stores the value for later clears; clearBuffers does
// the clearing.
void RenderingContextGLES2::setColorBuffer(Vector4f rgba) {
    gl.ClearColor(rgba.x, rgba.y, rgba.z, rgba.w);
}

void RenderingContextGLES2::setDepthBuffer(float const& depth) {
    gl.ClearDepthf(depth);
}

void RenderingContextGLES2::setStencilBuffer(unsigned const& stencil) {
    gl.ClearStencil(static_cast<GLint>(stencil));
}

// GL clears obey the write masks, so the masks of the chosen buffers are opened first and put back
// from the records afterwards. With depthMask false, a depth clear sends true, clears, then sends
// false. The masks go straight to the driver, because going through setDepthMask would overwrite
// the value to restore. An enabled scissor still limits the cleared area.
void RenderingContextGLES2::clearBuffers(ClearMaskType mask) {
    bool const color = HasClearBits(mask, ClearMaskType::ClearColor);
    bool const depth = HasClearBits(mask, ClearMaskType::ClearDepth);
    bool const stencil = HasClearBits(mask, ClearMaskType::ClearStencil);
    GLbitfield bits = 0;
    if (color) {
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        bits |= GL_DEPTH_BUFFER_BIT;
        gl.DepthMask(GL_TRUE);
    }
    if (stencil) {
        bits |= GL_STENCIL_BUFFER_BIT;
        // 24 bits: what the original hardware cleared with.
        gl.StencilMask(0x00FFFFFFu);
    }
    gl.Clear(bits);
    if (color) {
        gl.ColorMask(glBool(colorMask[0]), glBool(colorMask[1]), glBool(colorMask[2]), glBool(colorMask[3]));
    }
    if (depth) {
        gl.DepthMask(glBool(depthMask));
    }
    if (stencil) {
        gl.StencilMask(stencilState.writeMask);
    }
}

// ---- framebuffer binding ----

void RenderingContextGLES2::bindRenderTarget(std::shared_ptr<IRenderTarget> target) {
    // The handle is read before the pointer is moved away below.
    std::uint32_t const handle = target->getHandle();
    // Even when the driver needs no call, the shared pointer is replaced, so the context holds the
    // target it was last given and not an earlier one with the same handle.
    if (handle == currentFramebuffer) {
        boundTarget = std::move(target);
        return;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, handle);
    currentFramebuffer = handle;
    boundTarget = std::move(target);
}

void RenderingContextGLES2::bindDefaultRenderTarget() {
    if (currentFramebuffer == defaultFramebuffer) {
        return;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    currentFramebuffer = defaultFramebuffer;
    boundTarget.reset();
}

// Only records the name. It takes effect at the next bindDefaultRenderTarget, which compares it
// with the framebuffer bound at that time.
void RenderingContextGLES2::setDefaultFrameBuffer(int framebuffer) {
    defaultFramebuffer = static_cast<std::uint32_t>(framebuffer);
}

// ---- fixed-function state ----

void RenderingContextGLES2::setCulling(CullFaceType face) {
    if (face == CullFaceType::CullNone) {
        gl.Disable(GL_CULL_FACE);
        return;
    }
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(static_cast<GLenum>(face));
}

void RenderingContextGLES2::setBlendFactors(BlendFactor srcColor, BlendFactor dstColor, BlendFactor srcAlpha,
                                            BlendFactor dstAlpha, BlendMode colorMode, BlendMode alphaMode) {
    // Passes set their whole state before every draw: this comparison is the
    // common case and stays free of the translation below.
    if (blendState[0] == static_cast<std::int32_t>(srcColor) &&
        blendState[1] == static_cast<std::int32_t>(dstColor) &&
        blendState[2] == static_cast<std::int32_t>(srcAlpha) &&
        blendState[3] == static_cast<std::int32_t>(dstAlpha) &&
        blendState[4] == static_cast<std::int32_t>(colorMode) &&
        blendState[5] == static_cast<std::int32_t>(alphaMode)) {
        return;
    }
    _applyBlendFactors(srcColor, dstColor, srcAlpha, dstAlpha, colorMode, alphaMode);
}

void RenderingContextGLES2::_applyBlendFactors(BlendFactor srcColor, BlendFactor dstColor,
                                               BlendFactor srcAlpha, BlendFactor dstAlpha,
                                               BlendMode colorMode, BlendMode alphaMode) {
    // Translate everything before recording, so a bad value leaves the
    // record as the driver has it.
    GLenum const sc = GlesConstant(GL_CONSTANT_BLEND_FACTOR, srcColor);
    GLenum const dc = GlesConstant(GL_CONSTANT_BLEND_FACTOR, dstColor);
    GLenum const sa = GlesConstant(GL_CONSTANT_BLEND_FACTOR, srcAlpha);
    GLenum const da = GlesConstant(GL_CONSTANT_BLEND_FACTOR, dstAlpha);
    GLenum const cm = GlesConstant(GL_CONSTANT_BLEND_MODE, colorMode);
    GLenum const am = GlesConstant(GL_CONSTANT_BLEND_MODE, alphaMode);
    blendState = {static_cast<std::int32_t>(srcColor),  static_cast<std::int32_t>(dstColor),
                  static_cast<std::int32_t>(srcAlpha),  static_cast<std::int32_t>(dstAlpha),
                  static_cast<std::int32_t>(colorMode), static_cast<std::int32_t>(alphaMode)};
    // One times the source plus zero times the destination is just the source, so blending can be
    // off. The driver then keeps older factors and equations, which is harmless because turning
    // blending on again sends them all.
    if (sc == GL_ONE && dc == GL_ZERO && sa == GL_ONE && da == GL_ZERO) {
        gl.Disable(GL_BLEND);
        return;
    }
    gl.Enable(GL_BLEND);
    gl.BlendEquationSeparate(cm, am);
    gl.BlendFuncSeparate(sc, dc, sa, da);
}

void RenderingContextGLES2::setBlendColor(Vector4f rgba) {
    gl.BlendColor(rgba.x, rgba.y, rgba.z, rgba.w);
}

void RenderingContextGLES2::setDepthTest(CompareMode mode) {
    // depthTestApplied lets the first call through even if its mode equals the initial value of
    // depthCompareMode, as the driver has not been told anything yet.
    if (depthTestApplied && mode == depthCompareMode) {
        return;
    }
    GLenum const func = GlesConstant(GL_CONSTANT_COMPARE_MODE, mode);
    depthCompareMode = mode;
    depthTestApplied = true;
    // A test that always passes is switched off. In GL this also stops depth writes, whatever the
    // depth mask says. The driver's compare function is left stale, and the next other mode sends
    // it along with the enable.
    if (mode == CompareMode::Always) {
        gl.Disable(GL_DEPTH_TEST);
        return;
    }
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(func);
}

void RenderingContextGLES2::setStencilTest(StencilState const& state) {
    // The comparison covers the whole state, including a write mask changed through setStencilMask
    // in between.
    if (state == stencilState) {
        return;
    }
    if (!state.enabled) {
        stencilState = state;
        gl.Disable(GL_STENCIL_TEST);
        return;
    }
    // Translated before the record is replaced, so a translation that throws leaves the record
    // matching the driver.
    GLenum const fail = GlesConstant(GL_CONSTANT_STENCIL_OPERATION, state.stencilFailOperation);
    GLenum const depthFail = GlesConstant(GL_CONSTANT_STENCIL_OPERATION, state.depthFailOperation);
    GLenum const pass = GlesConstant(GL_CONSTANT_STENCIL_OPERATION, state.passOperation);
    GLenum const func = GlesConstant(GL_CONSTANT_COMPARE_MODE, state.compare);
    stencilState = state;
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilMask(state.writeMask);
    gl.StencilOp(fail, depthFail, pass);
    gl.StencilFunc(func, state.reference, state.readMask);
}

// Sets or clears the given stencil bits under a list of triangles, four floats per vertex, and
// leaves the other bits alone. Only the colour mask is put back at the end: the depth, culling and
// stencil state and the program stay as set here, so the next pass must set its own.
void RenderingContextGLES2::writeStencil(float const* clipPositions, int vertexCount, unsigned bits, bool set) {
    if (vertexCount <= 0 || bits == 0) {
        return;
    }
    if (stencilProgram == kNoProgram) {
        // Positions arrive in clip space, and nothing reaches the colour.
        stencilProgram = _buildOwnProgram("attribute vec4 a_position;\n"
                                          "void main() { gl_Position = a_position; }\n",
                                          "precision mediump float;\n"
                                          "void main() { gl_FragColor = vec4(0.0); }\n",
                                          "stencil");
    }
    // A failed build is remembered as 0, so it is logged once and not tried again on each call.
    if (stencilProgram == 0) {
        return;
    }
    gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setDepthMask(false);
    setDepthTest(CompareMode::Always);
    setCulling(CullFaceType::CullNone);
    // Replace writes the reference value through the write mask. With bits 4 and set true, a
    // stencil value of 3 becomes 7; with set false the reference is 0 and 7 goes back to 3.
    setStencilTest(StencilState(true, bits, CompareMode::Always, set ? static_cast<std::int32_t>(bits) : 0, bits,
                                StencilOperation::Keep, StencilOperation::Keep, StencilOperation::Replace));
    gl.UseProgram(stencilProgram);
    _drawClientPositions(clipPositions, vertexCount);
    gl.ColorMask(glBool(colorMask[0]), glBool(colorMask[1]), glBool(colorMask[2]), glBool(colorMask[3]));
}

// Builds one of the context's internal programs and returns 0 instead of throwing, so a driver
// that rejects the shaders costs only that feature. The what text is for the log.
unsigned RenderingContextGLES2::_buildOwnProgram(char const* vertexSource, char const* fragmentSource,
                                                char const* what) {
    unsigned vertex = 0;
    unsigned fragment = 0;
    unsigned program = 0;
    try {
        vertex = compileVertexShader(vertexSource);
        fragment = compileFragmentShader(fragmentSource);
        program = makeProgram();
        compileProgram(program, vertex, fragment);
    } catch (std::exception const& error) {
        // A program that failed to link is deleted where it failed.
        common::log2Error(common::kTagCore, "%s program not built: %s", what, error.what());
        program = 0;
    }
    // Reached after success and failure alike. A linked program no longer needs its shader
    // objects.
    deleteShader(vertex);
    deleteShader(fragment);
    return program;
}

// Returns 0 for a name with no entry. Issued numbers come from one counter raised before use and
// shared with textures, so a name that is deleted and handed out again gets a different number.
std::uint64_t RenderingContextGLES2::getBufferRevision(unsigned name) const {
    auto const found = bufferRevisions.find(name);
    return found == bufferRevisions.end() ? 0 : found->second;
}

// Here 0 has two meanings, an unknown name or a texture used as a render target. In both cases the
// contents cannot be assumed unchanged.
std::uint64_t RenderingContextGLES2::getTextureRevision(unsigned name) const {
    auto const found = textureRevisions.find(name);
    return found == textureRevisions.end() ? 0 : found->second;
}

void RenderingContextGLES2::drawPremultipliedImage(unsigned texture) {
    if (imageProgram == kNoProgram) {
        // One triangle pair over the viewport, each pixel centre sampling
        // its own texel.
        imageProgram = _buildOwnProgram(
            "attribute vec4 a_position;\n"
            "varying vec2 v_uv;\n"
            "void main() { v_uv = a_position.zw; gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n",
            "precision mediump float;\n"
            "uniform sampler2D u_image;\n"
            "varying vec2 v_uv;\n"
            "void main() { gl_FragColor = texture2D(u_image, v_uv); }\n",
            "image");
        // The sampler value is part of the program's own state, so setting it once after the build
        // is enough. The program must be in use while it is set.
        if (imageProgram != 0) {
            auto const program = imageProgram;
            gl.UseProgram(program);
            GLint const unit = 0;
            gl.Uniform1iv(gl.GetUniformLocation(program, "u_image"), 1, &unit);
        }
    }
    if (imageProgram == 0 || texture == 0) {
        return;
    }
    // Six vertices of x, y, u, v: the shader takes the position from xy and the texture coordinate
    // from zw. The corner (-1, -1) carries (0, 0), so the first row of the texture lands at the
    // bottom of the viewport.
    static float const kQuad[] = {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                  -1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f,  1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f};
    setDepthMask(false);
    setDepthTest(CompareMode::Always);
    setCulling(CullFaceType::CullNone);
    setStencilTest(StencilState(false, 0xFFFFFFFFu, CompareMode::Always, 0, 0xFFFFFFFFu, StencilOperation::Keep,
                                StencilOperation::Keep, StencilOperation::Keep));
    // The image colour already contains its alpha, so the source factor is One. A premultiplied
    // 0.25 with alpha 0.5 over 0.8 gives 0.25 + 0.8 x 0.5 = 0.65.
    setBlendFactors(BlendFactor::One, BlendFactor::OneMinusSourceAlpha, BlendFactor::One,
                    BlendFactor::OneMinusSourceAlpha, BlendMode::Add, BlendMode::Add);
    gl.UseProgram(imageProgram);
    bindTexture(TextureTargetType::Target2D, 0, texture);
    _drawClientPositions(kQuad, 6);
}

// Draws triangles straight from caller memory, which must stay valid until DrawArrays returns. The
// program has to be in use already and read its position from the Position location.
void RenderingContextGLES2::_drawClientPositions(float const* positions, int vertexCount) {
    // Client-side positions: no array buffer may be bound. Whoever bound
    // buffers before binds them again.
    ++bindingEpoch;
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    arrayBuffer = 0;
    auto const location = static_cast<GLuint>(buffer::VertexSemantic::Position);
    gl.EnableVertexAttribArray(location);
    // Stride 0 means tightly packed, 16 bytes per vertex. With buffer 0 bound, the last argument
    // is a real address.
    gl.VertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, 0, positions);
    gl.DrawArrays(GL_TRIANGLES, 0, vertexCount);
    // The array must not stay enabled: its pointer refers to caller memory that may be gone by the
    // next draw.
    gl.DisableVertexAttribArray(location);
    enabledArrays &= ~(1u << location);
}

// An offset of zero in both terms moves nothing, so the feature is switched off for that case.
void RenderingContextGLES2::setPolygonOffset(float factor, float units) {
    gl.PolygonOffset(factor, units);
    if (factor == 0.0f && units == 0.0f) {
        gl.Disable(GL_POLYGON_OFFSET_FILL);
    } else {
        gl.Enable(GL_POLYGON_OFFSET_FILL);
    }
}

// ---- drawing, viewport, read-back ----

void RenderingContextGLES2::draw(std::shared_ptr<renderable::IRenderable const> renderable) {
    auto const& indexBuffer = renderable->getIndexBuffer();
    GLenum const mode = GlesConstant(GL_CONSTANT_PRIMITIVE_TYPE, renderable->getPrimitiveType());
    GLenum const type = GlesConstant(GL_CONSTANT_DATA_TYPE, indexBuffer->getDataType());
    // GL wants the start in bytes while the renderable counts indices: index offset 6 with 2-byte
    // indices starts at byte 12.
    std::uintptr_t const byteOffset =
        static_cast<std::uintptr_t>(indexBuffer->getElementSize()) * renderable->getIndexOffset();
    gl.DrawElements(mode, static_cast<GLsizei>(renderable->getIndexLength()), type,
                    reinterpret_cast<const void*>(byteOffset));
}

void RenderingContextGLES2::setViewport(Size viewSize, Rectangle rect) {
    if (rect.y == 0 && rect.width == 0) {
        return;
    }
    // Callers measure y from the top, GL from the bottom. In a view 480 high, a rectangle at y 10
    // with height 100 starts at 480 - 110 = 370.
    Rectangle const flipped(rect.x, static_cast<int>(viewSize.height) - (rect.y + rect.height), rect.width,
                            rect.height);
    // Kept in GL coordinates for clearBuffersInViewport, which must not flip it a second time.
    viewport = flipped;
    gl.Scissor(flipped.x, flipped.y, flipped.width, flipped.height);
    gl.Viewport(flipped.x, flipped.y, flipped.width, flipped.height);
}

// Limits drawing to the rectangle while the driver's viewport spans the whole view. It stays in
// force until disableScissor or clearBuffersInViewport turns the test off.
void RenderingContextGLES2::setScissor(Size viewSize, Rectangle rect) {
    auto const viewHeight = static_cast<int>(viewSize.height);
    gl.Viewport(0, 0, static_cast<GLsizei>(viewSize.width), static_cast<GLsizei>(viewHeight));
    gl.Enable(GL_SCISSOR_TEST);
    // The same flip as in setViewport: in a view 600 high, y 50 with height 200 starts at 350.
    gl.Scissor(rect.x, viewHeight - (rect.y + rect.height), rect.width, rect.height);
}

void RenderingContextGLES2::disableScissor() {
    gl.Disable(GL_SCISSOR_TEST);
}

// GL clears ignore the viewport but obey the scissor, so the recorded viewport is used as a
// scissor box. If no usable viewport is recorded, the whole framebuffer is cleared. The scissor
// test is off afterwards whatever it was before, so a scissor in use must be set again.
void RenderingContextGLES2::clearBuffersInViewport(ClearMaskType mask) {
    if (viewport.width <= 0 || viewport.height <= 0) {
        clearBuffers(mask);
        return;
    }
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(viewport.x, viewport.y, viewport.width, viewport.height);
    clearBuffers(mask);
    gl.Disable(GL_SCISSOR_TEST);
}

// Blocks until the driver has completed all earlier commands, whereas flush only submits them and
// returns.
void RenderingContextGLES2::finish() const {
    gl.Finish();
}

void RenderingContextGLES2::flush() const {
    gl.Flush();
}

// Copies a rectangle of the bound framebuffer into the image. The rectangle is given from the top,
// but GL delivers the bottom row first, so the image comes out with its lowest row at the start.
void RenderingContextGLES2::readPixels(Rectangle viewRect, Rectangle rect,
                                       std::shared_ptr<image::ImageData> image) {
    if (rect.y == 0 && rect.width == 0) {
        return;
    }
    // The driver writes width x height RGBA pixels, rows packed on 4 bytes,
    // whatever the image holds: check before it does.
    if (!image || image->getPixelFormat() != image::PixelFormat::RGBA8888) {
        throw std::logic_error("readPixels needs an RGBA8888 image");
    }
    // Negative sides count as 0, and 64 bits keep the product from wrapping: even two sides of the
    // largest int times 4 still fit. A 100 x 50 rectangle needs 20000 bytes.
    std::uint64_t const width = rect.width > 0 ? static_cast<std::uint64_t>(rect.width) : 0;
    std::uint64_t const height = rect.height > 0 ? static_cast<std::uint64_t>(rect.height) : 0;
    if (width * height * 4 > image->getLength()) {
        throw std::logic_error("readPixels: the image has no room for the rectangle");
    }
    Rectangle const flipped(rect.x, viewRect.height - (rect.y + rect.height), rect.width, rect.height);
    // The measured time includes waiting for pending drawing, because reading pixels into memory
    // makes the driver finish it first.
    auto const started = base::time::steadyNow();
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(flipped.x, flipped.y, flipped.width, flipped.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  image->getBuffer());
    auto const elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(base::time::steadyNow() - started).count();
    common::log2Info(common::kTagCore, "readPixels : %llu", static_cast<unsigned long long>(elapsed));
}

// ---- vertex array objects ----

unsigned RenderingContextGLES2::makeVertexArrayObject() {
    // A return of 0 tells the caller to set its attributes for each draw, since no object was
    // made.
    if (!vertexArrayObjectSupported) {
        return 0;
    }
    GLuint name = 0;
    gl.GenVertexArraysOES(1, &name);
    gl.BindVertexArrayOES(name);
    // The enabled arrays and the index buffer binding belong to the object.
    ++bindingEpoch;
    // A new object has no arrays enabled. arrayBuffer keeps its value, as that binding is not part
    // of a vertex array object.
    enabledArrays = 0;
    return name;
}

void RenderingContextGLES2::bindVertexArrayObject(unsigned name) {
    gl.BindVertexArrayOES(name);
    ++bindingEpoch;
    // The object may well have arrays enabled. Zero here means none are known to be, so
    // enableVertexAttribute enables them again, which does no harm, instead of wrongly skipping
    // one.
    enabledArrays = 0;
}

void RenderingContextGLES2::deleteVertexArrayObject(unsigned name) {
    GLuint const handle = name;
    gl.DeleteVertexArraysOES(1, &handle);
    // Deleting the bound object binds the default one.
    ++bindingEpoch;
    // Cleared even if another object was bound; the cost is only some repeated enable calls.
    enabledArrays = 0;
}

// ---- diagnostics ----

void RenderingContextGLES2::checkGLError() {
    switch (gl.GetError()) {
        case GL_INVALID_ENUM:
            throw std::runtime_error("GL_INVALID_ENUM");
        case GL_INVALID_VALUE:
            throw std::runtime_error("GL_INVALID_VALUE");
        case GL_INVALID_OPERATION:
            throw std::runtime_error("GL_INVALID_OPERATION");
        case GL_OUT_OF_MEMORY:
            throw std::runtime_error("GL_OUT_OF_MEMORY");
        default:
            return;
    }
}

// Takes the raw GL target, and the buffer must be bound for its size and usage to be queried. It
// stays bound, so the epoch and the array buffer record are updated as for any other bind.
void RenderingContextGLES2::printBufferObjectStatus(unsigned type, unsigned name) {
    ++bindingEpoch;
    gl.BindBuffer(type, name);
    // Done by hand because _noteBufferBinding expects a BufferObjectType, not a GL value.
    if (type == GL_ARRAY_BUFFER) {
        arrayBuffer = name;
    }
    GLint size = 0;
    GLint usage = 0;
    gl.GetBufferParameteriv(type, GL_BUFFER_SIZE, &size);
    gl.GetBufferParameteriv(type, GL_BUFFER_USAGE, &usage);
    common::log2Error(common::kTagCore, "> gl_buffer: type %x handle %d, queriedSize: %d, queriedUsage %x",
                      type, static_cast<int>(name), size, static_cast<unsigned>(usage));
}

}  // namespace varmo::graphics::device

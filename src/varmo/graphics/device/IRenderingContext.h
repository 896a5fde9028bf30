#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/VertexAttribute.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/device/RenderTargetDescriptor.h"
#include "varmo/graphics/device/StencilState.h"
#include "varmo/image/PixelFormat.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::graphics::buffer {
class IVertexBuffer;
}

namespace varmo::graphics::effect {
class IEffectParameter;
class ShaderVertexAttribute;
}  // namespace varmo::graphics::effect

namespace varmo::graphics::renderable {
class IRenderable;
}

namespace varmo::graphics::device {

class IRenderTarget;

// What makeFrameBufferObject made, for its caller: OpenGL object kinds and
// names. The caller fills the two colour fields and starts the others at 0.
struct RenderTargetAttachment {
    std::uint32_t colorKind = 0;
    std::uint32_t colorHandle = 0;
    std::uint32_t depthKind = 0;
    std::uint32_t depthHandle = 0;
    std::uint32_t stencilKind = 0;
    std::uint32_t stencilHandle = 0;
};

// The OpenGL-shaped layer through which the OpenGL ES back end issues every
// GPU call. It remembers the state it last set, so passes can set their whole
// state before each draw while the driver sees only the changes. Render
// thread only, with the host's context current; misuse is std::logic_error,
// driver failures std::runtime_error.
class IRenderingContext : public base::object::IObject {
public:
    using Vector4f = math::algebra::Vector4T<float, float>;
    using Rectangle = base::toolkit::RectangleT<int>;
    using Size = base::toolkit::SizeT<unsigned int>;

    virtual void initialize() = 0;

    virtual unsigned makeBufferObject(BufferObjectType type, unsigned size, BufferUsageType usage) = 0;
    virtual void bindBufferObject(BufferObjectType type, unsigned name) = 0;
    virtual void deleteBufferObject(BufferObjectType type, unsigned name) = 0;
    virtual void updateBufferObject(unsigned name, BufferObjectType type, const void* data, unsigned offset,
                                    unsigned size) = 0;
    // Binds the buffer and points the attribute location of the semantic at
    // it, enabling the location; a binding or location the driver holds
    // already is not asked for again.
    virtual void enableVertexAttribute(buffer::VertexAttribute const& attribute,
                                       std::shared_ptr<buffer::IVertexBuffer> const& buffer) = 0;
    virtual void disableVertexAttribute(buffer::VertexSemantic semantic) = 0;

    virtual unsigned makeRenderBuffer(unsigned width, unsigned height, DevicePixelFormat format) = 0;
    virtual void deleteRenderBuffer(unsigned name) = 0;
    // Makes a framebuffer with the descriptor's attachments; the depth and
    // stencil render buffers it makes go into `attachment`. An incomplete
    // framebuffer throws std::logic_error("invalid fbo").
    virtual unsigned makeFrameBufferObject(RenderTargetType type, int width, int height,
                                           RenderTargetDescriptor const& descriptor,
                                           RenderTargetAttachment* attachment) = 0;
    // Gives the objects of `attachment` storage of the new size; makes nothing.
    virtual unsigned resizeFrameBufferObject(unsigned framebuffer, int width, int height,
                                             RenderTargetDescriptor const& descriptor,
                                             RenderTargetAttachment* attachment) = 0;
    virtual void deleteFrameBufferObject(unsigned name) = 0;

    virtual unsigned makeProgram() = 0;
    // A compile error throws std::logic_error("SHADER COMPILE ERROR").
    virtual unsigned compileVertexShader(std::string const& source) = 0;
    virtual unsigned compileFragmentShader(std::string const& source) = 0;
    // Binds every vertex semantic to the location of its number, attaches and
    // links; a link error deletes the program and throws
    // std::runtime_error("link program error").
    virtual void compileProgram(unsigned program, unsigned vertexShader, unsigned fragmentShader) = 0;
    // Appends the program's vertex inputs named after semantics and its
    // uniforms named after parameter kinds, in the driver's order; leaves the
    // program current.
    virtual void extractProgramParameters(
        unsigned program, std::vector<std::shared_ptr<effect::ShaderVertexAttribute>>& attributes,
        std::vector<std::shared_ptr<effect::IEffectParameter>>& parameters) = 0;
    virtual void bindProgram(unsigned program) = 0;
    virtual void deleteProgram(unsigned program) = 0;
    virtual void deleteShader(unsigned shader) = 0;
    virtual void detachShader(unsigned program, unsigned shader) = 0;
    // Uploads go to the current program; `program` is not read.
    virtual void updateParameter1iv(unsigned program, unsigned location, const int* values, int count) = 0;
    virtual void updateParameter2iv(unsigned program, unsigned location, const int* values, int count) = 0;
    virtual void updateParameter3iv(unsigned program, unsigned location, const int* values, int count) = 0;
    virtual void updateParameter4iv(unsigned program, unsigned location, const int* values, int count) = 0;
    virtual void updateParameter1fv(unsigned program, unsigned location, const float* values, int count) = 0;
    virtual void updateParameter2fv(unsigned program, unsigned location, const float* values, int count) = 0;
    virtual void updateParameter3fv(unsigned program, unsigned location, const float* values, int count) = 0;
    virtual void updateParameter4fv(unsigned program, unsigned location, const float* values, int count) = 0;
    virtual void updateParameterMatrix2fv(unsigned program, unsigned location, const float* values, int count,
                                          bool transpose) = 0;
    virtual void updateParameterMatrix3fv(unsigned program, unsigned location, const float* values, int count,
                                          bool transpose) = 0;
    virtual void updateParameterMatrix4fv(unsigned program, unsigned location, const float* values, int count,
                                          bool transpose) = 0;

    virtual unsigned makeTexture(TextureTargetType target, image::PixelFormat format, unsigned width,
                                 unsigned height) = 0;
    virtual void bindTexture(TextureTargetType target, unsigned unit, unsigned name) = 0;
    // Filters are SamplerFilterType values, wraps SamplerWrapType values.
    virtual void updateTextureParameters(TextureTargetType target, unsigned minFilter, unsigned magFilter,
                                         unsigned wrapS, unsigned wrapT) = 0;
    virtual void updateTexture(unsigned name, TextureTargetType target, image::PixelFormat format, unsigned x,
                               unsigned y, unsigned width, unsigned height, const void* pixels,
                               bool generateMipmap) = 0;
    virtual void deleteTexture(unsigned name) = 0;
    // Lets the driver have back the stores of deleted buffers the context
    // keeps for reuse (nothing where it keeps none): an engine whose last
    // view went has nothing to reuse them for.
    virtual void releaseKeptStores() {}
    // Counts the calls that bind, make, fill or delete a buffer or a
    // texture, or point a vertex attribute: a caller that remembers what it
    // bound learns from a change that something else may have moved it.
    virtual std::uint64_t getBindingEpoch() const = 0;
    // A number that changes whenever the contents of the buffer or texture of
    // that name may have changed (made, filled, its name handed out again),
    // so that a caller that drew from it can tell its pixels are still the
    // ones it drew. 0 for a name nothing is known about and for a texture a
    // framebuffer draws into: both may have changed at any time.
    virtual std::uint64_t getBufferRevision(unsigned name) const = 0;
    virtual std::uint64_t getTextureRevision(unsigned name) const = 0;
    // The render target bound last through bindRenderTarget; empty once a
    // framebuffer has been bound any other way since.
    virtual std::shared_ptr<IRenderTarget> const& getBoundRenderTarget() const = 0;
    // Draws `texture` over the current viewport, texel for pixel, as colours
    // premultiplied by their alpha laid over what is there (one,
    // one-minus-source-alpha, for colour and alpha alike). Leaves blending,
    // depth, stencil, culling, program, texture unit 0 and the array buffer
    // set as it needs them: whoever draws next sets their own.
    virtual void drawPremultipliedImage(unsigned texture) = 0;

    virtual void setColorMasks(bool r, bool g, bool b, bool a) = 0;
    virtual void setDepthMask(bool on) = 0;
    virtual void setStencilMask(unsigned mask) = 0;
    virtual void setColorBuffer(Vector4f rgba) = 0;
    virtual void setDepthBuffer(float const& depth) = 0;
    virtual void setStencilBuffer(unsigned const& stencil) = 0;
    virtual void clearBuffers(ClearMaskType mask) = 0;
    virtual void bindRenderTarget(std::shared_ptr<IRenderTarget> target) = 0;
    virtual void setCulling(CullFaceType face) = 0;
    virtual void setBlendFactors(BlendFactor srcColor, BlendFactor dstColor, BlendFactor srcAlpha,
                                 BlendFactor dstAlpha, BlendMode colorMode, BlendMode alphaMode) = 0;
    virtual void setBlendColor(Vector4f rgba) = 0;
    virtual void setDepthTest(CompareMode mode) = 0;
    virtual void setStencilTest(StencilState const& state) = 0;
    virtual void setPolygonOffset(float factor, float units) = 0;
    virtual void initializeDriverInfo() = 0;
    // The index buffer must already be bound.
    virtual void draw(std::shared_ptr<renderable::IRenderable const> renderable) = 0;
    // In OpenGL window coordinates (origin at the bottom left).
    virtual Rectangle getViewport() const = 0;
    // `rect` has its origin at the top left of a view of `viewSize`.
    virtual void setViewport(Size viewSize, Rectangle rect) = 0;
    virtual void finish() const = 0;
    virtual void flush() const = 0;
    virtual void bindDefaultRenderTarget() = 0;
    // Reads `rect` (origin at the top left of `viewRect`) as RGBA8888 rows,
    // bottom row first, into `image`.
    virtual void readPixels(Rectangle viewRect, Rectangle rect, std::shared_ptr<image::ImageData> image) = 0;
    // 0 when the driver has no vertex array objects.
    virtual unsigned makeVertexArrayObject() = 0;
    virtual void bindVertexArrayObject(unsigned name) = 0;
    virtual void deleteVertexArrayObject(unsigned name) = 0;
    // Sets (`set` true) or clears the stencil bits of `bits` wherever the
    // triangles fall, colour and depth left as they are. `clipPositions`
    // holds x, y, z, w in clip space for each of `vertexCount` vertices,
    // three a triangle. Program, colour mask, depth, culling, stencil and
    // vertex input states are the context's afterwards: a pass applies its
    // own again before it draws.
    virtual void writeStencil(float const* clipPositions, int vertexCount, unsigned bits, bool set) = 0;
};

}  // namespace varmo::graphics::device

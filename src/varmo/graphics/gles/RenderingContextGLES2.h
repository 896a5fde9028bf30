#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/gles/GlesFunctions.h"
#include "varmo/graphics/gles/GraphicsErrorDetector.h"

namespace varmo::graphics::device {

// The OpenGL ES 2 rendering context: issues every GPU call of the back end
// and filters out the state changes that change nothing. Each resource
// deletes its own OpenGL objects through it; the only ones it keeps are the
// large buffer stores it holds back for reuse (see makeBufferObject). Render
// thread only; the recorded state is valid for the one OpenGL context
// current there.
class RenderingContextGLES2 : public base::object::ObjectBase<IRenderingContext> {
public:
    // Over the driver's entry points (timed and counted when the frame
    // profile is on).
    RenderingContextGLES2();
    // Over another table of entry points (a recording one, for example).
    explicit RenderingContextGLES2(GlesFunctions const& functions);
    ~RenderingContextGLES2() override;

    void initialize() override;

    // A store of at least kReusedStoreBytes comes from a buffer deleted
    // earlier with the same target and usage when there is one of that size
    // or larger by at most a quarter (the smallest such): the driver clears
    // every store it allocates, a pass over memory as long as the upload
    // that follows, while a store's contents are undefined until written
    // either way. Buffers sized to their data seldom match a kept store to
    // the byte, and the room past the data is never read. Deleting such a
    // buffer keeps its store for reuse while the kept stores stay within
    // kReusedStoresBytes.
    unsigned makeBufferObject(BufferObjectType type, unsigned size, BufferUsageType usage) override;
    void bindBufferObject(BufferObjectType type, unsigned name) override;
    void deleteBufferObject(BufferObjectType type, unsigned name) override;
    void updateBufferObject(unsigned name, BufferObjectType type, const void* data, unsigned offset,
                            unsigned size) override;
    void enableVertexAttribute(buffer::VertexAttribute const& attribute,
                               std::shared_ptr<buffer::IVertexBuffer> const& buffer) override;
    void disableVertexAttribute(buffer::VertexSemantic semantic) override;

    unsigned makeRenderBuffer(unsigned width, unsigned height, DevicePixelFormat format) override;
    void deleteRenderBuffer(unsigned name) override;
    unsigned makeFrameBufferObject(RenderTargetType type, int width, int height,
                                   RenderTargetDescriptor const& descriptor,
                                   RenderTargetAttachment* attachment) override;
    unsigned resizeFrameBufferObject(unsigned framebuffer, int width, int height,
                                     RenderTargetDescriptor const& descriptor,
                                     RenderTargetAttachment* attachment) override;
    // Deleting the bound framebuffer records framebuffer 0 as bound, as the
    // driver does.
    void deleteFrameBufferObject(unsigned name) override;

    unsigned makeProgram() override;
    unsigned compileVertexShader(std::string const& source) override;
    unsigned compileFragmentShader(std::string const& source) override;
    void compileProgram(unsigned program, unsigned vertexShader, unsigned fragmentShader) override;
    void extractProgramParameters(
        unsigned program, std::vector<std::shared_ptr<effect::ShaderVertexAttribute>>& attributes,
        std::vector<std::shared_ptr<effect::IEffectParameter>>& parameters) override;
    void bindProgram(unsigned program) override;
    // 0 throws std::runtime_error("invalid param").
    void deleteProgram(unsigned program) override;
    // 0 does nothing.
    void deleteShader(unsigned shader) override;
    // Does nothing unless both are non-zero.
    void detachShader(unsigned program, unsigned shader) override;
    void updateParameter1iv(unsigned program, unsigned location, const int* values, int count) override;
    void updateParameter2iv(unsigned program, unsigned location, const int* values, int count) override;
    void updateParameter3iv(unsigned program, unsigned location, const int* values, int count) override;
    void updateParameter4iv(unsigned program, unsigned location, const int* values, int count) override;
    void updateParameter1fv(unsigned program, unsigned location, const float* values, int count) override;
    void updateParameter2fv(unsigned program, unsigned location, const float* values, int count) override;
    void updateParameter3fv(unsigned program, unsigned location, const float* values, int count) override;
    void updateParameter4fv(unsigned program, unsigned location, const float* values, int count) override;
    void updateParameterMatrix2fv(unsigned program, unsigned location, const float* values, int count,
                                  bool transpose) override;
    void updateParameterMatrix3fv(unsigned program, unsigned location, const float* values, int count,
                                  bool transpose) override;
    void updateParameterMatrix4fv(unsigned program, unsigned location, const float* values, int count,
                                  bool transpose) override;

    // 2-D only: cube faces, 3-D and other targets throw std::logic_error. A
    // pixel format outside 1..8 throws std::logic_error("invalid enum"), and
    // the 16-bit single-channel format needs GL_OES_depth_texture.
    unsigned makeTexture(TextureTargetType target, image::PixelFormat format, unsigned width,
                         unsigned height) override;
    void bindTexture(TextureTargetType target, unsigned unit, unsigned name) override;
    void updateTextureParameters(TextureTargetType target, unsigned minFilter, unsigned magFilter,
                                 unsigned wrapS, unsigned wrapT) override;
    void updateTexture(unsigned name, TextureTargetType target, image::PixelFormat format, unsigned x,
                       unsigned y, unsigned width, unsigned height, const void* pixels,
                       bool generateMipmap) override;
    void deleteTexture(unsigned name) override;

    void setColorMasks(bool r, bool g, bool b, bool a) override;
    void setDepthMask(bool on) override;
    void setStencilMask(unsigned mask) override;
    void setColorBuffer(Vector4f rgba) override;
    void setDepthBuffer(float const& depth) override;
    void setStencilBuffer(unsigned const& stencil) override;
    void clearBuffers(ClearMaskType mask) override;
    void bindRenderTarget(std::shared_ptr<IRenderTarget> target) override;
    void setCulling(CullFaceType face) override;
    void setBlendFactors(BlendFactor srcColor, BlendFactor dstColor, BlendFactor srcAlpha,
                         BlendFactor dstAlpha, BlendMode colorMode, BlendMode alphaMode) override;
    void setBlendColor(Vector4f rgba) override;
    void setDepthTest(CompareMode mode) override;
    void setStencilTest(StencilState const& state) override;
    void setPolygonOffset(float factor, float units) override;
    void initializeDriverInfo() override;
    void draw(std::shared_ptr<renderable::IRenderable const> renderable) override;
    Rectangle getViewport() const override { return viewport; }
    void setViewport(Size viewSize, Rectangle rect) override;
    void finish() const override;
    void flush() const override;
    void bindDefaultRenderTarget() override;
    // The image must be RGBA8888 with room for the rect's pixels, else
    // std::logic_error.
    void readPixels(Rectangle viewRect, Rectangle rect, std::shared_ptr<image::ImageData> image) override;
    unsigned makeVertexArrayObject() override;
    void bindVertexArrayObject(unsigned name) override;
    void deleteVertexArrayObject(unsigned name) override;
    // Through a program of its own, made at the first call; a program that
    // does not build is logged once and the call writes nothing.
    void writeStencil(float const* clipPositions, int vertexCount, unsigned bits, bool set) override;

    // Records the host view's framebuffer; binds nothing.
    void setDefaultFrameBuffer(int framebuffer);
    // Limits drawing to `rect` (origin at the top left) with the scissor test,
    // over a viewport of the whole view. The recorded viewport stays.
    void setScissor(Size viewSize, Rectangle rect);
    void disableScissor();
    // Clears inside the recorded viewport only: views share the screen, and
    // one drawn later must not wipe the views drawn before it. Without a
    // recorded viewport the whole target is cleared.
    void clearBuffersInViewport(ClearMaskType mask);
    // Turns one pending driver error into std::runtime_error named after it.
    void checkGLError();
    void printBufferObjectStatus(unsigned type, unsigned name);
    bool _linkProgram(unsigned program);
    bool _validateProgram(unsigned program);

    bool isVertexArrayObjectSupported() const { return vertexArrayObjectSupported; }
    // Bytes of deleted buffer stores kept for reuse.
    std::size_t getReusableStoreBytes() const { return reusableStoreBytes; }
    void releaseKeptStores() override;
    std::uint64_t getBindingEpoch() const override { return bindingEpoch; }
    std::uint64_t getBufferRevision(unsigned name) const override;
    std::uint64_t getTextureRevision(unsigned name) const override;
    std::shared_ptr<IRenderTarget> const& getBoundRenderTarget() const override { return boundTarget; }
    // Through a program of its own, made at the first call; a program that
    // does not build is logged once and the call draws nothing.
    void drawPremultipliedImage(unsigned texture) override;

    static constexpr unsigned kReusedStoreBytes = 64u * 1024u;
    static constexpr std::size_t kReusedStoresBytes = std::size_t(32) * 1024u * 1024u;
    bool isDepthTextureSupported() const { return depthTextureSupported; }
    std::string const& getDriverDescription() const { return driverDescription; }
    std::string const& getExtensions() const { return extensions; }
    std::uint32_t getCurrentFramebuffer() const { return currentFramebuffer; }
    std::uint32_t getDefaultFramebuffer() const { return defaultFramebuffer; }
    GraphicsErrorDetector& getErrorDetector() { return *errorDetector; }

private:
    unsigned _compileShader(GLenum type, std::string const& source);
    void __internal_BIND_VERTEX_SEMANTC_TO_SHADER_ATTRIBUTE_LOCATION(unsigned program);
    // Attaches the depth and stencil storage of `attachment` to the bound
    // framebuffer, making the render buffers when `make` is true.
    void _attachDepthStencil(int width, int height, RenderTargetDescriptor const& descriptor,
                             RenderTargetAttachment* attachment, bool make);
    void _checkFramebufferComplete();
    void _applyBlendFactors(BlendFactor srcColor, BlendFactor dstColor, BlendFactor srcAlpha,
                            BlendFactor dstAlpha, BlendMode colorMode, BlendMode alphaMode);

    GlesFunctions gl;

    std::uint32_t currentFramebuffer = 0xFFFFFFFFu;
    std::uint32_t defaultFramebuffer = 0;
    std::array<bool, 4> colorMask{true, true, true, true};
    bool depthMask = true;
    CompareMode depthCompareMode = CompareMode::Less;
    StencilState stencilState{false,
                              0xFFFFFFFFu,
                              CompareMode::Always,
                              0,
                              0xFFFFFFFFu,
                              StencilOperation::Keep,
                              StencilOperation::Keep,
                              StencilOperation::Keep};
    // Source and destination colour factors, source and destination alpha
    // factors, colour and alpha equations.
    std::array<std::int32_t, 6> blendState{2, 9, 2, 9, 0, 0};
    bool vertexArrayObjectSupported = false;
    std::string driverDescription;
    std::string extensions;
    std::unique_ptr<GraphicsErrorDetector> errorDetector;
    Rectangle viewport;

    // The driver starts with the depth test off while the record above says
    // "less", so the first setDepthTest always reaches the driver.
    bool depthTestApplied = false;
    bool depthTextureSupported = false;

    // Ordered by size last, so that the kept stores of one target and usage
    // lie together from the smallest up.
    struct StoreKind {
        BufferObjectType type;
        BufferUsageType usage;
        unsigned size;
        auto operator<=>(StoreKind const&) const = default;
    };
    // Live buffers whose stores may be kept when deleted, and the kept ones,
    // oldest first (the least likely to be read by a draw still queued).
    std::unordered_map<unsigned, StoreKind> reusableKinds;
    std::map<StoreKind, std::deque<unsigned>> reusableStores;
    std::size_t reusableStoreBytes = 0;
    std::uint64_t bindingEpoch = 0;
    // What the driver holds for vertex arrays, so that a draw whose
    // attributes come from one buffer binds it once and enables nothing that
    // is on already. A bit is set only for an array this context enabled
    // itself and nothing has touched since; kUnknownBuffer when the array
    // buffer binding cannot be vouched for.
    static constexpr std::uint32_t kUnknownBuffer = 0xFFFFFFFFu;
    std::uint32_t arrayBuffer = kUnknownBuffer;
    std::uint32_t enabledArrays = 0;
    // Records `name` as bound at `type`.
    void _noteBufferBinding(BufferObjectType type, unsigned name);
    // Contents revisions by name, from one counter, so that a name deleted
    // and handed out again never repeats an earlier revision.
    std::uint64_t lastRevision = 0;
    std::unordered_map<unsigned, std::uint64_t> bufferRevisions;
    std::unordered_map<unsigned, std::uint64_t> textureRevisions;
    std::shared_ptr<IRenderTarget> boundTarget;
    // The program writeStencil draws with; kNoProgram until it is first
    // needed, 0 when it failed to build.
    static constexpr unsigned kNoProgram = 0xFFFFFFFFu;
    unsigned stencilProgram = kNoProgram;
    // The program drawPremultipliedImage draws with, likewise.
    unsigned imageProgram = kNoProgram;
    // One of the context's own programs; 0, said in the log, when it does
    // not build. The shaders go once linked; both programs go with the
    // context.
    unsigned _buildOwnProgram(char const* vertexSource, char const* fragmentSource, char const* what);
    // Triangles of four-float positions (at the position attribute) from
    // client memory, with the program and states already set.
    void _drawClientPositions(float const* positions, int vertexCount);
};

}  // namespace varmo::graphics::device

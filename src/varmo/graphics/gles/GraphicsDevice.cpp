/*
 * Makes the GL objects the engine draws with: buffers, textures, render targets, shaders and
 * programs. initialize() must run before them, since creation, shader compilation and drawing go
 * through the context it makes, and release() lets go of that context. Shaders are registered by
 * name, compiled at once and paired into programs on demand, with the built-in default shaders
 * standing in for names that are unknown or failed to compile. Programs are cached by their pair
 * of names and textures by image, so a repeated request returns the object made first.
 */
#include "varmo/graphics/gles/GraphicsDevice.h"

#include <cstring>
#include <set>
#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/gles/GlesBuffers.h"
#include "varmo/graphics/gles/GlesRenderTarget2D.h"
#include "varmo/graphics/gles/GlesTexture2D.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/RenderTargetManager.h"
#include "varmo/image/ImageData.h"

namespace varmo::graphics::device {

namespace {

constexpr const char* kDefaultTexturePath = "svc/images/grid_32x32.png";

// Zero and negative sizes count as not a power of two.
bool isPowerOfTwo(int value) {
    // A power of two has a single bit set, so clearing the lowest set bit leaves 0: 32 & 31 is 0,
    // while 48 & 47 is 32. Zero would pass the bit test as well, hence the check for a positive
    // value.
    return value > 0 && (static_cast<unsigned>(value) & (static_cast<unsigned>(value) - 1)) == 0;
}

}  // namespace

std::string const& GraphicsDevice::_GetDefaultVertexShader() {
    static std::string const& source = *new std::string(
        "attribute vec3 position; uniform mat4 mvp; void main() { gl_Position = mvp * vec4( position.x, "
        "position.y, position.z, 1.0 ); }");
    return source;
}

std::string const& GraphicsDevice::_GetDefaultFragmentShader() {
    static std::string const& source =
        *new std::string("void main() {gl_FragColor = vec4( 1.0, 1.0, 1.0, 1.0 ); }");
    return source;
}

GraphicsDevice::GraphicsDevice(GraphicsDeviceInfo const& info_,
                               std::shared_ptr<content::asset::AssetManager> assetManager_)
    : info(info_), assetManager(std::move(assetManager_)) {}

GraphicsDevice::~GraphicsDevice() = default;

void GraphicsDevice::initialize() {
    if (info.deviceType > 1) {
        throw std::logic_error("unreachable code");
    }
    auto context = std::make_shared<RenderingContextGLES2>();
    renderingContext = context;
    // Every kind the engine knows, in name-table order: any parameter a
    // shader declares by a known name gets bound.
    supportedParameterTypes.clear();
    for (auto const& row : effect::detail::kEffectParameterRows) {
        supportedParameterTypes.push_back(row.second);
    }
    renderingContext->initialize();
    // The context must exist by now, as setDefaultRenderTarget() passes the framebuffer handle on
    // to it. The target only wraps info.defaultFramebuffer and does not own it.
    setDefaultRenderTarget(std::make_shared<RenderTarget2D>(info.defaultFramebuffer,
                                                            static_cast<std::int32_t>(viewSize.width),
                                                            static_cast<std::int32_t>(viewSize.height)));
    addVertexShader(DefaultShaderName, _GetDefaultVertexShader());
    addFragmentShader(DefaultShaderName, _GetDefaultFragmentShader());
    makeDefaultTexture();
}

void GraphicsDevice::makeDefaultTexture() {
    if (defaultTexture) {
        return;
    }
    auto image = assetManager ? assetManager->getImageDataResource(kDefaultTexturePath, false) : nullptr;
    // Without an asset manager the image is null and the first test ends the condition, so the
    // null manager is not dereferenced.
    if (!image || assetManager->isNullData(image)) {
        defaultTexture = createTexture2D(2, 2, image::PixelFormat::RGB888, SamplerFilterType::Linear,
                                         SamplerFilterType::Linear, SamplerWrapType::ClampToEdge,
                                         SamplerWrapType::ClampToEdge, false, true, false);
        auto white = std::make_shared<image::ImageData>(2u, 2u, image::PixelFormat::RGB888);
        std::memset(white->getBuffer(), 0xFF, white->getLength());
        defaultTexture->upload(white);
        return;
    }
    defaultTexture =
        createTexture2D(static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()),
                        image->getPixelFormat(), SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                        SamplerWrapType::Repeat, SamplerWrapType::Repeat, false, true, false);
    defaultTexture->upload(image);
}

// The order matters: programs and shaders are dropped while the device still holds the context,
// and its own reference goes after the texture cache. A texture handed out earlier keeps the
// context alive through its own shared pointer, so its destructor still works later. A second call
// finds empty maps and null pointers and does nothing.
void GraphicsDevice::release() {
    // Programs go first, while the context they belong to is still here.
    shaderPrograms.clear();
    if (renderingContext) {
        // A name that failed to compile aliases the "default" shader: each
        // GL shader object is deleted once.
        std::set<unsigned> handles;
        for (auto const& entry : vertexShaders) {
            handles.insert(entry.second);
        }
        for (auto const& entry : fragmentShaders) {
            handles.insert(entry.second);
        }
        // Handle 0 marks a name for which no shader was available, so there is no GL object to
        // delete.
        handles.erase(0u);
        for (unsigned handle : handles) {
            renderingContext->deleteShader(handle);
        }
    }
    vertexShaders.clear();
    vertexShaderSources.clear();
    fragmentShaders.clear();
    fragmentShaderSources.clear();
    textureCache.clear();
    defaultTexture.reset();
    renderingContext.reset();
    if (defaultRenderTarget) {
        defaultRenderTarget->release();
        defaultRenderTarget.reset();
    }
}

std::shared_ptr<buffer::IVertexBuffer> GraphicsDevice::createVertexBuffer(
    std::shared_ptr<buffer::VertexComponent const> component, BufferUsageType usage, unsigned count, bool) {
    // Multiplying in 64 bits keeps the true size for the limit check: 32-byte vertices times
    // 134217728 make 4294967296, just over the limit, where 32 bits would give 0.
    std::uint64_t const byteLength = std::uint64_t(component->getVertexSize()) * count;
    if (byteLength > 0xFFFFFFFFu) {
        throw std::logic_error("vertex buffer too large");
    }
    auto buffer = std::make_shared<buffer::VertexBuffer>(renderingContext,
                                                         static_cast<std::uint32_t>(byteLength), usage);
    buffer->setVertexComponent(component);
    return buffer;
}

std::shared_ptr<buffer::IIndexBuffer> GraphicsDevice::createIndexBuffer(DataType type, BufferUsageType,
                                                                        unsigned count, bool) {
    std::uint64_t elementSize = 0;
    if (type == DataType::UInt8) {
        elementSize = 1;
    } else if (type == DataType::UInt16) {
        elementSize = 2;
    } else {
        throw std::logic_error("not support");
    }
    std::uint64_t const byteLength = elementSize * count;
    if (byteLength > 0xFFFFFFFFu) {
        throw std::logic_error("index buffer too large");
    }
    return std::make_shared<buffer::IndexBuffer>(
        renderingContext, type, static_cast<std::uint32_t>(byteLength), BufferUsageType::StaticDraw);
}

std::shared_ptr<texture::ITexture> GraphicsDevice::getRenderTargetTexture(view::IGraphicsView* view,
                                                                          unsigned index) {
    // Index 0 stands for no render target texture. The view's targets count from 1 here, so index
    // 3 fetches screen render target 2.
    if (index == 0 || view == nullptr) {
        return nullptr;
    }
    auto const manager = view->getRenderTargetManager();
    auto const target = manager ? manager->getScreenRenderTarget(index - 1) : nullptr;
    if (!target) {
        common::log2Warn(common::kTagCore, "render target %u of the view is not available", index);
        return nullptr;
    }
    return target->getColorTexture(0);
}

std::shared_ptr<texture::ITexture> GraphicsDevice::createTexture2D(
    int width, int height, image::PixelFormat format, SamplerFilterType minFilter,
    SamplerFilterType magFilter, SamplerWrapType wrapS, SamplerWrapType wrapT, bool useMipmap, bool, bool) {
    if (width < 0 || height < 0) {
        throw std::logic_error("invalid texture size");
    }
    auto texture = std::make_shared<texture::Texture2D>(renderingContext, static_cast<std::uint32_t>(width),
                                                        static_cast<std::uint32_t>(height), format);
    texture->setUseMipmap(useMipmap);
    // The parameter call below names a target type and no handle, so the texture has to be bound
    // first. It replaces the linear, clamped setup from the Texture2D constructor.
    renderingContext->bindTexture(TextureTargetType::Target2D, 0, texture->getHandle());
    renderingContext->updateTextureParameters(TextureTargetType::Target2D, unsigned(minFilter),
                                              unsigned(magFilter), unsigned(wrapS), unsigned(wrapT));
    // OpenGL ES 2.0 samples a repeating texture as black when a side is not a power of two, as
    // with 100 x 64, so repeat gets the stronger message. Both cases only log, and the texture is
    // still returned.
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
        if (wrapS == SamplerWrapType::Repeat || wrapT == SamplerWrapType::Repeat) {
            common::log2Warn(common::kTagCore,
                             "OpenGL ES 2.0 Error: %d x %d texture(image) size error. 이미지가 검게 나올 수 "
                             "있습니다. 이미지 크기를 2의 거듭제곱으로 맞춰주세요.",
                             width, height);
        } else {
            common::log2Warn(common::kTagCore,
                             "OpenGL ES 2.0 Warning: %d x %d texture(image) size warning. 이미지 크기를 2의 "
                             "거듭제곱으로 맞춰주세요.",
                             width, height);
        }
    }
    return texture;
}

std::shared_ptr<IRenderTarget> GraphicsDevice::createRenderTarget2D(
    std::shared_ptr<texture::ITexture> colorTexture, RenderTargetDescriptor const& descriptor) {
    RenderTargetAttachment attachment;
    // The attachment carries data both ways: the colour texture goes in, and the depth and stencil
    // handles are read back from it after makeFrameBufferObject().
    attachment.colorKind = kTextureAttachment;
    attachment.colorHandle = colorTexture->getHandle();
    int const width = static_cast<int>(colorTexture->getWidth());
    int const height = static_cast<int>(colorTexture->getHeight());
    unsigned const framebuffer = renderingContext->makeFrameBufferObject(RenderTargetType::Texture2D, width,
                                                                         height, descriptor, &attachment);
    auto depth = std::make_shared<buffer::RenderBuffer>(renderingContext, attachment.depthHandle,
                                                        colorTexture->getWidth(), colorTexture->getHeight());
    // A separate stencil buffer (a depth format without stencil) belongs to
    // the target as well, so that releasing the target frees it.
    std::shared_ptr<buffer::IRenderBuffer> stencil = depth;
    // Equal handles mean one packed buffer for depth and stencil, so a single RenderBuffer fills
    // both roles; wrapping the handle twice would give it two owners. With a stencil handle of 0
    // the depth object fills the stencil slot too.
    if (attachment.stencilHandle != 0 && attachment.stencilHandle != attachment.depthHandle) {
        stencil = std::make_shared<buffer::RenderBuffer>(renderingContext, attachment.stencilHandle,
                                                         colorTexture->getWidth(), colorTexture->getHeight());
    }
    return std::make_shared<RenderTarget2D>(renderingContext, framebuffer, std::move(colorTexture), depth,
                                            stencil, descriptor);
}

void GraphicsDevice::addShader(std::string const& name, std::string const& source, bool vertex) {
    auto& sources = vertex ? vertexShaderSources : fragmentShaderSources;
    auto& shaders = vertex ? vertexShaders : fragmentShaders;
    // The first registration of a name wins, even if it failed to compile: the source is recorded
    // before compiling, so a broken shader is tried and logged once, and a later source under that
    // name is ignored.
    if (sources.count(name) != 0) {
        return;
    }
    std::string const full = info.shaderPrefix + source;
    sources.emplace(name, full);
    try {
        unsigned const shader = vertex ? renderingContext->compileVertexShader(full)
                                       : renderingContext->compileFragmentShader(full);
        shaders.emplace(name, shader);
    } catch (...) {
        // The context has logged the compile error; the name draws with the
        // built-in shader.
        if (name != DefaultShaderName) {
            // Several names can end up sharing the default shader's handle, or 0 if there is none.
            // When the default itself fails to compile it gets no entry, and getShaderProgram()
            // then uses 0 in its place.
            auto const fallback = shaders.find(DefaultShaderName);
            shaders.emplace(name, fallback != shaders.end() ? fallback->second : 0u);
        }
    }
}

void GraphicsDevice::addVertexShader(std::string const& name, std::string const& source) {
    addShader(name, source, true);
}

void GraphicsDevice::addFragmentShader(std::string const& name, std::string const& source) {
    addShader(name, source, false);
}

std::shared_ptr<effect::ShaderProgram> GraphicsDevice::getShaderProgram(std::string const& vertexName,
                                                                        std::string const& fragmentName) {
    auto key = std::make_pair(vertexName, fragmentName);
    auto const cached = shaderPrograms.find(key);
    if (cached != shaderPrograms.end()) {
        return cached->second;
    }
    auto const vertex = vertexShaders.find(vertexName);
    auto const fragment = fragmentShaders.find(fragmentName);
    unsigned vertexShader = 0;
    unsigned fragmentShader = 0;
    // If either name is unknown, both halves come from the default shaders. A name that failed to
    // compile counts as known, because addShader() stored a fallback handle for it, so only its
    // own half is replaced.
    if (vertex == vertexShaders.end() || fragment == fragmentShaders.end()) {
        auto const v = vertexShaders.find(DefaultShaderName);
        auto const f = fragmentShaders.find(DefaultShaderName);
        vertexShader = v != vertexShaders.end() ? v->second : 0u;
        fragmentShader = f != fragmentShaders.end() ? f->second : 0u;
    } else {
        vertexShader = vertex->second;
        fragmentShader = fragment->second;
    }
    auto program = std::make_shared<effect::ShaderProgram>(renderingContext);
    program->upload(vertexShader, fragmentShader, supportedParameterTypes);
    // The program is cached under the requested names even when it was built from the defaults, so
    // both shaders must be registered before their program is first asked for.
    shaderPrograms.emplace(std::move(key), program);
    return program;
}

void GraphicsDevice::drawPrimitive(std::shared_ptr<renderable::IRenderable const> renderable) {
    renderingContext->draw(std::move(renderable));
}

void GraphicsDevice::flush() const {
    renderingContext->flush();
}

void GraphicsDevice::finish() const {
    renderingContext->finish();
}

std::shared_ptr<texture::ITexture> const& GraphicsDevice::getCachedTexture(
    std::shared_ptr<image::ImageData> const& image, SamplerFilterType minFilter, SamplerFilterType magFilter,
    SamplerWrapType wrapS, SamplerWrapType wrapT, bool useMipmap, bool) {
    // A hit returns the texture with the filter, wrap and mipmap settings of the first request;
    // the arguments of later calls have no effect. Changed pixels are not uploaded again until
    // removeCachedTexture() drops the entry.
    auto const found = textureCache.find(image);
    if (found != textureCache.end()) {
        return found->second;
    }
    auto texture =
        createTexture2D(static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()),
                        image->getPixelFormat(), minFilter, magFilter, wrapS, wrapT, useMipmap, true, false);
    auto const inserted = textureCache.emplace(image, std::move(texture)).first;
    inserted->second->upload(image);
    // This is a reference into the cache, valid only until the entry is removed or the device
    // released. Copy the shared pointer to keep the texture longer.
    return inserted->second;
}

void GraphicsDevice::removeCachedTexture(std::shared_ptr<image::ImageData> const& image) {
    textureCache.erase(image);
}

void GraphicsDevice::setDefaultRenderTarget(std::shared_ptr<IRenderTarget> target) {
    defaultRenderTarget = std::move(target);
    // The cast gives null when there is no context or one of another type, and the framebuffer is
    // then not passed on. The target itself must not be null, since its handle is read for the log
    // in either case.
    if (auto* context = dynamic_cast<RenderingContextGLES2*>(renderingContext.get())) {
        context->setDefaultFrameBuffer(static_cast<int>(defaultRenderTarget->getHandle()));
    }
    common::log2Debug(common::kTagCore, "default RT: %u", defaultRenderTarget->getHandle());
}

}  // namespace varmo::graphics::device

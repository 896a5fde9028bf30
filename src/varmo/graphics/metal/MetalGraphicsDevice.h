#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/graphics/SamplerType.h"
#include "varmo/graphics/device/IGraphicsDevice.h"

namespace varmo::content::asset {
class AssetManager;
}

namespace varmo::platform::metal {
class MTLDevice;
class MTLSamplerState;
}  // namespace varmo::platform::metal

namespace varmo::graphics {

class MetalRenderingManager;
class MetalResourceManager;

// The graphics device of the Metal back end: made by the Metal engine from
// the host's Metal device and layer, it owns the rendering manager (frame
// pacing) and the resource manager (delayed release), one sampler state per
// sampler description and the texture cache. Shader programs, shader sources,
// primitive drawing and the rendering context mean nothing here: shaders are
// compiled per pass and passes encode their own draws. Render thread only.
class MetalGraphicsDevice : public device::IGraphicsDevice {
public:
    using SamplerState = std::shared_ptr<platform::metal::MTLSamplerState>;
    using Size = base::toolkit::SizeT<unsigned int>;

    // `info` is referenced, not copied: it must outlive the device. Makes no
    // Metal call.
    MetalGraphicsDevice(device::GraphicsDeviceInfo const& info,
                        std::shared_ptr<content::asset::AssetManager> assetManager);
    ~MetalGraphicsDevice() override;
    MetalGraphicsDevice(MetalGraphicsDevice const&) = delete;
    MetalGraphicsDevice& operator=(MetalGraphicsDevice const&) = delete;

    std::string toString() const override { return "MetalGraphicsDevice"; }
    // A new device on the same description and asset manager, not initialised.
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    // Makes the rendering manager, then the resource manager with one slot
    // per drawable the layer has at this moment.
    void initialize() override;
    // Managers, caches and the default texture stay until the device goes.
    void release() override;
    device::GraphicsDeviceInfo const& getInfo() const override { return info; }
    // Static draw gives a static buffer, every other usage a streaming one.
    std::shared_ptr<buffer::IVertexBuffer> createVertexBuffer(std::shared_ptr<buffer::VertexComponent const> component,
                                                              BufferUsageType usage, unsigned count,
                                                              bool flag) override;
    // Unsigned 8- or 16-bit indices; any other type throws
    // std::logic_error("not support").
    std::shared_ptr<buffer::IIndexBuffer> createIndexBuffer(DataType type, BufferUsageType usage, unsigned count,
                                                            bool flag) override;
    // Index 0: empty (the drawable has no texture object). Otherwise the
    // colour texture of the current slot of the view's target, or its only
    // one; a missing target throws std::out_of_range.
    std::shared_ptr<texture::ITexture> getRenderTargetTexture(view::IGraphicsView* view,
                                                              unsigned index) override;
    // An empty texture with the sampler state of the description; size and
    // format come with its first upload.
    std::shared_ptr<texture::ITexture> createTexture2D(int width, int height, image::PixelFormat format,
                                                       SamplerFilterType minFilter, SamplerFilterType magFilter,
                                                       SamplerWrapType wrapS, SamplerWrapType wrapT,
                                                       bool useMipmap, bool flag, bool perFrameStaging) override;
    // Always empty: Metal targets come from the rendering manager.
    std::shared_ptr<device::IRenderTarget> createRenderTarget2D(std::shared_ptr<texture::ITexture> colorTexture,
                                                                device::RenderTargetDescriptor const& descriptor) override;
    std::shared_ptr<effect::ShaderProgram> getShaderProgram(std::string const& vertexName,
                                                            std::string const& fragmentName) override;
    void addVertexShader(std::string const& name, std::string const& source) override;
    void addFragmentShader(std::string const& name, std::string const& source) override;
    void drawPrimitive(std::shared_ptr<renderable::IRenderable const> renderable) override;
    std::shared_ptr<device::IRenderingContext> const& getRenderingContext() const override {
        return renderingContext;
    }
    std::shared_ptr<texture::ITexture> const& getDefaultTexture() const override { return defaultTexture; }
    std::shared_ptr<device::IRenderTarget> const& getDefaultRenderTarget() const override {
        return defaultRenderTarget;
    }
    void flush() const override {}
    void finish() const override {}
    // One texture per image object (not per pixels), made and uploaded on
    // the first request.
    std::shared_ptr<texture::ITexture> const& getCachedTexture(std::shared_ptr<image::ImageData> const& image,
                                                               SamplerFilterType minFilter,
                                                               SamplerFilterType magFilter, SamplerWrapType wrapS,
                                                               SamplerWrapType wrapT, bool useMipmap,
                                                               bool perFrameStaging) override;
    void removeCachedTexture(std::shared_ptr<image::ImageData> const& image) override;
    Size getViewSize() const override { return viewSize; }
    void setViewSize(Size const& size) override { viewSize = size; }

    // The one sampler state of that description, made on first request.
    SamplerState findOrCreateSamplerState(SamplerFilterType minFilter, SamplerFilterType magFilter,
                                          SamplerWrapType wrapS, SamplerWrapType wrapT, bool mipmap);
    // Makes the default texture once: the grid asset, or white 2 x 2.
    void prepareResources();
    // Waits for the GPU, then lets go of every buffer waiting for release.
    void unprepareResources();
    void _initializeDefaultGraphicsResources();
    bool isSupportRGB565() const { return supportRGB565; }
    bool isSupportRGBA4444() const { return supportRGBA4444; }
    std::shared_ptr<platform::metal::MTLDevice> const& getDevice() const { return device; }
    // Null before initialize.
    MetalRenderingManager* getRenderingManager() const { return renderingManager.get(); }
    MetalResourceManager* getResourceManager() const { return resourceManager.get(); }
    std::size_t getSamplerStateCount() const { return samplerStates.size(); }
    std::size_t getCachedTextureCount() const { return textureCache.size(); }

private:
    std::shared_ptr<platform::metal::MTLDevice> device;
    device::GraphicsDeviceInfo const& info;
    bool supportRGB565 = true;
    bool supportRGBA4444 = true;
    Size viewSize;
    std::shared_ptr<content::asset::AssetManager> assetManager;
    std::shared_ptr<MetalRenderingManager> renderingManager;
    std::shared_ptr<MetalResourceManager> resourceManager;
    std::shared_ptr<texture::ITexture> defaultTexture;
    std::shared_ptr<device::IRenderTarget> defaultRenderTarget;
    std::shared_ptr<device::IRenderingContext> renderingContext;
    // Keyed by the image object, not its pixels.
    std::unordered_map<std::shared_ptr<image::ImageData>, std::shared_ptr<texture::ITexture>> textureCache;
    std::unordered_map<std::uint32_t, SamplerState> samplerStates;
};

}  // namespace varmo::graphics

/*
 * Hands out buffers, textures, render targets and shader programs as shared pointers, and the
 * context, default texture and default target as references to the pointers it holds itself.
 * Shaders enter under a name, one call per stage, and a program is then asked for by a vertex name
 * and a fragment name. Programs and image textures sit in maps of strong references, so an entry
 * keeps its object alive until it is taken out or the device is destroyed.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/EffectParameterType.h"

namespace varmo::content::asset {
// A declaration is enough for the shared pointer below and keeps the asset manager's header out of
// what includes this one.
class AssetManager;
}

namespace varmo::graphics::device {

// The two stages have separate maps, so this one name can stand for a vertex and a fragment shader
// at once.
inline constexpr const char* DefaultShaderName = "default";

// The OpenGL ES 2 device: owns the engine's one rendering context and makes
// every GL object through it; keeps shaders and programs by name, a default
// texture, a default target over the host's framebuffer and a cache of
// textures made from images. Render thread only.
class GraphicsDevice : public base::object::ObjectBase<IGraphicsDevice> {
public:
    // `info` is referenced, not copied: it must outlive the device.
    GraphicsDevice(GraphicsDeviceInfo const& info,
                   std::shared_ptr<content::asset::AssetManager> assetManager);
    ~GraphicsDevice() override;

    void initialize() override;
    void release() override;
    // Returns the caller's own object, so a change the host makes to it shows here at once.
    GraphicsDeviceInfo const& getInfo() const override { return info; }
    std::shared_ptr<buffer::IVertexBuffer> createVertexBuffer(
        std::shared_ptr<buffer::VertexComponent const> component, BufferUsageType usage, unsigned count,
        bool flag) override;
    std::shared_ptr<buffer::IIndexBuffer> createIndexBuffer(DataType type, BufferUsageType usage,
                                                            unsigned count, bool flag) override;
    std::shared_ptr<texture::ITexture> getRenderTargetTexture(view::IGraphicsView* view,
                                                              unsigned index) override;
    std::shared_ptr<texture::ITexture> createTexture2D(int width, int height, image::PixelFormat format,
                                                       SamplerFilterType minFilter,
                                                       SamplerFilterType magFilter, SamplerWrapType wrapS,
                                                       SamplerWrapType wrapT, bool useMipmap, bool flag,
                                                       bool perFrameStaging) override;
    std::shared_ptr<IRenderTarget> createRenderTarget2D(std::shared_ptr<texture::ITexture> colorTexture,
                                                        RenderTargetDescriptor const& descriptor) override;
    // The order of the names counts: the pair (a, b) is a different key from (b, a).
    std::shared_ptr<effect::ShaderProgram> getShaderProgram(std::string const& vertexName,
                                                            std::string const& fragmentName) override;
    void addVertexShader(std::string const& name, std::string const& source) override;
    void addFragmentShader(std::string const& name, std::string const& source) override;
    void drawPrimitive(std::shared_ptr<renderable::IRenderable const> renderable) override;
    // Returns a reference to the member, not a new owner: copy the pointer to keep the context
    // alive past the device.
    std::shared_ptr<IRenderingContext> const& getRenderingContext() const override {
        return renderingContext;
    }
    std::shared_ptr<texture::ITexture> const& getDefaultTexture() const override { return defaultTexture; }
    std::shared_ptr<IRenderTarget> const& getDefaultRenderTarget() const override {
        return defaultRenderTarget;
    }
    void flush() const override;
    void finish() const override;
    // The cache is keyed by the image alone. The filter, wrap and mipmap arguments are no part of
    // the key, so one image object has at most one cached texture at a time.
    std::shared_ptr<texture::ITexture> const& getCachedTexture(std::shared_ptr<image::ImageData> const& image,
                                                               SamplerFilterType minFilter,
                                                               SamplerFilterType magFilter,
                                                               SamplerWrapType wrapS, SamplerWrapType wrapT,
                                                               bool useMipmap, bool perFrameStaging) override;
    // The cache's key is itself an owning pointer, so a cached image stays in memory, even after
    // its other owners drop it, until its entry goes.
    void removeCachedTexture(std::shared_ptr<image::ImageData> const& image) override;
    base::toolkit::SizeT<unsigned int> getViewSize() const override { return viewSize; }
    // Stores the size only; this call changes no viewport.
    void setViewSize(base::toolkit::SizeT<unsigned int> const& size) override { viewSize = size; }

    virtual void setDefaultRenderTarget(std::shared_ptr<IRenderTarget> target);

    std::map<std::string, std::string> const& getVertexShaderSources() const { return vertexShaderSources; }
    std::map<std::string, std::string> const& getFragmentShaderSources() const {
        return fragmentShaderSources;
    }
    std::map<std::string, unsigned> const& getVertexShaders() const { return vertexShaders; }
    std::map<std::string, unsigned> const& getFragmentShaders() const { return fragmentShaders; }
    std::vector<effect::EffectParameterType> const& getSupportedParameterTypes() const {
        return supportedParameterTypes;
    }
    // Counts pairs, not shaders: one vertex shader combined with three fragment shaders counts as
    // three.
    std::size_t getShaderProgramCount() const { return shaderPrograms.size(); }

    static std::string const& _GetDefaultVertexShader();
    static std::string const& _GetDefaultFragmentShader();

private:
    using ShaderMap = std::map<std::string, unsigned>;
    void addShader(std::string const& name, std::string const& source, bool vertex);
    void makeDefaultTexture();

    // A reference member cannot be reseated, so a device is not assignable and keeps the
    // description it was built with.
    GraphicsDeviceInfo const& info;
    std::shared_ptr<IRenderTarget> defaultRenderTarget;
    std::shared_ptr<content::asset::AssetManager> assetManager;
    std::shared_ptr<texture::ITexture> defaultTexture;
    std::shared_ptr<IRenderingContext> renderingContext;
    std::map<std::string, std::string> vertexShaderSources;
    std::map<std::string, std::string> fragmentShaderSources;
    ShaderMap vertexShaders;
    ShaderMap fragmentShaders;
    // Keyed by the pair of names, so that no two pairs share a key.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<effect::ShaderProgram>> shaderPrograms;
    std::vector<effect::EffectParameterType> supportedParameterTypes;
    // A shared pointer hashes by address, not by pixels: two ImageData objects with equal contents
    // are two keys, and an image changed in place keeps its old one.
    std::unordered_map<std::shared_ptr<image::ImageData>, std::shared_ptr<texture::ITexture>> textureCache;
    base::toolkit::SizeT<unsigned int> viewSize{};
};

}  // namespace varmo::graphics::device

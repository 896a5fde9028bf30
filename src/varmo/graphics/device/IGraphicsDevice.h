#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/RenderTargetDescriptor.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::image {
class ImageData;
}

namespace varmo::graphics::buffer {
class IIndexBuffer;
class IVertexBuffer;
class VertexComponent;
}  // namespace varmo::graphics::buffer

namespace varmo::graphics::texture {
class ITexture;
}

namespace varmo::graphics::renderable {
class IRenderable;
}

namespace varmo::graphics::effect {
class ShaderProgram;
}

namespace varmo::graphics::device {

class IRenderTarget;
class IRenderingContext;

// The one object through which every drawing subsystem reaches the GPU. Used
// on the render thread only; failures inside a device are exceptions.
class IGraphicsDevice : public base::object::IObject {
public:
    // Builds the back end's objects; called once, after setViewSize.
    virtual void initialize() = 0;
    // Drops what initialize built and every cache; the device is unusable
    // afterwards.
    virtual void release() = 0;
    // Answers before initialize as well.
    virtual GraphicsDeviceInfo const& getInfo() const = 0;
    // A buffer of count vertices of `component`, with `component` as its layout.
    virtual std::shared_ptr<buffer::IVertexBuffer> createVertexBuffer(
        std::shared_ptr<buffer::VertexComponent const> component, BufferUsageType usage, unsigned count,
        bool flag) = 0;
    // Unsigned byte and unsigned short indices only; any other type throws
    // std::logic_error("not support").
    virtual std::shared_ptr<buffer::IIndexBuffer> createIndexBuffer(DataType type, BufferUsageType usage,
                                                                    unsigned count, bool flag) = 0;
    // Index 0 answers an empty pointer; n the first colour texture of the
    // view's screen render target n - 1.
    virtual std::shared_ptr<texture::ITexture> getRenderTargetTexture(view::IGraphicsView* view,
                                                                      unsigned index) = 0;
    virtual std::shared_ptr<texture::ITexture> createTexture2D(
        int width, int height, image::PixelFormat format, SamplerFilterType minFilter,
        SamplerFilterType magFilter, SamplerWrapType wrapS, SamplerWrapType wrapT, bool useMipmap, bool flag,
        bool perFrameStaging) = 0;
    virtual std::shared_ptr<IRenderTarget> createRenderTarget2D(
        std::shared_ptr<texture::ITexture> colorTexture, RenderTargetDescriptor const& descriptor) = 0;
    // Back ends without OpenGL-style programs answer an empty pointer.
    virtual std::shared_ptr<effect::ShaderProgram> getShaderProgram(std::string const& vertexName,
                                                                    std::string const& fragmentName) = 0;
    virtual void addVertexShader(std::string const& name, std::string const& source) = 0;
    virtual void addFragmentShader(std::string const& name, std::string const& source) = 0;
    virtual void drawPrimitive(std::shared_ptr<renderable::IRenderable const> renderable) = 0;
    // Empty on back ends without an OpenGL-style context.
    virtual std::shared_ptr<IRenderingContext> const& getRenderingContext() const = 0;
    virtual std::shared_ptr<texture::ITexture> const& getDefaultTexture() const = 0;
    virtual std::shared_ptr<IRenderTarget> const& getDefaultRenderTarget() const = 0;
    virtual void flush() const = 0;
    virtual void finish() const = 0;
    // The texture made from `image`, created and uploaded on the first request;
    // keyed by the image object, not its content, and the first request's
    // sampler settings stay.
    virtual std::shared_ptr<texture::ITexture> const& getCachedTexture(
        std::shared_ptr<image::ImageData> const& image, SamplerFilterType minFilter,
        SamplerFilterType magFilter, SamplerWrapType wrapS, SamplerWrapType wrapT, bool useMipmap,
        bool perFrameStaging) = 0;
    virtual void removeCachedTexture(std::shared_ptr<image::ImageData> const& image) = 0;
    // The size of the host view in pixels.
    virtual base::toolkit::SizeT<unsigned int> getViewSize() const = 0;
    virtual void setViewSize(base::toolkit::SizeT<unsigned int> const& size) = 0;
};

}  // namespace varmo::graphics::device

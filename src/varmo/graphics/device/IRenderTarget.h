#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::graphics::texture {
class ITexture;
}

namespace varmo::graphics::device {

// Something a render pass draws into: a framebuffer with its colour texture
// and its depth and stencil attachments.
class IRenderTarget : public base::object::IObject {
public:
    // The target kind (a RenderTargetType value).
    virtual std::uint32_t getTarget() const = 0;
    // The back end's handle; on OpenGL ES the framebuffer name.
    virtual std::uint32_t getHandle() const = 0;
    virtual void setSize(int width, int height) = 0;
    virtual std::int32_t getWidth() const = 0;
    virtual std::int32_t getHeight() const = 0;
    virtual std::shared_ptr<texture::ITexture> const& getColorTexture(unsigned index) const = 0;
    virtual std::shared_ptr<texture::ITexture> const& getDepthTexture() const = 0;
    virtual std::shared_ptr<texture::ITexture> const& getStencilTexture() const = 0;
    // Rebuilds the target around a new colour texture.
    virtual void resizeTarget(std::shared_ptr<texture::ITexture> colorTexture) = 0;
    // Frees the GPU objects and drops every reference.
    virtual void release() = 0;
    virtual void setName(std::string const& name) = 0;
    virtual std::string getName() const = 0;
    virtual void setRenderTargetScale(float scale) = 0;
    virtual float getRenderTargetScale() const = 0;
};

}  // namespace varmo::graphics::device

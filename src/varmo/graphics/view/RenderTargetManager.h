#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/view/Viewport.h"

namespace varmo::graphics::device {
class IGraphicsDevice;
class IRenderTarget;
}  // namespace varmo::graphics::device
namespace varmo::graphics::texture {
class ITexture;
}

namespace varmo::graphics::view {

// How the colour texture of one screen render target is sampled.
struct RenderTargetSamplerInfo {
    graphics::SamplerFilterType minFilter;
    graphics::SamplerFilterType magFilter;
    graphics::SamplerWrapType wrapS;
    graphics::SamplerWrapType wrapT;

    bool operator==(RenderTargetSamplerInfo const&) const = default;
};

// The off-screen render targets of one view drawn by the OpenGL ES device,
// sized like the view and addressed by index in creation order. Render thread
// only.
class RenderTargetManager {
public:
    // At most this many targets; creating more makes nothing.
    static constexpr std::size_t kMaxTargets = 25;

    // The device is not owned and must outlive the manager.
    RenderTargetManager(std::string name, graphics::device::IGraphicsDevice* device);

    // A target the size of the viewport times the manager's scale (truncated),
    // colour format and attachments from the device description, appended to
    // the list. Empty, creating nothing, once the list is full.
    std::shared_ptr<graphics::device::IRenderTarget> createScreenRenderTarget(
        IViewport const& viewport, RenderTargetSamplerInfo const& samplerInfo);
    // The target at `position` of a technique being built, so that building
    // the view's technique again draws into the same list instead of growing
    // it: the entry there is kept when it samples alike, replaced (the old one
    // released) when it does not, and a new target is appended only past the
    // end of the list. Empty when the list is full.
    std::shared_ptr<graphics::device::IRenderTarget> provideScreenRenderTarget(
        std::size_t position, IViewport const& viewport, RenderTargetSamplerInfo const& samplerInfo);
    // Appends the device's default render target.
    std::shared_ptr<graphics::device::IRenderTarget> createDefaultScreenRenderTarget();
    // Empty when the index is not below the number of targets.
    std::shared_ptr<graphics::device::IRenderTarget> getScreenRenderTarget(unsigned index) const;
    bool screenRenderTargetExists(unsigned index) const;
    std::size_t getScreenRenderTargetCount() const { return _targets.size(); }
    // The scale of targets created from now on.
    void setRenderTargetScale(float scale) { _scale = scale; }
    // Hands the scale to the target at the index, if there is one.
    void setRenderTargetScale(unsigned index, float scale);
    // The target's own scale, or the manager's without a target there.
    float getRenderTargetScale(unsigned index) const;
    // Called when the view's viewport changed: the device's context takes the
    // viewport, every target but the device's default one gets a colour
    // texture of the new size at its own scale, and the default target takes
    // the device's view size.
    void resizeRenderTarget(IViewport const& viewport);
    // Releases every target and empties the list.
    void release();
    std::string const& getName() const { return _name; }
    // The rectangle of the last target created or resized.
    IViewport const& getViewport() const { return _viewport; }

private:
    using Entry = std::pair<std::shared_ptr<graphics::device::IRenderTarget>, RenderTargetSamplerInfo>;

    std::shared_ptr<graphics::device::IRenderTarget> makeTarget(IViewport const& viewport,
                                                                RenderTargetSamplerInfo const& samplerInfo);
    std::shared_ptr<graphics::texture::ITexture> makeColorTexture(int width, int height,
                                                                  RenderTargetSamplerInfo const& samplerInfo) const;

    std::string _name;
    graphics::device::IGraphicsDevice* _device;
    Viewport _viewport;
    std::vector<Entry> _targets;
    float _scale = 1.0f;
};

}  // namespace varmo::graphics::view

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/graphics/GraphicsEnums.h"

namespace varmo::graphics::device {
class IGraphicsDevice;
class IRenderTarget;
}  // namespace varmo::graphics::device

namespace varmo::view {

class IViewport;

// How the colour texture of one screen render target is sampled.
struct RenderTargetSamplerInfo {
    graphics::SamplerFilterType minFilter;
    graphics::SamplerFilterType magFilter;
    graphics::SamplerWrapType wrapS;
    graphics::SamplerWrapType wrapT;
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

    // A target the size of the viewport, colour format and attachments from
    // the device description, appended to the list. Empty, creating nothing,
    // once the list is full.
    std::shared_ptr<graphics::device::IRenderTarget> createScreenRenderTarget(
        IViewport const& viewport, RenderTargetSamplerInfo const& samplerInfo);
    // Appends the device's default render target.
    std::shared_ptr<graphics::device::IRenderTarget> createDefaultScreenRenderTarget();
    // Empty when the index is not below the number of targets.
    std::shared_ptr<graphics::device::IRenderTarget> getScreenRenderTarget(unsigned index) const;
    bool screenRenderTargetExists(unsigned index) const;
    std::size_t getScreenRenderTargetCount() const { return _targets.size(); }
    // Releases every target and empties the list.
    void release();
    std::string const& getName() const { return _name; }

private:
    using Entry = std::pair<std::shared_ptr<graphics::device::IRenderTarget>, RenderTargetSamplerInfo>;

    std::string _name;
    graphics::device::IGraphicsDevice* _device;
    std::vector<Entry> _targets;
};

}  // namespace varmo::view

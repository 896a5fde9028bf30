#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "varmo/graphics/effect/GraphicsCommandBase.h"
#include "varmo/image/Color.h"

namespace varmo::graphics {
class VulkanGraphicsDevice;
}

namespace varmo::graphics::effect {

// What the four clears share: the view's Vulkan device, the attachment to
// clear and a rectangle filled at each execution. They run inside the
// technique's render pass and clear the view's viewport, kept inside the
// render area being recorded (outside one: inside the view size), since a
// clear outside the render area is invalid. An empty overlap clears nothing.
class VulkanClearCommandBase : public GraphicsCommandBase {
public:
    std::int32_t execute() override;

    VkClearAttachment const& getClearAttachment() const { return clearAttachment; }
    VkClearRect const& getClearRect() const { return clearRect; }

protected:
    explicit VulkanClearCommandBase(view::IGraphicsView const& view);

    VulkanGraphicsDevice* device;
    VkClearAttachment clearAttachment{};
    VkClearRect clearRect{};
};

// Colour attachment `attachmentIndex` to the colour's bytes over 255.
class VulkanClearColorBufferCommand : public VulkanClearCommandBase {
public:
    VulkanClearColorBufferCommand(view::IGraphicsView const& view, std::uint32_t attachmentIndex,
                                  image::Color color);
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    std::uint32_t getAttachmentIndex() const { return attachmentIndex; }
    image::Color getColor() const { return color; }

private:
    std::uint32_t attachmentIndex;
    image::Color color;
};

// Depth to `depth`; the stencil value is 0 and unused.
class VulkanClearDepthBufferCommand : public VulkanClearCommandBase {
public:
    VulkanClearDepthBufferCommand(view::IGraphicsView const& view, float depth);
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

private:
    float depth;
};

// Stencil to `stencil`; the depth value is 0.0 and unused.
class VulkanClearStencilBufferCommand : public VulkanClearCommandBase {
public:
    VulkanClearStencilBufferCommand(view::IGraphicsView const& view, std::uint32_t stencil);
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

private:
    std::uint32_t stencil;
};

class VulkanClearDepthStencilBufferCommand : public VulkanClearCommandBase {
public:
    VulkanClearDepthStencilBufferCommand(view::IGraphicsView const& view, float depth, std::uint32_t stencil);
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

private:
    float depth;
    std::uint32_t stencil;
};

}  // namespace varmo::graphics::effect

/*
 * These helpers build the smallest set of Vulkan objects that can draw a coloured triangle: a
 * render pass, a pipeline from two short shaders and a buffer written by the host.
 * makeRenderPass() has to come first, because makePipeline() needs the finished render pass handle
 * and a subpass index in it. HostBuffer supplies the colour block that the fragment shader reads
 * from set 0, binding 0.
 */
#include "VulkanTechniqueSupport.h"

#include <cstring>

#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"
#include "varmo/graphics/vulkan/VulkanShader.h"
#include "varmo/graphics/vulkan/VulkanShaderResourceManager.h"

namespace varmo::test::vulkan {

using graphics::VulkanGraphicsDevice;
using graphics::effect::VulkanPipeline;
using graphics::effect::VulkanRenderPass;

// The position goes out unchanged, so vertices are given directly in clip space. Locations 0 and 1
// must match the position and texture coordinate of the vertex buffer.
const char* const kTriangleVertexGlsl = R"(#version 450
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 0) out vec2 v_uv;
void main() {
    v_uv = a_uv;
    gl_Position = vec4(a_position, 1.0);
}
)";

// The block holds a single vec4, the same 16 bytes as four floats on the host. Adding the texture
// coordinate times zero keeps that input in use without changing the colour.
const char* const kTriangleFragmentGlsl = R"(#version 450
layout(set = 0, binding = 0) uniform FrameBlock { vec4 u_diffuse_color; } frameConst;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 color;
void main() { color = frameConst.u_diffuse_color + vec4(v_uv * 0.0, 0.0, 0.0); }
)";

// Builds a pass with one colour and one depth-stencil attachment, shared by all its subpasses.
// Everything has to be added before createRenderPass(), which turns the collected descriptions
// into the Vulkan object.
std::shared_ptr<VulkanRenderPass> makeRenderPass(VulkanGraphicsDevice* device, varmo::view::IRenderView* view,
                                                 RenderPassShape const& shape) {
    auto pass = std::make_shared<VulkanRenderPass>(device, view);
    VkAttachmentDescription color{};
    color.format = shape.colorFormat;
    color.samples = VK_SAMPLE_COUNT_1_BIT;
    color.loadOp = shape.colorLoad;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    color.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    color.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    color.initialLayout = shape.colorInitial;
    color.finalLayout = shape.colorFinal;
    // Depth starts as a copy of colour and takes over its sample count, which must agree between
    // attachments of a subpass, and its stencil store operation.
    VkAttachmentDescription depth = color;
    depth.format = VK_FORMAT_D32_SFLOAT_S8_UINT;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // The old contents may be discarded because both depth and stencil are cleared on load.
    depth.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    depth.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    pass->addAttachment(color);
    // The order of these two calls fixes the attachment numbers, 0 for colour and 1 for depth,
    // that the references below use.
    pass->addAttachment(depth);

    VkAttachmentReference const colorReference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference const depthReference{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    for (std::uint32_t i = 0; i < shape.subpasses; ++i) {
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        // The subpass stores only the addresses of the references. They are declared outside the
        // loop so that they still exist when createRenderPass() reads them.
        subpass.pColorAttachments = &colorReference;
        subpass.pDepthStencilAttachment = &depthReference;
        pass->addSubpass(subpass);
        // Each subpass after the first waits for the colour writes of the one before. With three
        // subpasses this gives 0 to 1 and 1 to 2; without it their writes to the shared attachment
        // would have no defined order.
        if (i > 0) {
            VkSubpassDependency dependency{};
            dependency.srcSubpass = i - 1;
            dependency.dstSubpass = i;
            dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
            dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
            dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            dependency.dstAccessMask =
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT;
            pass->addSubpassDependency(dependency);
        }
    }
    pass->setRenderTargetIndex(shape.targetIndex);
    pass->setClearBufferValues(shape.clear);
    pass->createRenderPass();
    return pass;
}

// Returns null if the shader resources cannot be loaded from the SPIR-V code. The fixed state has
// to be set before createPipeline(), and the result fits the given render pass and subpass index.
std::shared_ptr<VulkanPipeline> makePipeline(VulkanGraphicsDevice* device, std::uint32_t frameCount,
                                             VkRenderPass renderPass, std::uint32_t subpass,
                                             const char* vertexGlsl, const char* fragmentGlsl) {
    VkDevice const vkDevice = device->getVkDevice();
    auto vertex = std::make_shared<graphics::effect::VulkanVertexShader>(vkDevice, vertexGlsl);
    auto fragment = std::make_shared<graphics::effect::VulkanFragmentShader>(vkDevice, fragmentGlsl);
    auto resources =
        std::make_shared<graphics::effect::VulkanShaderResourceManager>(device->getDevice().get());
    if (!resources->loadFromSpirv(vertex->getSpirVCode(), fragment->getSpirVCode())) {
        return nullptr;
    }
    auto pipeline = std::make_shared<VulkanPipeline>(vkDevice, frameCount, resources, vertex, fragment);
    // Culling is off, so the triangle is drawn whichever way its vertices wind on screen.
    pipeline->setRasterizationStateInfo(VK_POLYGON_MODE_FILL, VK_CULL_MODE_NONE,
                                        VK_FRONT_FACE_COUNTER_CLOCKWISE, 1.0f);
    // The zeroed state turns blending off, but it also masks out every channel, so the write mask
    // must be set for anything to reach the image.
    VkPipelineColorBlendAttachmentState opaque{};
    opaque.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                            VK_COLOR_COMPONENT_A_BIT;
    pipeline->addColorBlendAttachmentState(opaque);
    pipeline->createPipeline(renderPass, subpass);
    return pipeline;
}

HostBuffer::HostBuffer(VulkanGraphicsDevice* device, VkBufferUsageFlags usage, void const* bytes,
                       std::size_t size)
    : device_(device) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VmaAllocationCreateInfo memory{};
    memory.usage = VMA_MEMORY_USAGE_CPU_TO_GPU;
    // Coherent memory makes host writes visible to the device without an explicit flush, which is
    // why write() only maps, copies and unmaps.
    memory.requiredFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    device_->getResourceManager()->createBuffer(&info, &memory, &buffer_, &allocation_);
    info_ = {buffer_, 0, size};
    write(bytes, size);
}

HostBuffer::~HostBuffer() {
    // There is nothing to free without a buffer or once the resource manager is gone. The deletion
    // is immediate, so the device must have finished with the buffer by then.
    if (buffer_ != VK_NULL_HANDLE && device_->getResourceManager()) {
        device_->getResourceManager()->immediateDeleteBuffer(buffer_, allocation_);
    }
}

// Copies to the start of the buffer, so `size` must not exceed the size it was created with. If
// mapping fails, the contents stay as they were.
void HostBuffer::write(void const* bytes, std::size_t size) {
    void* mapped = nullptr;
    if (device_->getResourceManager()->mapMemory(allocation_, &mapped) == VK_SUCCESS && mapped != nullptr) {
        std::memcpy(mapped, bytes, size);
        device_->getResourceManager()->unmapMemory(allocation_);
    }
}

}  // namespace varmo::test::vulkan

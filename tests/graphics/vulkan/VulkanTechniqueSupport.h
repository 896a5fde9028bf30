#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/view/ClearBufferElements.h"
#include "varmo/graphics/view/Viewport.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanPipeline.h"
#include "varmo/graphics/vulkan/VulkanRenderPass.h"
#include "varmo/scene/CameraLensOf.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

// Stand-ins for the render view and the effect passes, which the Vulkan back
// end draws for but which live elsewhere, and the hand-made render passes and
// pipelines the technique is tested with. No test framework here: the
// benchmarks use them too.
namespace varmo::test::vulkan {

// A view that has a device, a viewport and a technique, and nothing else.
class TestVulkanView : public base::event::EventDispatcherBase<varmo::view::IRenderView> {
public:
    Vector3 project(Vector3 const&) const override { return Vector3::Zero(); }
    Vector2 project2d(Vector3 const&) const override { return {0.0, 0.0}; }
    void unproject(Ray*, Vector2 const&) const override {}
    Vector3 getViewCenterPosition() const override { return Vector3::Zero(); }
    Vector3 getViewPosition(Vector2 const&) const override { return Vector3::Zero(); }
    scene::traverser::IShapeCollector* getShapeCollector(std::string const&) const override {
        return nullptr;
    }
    std::shared_ptr<scene::ISceneManager> const& getSceneManager() const override { return sceneManager; }
    ::varmo::graphics::renderable::IRenderableCollection const* getRenderableCollection(
        std::string const& name) const override {
        return getShapeCollector(name);
    }
    std::optional<::varmo::graphics::effect::CameraLens> getCameraLens() const override {
        return ::varmo::scene::cameraLensOf(sceneManager.get());
    }
    std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const override {
        return geometryManager;
    }
    graphics::device::IGraphicsDevice* getGraphicsDevice() const override { return device; }
    std::uint32_t getTickMilliseconds() const override { return 0; }
    void needDrawingAtNextFrame() override {}
    std::string const& getName() const override { return name; }
    varmo::graphics::view::IViewport const& getViewport() const override { return viewport; }
    varmo::graphics::view::IViewport const& getVirtualViewport() const override { return viewport; }
    double getDistancePerPixel() const override { return 1.0; }
    Vector3 const& getReferenceCenter() const override { return referenceCenter; }
    Matrix4 const& getReferenceViewMatrix() const override { return referenceViewMatrix; }
    math::algebra::Vector4T<float, float> const& getEffectParameter(
        varmo::graphics::view::ViewEffectParameterType) const override {
        return effectParameter;
    }
    std::shared_ptr<graphics::effect::IEffectTechnique> getEffectTechnique() const override {
        return technique;
    }

    using varmo::view::IRenderView::setViewport;
    void setViewport(int x, int y, int width, int height) { viewport.setRectangle({x, y, width, height}); }

    std::string name = "vulkan";
    graphics::device::IGraphicsDevice* device = nullptr;
    std::shared_ptr<graphics::effect::IEffectTechnique> technique;
    varmo::graphics::view::Viewport viewport;
    std::shared_ptr<scene::ISceneManager> sceneManager;
    std::shared_ptr<geometry::IGeometryManager> geometryManager;
    Vector3 referenceCenter = Vector3::Zero();
    Matrix4 referenceViewMatrix = Matrix4::Identity();
    math::algebra::Vector4T<float, float> effectParameter{1.0f, 1.0f, 1.0f, 1.0f};
};

// A pass whose drawing is the test's: it counts what the technique does to it
// and runs the test's steps.
class TestVulkanPass : public base::object::ObjectBase<graphics::effect::IEffectPass> {
public:
    TestVulkanPass(std::string name, std::int32_t zOrder, std::int32_t renderables)
        : name(std::move(name)), zOrder(zOrder), renderables(renderables) {}

    std::string const& getName() const override { return name; }
    std::int32_t getZOrder() const override { return zOrder; }
    void setZOrder(std::int32_t value) override { zOrder = value; }
    std::int32_t getRenderableCount() const override { return renderables; }
    void prepareExecute() override {
        ++prepared;
        if (onPrepare) {
            onPrepare();
        }
    }
    std::int32_t execute() override {
        ++executed;
        if (onExecute) {
            onExecute();
        }
        return renderables;
    }
    void release() override { ++released; }
    bool isCommand() override { return false; }

    void setColorMasks(ColorMask const&) override {}
    void setCulling(graphics::CullFaceType) override {}
    void setBlendState(BlendState const&) override {}
    void setDepthTest(DepthTest const&) override {}
    void setStencilState(graphics::device::StencilState const&) override {}
    void addLayerInfo(LayerInfo const&) override {}
    void removeLayerInfo(std::string const&) override {}
    std::vector<LayerInfo> const& getLayerInfos() const override { return layers; }
    void setReadRenderTarget(graphics::texture::TextureLayer,
                             std::shared_ptr<graphics::device::IRenderTarget>) override {}
    void setTexture(graphics::texture::TextureLayer, std::shared_ptr<graphics::texture::ITexture>) override {}
    std::shared_ptr<graphics::device::IRenderTarget> getReadRenderTarget(
        graphics::texture::TextureLayer) override {
        return nullptr;
    }

    std::string name;
    std::int32_t zOrder;
    std::int32_t renderables;
    int prepared = 0;
    int executed = 0;
    int released = 0;
    std::function<void()> onPrepare;
    std::function<void()> onExecute;
    std::vector<LayerInfo> layers;
};

// How a hand-made render pass looks: attachment 0 colour, attachment 1
// D32_SFLOAT_S8_UINT, `subpasses` subpasses all writing both, each waiting
// for the colour output of the one before.
struct RenderPassShape {
    std::uint32_t targetIndex = 0;
    VkFormat colorFormat = VK_FORMAT_B8G8R8A8_UNORM;
    VkAttachmentLoadOp colorLoad = VK_ATTACHMENT_LOAD_OP_CLEAR;
    VkImageLayout colorInitial = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout colorFinal = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    std::uint32_t subpasses = 1;
    varmo::graphics::view::ClearBufferElements clear;
};

// Described and created; framebuffers are the technique's.
std::shared_ptr<graphics::effect::VulkanRenderPass> makeRenderPass(graphics::VulkanGraphicsDevice* device,
                                                                   varmo::view::IRenderView* view,
                                                                   RenderPassShape const& shape);

// A triangle shader pair over the "PT" vertex layout whose colour comes from
// the frame-constant block at set 0, binding 0 ("u_diffuse_color").
extern const char* const kTriangleVertexGlsl;
extern const char* const kTriangleFragmentGlsl;

// A pipeline of the pair above (or the given pair) for one subpass, culling
// nothing, with one opaque colour attachment; `frameCount` tables.
std::shared_ptr<graphics::effect::VulkanPipeline> makePipeline(
    graphics::VulkanGraphicsDevice* device, std::uint32_t frameCount, VkRenderPass renderPass,
    std::uint32_t subpass, const char* vertexGlsl = kTriangleVertexGlsl,
    const char* fragmentGlsl = kTriangleFragmentGlsl);

// A host-visible buffer (uniform or vertex) of the device's resource manager,
// filled with `bytes`; freed with the object.
class HostBuffer {
public:
    HostBuffer(graphics::VulkanGraphicsDevice* device, VkBufferUsageFlags usage, void const* bytes,
               std::size_t size);
    ~HostBuffer();
    HostBuffer(HostBuffer const&) = delete;
    HostBuffer& operator=(HostBuffer const&) = delete;

    void write(void const* bytes, std::size_t size);
    VkBuffer buffer() const { return buffer_; }
    VkDescriptorBufferInfo const* info() const { return &info_; }

private:
    graphics::VulkanGraphicsDevice* device_;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VmaAllocation allocation_ = VK_NULL_HANDLE;
    VkDescriptorBufferInfo info_{};
};

}  // namespace varmo::test::vulkan

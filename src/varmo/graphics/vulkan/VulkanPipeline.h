#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/vulkan/VulkanShader.h"
#include "varmo/graphics/vulkan/VulkanShaderResourceManager.h"

namespace varmo::graphics::effect {

// One graphics pipeline: a vertex and a fragment shader, their reflection, and
// everything Vulkan needs around them. Construction makes the set layouts, the
// descriptor pool with every descriptor set of every frame in flight, the
// push-constant ranges, the specialization data and the pipeline layout; the
// fixed-function setters then shape the state that createPipeline bakes.
//
// The set numbers the shaders use must run densely from 0: the k-th layout is
// that of the k-th smallest set number, and sets are bound by their number.
class VulkanPipeline {
public:
    // How a descriptor set is used, decided by the first of its bindings (in
    // list order) that is a sampled image or a dynamic uniform buffer.
    enum class SetKind { Texture, Dynamic, FrameConstant };

    struct DescriptorPoolPlan {
        std::vector<VkDescriptorPoolSize> sizes;
        std::uint32_t maxSets = 0;
    };

    using UniformBlockInfo = std::vector<std::tuple<EffectParameterType, std::uint32_t, std::uint32_t>>;
    using SetBindings = VulkanShaderResourceManager::SetBindings;

    // Descriptor sets each texture set has per frame.
    static constexpr std::uint32_t kTextureSetsPerFrame = 30;
    // The lowest set number of a kind that no set has.
    static constexpr std::uint32_t kNoSet = 10000;
    static constexpr std::uint32_t kMaxDynamicStates = 27;

    // `resources` must hold the reflection of both shaders, and the shaders
    // their modules.
    VulkanPipeline(VkDevice device, std::uint32_t frameCount,
                   std::shared_ptr<VulkanShaderResourceManager> const& resources,
                   std::shared_ptr<VulkanVertexShader> vertexShader,
                   std::shared_ptr<VulkanFragmentShader> fragmentShader);
    // Destroys every Vulkan object still alive, whether or not destroyPipeline ran.
    ~VulkanPipeline();

    VulkanPipeline(VulkanPipeline const&) = delete;
    VulkanPipeline& operator=(VulkanPipeline const&) = delete;

    // Fixed-function state, between construction and createPipeline.
    void setInputAssemblyInfo(std::uint32_t primitiveRestartEnable, VkPrimitiveTopology topology);
    void setRasterizationStateInfo(VkPolygonMode polygonMode, std::uint32_t cullMode, VkFrontFace frontFace,
                                   float lineWidth);
    void setDepthStencilStateInfo(VkPipelineDepthStencilStateCreateInfo info) { depthStencilState_ = info; }
    VkPipelineDepthStencilStateCreateInfo getDefaultDepthStencilInfo() const;
    // One per colour attachment of the subpass, in attachment order.
    void addColorBlendAttachmentState(VkPipelineColorBlendAttachmentState state) {
        colorBlendAttachments_.push_back(state);
    }
    // Refused with a log line once kMaxDynamicStates are held.
    void addDynamicState(VkDynamicState state);
    // Read at recording through the dynamic depth-bias state: no rebuild.
    void setDepthBiasFactors(float slopeFactor, float constantFactor) {
        depthBiasSlopeFactor_ = slopeFactor;
        depthBiasConstantFactor_ = constantFactor;
    }
    float getDepthBiasSlopeFactor() const { return depthBiasSlopeFactor_; }
    float getDepthBiasConstantFactor() const { return depthBiasConstantFactor_; }

    // A failure (a shader without a module, or Vulkan refusing) is logged and
    // leaves the pipeline null, which drawing skips.
    void createPipeline(VkRenderPass renderPass, std::uint32_t subpass);
    // Releases every Vulkan object but the cache; the pipeline is then discarded.
    void destroyPipeline();
    VkPipeline getPipeline() const { return pipeline_; }
    VkPipelineLayout getPipelineLayout() const { return pipelineLayout_; }

    // Per-frame tables, indexed by the swap-chain image index (not checked).
    std::map<std::uint32_t, VkDescriptorSet>& getFrameConstDescriptorSetMap(std::uint32_t frame) {
        return frameConstDescriptorSetMaps_[frame];
    }
    std::vector<VkDescriptorSet>& getFrameConstDescriptorSetList(std::uint32_t frame) {
        return frameConstDescriptorSetLists_[frame];
    }
    std::map<std::uint32_t, VkDescriptorSet>& getDynamicDescriptorSetMap(std::uint32_t frame) {
        return dynamicDescriptorSetMaps_[frame];
    }
    std::vector<VkDescriptorSet>& getDynamicDescriptorSetList(std::uint32_t frame) {
        return dynamicDescriptorSetLists_[frame];
    }
    std::map<std::uint32_t, std::vector<VkDescriptorSet>>& getTextureDescriptorSetMap(std::uint32_t frame) {
        return textureDescriptorSetMaps_[frame];
    }
    // How many frames the per-frame tables hold entries for (none after destroyPipeline).
    std::size_t getFrameTableCount() const { return frameConstDescriptorSetMaps_.size(); }

    UniformBlockInfo const& getFrameConstUniformBlockInfo() const { return frameConstUniformBlockInfo_; }
    UniformBlockInfo const& getDynamicUniformBlockInfo() const { return dynamicUniformBlockInfo_; }
    std::uint32_t getFirstFrameConstSetNum() const { return firstFrameConstSetNum_; }
    std::uint32_t getFirstDynamicSetNum() const { return firstDynamicSetNum_; }

    VulkanShaderResourceManager::TextureLayerTable const& getTextureBindingInfoTable() const {
        return shaderResourceManager_->getTextureLayerBindingTable();
    }
    VulkanShaderResourceManager::SamplerLayerTable getSamplerBindingInfoTable() const {
        return shaderResourceManager_->getSamplerLayerBindingTable();
    }
    std::shared_ptr<VulkanShaderResourceManager> const& getShaderResourceManager() const {
        return shaderResourceManager_;
    }
    std::uint32_t getMaxTextureDescriptors() const {
        return shaderResourceManager_->getMaxTextureDescriptors();
    }

    std::vector<VkPushConstantRange> const& getPushConstantRanges() const { return pushConstantRanges_; }
    VkSpecializationInfo const& getVertexSpecializationInfo() const { return vertexSpecializationInfo_; }
    VkSpecializationInfo const& getFragmentSpecializationInfo() const { return fragmentSpecializationInfo_; }
    std::uint32_t getDynamicStateCount() const { return dynamicStateCount_; }
    VkDynamicState const* getDynamicStates() const { return dynamicStates_.data(); }

    void updateDescriptorSet(std::vector<VkWriteDescriptorSet> writes,
                             std::vector<VkCopyDescriptorSet> copies);

    VkResult _allocateDescriptorSet(std::uint32_t count, VkDescriptorSetLayout const* layouts,
                                    VkDescriptorSet* sets);
    VkResult _createPipelineLayout(std::uint32_t pushConstantRangeCount, VkPushConstantRange* ranges,
                                   std::uint32_t setLayoutCount, VkDescriptorSetLayout* layouts);
    VkResult _createPipelineCache();
    void _destroyPipelineCache();

    // The choices behind construction, over plain tables.

    static SetKind classifySet(std::vector<VkDescriptorSetLayoutBinding> const& bindings);
    // One pool size per binding, enough for every set that will be allocated
    // from it: a texture set's bindings are needed kTextureSetsPerFrame times
    // per frame, any other set's once per frame. An empty table needs no pool
    // (zero sets).
    static DescriptorPoolPlan planDescriptorPool(SetBindings const& sets, std::uint32_t frameCount);
    // At most one range per stage, vertex first, each spanning its stage's
    // members (sorted by offset) from the first one's offset to the end of
    // the last.
    static std::vector<VkPushConstantRange> makePushConstantRanges(
        std::vector<PushConstantStructureInfo> const& vertexMembers,
        std::vector<PushConstantStructureInfo> const& fragmentMembers);

private:
    void _createUniformBlockInfo();
    void _createDescriptorPool();
    void _createDescriptorSetLayout();
    void _createPushConstantRanges();
    void _createSpecializationConstants();
    void _createStageSpecialization(VkShaderStageFlagBits stage,
                                    std::vector<VkSpecializationMapEntry>& entries,
                                    std::shared_ptr<base::container::ByteArray>& data,
                                    VkSpecializationInfo& info);
    void _setDefaultStates();
    void _destroyObjects();

    std::uint32_t dynamicStateCount_ = 0;
    std::uint32_t firstFrameConstSetNum_ = kNoSet;
    std::uint32_t firstDynamicSetNum_ = kNoSet;
    std::uint32_t frameCount_;
    float depthBiasConstantFactor_ = 0.0f;
    float depthBiasSlopeFactor_ = 0.0f;
    VkDevice device_;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache_ = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
    std::array<VkDynamicState, kMaxDynamicStates> dynamicStates_{};
    VkSpecializationInfo vertexSpecializationInfo_{};
    VkSpecializationInfo fragmentSpecializationInfo_{};
    VkPipelineInputAssemblyStateCreateInfo inputAssemblyState_{};
    VkPipelineRasterizationStateCreateInfo rasterizationState_{};
    std::vector<VkPipelineColorBlendAttachmentState> colorBlendAttachments_;
    VkPipelineDepthStencilStateCreateInfo depthStencilState_{};
    VkPipelineViewportStateCreateInfo viewportState_{};
    std::shared_ptr<VulkanVertexShader> vertexShader_;
    std::shared_ptr<VulkanFragmentShader> fragmentShader_;
    std::shared_ptr<VulkanShaderResourceManager> shaderResourceManager_;
    VkDescriptorPool descriptorPool_ = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayout> descriptorSetLayouts_;
    std::vector<std::map<std::uint32_t, VkDescriptorSet>> frameConstDescriptorSetMaps_;
    std::vector<std::vector<VkDescriptorSet>> frameConstDescriptorSetLists_;
    std::vector<std::map<std::uint32_t, VkDescriptorSet>> dynamicDescriptorSetMaps_;
    std::vector<std::vector<VkDescriptorSet>> dynamicDescriptorSetLists_;
    std::vector<std::map<std::uint32_t, std::vector<VkDescriptorSet>>> textureDescriptorSetMaps_;
    SetBindings setLayoutBindings_;
    UniformBlockInfo frameConstUniformBlockInfo_;
    UniformBlockInfo dynamicUniformBlockInfo_;
    std::vector<VkPushConstantRange> pushConstantRanges_;
    std::vector<VkSpecializationMapEntry> vertexSpecializationMapEntries_;
    std::vector<VkSpecializationMapEntry> fragmentSpecializationMapEntries_;
    std::shared_ptr<base::container::ByteArray> vertexSpecializationData_;
    std::shared_ptr<base::container::ByteArray> fragmentSpecializationData_;
};

}  // namespace varmo::graphics::effect

/*
 * Turns the reflection of a vertex and a fragment shader into the Vulkan objects needed to draw
 * with them. Construction copies the binding table, sizes a descriptor pool from it, allocates
 * descriptor sets for each frame, and ends with the pipeline layout and default fixed-function
 * state. Setters may then adjust that state until createPipeline reads it and builds the pipeline
 * against a render pass. A refused Vulkan call leaves a null handle behind, which later steps and
 * the teardown test for. Teardown has two stages: destroyPipeline releases all but the pipeline
 * cache, and the destructor releases the rest.
 */
#include "varmo/graphics/vulkan/VulkanPipeline.h"

#include <algorithm>

#include "varmo/common/Log.h"

namespace varmo::graphics::effect {

using common::kTagCore;

// The steps depend on each other: the binding table feeds the pool, the pool must exist when the
// set layouts are made because sets are allocated in the same pass, and the pipeline layout needs
// the finished set layouts. Refused Vulkan calls do not stop construction, so an object without a
// usable layout can result; createPipeline checks for that.
VulkanPipeline::VulkanPipeline(VkDevice device, std::uint32_t frameCount,
                               std::shared_ptr<VulkanShaderResourceManager> const& resources,
                               std::shared_ptr<VulkanVertexShader> vertexShader,
                               std::shared_ptr<VulkanFragmentShader> fragmentShader)
    : frameCount_(frameCount),
      device_(device),
      vertexShader_(std::move(vertexShader)),
      fragmentShader_(std::move(fragmentShader)),
      shaderResourceManager_(resources) {
    setLayoutBindings_ = shaderResourceManager_->getDescriptorSetToLayoutBindingsTable();
    // Reads the reflection (which raises when it was never loaded) before any
    // Vulkan object exists that a failed construction would leave behind.
    _createPushConstantRanges();
    _createUniformBlockInfo();
    _createPipelineCache();
    // Must come before _createDescriptorSetLayout, whose allocations would otherwise find a null
    // pool and leave each set null.
    _createDescriptorPool();
    _createDescriptorSetLayout();
    _createSpecializationConstants();
    _createPipelineLayout(static_cast<std::uint32_t>(pushConstantRanges_.size()),
                          pushConstantRanges_.empty() ? nullptr : pushConstantRanges_.data(),
                          static_cast<std::uint32_t>(descriptorSetLayouts_.size()),
                          descriptorSetLayouts_.data());
    _setDefaultStates();
}

// The device must still exist here, and the GPU must have finished with the pipeline and its sets.
// Running _destroyObjects again after destroyPipeline does nothing, since handles are nulled and
// tables cleared the first time.
VulkanPipeline::~VulkanPipeline() {
    _destroyObjects();
    _destroyPipelineCache();
}

// Flattens the reflected blocks into one tuple per member, repeating the block's set and binding
// and dropping the member offset. A block at set 1, binding 0 with three members gives three
// tuples ending in (1, 0).
void VulkanPipeline::_createUniformBlockInfo() {
    // kNoSet doubles as the start value of the minimum search below, so it has to stay larger than
    // any set number in use. If no block of a kind turns up, it remains as the answer.
    firstFrameConstSetNum_ = kNoSet;
    firstDynamicSetNum_ = kNoSet;
    for (auto const& [key, block] : shaderResourceManager_->getUniformBlockStructureInfo()) {
        // Any block kind other than kDynamic is treated as frame-constant.
        bool const dynamic = block.blockKind == VulkanUniformBlockStructureInfo::kDynamic;
        UniformBlockInfo& info = dynamic ? dynamicUniformBlockInfo_ : frameConstUniformBlockInfo_;
        for (auto const& [kind, offset] : block.members) {
            info.emplace_back(kind, block.set, block.binding);
        }
        std::uint32_t& first = dynamic ? firstDynamicSetNum_ : firstFrameConstSetNum_;
        first = std::min(first, block.set);
    }
}

// Other descriptor types are skipped, not decisive: a sampler followed by a sampled image still
// makes a Texture set. A set with neither deciding type, such as samplers alone or plain uniform
// buffers, falls through to FrameConstant. The pool plan and the allocation loop both rely on this
// answer, so a change here alters both together.
VulkanPipeline::SetKind VulkanPipeline::classifySet(
    std::vector<VkDescriptorSetLayoutBinding> const& bindings) {
    for (auto const& binding : bindings) {
        if (binding.descriptorType == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE) {
            return SetKind::Texture;
        }
        if (binding.descriptorType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC) {
            return SetKind::Dynamic;
        }
    }
    return SetKind::FrameConstant;
}

// With 3 frames, take a texture set holding one sampler and 16 sampled images in one binding, plus
// a dynamic set with one buffer. The texture set is needed 30 * 3 = 90 times, giving sizes of 90
// samplers and 1440 images; the dynamic set adds 3 buffers. Then maxSets is 90 * 1 + 3 * 3 = 99,
// while 93 sets are allocated.
VulkanPipeline::DescriptorPoolPlan VulkanPipeline::planDescriptorPool(SetBindings const& sets,
                                                                      std::uint32_t frameCount) {
    DescriptorPoolPlan plan;
    std::uint32_t textureBindings = 0;
    for (auto const& [set, bindings] : sets) {
        // Every binding of a texture set is allocated with each of its sets,
        // its sampler as much as its images.
        std::uint32_t const setsOfThisLayout =
            classifySet(bindings) == SetKind::Texture ? kTextureSetsPerFrame * frameCount : frameCount;
        for (auto const& binding : bindings) {
            // The same descriptor type may appear in several entries; Vulkan adds them up, so no
            // merging is needed.
            plan.sizes.push_back({binding.descriptorType, binding.descriptorCount * setsOfThisLayout});
            if (binding.descriptorType == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE) {
                ++textureBindings;
            }
        }
    }
    // An upper bound instead of an exact count. A texture set has at least one sampled-image
    // binding, so the first term covers its sets, and a non-empty set of another kind has at least
    // one entry in sizes, so the second term covers those. Extra bindings only raise the limit.
    plan.maxSets = kTextureSetsPerFrame * frameCount * textureBindings +
                   frameCount * static_cast<std::uint32_t>(plan.sizes.size());
    return plan;
}

// Leaves descriptorPool_ null both when there is nothing to allocate and when Vulkan refuses;
// _allocateDescriptorSet then returns an error without calling Vulkan.
void VulkanPipeline::_createDescriptorPool() {
    DescriptorPoolPlan const plan = planDescriptorPool(setLayoutBindings_, frameCount_);
    if (plan.sizes.empty()) {
        // Shaders without descriptors: Vulkan accepts no pool that holds no set.
        return;
    }
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // Permits freeing single sets with vkFreeDescriptorSets. The teardown here does not depend on
    // it, as destroying the pool releases them all.
    info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    info.maxSets = plan.maxSets;
    info.poolSizeCount = static_cast<std::uint32_t>(plan.sizes.size());
    info.pPoolSizes = plan.sizes.data();
    VkResult const result = vkCreateDescriptorPool(device_, &info, nullptr, &descriptorPool_);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "descriptor pool not created: VkResult %d", static_cast<int>(result));
        // The handle's content after a failed call is not to be relied on, and _destroyObjects
        // decides by comparing with null.
        descriptorPool_ = VK_NULL_HANDLE;
    }
}

// Makes one layout per set number and at once allocates the sets that use it. For 3 frames a
// texture set gets 90 descriptor sets, 30 in each frame's table, and any other set gets 3, one per
// frame. Separate sets per frame let one frame's descriptors be rewritten while another frame is
// still being drawn.
void VulkanPipeline::_createDescriptorSetLayout() {
    // Sized before the loop so that k can index it and a failed layout keeps its place; dropping
    // an entry would shift the later layouts to wrong set numbers.
    descriptorSetLayouts_.assign(setLayoutBindings_.size(), VK_NULL_HANDLE);
    // The tables are empty during construction, so each ends up with exactly frameCount_ entries,
    // which the frame loops below index directly.
    frameConstDescriptorSetMaps_.resize(frameConstDescriptorSetMaps_.size() + frameCount_);
    frameConstDescriptorSetLists_.resize(frameConstDescriptorSetLists_.size() + frameCount_);
    dynamicDescriptorSetMaps_.resize(dynamicDescriptorSetMaps_.size() + frameCount_);
    dynamicDescriptorSetLists_.resize(dynamicDescriptorSetLists_.size() + frameCount_);
    textureDescriptorSetMaps_.resize(textureDescriptorSetMaps_.size() + frameCount_);

    // Position in the layout array, which Vulkan takes as the set number. Sets 0, 1, 2 land at 0,
    // 1, 2, whereas sets 0 and 2 would put the layout of set 2 at position 1.
    std::size_t k = 0;
    for (auto const& [set, bindings] : setLayoutBindings_) {
        VkDescriptorSetLayoutCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        info.flags = 0;
        info.bindingCount = static_cast<std::uint32_t>(bindings.size());
        info.pBindings = bindings.data();
        VkResult const result =
            vkCreateDescriptorSetLayout(device_, &info, nullptr, &descriptorSetLayouts_[k]);
        if (result != VK_SUCCESS) {
            common::log2Error(kTagCore, "layout of descriptor set %u not created: VkResult %d", set,
                              static_cast<int>(result));
            descriptorSetLayouts_[k] = VK_NULL_HANDLE;
        }
        VkDescriptorSetLayout const* layout = &descriptorSetLayouts_[k];

        switch (classifySet(bindings)) {
            case SetKind::Texture:
                for (std::uint32_t frame = 0; frame < frameCount_; ++frame) {
                    auto& textures = textureDescriptorSetMaps_[frame];
                    if (textures.count(set) != 0) {
                        continue;
                    }
                    auto& list = textures[set];
                    list.assign(kTextureSetsPerFrame, VK_NULL_HANDLE);
                    for (auto& descriptorSet : list) {
                        // Allocated one at a time, so a failure leaves just this entry null and
                        // the remaining ones are still tried.
                        _allocateDescriptorSet(1, layout, &descriptorSet);
                    }
                }
                break;
            case SetKind::FrameConstant:
                for (std::uint32_t frame = 0; frame < frameCount_; ++frame) {
                    // Remains null if the allocation fails, and is recorded all the same, so the
                    // map and the list of a frame keep the same number of sets. The map finds a
                    // set by its number; the list keeps the order in which the table is walked.
                    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
                    _allocateDescriptorSet(1, layout, &descriptorSet);
                    frameConstDescriptorSetMaps_[frame][set] = descriptorSet;
                    frameConstDescriptorSetLists_[frame].push_back(descriptorSet);
                }
                break;
            case SetKind::Dynamic:
                for (std::uint32_t frame = 0; frame < frameCount_; ++frame) {
                    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
                    _allocateDescriptorSet(1, layout, &descriptorSet);
                    dynamicDescriptorSetMaps_[frame][set] = descriptorSet;
                    dynamicDescriptorSetLists_[frame].push_back(descriptorSet);
                }
                break;
        }
        ++k;
    }
}

// Vertex members at offset 0 with size 64 and at offset 80 with size 16 give the range offset 0,
// size 96. A fragment member at offset 96 with size 16 gives a second range, offset 96, size 16.
// Keeping to one range per stage matters because Vulkan forbids two ranges of a pipeline layout
// from naming the same stage.
std::vector<VkPushConstantRange> VulkanPipeline::makePushConstantRanges(
    std::vector<PushConstantStructureInfo> const& vertexMembers,
    std::vector<PushConstantStructureInfo> const& fragmentMembers) {
    std::vector<VkPushConstantRange> ranges;
    auto const addRange = [&ranges](VkShaderStageFlags stage,
                                    std::vector<PushConstantStructureInfo> const& members) {
        // A stage without push constants must add nothing, as Vulkan rejects a range of size zero.
        if (members.empty()) {
            return;
        }
        // The span, not the sum of the member sizes: padding or an unused
        // member between two used ones still lies inside what the shader reads.
        std::uint32_t const begin = members.front().offset;
        std::uint32_t end = begin;
        for (auto const& member : members) {
            // Taking the maximum keeps the end right even if an earlier member reaches further
            // than a later one. The start has no such protection: it relies on the first member
            // having the lowest offset.
            end = std::max(end, member.offset + member.size);
        }
        ranges.push_back({stage, begin, end - begin});
    };
    addRange(VK_SHADER_STAGE_VERTEX_BIT, vertexMembers);
    addRange(VK_SHADER_STAGE_FRAGMENT_BIT, fragmentMembers);
    return ranges;
}

void VulkanPipeline::_createPushConstantRanges() {
    pushConstantRanges_ =
        makePushConstantRanges(shaderResourceManager_->getPushConstantList(VK_SHADER_STAGE_VERTEX_BIT),
                               shaderResourceManager_->getPushConstantList(VK_SHADER_STAGE_FRAGMENT_BIT));
}

// Each stage has its own entries and data as members, because the VkSpecializationInfo structures
// hold bare pointers into them and are read later, in createPipeline.
void VulkanPipeline::_createSpecializationConstants() {
    _createStageSpecialization(VK_SHADER_STAGE_VERTEX_BIT, vertexSpecializationMapEntries_,
                               vertexSpecializationData_, vertexSpecializationInfo_);
    _createStageSpecialization(VK_SHADER_STAGE_FRAGMENT_BIT, fragmentSpecializationMapEntries_,
                               fragmentSpecializationData_, fragmentSpecializationInfo_);
}

// Works in passes: drop the constants that cannot be specialised, give the rest consecutive
// offsets, then fill the data block. A single 4-byte constant with id 5 yields the entry (5, 0, 4)
// and a 4-byte block. With no constants the entry count is 0, and createPipeline passes no
// specialization for the stage.
void VulkanPipeline::_createStageSpecialization(VkShaderStageFlagBits stage,
                                                std::vector<VkSpecializationMapEntry>& entries,
                                                std::shared_ptr<base::container::ByteArray>& data,
                                                VkSpecializationInfo& info) {
    std::vector<SpecializationConstantInfo> constants;
    for (auto const& constant : shaderResourceManager_->getSpecializationConstantInfos(stage)) {
        if (constant.type == SpecializationConstantType::MaxTextureDescriptors &&
            constant.size != sizeof(std::uint32_t)) {
            // The texture-array size is a 32-bit integer; the shader keeps its default.
            common::log2Warn(kTagCore,
                             "specialization constant %u of stage %d is not 32 bits wide: not specialised",
                             constant.constantId, static_cast<int>(stage));
            continue;
        }
        constants.push_back(constant);
    }

    entries.clear();
    std::uint32_t offset = 0;
    for (auto const& constant : constants) {
        entries.push_back({constant.constantId, offset, constant.size});
        offset += constant.size;
    }
    data = std::make_shared<base::container::ByteArray>(offset);
    for (auto const& constant : constants) {
        if (constant.type == SpecializationConstantType::MaxTextureDescriptors) {
            data->writeUint32(shaderResourceManager_->getMaxTextureDescriptors());
        }
    }
    info.mapEntryCount = static_cast<std::uint32_t>(entries.size());
    // Taken after the last push_back, since growing the vector could move its storage and leave
    // this pointer dangling. The vector must not be changed afterwards for the same reason.
    info.pMapEntries = entries.data();
    info.dataSize = offset;
    info.pData = data->getBegin();
}

// Runs last in the constructor, so the setters start from complete structures with sType filled in
// and need to touch just the fields they change.
void VulkanPipeline::_setDefaultStates() {
    depthBiasConstantFactor_ = 0.0f;
    depthBiasSlopeFactor_ = 0.0f;

    // These three occupy the first slots and addDynamicState appends behind them. Viewport,
    // scissor and depth bias must therefore be set while recording, before drawing with this
    // pipeline.
    dynamicStates_[0] = VK_DYNAMIC_STATE_VIEWPORT;
    dynamicStates_[1] = VK_DYNAMIC_STATE_SCISSOR;
    dynamicStates_[2] = VK_DYNAMIC_STATE_DEPTH_BIAS;
    dynamicStateCount_ = 3;

    inputAssemblyState_ = {};
    inputAssemblyState_.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssemblyState_.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    inputAssemblyState_.primitiveRestartEnable = VK_FALSE;

    rasterizationState_ = {};
    rasterizationState_.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rasterizationState_.depthClampEnable = VK_FALSE;
    rasterizationState_.rasterizerDiscardEnable = VK_FALSE;
    rasterizationState_.polygonMode = VK_POLYGON_MODE_FILL;
    rasterizationState_.cullMode = VK_CULL_MODE_BACK_BIT;
    rasterizationState_.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    // Enabled although the factors below are zero: with depth bias dynamic, Vulkan ignores those
    // static factors and uses the ones set while recording. Disabling it here would make the
    // recorded bias ineffective.
    rasterizationState_.depthBiasEnable = VK_TRUE;
    rasterizationState_.depthBiasConstantFactor = 0.0f;
    rasterizationState_.depthBiasClamp = 0.0f;
    rasterizationState_.depthBiasSlopeFactor = 0.0f;
    rasterizationState_.lineWidth = 1.0f;

    viewportState_ = {};
    viewportState_.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // The counts are still baked into the pipeline; the pointers may be null because viewport and
    // scissor are dynamic.
    viewportState_.viewportCount = 1;
    viewportState_.pViewports = nullptr;
    viewportState_.scissorCount = 1;
    viewportState_.pScissors = nullptr;

    depthStencilState_ = getDefaultDepthStencilInfo();
}

// A starting point for callers, who can change a copy and hand it to setDepthStencilStateInfo. As
// returned, the depth, depth-bounds and stencil tests are all off.
VkPipelineDepthStencilStateCreateInfo VulkanPipeline::getDefaultDepthStencilInfo() const {
    VkPipelineDepthStencilStateCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    info.depthTestEnable = VK_FALSE;
    info.depthWriteEnable = VK_FALSE;
    // Has no effect while the depth test is off. A caller that enables the test must also choose
    // another comparison, or each fragment fails.
    info.depthCompareOp = VK_COMPARE_OP_NEVER;
    info.depthBoundsTestEnable = VK_FALSE;
    info.stencilTestEnable = VK_FALSE;
    info.front = {};
    info.front.compareOp = VK_COMPARE_OP_ALWAYS;
    info.back = {};
    info.back.compareOp = VK_COMPARE_OP_ALWAYS;
    info.minDepthBounds = 0.0f;
    info.maxDepthBounds = 0.0f;
    return info;
}

// Affects just a later createPipeline; a pipeline already built keeps the state it was built with.
void VulkanPipeline::setInputAssemblyInfo(std::uint32_t primitiveRestartEnable,
                                          VkPrimitiveTopology topology) {
    inputAssemblyState_.primitiveRestartEnable = primitiveRestartEnable;
    inputAssemblyState_.topology = topology;
}

// The depth-bias fields are left as they were. A lineWidth other than 1.0 needs the wideLines
// device feature, unless line width is made a dynamic state.
void VulkanPipeline::setRasterizationStateInfo(VkPolygonMode polygonMode, std::uint32_t cullMode,
                                               VkFrontFace frontFace, float lineWidth) {
    rasterizationState_.polygonMode = polygonMode;
    rasterizationState_.cullMode = cullMode;
    rasterizationState_.frontFace = frontFace;
    rasterizationState_.lineWidth = lineWidth;
}

// Three slots are taken by the defaults, leaving room for 24 more. Vulkan wants each state listed
// once, so viewport, scissor and depth bias are not to be added again.
void VulkanPipeline::addDynamicState(VkDynamicState state) {
    if (dynamicStateCount_ >= kMaxDynamicStates) {
        common::log2Error(kTagCore, "dynamic state %d refused: a pipeline holds at most %u",
                          static_cast<int>(state), kMaxDynamicStates);
        return;
    }
    dynamicStates_[dynamicStateCount_++] = state;
}

// Checks the modules and the layout first, then gathers the stored state and local structures into
// one create call. The state set through the setters has to be final by now, and the render pass
// and subpass fix which attachments the pipeline is compatible with.
void VulkanPipeline::createPipeline(VkRenderPass renderPass, std::uint32_t subpass) {
    VkShaderModule const vertexModule = vertexShader_ ? vertexShader_->getShaderModule() : VK_NULL_HANDLE;
    VkShaderModule const fragmentModule =
        fragmentShader_ ? fragmentShader_->getShaderModule() : VK_NULL_HANDLE;
    // If both modules are missing, the log names the vertex shader.
    if (vertexModule == VK_NULL_HANDLE || fragmentModule == VK_NULL_HANDLE) {
        common::log2Error(kTagCore, "pipeline not created: the %s shader has no module",
                          vertexModule == VK_NULL_HANDLE ? "vertex" : "fragment");
        return;
    }
    if (pipelineLayout_ == VK_NULL_HANDLE) {
        common::log2Error(kTagCore, "pipeline not created: it has no layout");
        return;
    }

    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertexModule;
    stages[0].pName = "main";
    // With null, the shader runs with the default values of its specialization constants.
    stages[0].pSpecializationInfo =
        vertexSpecializationInfo_.mapEntryCount != 0 ? &vertexSpecializationInfo_ : nullptr;
    stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragmentModule;
    stages[1].pName = "main";
    stages[1].pSpecializationInfo =
        fragmentSpecializationInfo_.mapEntryCount != 0 ? &fragmentSpecializationInfo_ : nullptr;

    // This vector and the attributes must stay alive until the create call below, because
    // vertexInput stores pointers into them. All bindings are described as advancing per vertex,
    // none per instance.
    std::vector<VkVertexInputBindingDescription> const bindings =
        shaderResourceManager_->getVertexInputBindingDescriptions(VK_VERTEX_INPUT_RATE_VERTEX);
    std::vector<VkVertexInputAttributeDescription> const attributes =
        shaderResourceManager_->getVertexInputAttributeDescriptions();
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
    vertexInput.pVertexBindingDescriptions = bindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Fixed at one sample, so the subpass must use single-sampled attachments.
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    multisample.sampleShadingEnable = VK_FALSE;
    multisample.minSampleShading = 0.0f;
    multisample.pSampleMask = nullptr;
    multisample.alphaToCoverageEnable = VK_FALSE;
    multisample.alphaToOneEnable = VK_FALSE;

    VkPipelineColorBlendStateCreateInfo colorBlend{};
    colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colorBlend.logicOpEnable = VK_FALSE;
    colorBlend.logicOp = VK_LOGIC_OP_CLEAR;
    // Has to match the number of colour attachments in the subpass; it is 0 if
    // addColorBlendAttachmentState was not called.
    colorBlend.attachmentCount = static_cast<std::uint32_t>(colorBlendAttachments_.size());
    colorBlend.pAttachments = colorBlendAttachments_.data();
    // Matters just for attachments whose blend factors refer to the constant colour or alpha; at
    // 1.0 such a factor leaves its operand unchanged.
    colorBlend.blendConstants[0] = 1.0f;
    colorBlend.blendConstants[1] = 1.0f;
    colorBlend.blendConstants[2] = 1.0f;
    colorBlend.blendConstants[3] = 1.0f;

    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    // Limits Vulkan to the filled front part of the fixed-size array.
    dynamic.dynamicStateCount = dynamicStateCount_;
    dynamic.pDynamicStates = dynamicStates_.data();

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.flags = 0;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssemblyState_;
    info.pTessellationState = nullptr;
    info.pViewportState = &viewportState_;
    info.pRasterizationState = &rasterizationState_;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencilState_;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamic;
    info.layout = pipelineLayout_;
    info.renderPass = renderPass;
    info.subpass = subpass;
    info.basePipelineHandle = VK_NULL_HANDLE;
    info.basePipelineIndex = 0;

    // Received in a local so that pipeline_ is written on success alone.
    VkPipeline created = VK_NULL_HANDLE;
    // pipelineCache_ may be null, in which case Vulkan builds the pipeline without a cache.
    VkResult const result = vkCreateGraphicsPipelines(device_, pipelineCache_, 1, &info, nullptr, &created);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "pipeline not created: VkResult %d", static_cast<int>(result));
        return;
    }
    pipeline_ = created;
}

// The pipeline layout and the descriptor tables go as well, so a later createPipeline on this
// object stops with the missing-layout message.
void VulkanPipeline::destroyPipeline() {
    _destroyObjects();
}

// Can be run repeatedly, which the destructor relies on. No command buffer still executing may use
// these objects.
void VulkanPipeline::_destroyObjects() {
    // Vulkan allows a layout to go before the sets made from it, provided those sets are not
    // updated afterwards.
    for (VkDescriptorSetLayout layout : descriptorSetLayouts_) {
        if (layout != VK_NULL_HANDLE) {
            vkDestroyDescriptorSetLayout(device_, layout, nullptr);
        }
    }
    descriptorSetLayouts_.clear();
    // Frees every descriptor set allocated from it.
    if (descriptorPool_ != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device_, descriptorPool_, nullptr);
        descriptorPool_ = VK_NULL_HANDLE;
    }
    // The tables still hold handles that died with the pool; clearing them keeps those from being
    // handed out and brings getFrameTableCount to 0. References obtained earlier from the
    // per-frame getters become invalid.
    frameConstDescriptorSetMaps_.clear();
    frameConstDescriptorSetLists_.clear();
    dynamicDescriptorSetMaps_.clear();
    dynamicDescriptorSetLists_.clear();
    textureDescriptorSetMaps_.clear();
    if (pipeline_ != VK_NULL_HANDLE) {
        vkDestroyPipeline(device_, pipeline_, nullptr);
        pipeline_ = VK_NULL_HANDLE;
    }
    if (pipelineLayout_ != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device_, pipelineLayout_, nullptr);
        pipelineLayout_ = VK_NULL_HANDLE;
    }
}

// Either vector may be empty. Image and buffer infos that the writes point to must stay valid
// until the call returns, and the target sets must not be in use by pending command buffers, since
// the layouts are made without update-after-bind flags.
void VulkanPipeline::updateDescriptorSet(std::vector<VkWriteDescriptorSet> writes,
                                         std::vector<VkCopyDescriptorSet> copies) {
    vkUpdateDescriptorSets(device_, static_cast<std::uint32_t>(writes.size()), writes.data(),
                           static_cast<std::uint32_t>(copies.size()), copies.data());
}

// layouts and sets must each hold count elements. With a null pool it returns before writing to
// sets and without logging, so callers set their handles to null beforehand.
VkResult VulkanPipeline::_allocateDescriptorSet(std::uint32_t count, VkDescriptorSetLayout const* layouts,
                                                VkDescriptorSet* sets) {
    if (descriptorPool_ == VK_NULL_HANDLE) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.pNext = nullptr;
    info.descriptorPool = descriptorPool_;
    info.descriptorSetCount = count;
    info.pSetLayouts = layouts;
    VkResult const result = vkAllocateDescriptorSets(device_, &info, sets);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "%u descriptor sets not allocated: VkResult %d", count,
                          static_cast<int>(result));
    }
    return result;
}

// Stores the handle in pipelineLayout_ and returns just the result. The constructor ignores that
// result, as createPipeline tests the handle itself.
VkResult VulkanPipeline::_createPipelineLayout(std::uint32_t pushConstantRangeCount,
                                               VkPushConstantRange* ranges, std::uint32_t setLayoutCount,
                                               VkDescriptorSetLayout* layouts) {
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.flags = 0;
    info.pushConstantRangeCount = pushConstantRangeCount;
    info.pPushConstantRanges = ranges;
    info.setLayoutCount = setLayoutCount;
    info.pSetLayouts = layouts;
    VkResult const result = vkCreatePipelineLayout(device_, &info, nullptr, &pipelineLayout_);
    if (result != VK_SUCCESS) {
        common::log2Error(kTagCore, "pipeline layout not created: VkResult %d", static_cast<int>(result));
        pipelineLayout_ = VK_NULL_HANDLE;
    }
    return result;
}

// Starts empty, with no data from an earlier run. Failure is tolerated without a log line, since
// the cache speeds up creation but is not required for it.
VkResult VulkanPipeline::_createPipelineCache() {
    VkPipelineCacheCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.flags = 0;
    info.initialDataSize = 0;
    info.pInitialData = nullptr;
    VkResult const result = vkCreatePipelineCache(device_, &info, nullptr, &pipelineCache_);
    if (result != VK_SUCCESS) {
        pipelineCache_ = VK_NULL_HANDLE;
    }
    return result;
}

// Kept apart from _destroyObjects so that destroyPipeline leaves the cache alive until the
// destructor.
void VulkanPipeline::_destroyPipelineCache() {
    if (pipelineCache_ != VK_NULL_HANDLE) {
        vkDestroyPipelineCache(device_, pipelineCache_, nullptr);
        pipelineCache_ = VK_NULL_HANDLE;
    }
}

}  // namespace varmo::graphics::effect

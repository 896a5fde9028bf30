/*
 * Checks how VulkanPipeline turns shader resources into descriptor sets, push constant ranges,
 * specialization data and finally a VkPipeline. The first three tests feed hand-made tables to
 * static planning functions and need no device. The others run on a fixture with a real device:
 * GLSL goes through the shader classes to SPIR-V, a resource manager reads that SPIR-V, and the
 * pipeline's constructor receives both. Order matters there: blend attachments and other fixed
 * state are set before createPipeline, and the pipeline must be gone before the fixture destroys
 * the device. Some rules are checked only through the validation layer, whose reports fail the
 * test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VulkanTestSupport.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/vulkan/VulkanPipeline.h"
#include "varmo/graphics/vulkan/VulkanShaderUtil.h"

namespace {

using varmo::graphics::buffer::VertexComponentPreset;
using varmo::graphics::buffer::VertexSemantic;
using varmo::graphics::effect::EffectParameterType;
using varmo::graphics::effect::PushConstantStructureInfo;
using varmo::graphics::effect::VulkanFragmentShader;
using varmo::graphics::effect::VulkanPipeline;
using varmo::graphics::effect::VulkanShaderResourceManager;
using varmo::graphics::effect::VulkanShaderUtil;
using varmo::graphics::effect::VulkanVertexShader;
using varmo::graphics::texture::SamplerLayer;
using varmo::graphics::texture::TextureLayer;
using namespace varmo::test::vulkan;

using SetKind = VulkanPipeline::SetKind;

// The stage is fixed to fragment because the planning tests compare only set kinds, descriptor
// types and counts. The final null means that no immutable samplers are given.
VkDescriptorSetLayoutBinding binding(uint32_t number, VkDescriptorType type, uint32_t count = 1) {
    return {number, type, count, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
}

// The first sampled image or dynamic uniform block decides the kind. Plain uniform blocks and
// samplers are passed over, so a frame-constant block ahead of an image still gives Texture, and a
// set with neither deciding type ends as FrameConstant, even when it holds nothing but a sampler.
TEST(VulkanPipelinePlanTest, SetsAreClassifiedByTheirFirstImageOrDynamicBlock) {
    struct Case {
        const char* name;
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        SetKind kind;
    };
    const Case cases[] = {
        {"sampled image", {binding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 16)}, SetKind::Texture},
        {"sampler before its images",
         {binding(1, VK_DESCRIPTOR_TYPE_SAMPLER), binding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE)},
         SetKind::Texture},
        {"dynamic block before an image",
         {binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC),
          binding(1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE)},
         SetKind::Dynamic},
        {"frame-constant block before an image",
         {binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER), binding(1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE)},
         SetKind::Texture},
        {"frame-constant block", {binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)}, SetKind::FrameConstant},
        {"sampler alone", {binding(0, VK_DESCRIPTOR_TYPE_SAMPLER)}, SetKind::FrameConstant},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(VulkanPipeline::classifySet(c.bindings), c.kind) << c.name;
    }
}

// A texture set is allocated 30 times per frame and another set once per frame, and each
// descriptor count is multiplied to match. In the first case the 16 images need 16 * 30 * 2 = 960
// descriptors, while the single uniform block needs 1 * 2 = 2.
TEST(VulkanPipelinePlanTest, PoolHoldsEveryDescriptorOfEverySetOfEveryFrame) {
    struct Case {
        const char* name;
        uint32_t frameCount;
        VulkanPipeline::SetBindings sets;
        // Expected in the order in which the types first appear in the sets, not in enum order:
        // the dynamic block comes before the image although its enum value is higher. The check
        // below goes index by index, so a reordered plan fails.
        std::vector<std::pair<VkDescriptorType, uint32_t>> sizes;
        // An upper bound rather than the exact number of sets. The dynamic set with an image is
        // counted once per frame in the sizes (4 images * 3 frames = 12), yet its image still adds
        // 30 sets per frame here: 90 + 6 = 96. With no sets at all the bound is 0, without the
        // usual two per frame.
        uint32_t maxSets;
    };
    const Case cases[] = {
        {"texture set and frame-constant set, two frames",
         2,
         {{0, {binding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 16)}},
          {1, {binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)}}},
         {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 960}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}},
         30 * 2 * 1 + 2 * 2},
        // Each of the 30 sets per frame of a texture set holds its sampler too.
        {"texture set with its sampler, two frames",
         2,
         {{0, {binding(1, VK_DESCRIPTOR_TYPE_SAMPLER), binding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 8)}}},
         {{VK_DESCRIPTOR_TYPE_SAMPLER, 60}, {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 480}},
         64},
        {"dynamic set holding an image, three frames",
         3,
         {{0,
           {binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC),
            binding(1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4)}}},
         {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 3}, {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 12}},
         30 * 3 * 1 + 3 * 2},
        {"no sets", 2, {}, {}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const plan = VulkanPipeline::planDescriptorPool(c.sets, c.frameCount);
        // Fatal on a mismatch, because the loop indexes both lists with the same i.
        ASSERT_EQ(plan.sizes.size(), c.sizes.size());
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(plan.sizes[i].type, c.sizes[i].first) << i;
            EXPECT_EQ(plan.sizes[i].descriptorCount, c.sizes[i].second) << i;
        }
        EXPECT_EQ(plan.maxSets, c.maxSets);
    }
}

// A stage's range starts at its lowest member offset and ends where its furthest member ends. For
// the "vertex only" case that is 0 to 64 + 16, so 80 bytes. A range need not start at zero: the
// lone fragment member at offset 32 gives offset 32 and size 16. A stage without members gets no
// range.
TEST(VulkanPipelinePlanTest, OnePushConstantRangePerStageSpanningItsMembers) {
    using P = PushConstantStructureInfo;
    using E = EffectParameterType;
    struct Case {
        const char* name;
        // Each member is given as its parameter type, its size in bytes and its offset in the
        // block, in that order. Swapping the two numbers would still compile.
        std::vector<P> vertex;
        std::vector<P> fragment;
        // The vertex range comes before the fragment range, and the index-based comparison below
        // depends on that order.
        std::vector<VkPushConstantRange> ranges;
    };
    const Case cases[] = {
        {"none", {}, {}, {}},
        {"vertex only",
         {{E::PixelMatrix, 64, 0}, {E::PixelAnchor, 16, 64}},
         {},
         {{VK_SHADER_STAGE_VERTEX_BIT, 0, 80}}},
        {"fragment only", {}, {{E::DiffuseColor, 16, 32}}, {{VK_SHADER_STAGE_FRAGMENT_BIT, 32, 16}}},
        {"both, vertex first",
         {{E::PixelAnchor, 16, 0}},
         {{E::DiffuseColor, 16, 16}},
         {{VK_SHADER_STAGE_VERTEX_BIT, 0, 16}, {VK_SHADER_STAGE_FRAGMENT_BIT, 16, 16}}},
        // A member without an engine name between two with one: 32 bytes of
        // listed members span 48.
        {"unlisted member between",
         {{E::DistanceMax, 16, 0}, {E::PixelAnchor, 16, 32}},
         {},
         {{VK_SHADER_STAGE_VERTEX_BIT, 0, 48}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const ranges = VulkanPipeline::makePushConstantRanges(c.vertex, c.fragment);
        ASSERT_EQ(ranges.size(), c.ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].stageFlags, c.ranges[i].stageFlags) << i;
            EXPECT_EQ(ranges[i].offset, c.ranges[i].offset) << i;
            EXPECT_EQ(ranges[i].size, c.ranges[i].size) << i;
        }
    }
}

// A textured pair whose vertex inputs follow the "PT" layout, with a
// frame-constant block (set 0), a dynamic block (set 1), a texture array and
// its sampler (set 2) and push constants in both stages.
const char* const kTexturedVertex = R"(#version 450
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(set = 0, binding = 0) uniform FrameBlock { mat4 u_vp; vec4 u_view_scale; } frameConst;
layout(set = 1, binding = 0) uniform DrawBlock { mat4 u_m; vec4 u_diffuse_color; } draw;
layout(push_constant) uniform Push { float u_distance_max; vec4 u_custom; vec4 u_pixel_anchor; } push;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
void main() {
    v_uv = a_uv + push.u_pixel_anchor.xy + push.u_custom.xy;
    v_color = draw.u_diffuse_color * push.u_distance_max;
    gl_Position = frameConst.u_vp * draw.u_m * vec4(a_position, 1.0) * frameConst.u_view_scale.x;
}
)";

// The push constant sits at offset 48 because the vertex block ends there: the float at 0, then
// vec4 members at 16 and 32. The two stages therefore get ranges that touch but do not overlap.
// The array length is specialization constant 0 with a default of 8, the number the textured test
// expects back from getMaxTextureDescriptors.
const char* const kTexturedFragment = R"(#version 450
layout(constant_id = 0) const int MAX_TEXTURE_DESCRIPTORS = 8;
layout(set = 2, binding = 0) uniform texture2D u_diffuse_texture[MAX_TEXTURE_DESCRIPTORS];
layout(set = 2, binding = 1) uniform sampler u_diffuse_sampler;
layout(push_constant) uniform Push { layout(offset = 48) vec4 u_dimmed_color; } push;
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 0) out vec4 color;
void main() {
    color = texture(sampler2D(u_diffuse_texture[0], u_diffuse_sampler), v_uv) * v_color + push.u_dimmed_color;
}
)";

// Reads one vertex input and declares no descriptor set, push constant or specialization constant,
// so the pipeline has to cope with empty tables.
const char* const kPlainVertex = R"(#version 450
layout(location = 0) in vec3 a_position;
void main() { gl_Position = vec4(a_position, 1.0); }
)";

// Writes a constant colour to location 0, the one colour attachment of the test render pass.
const char* const kPlainFragment = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0); }
)";

// Adds a render pass to the device fixture, plus helpers that take a pair of GLSL sources to a
// pipeline ready for createPipeline. Locals of a test body are destroyed before TearDown runs, so
// the pipelines and shaders held there are released while the device still exists.
class VulkanPipelineIntegration : public VulkanFixture {
protected:
    void SetUp() override {
        VulkanFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function. Without this check the
        // code below would go on to use a device that may not have been created.
        if (HasFatalFailure()) {
            return;
        }
        // Runs before a test body compiles its first shader.
        VulkanShaderUtil::Initialize();
        renderPass_ = makeRenderPass();
    }

    void TearDown() override {
        // TearDown also runs after a SetUp that gave up early, when there may be no device and the
        // render pass handle is still null.
        if (device_ && renderPass_ != VK_NULL_HANDLE) {
            vkDestroyRenderPass(device(), renderPass_, nullptr);
        }
        // Comes last because the base class destroys the device, and the render pass must be
        // destroyed before its device.
        VulkanFixture::TearDown();
    }

    VkDevice device() const { return device_->getDevice(); }

    // B8G8R8A8 colour and a packed depth-stencil attachment, one subpass.
    VkRenderPass makeRenderPass() {
        VkAttachmentDescription attachments[2]{};
        attachments[0].format = VK_FORMAT_B8G8R8A8_UNORM;
        attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
        attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Both attachments are cleared on load, so their earlier contents may be discarded and no
        // particular starting layout is needed.
        attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        attachments[0].finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        // Depth takes over the sample count and the clear and store operations from colour, and
        // the lines below change only what differs. Both attachments of the subpass thus keep the
        // same sample count.
        attachments[1] = attachments[0];
        attachments[1].format = VK_FORMAT_D32_SFLOAT_S8_UINT;
        // The format has a stencil part, so stencil is cleared along with depth instead of
        // starting with undefined contents.
        attachments[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // The leading numbers are indices into the attachments array: 0 for colour and 1 for
        // depth-stencil.
        VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &colour;
        subpass.pDepthStencilAttachment = &depth;
        VkRenderPassCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.attachmentCount = 2;
        info.pAttachments = attachments;
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        VkRenderPass pass = VK_NULL_HANDLE;
        // A fatal assertion is only allowed in a function returning void, so a failure is recorded
        // here and the function still returns.
        EXPECT_EQ(vkCreateRenderPass(device(), &info, nullptr, &pass), VK_SUCCESS);
        return pass;
    }

    // Members are destroyed in reverse order, so the pipeline goes before this reference to the
    // resource manager it was built from.
    struct Built {
        std::shared_ptr<VulkanShaderResourceManager> resources;
        std::unique_ptr<VulkanPipeline> pipeline;
    };

    // Compiles both stages, loads their SPIR-V into a new resource manager and constructs the
    // pipeline from them. The result already has its pipeline layout and per-frame descriptor
    // tables, but getPipeline stays null until the test adds its state and calls createPipeline.
    Built build(const char* vertexGlsl, const char* fragmentGlsl, uint32_t frameCount) {
        auto vertex = std::make_shared<VulkanVertexShader>(device(), vertexGlsl);
        auto fragment = std::make_shared<VulkanFragmentShader>(device(), fragmentGlsl);
        Built built;
        built.resources = std::make_shared<VulkanShaderResourceManager>(device_.get());
        // The manager must be filled before the constructor below, which derives the sets, ranges
        // and specialization data from it.
        EXPECT_TRUE(built.resources->loadFromSpirv(vertex->getSpirVCode(), fragment->getSpirVCode()));
        built.pipeline =
            std::make_unique<VulkanPipeline>(device(), frameCount, built.resources, vertex, fragment);
        return built;
    }

    // Blending stays off through the zero initialisation, but the write mask has to be set, since
    // a zero mask would write no channel. The subpass has one colour attachment, so a test adds
    // exactly one of these before createPipeline.
    static VkPipelineColorBlendAttachmentState opaque() {
        VkPipelineColorBlendAttachmentState state{};
        state.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                               VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
        return state;
    }

    VkRenderPass renderPass_ = VK_NULL_HANDLE;
};

// Follows one pipeline from construction through createPipeline to destroyPipeline, checking what
// the constructor derived from the shaders before anything is drawn from it.
TEST_F(VulkanPipelineIntegration, TexturedPairBuildsItsLayoutSetsAndPipeline) {
    constexpr uint32_t kFrames = 2;
    auto [resources, pipeline] = build(kTexturedVertex, kTexturedFragment, kFrames);

    // The vertex data of the engine's "PT" layout is what the pipeline reads.
    auto const pt = VertexComponentPreset::GetPT();
    auto const& inputs = resources->getVertexInputAttributeTable().at(0);
    EXPECT_EQ(static_cast<int32_t>(inputs.stride), pt->getVertexSize());
    ASSERT_EQ(inputs.attributes.size(), 2u);
    // Offsets are matched by semantic, so the check does not depend on the order in which the
    // table lists the attributes.
    for (auto const& [semantic, description] : inputs.attributes) {
        EXPECT_EQ(description.offset, pt->getVertexAttribute(semantic).offset) << static_cast<int>(semantic);
    }

    EXPECT_EQ(pipeline->getFirstFrameConstSetNum(), 0u);
    EXPECT_EQ(pipeline->getFirstDynamicSetNum(), 1u);
    using Info = VulkanPipeline::UniformBlockInfo;
    // The two numbers after each parameter are the set and binding of the block that holds it.
    // Members of the same block share them: Vp and ViewScale both lie in set 0, binding 0.
    EXPECT_EQ(pipeline->getFrameConstUniformBlockInfo(),
              (Info{{EffectParameterType::Vp, 0, 0}, {EffectParameterType::ViewScale, 0, 0}}));
    EXPECT_EQ(pipeline->getDynamicUniformBlockInfo(),
              (Info{{EffectParameterType::M, 1, 0}, {EffectParameterType::DiffuseColor, 1, 0}}));

    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(frame);
        auto const& frameConst = pipeline->getFrameConstDescriptorSetMap(frame);
        // The maps are keyed by set number, so the frame-constant set is found at 0, the dynamic
        // set at 1 and the texture sets at 2. The size is checked first because at() throws on a
        // missing key.
        ASSERT_EQ(frameConst.size(), 1u);
        EXPECT_NE(frameConst.at(0), VK_NULL_HANDLE);
        EXPECT_EQ(pipeline->getFrameConstDescriptorSetList(frame),
                  std::vector<VkDescriptorSet>{frameConst.at(0)});
        auto const& dynamic = pipeline->getDynamicDescriptorSetMap(frame);
        ASSERT_EQ(dynamic.size(), 1u);
        EXPECT_NE(dynamic.at(1), VK_NULL_HANDLE);
        EXPECT_EQ(pipeline->getDynamicDescriptorSetList(frame).size(), 1u);
        // 30 sets per frame, each with the image array and its sampler: the
        // layer reports any allocation the pool cannot hold.
        auto const& textures = pipeline->getTextureDescriptorSetMap(frame);
        ASSERT_EQ(textures.size(), 1u);
        ASSERT_EQ(textures.at(2).size(), VulkanPipeline::kTextureSetsPerFrame);
        for (VkDescriptorSet set : textures.at(2)) {
            EXPECT_NE(set, VK_NULL_HANDLE);
        }
    }

    EXPECT_EQ(pipeline->getTextureBindingInfoTable().count(TextureLayer::Diffuse), 1u);
    // The pair is set 2, binding 1, as declared for the sampler in the fragment shader.
    EXPECT_EQ(pipeline->getSamplerBindingInfoTable().at(SamplerLayer::Diffuse), std::make_pair(2u, 1u));

    // The texture array is specialised to the size its layout was made with.
    ASSERT_EQ(pipeline->getMaxTextureDescriptors(), 8u);
    EXPECT_EQ(pipeline->getVertexSpecializationInfo().mapEntryCount, 0u);
    VkSpecializationInfo const& special = pipeline->getFragmentSpecializationInfo();
    // Only the fragment shader declares a specialization constant. Its single entry covers four
    // bytes at offset 0 for constant_id 0.
    ASSERT_EQ(special.mapEntryCount, 1u);
    EXPECT_EQ(special.pMapEntries[0].constantID, 0u);
    EXPECT_EQ(special.pMapEntries[0].offset, 0u);
    EXPECT_EQ(special.pMapEntries[0].size, 4u);
    ASSERT_EQ(special.dataSize, 4u);
    uint32_t specialised = 0;
    // pData is an untyped pointer, so the value is copied out. The fatal size check above makes
    // sure that four bytes are there to copy.
    std::memcpy(&specialised, special.pData, sizeof specialised);
    EXPECT_EQ(specialised, pipeline->getMaxTextureDescriptors());

    // The vertex range reaches over the member with no engine name to the
    // vec4 after it: the layer reports a used member outside every range.
    auto const& ranges = pipeline->getPushConstantRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].stageFlags, static_cast<VkShaderStageFlags>(VK_SHADER_STAGE_VERTEX_BIT));
    EXPECT_EQ(ranges[0].offset, 0u);
    EXPECT_EQ(ranges[0].size, 48u);
    EXPECT_EQ(ranges[1].stageFlags, static_cast<VkShaderStageFlags>(VK_SHADER_STAGE_FRAGMENT_BIT));
    EXPECT_EQ(ranges[1].offset, 48u);
    EXPECT_EQ(ranges[1].size, 16u);

    // The constructor makes the layout but not the pipeline, which needs a render pass and the
    // blend state.
    EXPECT_EQ(pipeline->getPipeline(), VK_NULL_HANDLE);
    EXPECT_NE(pipeline->getPipelineLayout(), VK_NULL_HANDLE);
    pipeline->addColorBlendAttachmentState(opaque());
    pipeline->createPipeline(renderPass_, 0);
    EXPECT_NE(pipeline->getPipeline(), VK_NULL_HANDLE);

    // Destroying resets both handles and drops the per-frame tables. The destructor still runs at
    // the end of the test and then meets null handles.
    pipeline->destroyPipeline();
    EXPECT_EQ(pipeline->getPipeline(), VK_NULL_HANDLE);
    EXPECT_EQ(pipeline->getPipelineLayout(), VK_NULL_HANDLE);
    EXPECT_EQ(pipeline->getFrameTableCount(), 0u);
}

// Empty resources must leave the set numbers at kNoSet and the tables empty, yet still allow a
// pipeline to be created from the same calls.
TEST_F(VulkanPipelineIntegration, ShadersWithoutResourcesNeedNoPoolNoRangesAndNoSpecialization) {
    constexpr uint32_t kFrames = 3;
    auto [resources, pipeline] = build(kPlainVertex, kPlainFragment, kFrames);
    EXPECT_EQ(pipeline->getFirstFrameConstSetNum(), VulkanPipeline::kNoSet);
    EXPECT_EQ(pipeline->getFirstDynamicSetNum(), VulkanPipeline::kNoSet);
    // Pins the value itself. The two checks above would still pass if the constant changed.
    EXPECT_EQ(VulkanPipeline::kNoSet, 10000u);
    EXPECT_TRUE(pipeline->getFrameConstUniformBlockInfo().empty());
    EXPECT_TRUE(pipeline->getDynamicUniformBlockInfo().empty());
    EXPECT_TRUE(pipeline->getPushConstantRanges().empty());
    EXPECT_EQ(pipeline->getVertexSpecializationInfo().mapEntryCount, 0u);
    EXPECT_EQ(pipeline->getFragmentSpecializationInfo().mapEntryCount, 0u);
    // Each frame keeps its table even when there is nothing to put in it, so lookups by frame
    // index work without a special case.
    ASSERT_EQ(pipeline->getFrameTableCount(), kFrames);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        EXPECT_TRUE(pipeline->getFrameConstDescriptorSetList(frame).empty());
        EXPECT_TRUE(pipeline->getTextureDescriptorSetMap(frame).empty());
    }

    pipeline->addColorBlendAttachmentState(opaque());
    pipeline->createPipeline(renderPass_, 0);
    EXPECT_NE(pipeline->getPipeline(), VK_NULL_HANDLE);
    pipeline->destroyPipeline();
}

// Checks the default state, then replaces most of it before createPipeline. Whether the
// combination is valid is shown by the pipeline being created.
TEST_F(VulkanPipelineIntegration, FixedFunctionStateShapesThePipeline) {
    auto [resources, pipeline] = build(kPlainVertex, kPlainFragment, 2);

    // The slope factor comes first and the constant factor second, the reverse of their order in
    // vkCmdSetDepthBias. Two different values make a swap visible.
    pipeline->setDepthBiasFactors(1.5f, -2.0f);
    EXPECT_EQ(pipeline->getDepthBiasSlopeFactor(), 1.5f);
    EXPECT_EQ(pipeline->getDepthBiasConstantFactor(), -2.0f);

    VkPipelineDepthStencilStateCreateInfo const defaults = pipeline->getDefaultDepthStencilInfo();
    EXPECT_EQ(defaults.sType, VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    EXPECT_EQ(defaults.depthTestEnable, VK_FALSE);
    // With this default, turning on the depth test alone would reject every fragment. A caller
    // that enables it must also choose a compare operation, as the changed copy below does.
    EXPECT_EQ(defaults.depthCompareOp, VK_COMPARE_OP_NEVER);
    EXPECT_EQ(defaults.front.compareOp, VK_COMPARE_OP_ALWAYS);
    EXPECT_EQ(defaults.back.compareOp, VK_COMPARE_OP_ALWAYS);

    // Viewport, scissor and depth bias are present from the start, and addDynamicState appends
    // after them.
    ASSERT_EQ(pipeline->getDynamicStateCount(), 3u);
    const VkDynamicState* states = pipeline->getDynamicStates();
    EXPECT_EQ(states[0], VK_DYNAMIC_STATE_VIEWPORT);
    EXPECT_EQ(states[1], VK_DYNAMIC_STATE_SCISSOR);
    EXPECT_EQ(states[2], VK_DYNAMIC_STATE_DEPTH_BIAS);

    // Starting from the defaults keeps sType and the stencil compare operations. With those at
    // ALWAYS, enabling the stencil test rejects no fragment.
    VkPipelineDepthStencilStateCreateInfo depth = defaults;
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = VK_TRUE;
    depth.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    depth.stencilTestEnable = VK_TRUE;
    pipeline->setDepthStencilStateInfo(depth);
    pipeline->setInputAssemblyInfo(VK_FALSE, VK_PRIMITIVE_TOPOLOGY_LINE_LIST);
    pipeline->setRasterizationStateInfo(VK_POLYGON_MODE_FILL, VK_CULL_MODE_NONE, VK_FRONT_FACE_CLOCKWISE,
                                        1.0f);
    pipeline->addDynamicState(VK_DYNAMIC_STATE_BLEND_CONSTANTS);
    pipeline->addDynamicState(VK_DYNAMIC_STATE_STENCIL_REFERENCE);
    pipeline->addColorBlendAttachmentState(opaque());
    pipeline->createPipeline(renderPass_, 0);
    EXPECT_NE(pipeline->getPipeline(), VK_NULL_HANDLE);
    pipeline->destroyPipeline();
}

// Three states are present at the start, so the loop adds 24 to reach the capacity of 27. The same
// state is added repeatedly, which Vulkan does not accept in a pipeline, so this test stops short
// of createPipeline.
TEST_F(VulkanPipelineIntegration, DynamicStatesStopAtTheArraysEnd) {
    auto [resources, pipeline] = build(kPlainVertex, kPlainFragment, 1);
    for (uint32_t i = pipeline->getDynamicStateCount(); i < VulkanPipeline::kMaxDynamicStates; ++i) {
        pipeline->addDynamicState(VK_DYNAMIC_STATE_LINE_WIDTH);
    }
    ASSERT_EQ(pipeline->getDynamicStateCount(), 27u);
    // Filling the last free slot is still accepted without a message. Only the next call is
    // refused.
    EXPECT_FALSE(log_->contains("dynamic state"));

    // A different state from the filler, so the check of slot 26 would show if the refused call
    // had overwritten the last entry. The 8 in the expected message is this state's enum value.
    pipeline->addDynamicState(VK_DYNAMIC_STATE_STENCIL_REFERENCE);
    EXPECT_EQ(pipeline->getDynamicStateCount(), 27u);
    EXPECT_EQ(pipeline->getDynamicStates()[26], VK_DYNAMIC_STATE_LINE_WIDTH);
    EXPECT_TRUE(log_->contains("dynamic state 8 refused"));
}

// createPipeline must report a missing shader module and leave the handle null instead of passing
// the null module to Vulkan.
TEST_F(VulkanPipelineIntegration, ShaderWithoutModuleLeavesThePipelineNull) {
    auto resources = std::make_shared<VulkanShaderResourceManager>(device_.get());
    // The resource tables come from two valid shaders, because the broken one cannot supply usable
    // SPIR-V. The missing module is then the only thing wrong with the pipeline.
    ASSERT_TRUE(resources->loadFromSpirv(compileGlsl(VK_SHADER_STAGE_VERTEX_BIT, kPlainVertex),
                                         compileGlsl(VK_SHADER_STAGE_FRAGMENT_BIT, kPlainFragment)));
    auto broken = std::make_shared<VulkanVertexShader>(device(), "#version 450\nvoid main() { nope }\n");
    ASSERT_EQ(broken->getShaderModule(), VK_NULL_HANDLE);
    auto fragment = std::make_shared<VulkanFragmentShader>(device(), kPlainFragment);

    VulkanPipeline pipeline(device(), 2, resources, broken, fragment);
    pipeline.addColorBlendAttachmentState(opaque());
    // Drops the messages from the failed compile and the construction, so the text found below
    // must come from createPipeline.
    log_->clear();
    pipeline.createPipeline(renderPass_, 0);
    EXPECT_EQ(pipeline.getPipeline(), VK_NULL_HANDLE);
    EXPECT_TRUE(log_->contains("pipeline not created: the vertex shader has no module"));
}

TEST_F(VulkanPipelineIntegration, PipelineDroppedWithoutDestroyReleasesItsObjects) {
    // The layer reports every object still alive when the fixture destroys
    // the device, which fails the test.
    auto [resources, pipeline] = build(kTexturedVertex, kTexturedFragment, 2);
    pipeline->addColorBlendAttachmentState(opaque());
    pipeline->createPipeline(renderPass_, 0);
    ASSERT_NE(pipeline->getPipeline(), VK_NULL_HANDLE);
    // Runs the destructor without destroyPipeline having been called, so the destructor itself has
    // to release the pipeline, its layout and the descriptor objects.
    pipeline.reset();
}

}  // namespace

/*
 * Compiles small GLSL shader pairs to SPIR-V, loads each pair into a VulkanShaderResourceManager
 * and checks the tables that reflection builds: vertex layout, uniform blocks, descriptor
 * bindings, push constants and specialization constants. The instance and physical device are
 * created once for the suite and shared through static members, while each loaded pair gets a
 * manager of its own, so no reflected state passes from one test to the next. All tests but the
 * malformed-SPIR-V one go through load(), which compiles both stages and hands them over in one
 * call. One test also writes a member value into a byte buffer, using the offsets that reflection
 * found.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "VulkanTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/vulkan/VulkanShaderResourceManager.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::graphics::VulkanDevice;
using varmo::graphics::VulkanInstance;
using varmo::graphics::buffer::VertexSemantic;
using varmo::graphics::effect::EffectParameterType;
using varmo::graphics::effect::SpecializationConstantType;
using varmo::graphics::effect::VulkanShaderResourceManager;
using varmo::graphics::effect::VulkanUniformBlockStructureInfo;
using varmo::graphics::texture::SamplerLayer;
using varmo::graphics::texture::TextureLayer;
using namespace varmo::test::vulkan;

// Passed by tests that look only at the fragment stage. It declares no uniform, push constant or
// specialization constant, so such entries in the result must come from the fragment shader.
const char* const kPlainVertex = R"(#version 450
layout(location = 0) in vec3 a_position;
void main() { gl_Position = vec4(a_position, 1.0); }
)";

// Counterpart of kPlainVertex for tests that look only at the vertex stage; it declares one output
// and no resources.
const char* const kPlainFragment = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0); }
)";

// Reflection reads only the device's limits, so one physical device serves
// the whole suite; no logical device is made.
class VulkanShaderResourceManagerTest : public ::testing::Test {
protected:
    // A failed ASSERT returns from this function at once, which leaves device_ null; SetUp() turns
    // that into a failure of each test.
    static void SetUpTestSuite() {
        instance_ = std::make_shared<VulkanInstance>();
        std::vector<const char*> layers;
        std::vector<const char*> extensions{VK_KHR_SURFACE_EXTENSION_NAME};
        ASSERT_EQ(instance_->createInstance(layers, extensions, "Test"), VK_SUCCESS);
        // Capacity of one: the call fills in the first device and reports VK_INCOMPLETE if there
        // are more, so its result is not checked. With no device at all, gpu keeps its null value
        // and the assertion below stops the setup.
        uint32_t count = 1;
        VkPhysicalDevice gpu = VK_NULL_HANDLE;
        vkEnumeratePhysicalDevices(instance_->getInstance(), &count, &gpu);
        ASSERT_NE(gpu, VK_NULL_HANDLE);
        device_ = std::make_shared<VulkanDevice>(gpu, instance_);
    }

    // The device was built from the instance, so it is released first, and the instance is
    // destroyed only after that. The null check covers a suite whose setup never got as far as
    // making the instance object.
    static void TearDownTestSuite() {
        device_.reset();
        if (instance_) {
            instance_->destroyInstance();
            instance_.reset();
        }
    }

    // A fatal failure in SetUp() keeps the test body from running, so the bodies can use device_
    // without checking it.
    void SetUp() override { ASSERT_NE(device_, nullptr); }

    // The manager gets a raw pointer to the suite's device and must not outlive it. A failed load
    // is recorded with EXPECT rather than ASSERT, because a function that returns a value cannot
    // use ASSERT; the caller therefore still gets a manager, and its own checks run on whatever
    // that holds.
    static std::shared_ptr<VulkanShaderResourceManager> load(std::string const& vertex,
                                                             std::string const& fragment) {
        auto manager = std::make_shared<VulkanShaderResourceManager>(device_.get());
        EXPECT_TRUE(manager->loadFromSpirv(compileGlsl(VK_SHADER_STAGE_VERTEX_BIT, vertex),
                                           compileGlsl(VK_SHADER_STAGE_FRAGMENT_BIT, fragment)));
        return manager;
    }

    // Static because the suite-level setup and teardown are static functions and each test runs in
    // a new fixture object.
    static std::shared_ptr<VulkanInstance> instance_;
    static std::shared_ptr<VulkanDevice> device_;
};

std::shared_ptr<VulkanInstance> VulkanShaderResourceManagerTest::instance_;
std::shared_ptr<VulkanDevice> VulkanShaderResourceManagerTest::device_;

// The inputs are declared out of location order, with location 3 first, so a table that kept
// declaration order would fail. a_extra at location 1 is the unknown name: it gets no attribute,
// and the inputs after it close the gap.
TEST_F(VulkanShaderResourceManagerTest, VertexInputsPackTightlyInLocationOrderAndUnknownOnesTakeNoSpace) {
    auto const manager = load(R"(#version 450
layout(location = 3) in ivec4 a_color_b;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_extra;
layout(location = 2) in ivec2 a_uv_s;
void main() { gl_Position = vec4(a_position, 1.0) + a_extra + vec4(a_uv_s, 0, 0) + vec4(a_color_b); }
)",
                              kPlainFragment);
    auto const& table = manager->getVertexInputAttributeTable();
    ASSERT_EQ(table.size(), 1u);
    auto const& info = table.at(0);
    // vec3 takes 3 * 4 = 12 bytes, a_uv_s two 16-bit components = 4, and a_color_b four 8-bit
    // components = 4, which makes 20. The 16 bytes of a_extra would have made it 36.
    EXPECT_EQ(info.stride, 20u);
    struct Expected {
        VertexSemantic semantic;
        uint32_t location;
        VkFormat format;
        uint32_t offset;
    };
    // Each offset is the sum of the sizes before it: position at 0, uv at 0 + 12, color at 12 + 4
    // = 16. Locations keep the shader's numbers, so 1 is skipped while the offsets stay
    // contiguous.
    const Expected expected[] = {
        {VertexSemantic::Position, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
        {VertexSemantic::Uv, 2, VK_FORMAT_R16G16_SINT, 12},
        {VertexSemantic::Color, 3, VK_FORMAT_R8G8B8A8_SINT, 16},
    };
    ASSERT_EQ(info.attributes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info.attributes[i].first, expected[i].semantic);
        EXPECT_EQ(info.attributes[i].second.location, expected[i].location);
        EXPECT_EQ(info.attributes[i].second.binding, 0u);
        EXPECT_EQ(info.attributes[i].second.format, expected[i].format);
        EXPECT_EQ(info.attributes[i].second.offset, expected[i].offset);
    }

    // The descriptions for pipeline creation must agree with the table: one binding with the same
    // stride, and the input rate that the caller passed in.
    auto const bindings = manager->getVertexInputBindingDescriptions(VK_VERTEX_INPUT_RATE_VERTEX);
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].binding, 0u);
    EXPECT_EQ(bindings[0].stride, 20u);
    EXPECT_EQ(bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    auto const attributes = manager->getVertexInputAttributeDescriptions();
    ASSERT_EQ(attributes.size(), 3u);
    // Index 2 is the color input, third by location although it was declared first.
    EXPECT_EQ(attributes[2].offset, 16u);
}

// The component width comes from the name's suffix: _b means 8 bits, _s 16 bits, and no suffix the
// shader's own width. a_flag is the exception in this table, being 8 bits wide without a suffix.
// Component count and signedness come from the GLSL type.
TEST_F(VulkanShaderResourceManagerTest, VertexInputFormatsFollowWidthComponentsAndBaseType) {
    struct Case {
        const char* type;
        const char* name;
        VertexSemantic recorded;
        VkFormat format;
        // Bytes the input takes in the vertex, width times components: ivec3 a_normal_b is 3 * 1 =
        // 3, uvec4 a_normal_s is 4 * 2 = 8.
        uint32_t bytes;
    };
    const Case cases[] = {
        // Two 8-bit components read by a signed input are signed data, as in
        // the rest of the 8-bit row.
        {"ivec2", "a_uv_b", VertexSemantic::Uv, VK_FORMAT_R8G8_SINT, 2},
        {"uvec2", "a_uv_b", VertexSemantic::Uv, VK_FORMAT_R8G8_UINT, 2},
        {"int", "a_flag", VertexSemantic::Flag, VK_FORMAT_R8_SINT, 1},
        {"uvec4", "a_flag", VertexSemantic::Flag, VK_FORMAT_R8G8B8A8_UINT, 4},
        {"ivec3", "a_normal_b", VertexSemantic::Normal, VK_FORMAT_R8G8B8_SINT, 3},
        {"uvec4", "a_normal_s", VertexSemantic::Normal, VK_FORMAT_R16G16B16A16_UINT, 8},
        {"ivec4", "a_position_s", VertexSemantic::Position, VK_FORMAT_R16G16B16A16_SINT, 8},
        {"ivec4", "a_line_s", VertexSemantic::Line, VK_FORMAT_R16G16B16A16_SINT, 8},
        {"ivec3", "a_binormal", VertexSemantic::Binormal, VK_FORMAT_R32G32B32_SINT, 12},
        {"uint", "a_pattern", VertexSemantic::Pattern, VK_FORMAT_R32_UINT, 4},
        {"vec2", "a_uv2", VertexSemantic::Uv2, VK_FORMAT_R32G32_SFLOAT, 8},
        {"vec4", "a_line", VertexSemantic::Line, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
        // No format for 64-bit components; the bytes still count.
        {"dvec2", "a_normal", VertexSemantic::Normal, VK_FORMAT_UNDEFINED, 16},
    };
    // Each generated shader puts the input under test at location 0 and a plain vec2 a_uv at
    // location 1. The offset of the second input then shows how many bytes the first one took,
    // even where its format is undefined. For ivec3 a_normal_b, a_uv starts at 3 and the stride is
    // 3 + 8 = 11; no alignment padding is added.
    for (auto const& c : cases) {
        std::string const type = c.type;
        std::string const name = c.name;
        SCOPED_TRACE(type + " " + name);
        // GLSL does not allow a scalar to be indexed, so only the vector types get the "[0]" in
        // the generated main.
        bool const scalar = type == "int" || type == "uint";
        auto const manager = load("#version 450\nlayout(location = 0) in " + type + " " + name +
                                      ";\nlayout(location = 1) in vec2 a_uv;\n"
                                      "void main() { gl_Position = vec4(float(" +
                                      name + (scalar ? "" : "[0]") + ") + a_uv.x); }\n",
                                  kPlainFragment);
        auto const& info = manager->getVertexInputAttributeTable().at(0);
        ASSERT_EQ(info.attributes.size(), 2u);
        EXPECT_EQ(info.attributes[0].first, c.recorded);
        EXPECT_EQ(info.attributes[0].second.format, c.format);
        EXPECT_EQ(info.attributes[1].second.offset, c.bytes)
            << "the next input starts after this one's bytes";
        // The trailing 8 is a_uv: two 32-bit floats.
        EXPECT_EQ(info.stride, c.bytes + 8);
    }
}

// The instance name after the closing brace decides the kind, not the block type before the
// opening one. frameConstants contains "Const" and makes a frame-constant block out of type
// PerDraw; material does not, and stays dynamic although its type is ConstBlock.
TEST_F(VulkanShaderResourceManagerTest, UniformBlocksAreFrameConstantByTheirVariableName) {
    auto const manager = load(R"(#version 450
layout(set = 0, binding = 0) uniform PerDraw { mat4 u_mvp; vec4 u_view_scale; vec4 u_custom; } frameConstants;
layout(location = 0) in vec3 a_position;
void main() { gl_Position = frameConstants.u_mvp * vec4(a_position, 1.0) * frameConstants.u_view_scale.x + frameConstants.u_custom; }
)",
                              R"(#version 450
layout(set = 1, binding = 0) uniform ConstBlock { vec4 u_pixel_anchor; vec4 u_diffuse_color; } material;
layout(location = 0) out vec4 color;
void main() { color = material.u_diffuse_color + material.u_pixel_anchor; }
)");
    auto const blocks = manager->getUniformBlockStructureInfo();
    ASSERT_EQ(blocks.size(), 2u);

    // The table is keyed by set and binding, in that order.
    auto const& frame = blocks.at({0, 0});
    EXPECT_EQ(frame.blockKind, VulkanUniformBlockStructureInfo::kFrameConstant);
    // A mat4 of 64 bytes and two vec4 of 16 bytes each: 64 + 16 + 16 = 96.
    EXPECT_EQ(frame.size, 96u);
    // The unknown member gets no entry; the block keeps its full size.
    std::map<EffectParameterType, uint32_t> const frameMembers{{EffectParameterType::Mvp, 0},
                                                               {EffectParameterType::ViewScale, 64}};
    EXPECT_EQ(frame.members, frameMembers);

    // "Const" in the block type's name does not count.
    auto const& material = blocks.at({1, 0});
    EXPECT_EQ(material.blockKind, VulkanUniformBlockStructureInfo::kDynamic);
    EXPECT_EQ(material.set, 1u);
    std::map<EffectParameterType, uint32_t> const materialMembers{{EffectParameterType::DiffuseColor, 16},
                                                                  {EffectParameterType::PixelAnchor, 0}};
    EXPECT_EQ(material.members, materialMembers);

    // The block kind carries over to the descriptor type: frame-constant blocks become plain
    // uniform buffers, dynamic ones take the type that expects an offset at bind time. A wrong
    // kind would thus make the set layout disagree with how the buffer is bound.
    auto const sets = manager->getDescriptorSetToLayoutBindingsTable();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets.at(0)[0].descriptorType, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(sets.at(0)[0].stageFlags, static_cast<VkShaderStageFlags>(VK_SHADER_STAGE_VERTEX_BIT));
    EXPECT_EQ(sets.at(1)[0].descriptorType, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    EXPECT_EQ(sets.at(1)[0].descriptorCount, 1u);
}

// The reported count and the manager's maximum are separate values. An array sized by a
// specialization constant takes the maximum, while a literal size or a single texture keeps its
// own count and leaves the maximum alone.
TEST_F(VulkanShaderResourceManagerTest, TextureArraysTakeTheFragmentShadersDescriptorCount) {
    // The device's limit is what a manager starts from; the cases below must
    // not depend on it.
    ASSERT_NE(device_->getMaxPerStageDescriptorSampledImages(), 8u);
    ASSERT_NE(device_->getMaxPerStageDescriptorSampledImages(), 16u);
    struct Case {
        const char* name;
        const char* declarations;
        uint32_t count;
        uint32_t maxTextureDescriptors;
    };
    // Only the name MAX_TEXTURE_DESCRIPTORS lets a constant's default set the maximum.
    // TEXTURE_COUNT defaults to 4, yet its array gets 16, the maximum that holds when no constant
    // of that name is present. The last two cases report 3 and 1 beside the same 16.
    const Case cases[] = {
        {"sized by MAX_TEXTURE_DESCRIPTORS, default 8",
         "layout(constant_id = 0) const int MAX_TEXTURE_DESCRIPTORS = 8;\n"
         "layout(set = 0, binding = 0) uniform texture2D u_diffuse_texture[MAX_TEXTURE_DESCRIPTORS];\n",
         8, 8},
        {"sized by another constant: 16",
         "layout(constant_id = 0) const int TEXTURE_COUNT = 4;\n"
         "layout(set = 0, binding = 0) uniform texture2D u_diffuse_texture[TEXTURE_COUNT];\n",
         16, 16},
        {"literal size", "layout(set = 0, binding = 0) uniform texture2D u_diffuse_texture[3];\n", 3, 16},
        {"no array", "layout(set = 0, binding = 0) uniform texture2D u_diffuse_texture;\n", 1, 16},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The bracket appears only in the array declarations, and GLSL needs an index there before
        // the texture can be combined with the sampler.
        bool const isArray = std::string(c.declarations).find('[') != std::string::npos;
        auto const manager =
            load(kPlainVertex, std::string("#version 450\n") + c.declarations +
                                   "layout(set = 0, binding = 1) uniform sampler u_diffuse_sampler;\n"
                                   "layout(location = 0) out vec4 color;\n"
                                   "void main() { color = texture(sampler2D(u_diffuse_texture" +
                                   (isArray ? "[0]" : "") + ", u_diffuse_sampler), vec2(0.5)); }\n");
        EXPECT_EQ(manager->getMaxTextureDescriptors(), c.maxTextureDescriptors);
        auto const sets = manager->getDescriptorSetToLayoutBindingsTable();
        ASSERT_EQ(sets.at(0).size(), 2u);
        // Positions in this vector follow the order of insertion, not the binding number: the
        // sampler is at index 0 though the shader gives it binding 1.
        EXPECT_EQ(sets.at(0)[0].descriptorType, VK_DESCRIPTOR_TYPE_SAMPLER) << "samplers are added first";
        EXPECT_EQ(sets.at(0)[1].descriptorType, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
        EXPECT_EQ(sets.at(0)[1].descriptorCount, c.count);
        // 99 differs from each expected result, so an output that the call failed to set shows up.
        uint32_t set = 99, binding = 99, count = 99;
        ASSERT_TRUE(manager->getTextureBindingInfo(TextureLayer::Diffuse, set, binding, count));
        EXPECT_EQ(set, 0u);
        EXPECT_EQ(binding, 0u);
        EXPECT_EQ(count, c.count);
    }
}

// Both stages declare the same block, sampler and texture; the fragment stage adds a texture and a
// sampler of its own. Shared resources must merge into one binding with the stage flags of both,
// since a repeated binding number is not valid in a descriptor set layout.
TEST_F(VulkanShaderResourceManagerTest, ResourcesOfBothStagesShareOneBindingEach) {
    auto const manager = load(R"(#version 450
layout(set = 0, binding = 0) uniform Block { vec4 u_view_info; } viewBlock;
layout(set = 1, binding = 1) uniform sampler u_diffuse_sampler;
layout(set = 1, binding = 0) uniform texture2D u_diffuse_texture;
layout(location = 0) in vec3 a_position;
layout(location = 0) out vec4 v_color;
void main() {
    v_color = textureLod(sampler2D(u_diffuse_texture, u_diffuse_sampler), vec2(0.5), 0.0) + viewBlock.u_view_info;
    gl_Position = vec4(a_position, 1.0);
}
)",
                              R"(#version 450
layout(set = 0, binding = 0) uniform Block { vec4 u_view_info; } viewBlock;
layout(set = 1, binding = 1) uniform sampler u_diffuse_sampler;
layout(set = 1, binding = 0) uniform texture2D u_diffuse_texture;
layout(set = 1, binding = 2) uniform texture2D u_diffuse_texture4;
layout(set = 1, binding = 3) uniform sampler my_sampler;
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 color;
void main() {
    color = v_color * viewBlock.u_view_info + texture(sampler2D(u_diffuse_texture, u_diffuse_sampler), vec2(0.5))
          + texture(sampler2D(u_diffuse_texture4, my_sampler), vec2(0.5));
}
)");
    constexpr VkShaderStageFlags kBoth = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    // The vertex bit is 1 and the fragment bit 16, so the combined mask is 17.
    static_assert(kBoth == 17);
    auto const sets = manager->getDescriptorSetToLayoutBindingsTable();

    // A set layout names each binding number once, whatever declared it.
    ASSERT_EQ(sets.at(0).size(), 1u);
    EXPECT_EQ(sets.at(0)[0].stageFlags, kBoth);
    // Collected into a map because the vector's order is not by binding number; emplace() reports
    // false when the number is already there, which exposes a duplicate.
    std::map<uint32_t, VkShaderStageFlags> flagsByBinding;
    for (auto const& b : sets.at(1)) {
        EXPECT_TRUE(flagsByBinding.emplace(b.binding, b.stageFlags).second)
            << "binding " << b.binding << " twice";
    }
    // Bindings 2 and 3 must appear here even though neither u_diffuse_texture4 nor my_sampler gets
    // a layer entry below: the set layout covers what the shader declares, known name or not.
    std::map<uint32_t, VkShaderStageFlags> const expected{
        {0, kBoth}, {1, kBoth}, {2, VK_SHADER_STAGE_FRAGMENT_BIT}, {3, VK_SHADER_STAGE_FRAGMENT_BIT}};
    EXPECT_EQ(flagsByBinding, expected);

    // Only engine names get a layer entry, and the fourth diffuse texture none.
    auto const samplers = manager->getSamplerLayerBindingTable();
    ASSERT_EQ(samplers.size(), 1u);
    // The pair is set 1, binding 1.
    EXPECT_EQ(samplers.at(SamplerLayer::Diffuse), std::make_pair(1u, 1u));
    auto const& textures = manager->getTextureLayerBindingTable();
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures.count(TextureLayer::Diffuse), 1u);
    // Three sevens add up to the 21 checked after the failed lookup, so callers may rely on their
    // defaults surviving a false result.
    uint32_t set = 7, binding = 7, count = 7;
    EXPECT_FALSE(manager->getTextureBindingInfo(TextureLayer::Diffuse4, set, binding, count));
    EXPECT_EQ(set + binding + count, 21u) << "outputs untouched";
}

// The members lie at 0, 64, 80 and 112. u_custom is read by main but missing from the list, so
// being used is not enough; the name must also be a known one. The explicit offset of 112 shows
// that offsets come from the shader's layout and are not summed from the sizes of the listed
// members, which would give 64.
TEST_F(VulkanShaderResourceManagerTest, PushConstantsListTheUsedEngineMembersByOffset) {
    auto const manager = load(R"(#version 450
layout(push_constant) uniform Push {
    mat4 u_pixel_matrix;
    vec4 u_unused_by_main;
    vec4 u_custom;
    layout(offset = 112) vec4 u_pixel_anchor;
} push;
layout(location = 0) in vec3 a_position;
void main() { gl_Position = push.u_pixel_anchor + push.u_custom + push.u_pixel_matrix * vec4(a_position, 1.0); }
)",
                              kPlainFragment);
    auto const& vertex = manager->getPushConstantList(VK_SHADER_STAGE_VERTEX_BIT);
    ASSERT_EQ(vertex.size(), 2u);
    EXPECT_EQ(vertex[0].type, EffectParameterType::PixelMatrix);
    EXPECT_EQ(vertex[0].offset, 0u);
    EXPECT_EQ(vertex[0].size, 64u);
    EXPECT_EQ(vertex[1].type, EffectParameterType::PixelAnchor);
    EXPECT_EQ(vertex[1].offset, 112u);
    EXPECT_EQ(vertex[1].size, 16u);

    // A stage without push constants still has its (empty) list.
    EXPECT_TRUE(manager->getPushConstantList(VK_SHADER_STAGE_FRAGMENT_BIT).empty());
    // Only the two loaded stages have a list. Asking for another one throws, unlike
    // getSpecializationConstantInfos(), which returns an empty result for a stage that was not
    // loaded.
    EXPECT_THROW(manager->getPushConstantList(VK_SHADER_STAGE_GEOMETRY_BIT), std::out_of_range);
}

TEST_F(VulkanShaderResourceManagerTest, PushConstantMembersComeOutSortedByOffset) {
    // Declared at 64 first; the list starts at 0 all the same.
    auto const manager = load(kPlainVertex, R"(#version 450
layout(push_constant) uniform Push {
    layout(offset = 64) vec4 u_pixel_anchor;
    layout(offset = 0) vec4 u_diffuse_color;
} push;
layout(location = 0) out vec4 color;
void main() { color = push.u_pixel_anchor + push.u_diffuse_color; }
)");
    auto const& fragment = manager->getPushConstantList(VK_SHADER_STAGE_FRAGMENT_BIT);
    ASSERT_EQ(fragment.size(), 2u);
    EXPECT_EQ(fragment[0].offset, 0u);
    EXPECT_EQ(fragment[0].type, EffectParameterType::DiffuseColor);
    EXPECT_EQ(fragment[1].offset, 64u);
}

// Both stages use the same constant name with different ids and defaults, so a mix-up between
// stages would show. SCALE is a valid specialization constant, but its name is not known and it is
// dropped.
TEST_F(VulkanShaderResourceManagerTest, OnlyNamedSpecializationConstantsAreKept) {
    auto const manager = load(R"(#version 450
layout(constant_id = 4) const int MAX_TEXTURE_DESCRIPTORS = 2;
layout(constant_id = 5) const float SCALE = 1.0;
layout(location = 0) in vec3 a_position;
void main() { gl_Position = vec4(a_position * SCALE, float(MAX_TEXTURE_DESCRIPTORS)); }
)",
                              R"(#version 450
layout(constant_id = 1) const uint MAX_TEXTURE_DESCRIPTORS = 12u;
layout(location = 0) out vec4 color;
void main() { color = vec4(float(MAX_TEXTURE_DESCRIPTORS)); }
)");
    auto const vertex = manager->getSpecializationConstantInfos(VK_SHADER_STAGE_VERTEX_BIT);
    ASSERT_EQ(vertex.size(), 1u);
    EXPECT_EQ(vertex[0].type, SpecializationConstantType::MaxTextureDescriptors);
    EXPECT_EQ(vertex[0].constantId, 4u);
    // Size in bytes of the constant's value, here a 32-bit int.
    EXPECT_EQ(vertex[0].size, 4u);
    auto const fragment = manager->getSpecializationConstantInfos(VK_SHADER_STAGE_FRAGMENT_BIT);
    ASSERT_EQ(fragment.size(), 1u);
    EXPECT_EQ(fragment[0].constantId, 1u);
    // Only the fragment shader's default sizes the texture arrays.
    EXPECT_EQ(manager->getMaxTextureDescriptors(), 12u);
    EXPECT_TRUE(manager->getSpecializationConstantInfos(VK_SHADER_STAGE_COMPUTE_BIT).empty());
}

// u_view_info follows a mat4, so it lies at offset 64 of its block, and the value written is 16
// bytes. The write goes to baseOffset + 64 and is refused with false if it would end beyond the
// buffer's capacity of 256.
TEST_F(VulkanShaderResourceManagerTest, UniformMemberValuesAreWrittenOnlyWhereTheyFit) {
    auto const manager = load(R"(#version 450
layout(set = 0, binding = 0) uniform Block { mat4 u_mvp; vec4 u_view_info; } frameConst;
layout(location = 0) in vec3 a_position;
void main() { gl_Position = frameConst.u_mvp * vec4(a_position, 1.0) + frameConst.u_view_info; }
)",
                              kPlainFragment);
    float const value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    struct Case {
        const char* name;
        EffectParameterType kind;
        uint32_t set;
        uint32_t binding;
        uint32_t baseOffset;
        bool written;
    };
    // 176 + 64 + 16 = 256 just fits, and 177 gives 257. 0xffffffc0 + 64 is exactly 2^32: in 32-bit
    // arithmetic it would wrap to 0, pass the capacity check and overwrite the start of the
    // buffer, so the sum must be checked in a wider type or without overflow.
    const Case cases[] = {
        {"member at 64 of the block", EffectParameterType::ViewInfo, 0, 0, 0, true},
        {"member of a block placed at 128", EffectParameterType::ViewInfo, 0, 0, 128, true},
        {"ends exactly at the capacity", EffectParameterType::ViewInfo, 0, 0, 176, true},
        {"one byte past the capacity", EffectParameterType::ViewInfo, 0, 0, 177, false},
        {"base offset that would wrap in 32 bits", EffectParameterType::ViewInfo, 0, 0, 0xffffffc0u, false},
        {"no such member", EffectParameterType::ViewScale, 0, 0, 0, false},
        {"no block at that binding", EffectParameterType::ViewInfo, 0, 1, 0, false},
        {"no block in that set", EffectParameterType::ViewInfo, 1, 0, 0, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = std::make_shared<ByteArray>(256);
        std::vector<unsigned char> const zeros(256, 0);
        // Filling the buffer makes all 256 bytes valid, which positioning inside it requires, and
        // gives a known background for the check that nothing was written.
        buffer->writeBuffer(zeros.data(), 256);
        EXPECT_EQ(manager->updateUniformBlockMemberValue(c.kind, c.set, c.binding, buffer, value,
                                                         c.baseOffset, sizeof value),
                  c.written);
        unsigned char const* bytes = buffer->getBegin();
        if (c.written) {
            EXPECT_EQ(std::memcmp(bytes + c.baseOffset + 64, value, sizeof value), 0);
            // A successful write leaves the position just behind the value: 0 + 64 + 16 = 80 for
            // the first case.
            EXPECT_EQ(buffer->getPosition(), c.baseOffset + 64 + sizeof value);
        } else {
            EXPECT_EQ(std::memcmp(bytes, zeros.data(), zeros.size()), 0) << "nothing written";
        }
    }

    // Inside the capacity but past the valid bytes: the byte array refuses the position.
    auto fresh = std::make_shared<ByteArray>(256);
    EXPECT_THROW(manager->updateUniformBlockMemberValue(EffectParameterType::ViewInfo, 0, 0, fresh, value, 0,
                                                        sizeof value),
                 std::out_of_range);
}

// The bad words are tried in the vertex and in the fragment position, so neither stage may skip
// the parse check. The inputs are an empty module, one cut to half its words, and one complete
// except for its first word.
TEST_F(VulkanShaderResourceManagerTest, MalformedSpirvRaisesTheReflectionLibrarysError) {
    std::vector<uint32_t> const good = compileGlsl(VK_SHADER_STAGE_FRAGMENT_BIT, kPlainFragment);
    std::vector<uint32_t> truncated(good.begin(),
                                    good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<uint32_t> wrongMagic = good;
    wrongMagic[0] = 0x12345678;
    for (auto const& words : {std::vector<uint32_t>{}, truncated, wrongMagic}) {
        VulkanShaderResourceManager manager(device_.get());
        EXPECT_THROW(manager.loadFromSpirv(words, good), std::runtime_error);
        EXPECT_THROW(manager.loadFromSpirv(good, words), std::runtime_error);
    }
}

}  // namespace

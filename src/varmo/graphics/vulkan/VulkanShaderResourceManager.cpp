/*
 * Reflects a vertex and a fragment shader from their SPIR-V and turns the result into what
 * pipeline creation needs: vertex inputs, specialization constants, descriptor set layout bindings
 * and push constant ranges. loadFromSpirv runs the extraction steps in a fixed order, and the
 * getters then answer from the tables it filled. Shader variables are tied to engine enums by
 * name, so vertex inputs, constants and block members with unknown names are left out, while
 * descriptors still get their layout binding. updateUniformBlockMemberValue uses the recorded
 * block offsets to write a value into a caller's byte buffer.
 */
#include "varmo/graphics/vulkan/VulkanShaderResourceManager.h"

#include <spirv_glsl.hpp>

#include <algorithm>
#include <string>

#include "varmo/common/Log.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"

namespace varmo::graphics::effect {

using buffer::VertexSemantic;
using common::kTagCore;

namespace {

// Other covers floats and whatever else is neither Int nor UInt; it selects the float row at 32
// bits and the signed rows at 16 and 8.
enum class BaseKind { Signed, Unsigned, Other };

BaseKind baseKindOf(spirv_cross::SPIRType const& type) {
    switch (type.basetype) {
        case spirv_cross::SPIRType::Int:
            return BaseKind::Signed;
        case spirv_cross::SPIRType::UInt:
            return BaseKind::Unsigned;
        default:
            return BaseKind::Other;
    }
}

// Formats by component width and base kind, for one to four components.
// Vulkan wants the numeric type of an input's format to match the shader's
// type, so 8- and 16-bit data read by a signed (or float) input is signed in
// every row.
VkFormat vertexInputFormat(std::uint32_t width, BaseKind kind, std::uint32_t components) {
    static constexpr VkFormat k32Signed[4] = {VK_FORMAT_R32_SINT, VK_FORMAT_R32G32_SINT,
                                              VK_FORMAT_R32G32B32_SINT, VK_FORMAT_R32G32B32A32_SINT};
    static constexpr VkFormat k32Unsigned[4] = {VK_FORMAT_R32_UINT, VK_FORMAT_R32G32_UINT,
                                                VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R32G32B32A32_UINT};
    static constexpr VkFormat k32Float[4] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT,
                                             VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT};
    static constexpr VkFormat k16Unsigned[4] = {VK_FORMAT_R16_UINT, VK_FORMAT_R16G16_UINT,
                                                VK_FORMAT_R16G16B16_UINT, VK_FORMAT_R16G16B16A16_UINT};
    static constexpr VkFormat k16Signed[4] = {VK_FORMAT_R16_SINT, VK_FORMAT_R16G16_SINT,
                                              VK_FORMAT_R16G16B16_SINT, VK_FORMAT_R16G16B16A16_SINT};
    static constexpr VkFormat k8Unsigned[4] = {VK_FORMAT_R8_UINT, VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8B8_UINT,
                                               VK_FORMAT_R8G8B8A8_UINT};
    static constexpr VkFormat k8Signed[4] = {VK_FORMAT_R8_SINT, VK_FORMAT_R8G8_SINT, VK_FORMAT_R8G8B8_SINT,
                                             VK_FORMAT_R8G8B8A8_SINT};
    // The tables are indexed with components - 1, so a count outside 1 to 4 must be turned away
    // before any lookup.
    if (components < 1 || components > 4) {
        return VK_FORMAT_UNDEFINED;
    }
    bool const isUnsigned = kind == BaseKind::Unsigned;
    switch (width) {
        case 32:
            // Only 32-bit data has a float row, so the kind picks among three tables here and
            // between two in the narrower cases. Three float components of width 32 take
            // k32Float[2], which is R32G32B32_SFLOAT.
            return (kind == BaseKind::Signed ? k32Signed
                    : isUnsigned             ? k32Unsigned
                                             : k32Float)[components - 1];
        case 16:
            return (isUnsigned ? k16Unsigned : k16Signed)[components - 1];
        case 8:
            return (isUnsigned ? k8Unsigned : k8Signed)[components - 1];
        // Widths without a table, such as 64 for doubles, have no format here; the caller stores
        // VK_FORMAT_UNDEFINED in the attribute as it is.
        default:
            return VK_FORMAT_UNDEFINED;
    }
}

// The semantic an input is recorded under, and the width of its components in
// the vertex data: the packed variants name their base meaning and fix the
// width; every other input keeps the width of its shader type.
std::pair<VertexSemantic, std::uint32_t> recordedSemantic(VertexSemantic semantic, std::uint32_t typeWidth) {
    // The shader type alone cannot reveal packed vertex data, as a vec2 is 32 bits per component
    // in the shader either way. An input named as UvS is therefore given width 16 and takes 4
    // bytes for two components, where the unpacked one takes 8. A new packed semantic needs a case
    // here, or its offset and stride come out too large.
    switch (semantic) {
        case VertexSemantic::PositionS:
        case VertexSemantic::NormalS:
        case VertexSemantic::UvS:
        case VertexSemantic::LineS:
            return {buffer::BaseVertexSemantic(semantic), 16};
        case VertexSemantic::NormalB:
        case VertexSemantic::UvB:
        case VertexSemantic::ColorB:
        case VertexSemantic::Flag:
            return {buffer::BaseVertexSemantic(semantic), 8};
        default:
            return {semantic, typeWidth};
    }
}

// Texture kinds that name a texture layer entry: "u_screen_texture" to
// "u_diffuse_texture3".
bool isLayeredTextureKind(EffectParameterType kind) {
    // The callers cast an accepted kind straight to TextureLayer, so both enums have to number
    // these six kinds alike.
    auto const value = static_cast<std::int32_t>(kind);
    return value >= 0 && value <= 5;
}

}  // namespace

VulkanShaderResourceManager::VulkanShaderResourceManager(VulkanDevice* device)
    : maxTextureDescriptors_(device->getMaxPerStageDescriptorSampledImages()) {}

bool VulkanShaderResourceManager::loadFromSpirv(std::vector<std::uint32_t> const& vertexSpirv,
                                                std::vector<std::uint32_t> const& fragmentSpirv) {
    spirv_cross::CompilerGLSL const vertex(vertexSpirv.data(), vertexSpirv.size());
    spirv_cross::CompilerGLSL const fragment(fragmentSpirv.data(), fragmentSpirv.size());

    // Only the vertex shader is read for attributes: the stage inputs of a fragment shader are
    // values interpolated from the previous stage, not vertex data.
    _extractVertexAttributes(vertex);

    descriptorSetToLayoutBindings_.clear();
    uniformBlockStructureInfo_.clear();

    // Constants have to be read before the layout bindings, because a texture array sized by a
    // specialization constant takes its descriptor count from maxTextureDescriptors_. The fragment
    // shader's value applies to such arrays in both stages.
    _extractSpecializationConstant(vertex, VK_SHADER_STAGE_VERTEX_BIT);
    _extractSpecializationConstant(fragment, VK_SHADER_STAGE_FRAGMENT_BIT);
    // From here on the texture arrays take the fragment shader's size, not the
    // device limit.
    maxTextureDescriptors_ = fragmentMaxTextureDescriptors_;

    _extractLayoutBindings(vertex, VK_SHADER_STAGE_VERTEX_BIT);
    _extractLayoutBindings(fragment, VK_SHADER_STAGE_FRAGMENT_BIT);

    _extractPushConstants(vertex, VK_SHADER_STAGE_VERTEX_BIT);
    _extractPushConstants(fragment, VK_SHADER_STAGE_FRAGMENT_BIT);
    return true;
}

void VulkanShaderResourceManager::_extractVertexAttributes(spirv_cross::Compiler const& compiler) {
    vertexAttributeTable_.clear();
    // `grouped` below keeps pointers into resources.stage_inputs, so this object must stay alive
    // and unchanged until the loops are done.
    spirv_cross::ShaderResources const resources = compiler.get_shader_resources();

    // binding -> location -> input; the first input at a location stays.
    std::map<std::uint32_t, std::map<std::uint32_t, spirv_cross::Resource const*>> grouped;
    for (auto const& input : resources.stage_inputs) {
        // Inputs without a Binding decoration are gathered under binding 0, which puts them in one
        // interleaved vertex buffer.
        std::uint32_t const binding = compiler.has_decoration(input.id, spv::DecorationBinding)
                                          ? compiler.get_decoration(input.id, spv::DecorationBinding)
                                          : 0;
        std::uint32_t const location = compiler.get_decoration(input.id, spv::DecorationLocation);
        grouped[binding].emplace(location, &input);
    }

    // The inner map is sorted by location, and the offsets are handed out in that order. The
    // vertex data must therefore be packed tightly by ascending location, whatever order the
    // shader declares its inputs in.
    for (auto const& [binding, inputs] : grouped) {
        vulkan::VertexAttributeInfo info;
        std::uint32_t offset = 0;
        for (auto const& [location, input] : inputs) {
            auto const known = buffer::StringToVertexSemantic.find(input->name);
            if (known == buffer::StringToVertexSemantic.end()) {
                // An unknown input takes no bytes, so the inputs after it move up as if it were
                // not declared.
                continue;
            }
            spirv_cross::SPIRType const& type = compiler.get_type(input->type_id);
            auto const [semantic, width] = recordedSemantic(known->second, type.width);
            VkVertexInputAttributeDescription description{};
            description.location = location;
            description.binding = binding;
            description.format = vertexInputFormat(width, baseKindOf(type), type.vecsize);
            description.offset = offset;
            info.attributes.emplace_back(semantic, description);
            // Two inputs, a float vec3 and then a UvS vec2, get offsets 0 and 12: the first adds
            // 32 / 8 * 3 = 12 bytes, the second 16 / 8 * 2 = 4, and the stride ends at 16. No
            // alignment padding is added.
            offset += width / 8 * type.vecsize;
        }
        info.stride = offset;
        // A binding is recorded even if none of its inputs is known, then with stride 0 and no
        // attributes.
        vertexAttributeTable_.emplace(binding, std::move(info));
    }
}

void VulkanShaderResourceManager::_extractSpecializationConstant(spirv_cross::Compiler const& compiler,
                                                                 VkShaderStageFlagBits stage) {
    for (auto const& constant : compiler.get_specialization_constants()) {
        // The match goes by the debug name in the SPIR-V, so a module stripped of its names yields
        // no constants here.
        auto const known = StringToSpecializationConstantType.find(compiler.get_name(constant.id));
        if (known == StringToSpecializationConstantType.end()) {
            continue;
        }
        spirv_cross::SPIRConstant const& value = compiler.get_constant(constant.id);
        // The width is in bits and the record wants bytes: a 32-bit constant gives 4.
        SpecializationConstantInfo const info{known->second, constant.constant_id,
                                              compiler.get_type(value.constant_type).width / 8};
        if (stage == VK_SHADER_STAGE_VERTEX_BIT) {
            vertexSpecializationConstants_.push_back(info);
        } else if (stage == VK_SHADER_STAGE_FRAGMENT_BIT) {
            if (info.type == SpecializationConstantType::MaxTextureDescriptors) {
                // This is the default value written in the SPIR-V. A different value given when
                // the pipeline is specialized does not reach the descriptor counts computed here.
                fragmentMaxTextureDescriptors_ = value.scalar();
            }
            fragmentSpecializationConstants_.push_back(info);
        }
    }
}

void VulkanShaderResourceManager::_extractLayoutBindings(spirv_cross::Compiler const& compiler,
                                                         VkShaderStageFlagBits stage) {
    spirv_cross::ShaderResources const resources = compiler.get_shader_resources();
    // SPIRV-Cross answers 0 for a decoration that is not set, so a resource without explicit
    // numbers reads as set 0, binding 0.
    auto const setOf = [&compiler](spirv_cross::Resource const& r) {
        return compiler.get_decoration(r.id, spv::DecorationDescriptorSet);
    };
    auto const bindingOf = [&compiler](spirv_cross::Resource const& r) {
        return compiler.get_decoration(r.id, spv::DecorationBinding);
    };

    for (auto const& sampler : resources.separate_samplers) {
        std::uint32_t const set = setOf(sampler);
        std::uint32_t const binding = bindingOf(sampler);
        auto const known = StringToEffectParameterType.find(sampler.name);
        if (known != StringToEffectParameterType.end() && IsSamplerParameter(known->second)) {
            // The cast keeps the number, so SamplerLayer must share its values with the sampler
            // kinds. Since emplace keeps an existing entry, a sampler found in both stages stays
            // where the vertex shader put it.
            samplerLayerBindingTable_.emplace(static_cast<texture::SamplerLayer>(known->second),
                                              std::make_pair(set, binding));
        }
        // Added whether or not the name is known, because the set layout has to cover each
        // descriptor the shader declares.
        _addDescriptorSetLayoutBinding(stage, set, binding, VK_DESCRIPTOR_TYPE_SAMPLER, 1);
    }

    for (auto const& image : resources.separate_images) {
        std::uint32_t const set = setOf(image);
        std::uint32_t const binding = bindingOf(image);
        spirv_cross::SPIRType const& type = compiler.get_type(image.type_id);
        std::uint32_t count = 1;
        // A texture that is not an array keeps a count of 1; for an array the first dimension
        // decides.
        if (!type.array.empty()) {
            // An array sized by a specialization constant holds its id, not a size.
            count = type.array_size_literal[0] ? type.array[0] : maxTextureDescriptors_;
        }
        auto const known = StringToEffectParameterType.find(image.name);
        if (known != StringToEffectParameterType.end() && isLayeredTextureKind(known->second)) {
            // The count is stored with the place so that getTextureBindingInfo can tell callers
            // how many descriptors the layer's array has.
            textureLayerBindingTable_.emplace(static_cast<texture::TextureLayer>(known->second),
                                              TextureBindingInfo{set, binding, count});
        }
        _addDescriptorSetLayoutBinding(stage, set, binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, count);
    }

    for (auto const& block : resources.uniform_buffers) {
        VulkanUniformBlockStructureInfo info;
        info.set = setOf(block);
        info.binding = bindingOf(block);
        spirv_cross::SPIRType const& type = compiler.get_type(block.base_type_id);
        // The size comes from the declared member layout: a mat4 at offset 0 followed by a vec4 at
        // 64 gives 80 bytes.
        info.size = static_cast<std::uint32_t>(compiler.get_declared_struct_size(type));
        // The variable's own name decides, not the block type's (which is what
        // the resource is named after).
        bool const frameConstant = compiler.get_name(block.id).find("Const") != std::string::npos;
        // The block kind and the descriptor type passed below must follow the same test. A dynamic
        // uniform buffer takes its offset when the set is bound, while a frame constant block is
        // bound as a plain uniform buffer.
        info.blockKind = frameConstant ? VulkanUniformBlockStructureInfo::kFrameConstant
                                       : VulkanUniformBlockStructureInfo::kDynamic;
        for (std::uint32_t i = 0; i < type.member_types.size(); ++i) {
            auto const known =
                StringToEffectParameterType.find(compiler.get_member_name(block.base_type_id, i));
            if (known != StringToEffectParameterType.end()) {
                // Byte offset from the start of the block; updateUniformBlockMemberValue adds it
                // to the caller's base offset. Members with unknown names get no entry and so
                // cannot be written that way.
                info.members[known->second] = compiler.type_struct_member_offset(type, i);
            }
        }
        // Copied out first, because both numbers are needed again after `info` has been moved into
        // the table.
        std::uint32_t const set = info.set;
        std::uint32_t const binding = info.binding;
        // Assignment replaces an earlier entry, so for a block that both stages declare the
        // fragment shader's description is the one that stays.
        uniformBlockStructureInfo_[{set, binding}] = std::move(info);
        _addDescriptorSetLayoutBinding(
            stage, set, binding,
            frameConstant ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1);
    }
}

void VulkanShaderResourceManager::_addDescriptorSetLayoutBinding(VkShaderStageFlagBits stage,
                                                                 std::uint32_t set, std::uint32_t binding,
                                                                 VkDescriptorType type, std::uint32_t count) {
    VkDescriptorSetLayoutBinding const entry{binding, type, count, static_cast<VkShaderStageFlags>(stage),
                                             nullptr};
    // The first resource of a set creates its list and cannot clash with anything, so the search
    // for a shared binding is skipped.
    auto found = descriptorSetToLayoutBindings_.find(set);
    if (found == descriptorSetToLayoutBindings_.end()) {
        descriptorSetToLayoutBindings_.emplace(set, std::vector<VkDescriptorSetLayoutBinding>{entry});
        return;
    }
    // A resource that both stages declare is one binding seen from both: a
    // set layout may not name a binding number twice.
    bool shared = false;
    for (auto& existing : found->second) {
        if (existing.binding == binding) {
            // A conflict of types is only logged: the type and count seen first stay, and the new
            // stage is still added.
            if (existing.descriptorType != type) {
                common::log2Warn(kTagCore, "set %u binding %u is declared with descriptor types %d and %d",
                                 set, binding, static_cast<int>(existing.descriptorType),
                                 static_cast<int>(type));
            }
            // A block declared in both stages starts with the vertex bit 0x1 and gains the
            // fragment bit 0x10, giving one entry with flags 0x11.
            existing.stageFlags |= stage;
            shared = true;
        }
    }
    if (!shared) {
        found->second.push_back(entry);
    }
}

void VulkanShaderResourceManager::_extractPushConstants(spirv_cross::Compiler const& compiler,
                                                        VkShaderStageFlagBits stage) {
    std::vector<PushConstantStructureInfo> list;
    spirv_cross::ShaderResources const resources = compiler.get_shader_resources();
    for (auto const& block : resources.push_constant_buffers) {
        // SPIRV-Cross reports just the members that the shader's code actually accesses, so a
        // declared but unused member gets no range.
        for (auto const& range : compiler.get_active_buffer_ranges(block.id)) {
            auto const known =
                StringToEffectParameterType.find(compiler.get_member_name(block.base_type_id, range.index));
            if (known != StringToEffectParameterType.end()) {
                // The size goes in before the offset, the reverse of VkPushConstantRange; swapping
                // them would still compile.
                list.push_back({known->second, static_cast<std::uint32_t>(range.range),
                                static_cast<std::uint32_t>(range.offset)});
            }
        }
    }
    // Active ranges come in the order the code reaches them, not by place in the block. After
    // sorting, members accessed at 64 and then 0 are listed as 0, 64.
    std::stable_sort(list.begin(), list.end(),
                     [](auto const& a, auto const& b) { return a.offset < b.offset; });
    // Stored even when empty, so a load replaces the stage's earlier list if the new shader has no
    // push constants.
    pushConstantLists_[stage] = std::move(list);
}

std::vector<VkVertexInputBindingDescription> VulkanShaderResourceManager::getVertexInputBindingDescriptions(
    VkVertexInputRate rate) const {
    std::vector<VkVertexInputBindingDescription> bindings;
    // One `rate` applies to all bindings, so a mix of per-vertex and per-instance buffers cannot
    // be expressed through this call.
    for (auto const& [binding, info] : vertexAttributeTable_) {
        bindings.push_back({binding, info.stride, rate});
    }
    return bindings;
}

std::vector<VkVertexInputAttributeDescription>
VulkanShaderResourceManager::getVertexInputAttributeDescriptions() const {
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (auto const& [binding, info] : vertexAttributeTable_) {
        // The bindings are flattened into one list; each description already carries its own
        // binding number, so nothing is lost.
        for (auto const& [semantic, description] : info.attributes) {
            attributes.push_back(description);
        }
    }
    return attributes;
}

bool VulkanShaderResourceManager::getTextureBindingInfo(texture::TextureLayer layer, std::uint32_t& set,
                                                        std::uint32_t& binding, std::uint32_t& count) const {
    auto const found = textureLayerBindingTable_.find(layer);
    // The output arguments are left untouched when the layer is not known, so callers must look at
    // the result before using them.
    if (found == textureLayerBindingTable_.end()) {
        return false;
    }
    set = found->second.set;
    binding = found->second.binding;
    count = found->second.descriptorCount;
    return true;
}

std::vector<SpecializationConstantInfo> VulkanShaderResourceManager::getSpecializationConstantInfos(
    std::uint32_t stage) const {
    // `stage` is compared as a whole value, not tested as a mask: a combination of both bits
    // matches neither case and gives an empty list.
    if (stage == VK_SHADER_STAGE_VERTEX_BIT) {
        return vertexSpecializationConstants_;
    }
    if (stage == VK_SHADER_STAGE_FRAGMENT_BIT) {
        return fragmentSpecializationConstants_;
    }
    return {};
}

bool VulkanShaderResourceManager::updateUniformBlockMemberValue(
    EffectParameterType type, std::uint32_t set, std::uint32_t binding,
    std::shared_ptr<base::container::ByteArray> const& buffer, const void* data, std::uint32_t baseOffset,
    std::uint32_t size) {
    auto const block = uniformBlockStructureInfo_.find({set, binding});
    // False means that nothing was written. A caller may thus offer a parameter that this shader
    // does not declare and carry on.
    if (block == uniformBlockStructureInfo_.end() || buffer == nullptr) {
        return false;
    }
    auto const member = block->second.members.find(type);
    if (member == block->second.members.end()) {
        return false;
    }
    // In 64 bits, so that a large base offset cannot wrap past the check.
    std::uint64_t const position = std::uint64_t{baseOffset} + member->second;
    // Ending exactly at the capacity is allowed: base offset 256, member offset 64 and size 64
    // reach 384, which fits a buffer of 384 bytes but not one of 383.
    if (position + size > buffer->getCapacity()) {
        return false;
    }
    // This moves the position of a buffer shared with the caller, so code that appends to the same
    // buffer has to set its own position again.
    buffer->setPosition(static_cast<std::uint32_t>(position));
    buffer->writeBuffer(data, size);
    return true;
}

}  // namespace varmo::graphics::effect

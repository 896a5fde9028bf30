/*
 * Manages a GL program object from creation through linking to feeding its uniforms. upload links
 * two shaders, asks the context for the program's parameters and attributes, and sorts them into
 * sampler slots and lookup maps, from which getParameter serves callers. upload therefore has to
 * come before getParameter, and before release, which detaches the shader handles recorded there.
 * The functions that send values check the parameter's data type first and throw instead of
 * passing on one they do not handle.
 */
#include "varmo/graphics/gles/ShaderProgram.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "varmo/common/Log.h"

namespace varmo::graphics::effect {

namespace {

// Depends on the numbering of UniformDataType: both bounds are inclusive enum values, so
// renumbering that enum means changing them too.
bool isSamplerType(UniformDataType type) {
    auto const value = static_cast<std::int32_t>(type);
    return value >= 24 && value <= 26;
}

// Shared by the three value uploaders, so the message is the same for whatever type was refused,
// for instance a Float32 parameter given to uploadMatrixParameter.
[[noreturn]] void refuseType() {
    throw std::runtime_error("integer uniform parameter type is not supported.");
}

}  // namespace

ShaderProgram::ShaderProgram(std::shared_ptr<device::IRenderingContext> context_)
    : context(std::move(context_)) {
    handle = context->makeProgram();
}

ShaderProgram::~ShaderProgram() {
    // The shared pointer keeps the context alive until this call.
    context->deleteProgram(handle);
}

void ShaderProgram::upload(std::uint32_t vertexShader_, std::uint32_t fragmentShader_,
                           std::vector<EffectParameterType> const& usedKinds) {
    context->compileProgram(handle, vertexShader_, fragmentShader_);
    vertexShader = vertexShader_;
    fragmentShader = fragmentShader_;

    std::vector<std::shared_ptr<ShaderVertexAttribute>> attributes;
    std::vector<std::shared_ptr<IEffectParameter>> parameters;
    context->extractProgramParameters(handle, attributes, parameters);

    for (auto const& parameter : parameters) {
        if (!isSamplerType(parameter->getDataType())) {
            continue;
        }
        if (parameter->getDataType() != UniformDataType::Sampler2D) {
            // Thrown after linking but before the loops below, so this call has registered no
            // parameters or attributes by then.
            throw std::logic_error("not implemented");
        }
        // The kind serves as both array slot and texture unit: kind 3 fills slot 3 and samples
        // unit 3, while kind 7 is past the last slot and is logged. usedKinds plays no part in
        // this loop.
        auto const kind = static_cast<std::int32_t>(parameter->getId());
        if (kind < 0 || static_cast<std::size_t>(kind) >= kSamplerSlots) {
            // Only texture kinds name a texture unit.
            common::log2Error(common::kTagCore, "sampler uniform %s of kind %d has no texture unit",
                              parameter->getName().c_str(), kind);
            continue;
        }
        activeSamplers[static_cast<std::size_t>(kind)] =
            std::make_shared<texture::Sampler>(TextureTargetType::Target2D, static_cast<std::uint32_t>(kind),
                                               static_cast<std::int32_t>(parameter->getHandle()));
    }

    for (auto const& parameter : parameters) {
        EffectParameterType const kind = parameter->getId();
        if (std::find(usedKinds.begin(), usedKinds.end(), kind) != usedKinds.end()) {
            // emplace keeps the first parameter of a kind and ignores a duplicate. Kinds left out
            // here make getParameter throw.
            activeParameters.emplace(kind, parameter);
        } else {
            common::log2Debug(common::kTagCore, "not binded parameter: %d", static_cast<int>(kind));
        }
    }
    for (auto const& attribute : attributes) {
        vertexAttributes.emplace(attribute->semantic, attribute);
    }
}

// Leaves the program itself in place for the destructor to delete; in GL, a linked program stays
// usable after its shaders are detached.
void ShaderProgram::release() {
    context->detachShader(handle, vertexShader);
    context->detachShader(handle, fragmentShader);
}

std::shared_ptr<IEffectParameter> const& ShaderProgram::getParameter(EffectParameterType kind) const {
    auto const it = activeParameters.find(kind);
    if (it == activeParameters.end()) {
        // A kind without an entry in the name table is logged as its number.
        auto const name = EffectParameterTypeToString.find(kind);
        std::string const text =
            name != EffectParameterTypeToString.end() ? std::string(name->second) : std::to_string(int(kind));
        common::log2Error(common::kTagCore, "INVALID SHADER PARAM %s", text.c_str());
        throw std::logic_error("invalid parameter type");
    }
    return it->second;
}

void ShaderProgram::uploadMatrixParameter(std::shared_ptr<IEffectParameter> const& parameter,
                                          math::algebra::Matrix4T<float, float> const& matrix) {
    if (parameter->getDataType() != UniformDataType::Float4x4) {
        refuseType();
    }
    context->updateParameterMatrix4fv(handle, parameter->getHandle(), matrix.m, 1, false);
}

void ShaderProgram::uploadVectorParameter(std::shared_ptr<IEffectParameter> const& parameter,
                                          math::algebra::Vector4T<float, float> const& vector) {
    if (parameter->getDataType() != UniformDataType::Float4) {
        refuseType();
    }
    // Copied into an array so that the four floats are contiguous whatever the layout of the
    // vector type.
    float const values[4] = {vector.x, vector.y, vector.z, vector.w};
    context->updateParameter4fv(handle, parameter->getHandle(), values, 1);
}

// Reads 1, 4 or 16 floats from data depending on the type, so the caller must supply at least that
// many.
void ShaderProgram::uploadParameter(std::shared_ptr<IEffectParameter> const& parameter, const void* data,
                                    int) {
    auto const* values = static_cast<const float*>(data);
    switch (parameter->getDataType()) {
        case UniformDataType::Float32:
            context->updateParameter1fv(handle, parameter->getHandle(), values, 1);
            break;
        case UniformDataType::Float4:
            context->updateParameter4fv(handle, parameter->getHandle(), values, 1);
            break;
        case UniformDataType::Float4x4:
            context->updateParameterMatrix4fv(handle, parameter->getHandle(), values, 1, false);
            break;
        default:
            refuseType();
    }
}

}  // namespace varmo::graphics::effect

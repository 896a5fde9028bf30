#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/effect/IEffectParameter.h"
#include "varmo/graphics/effect/ShaderVertexAttribute.h"
#include "varmo/graphics/texture/Sampler.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::graphics::effect {

// One linked GL program with what the engine feeds it: vertex inputs by
// semantic, bound parameters by kind, and a sampler slot per texture kind.
// Render thread only.
class ShaderProgram : public base::object::ObjectBase<base::object::IObject> {
public:
    // One slot per texture kind, ScreenTexture to DiffuseTexture4.
    static constexpr std::size_t kSamplerSlots = 7;
    using Samplers = std::array<std::shared_ptr<texture::Sampler>, kSamplerSlots>;

    explicit ShaderProgram(std::shared_ptr<device::IRenderingContext> context);
    ~ShaderProgram() override;

    // Links and reflects; parameters whose kind is not in `usedKinds` are not
    // bound. A non-2-D sampler throws std::logic_error("not implemented").
    void upload(std::uint32_t vertexShader, std::uint32_t fragmentShader,
                std::vector<EffectParameterType> const& usedKinds);
    void release();

    std::uint32_t getHandle() const { return handle; }
    Samplers const& getActiveSamplers() const { return activeSamplers; }
    std::map<buffer::VertexSemantic, std::shared_ptr<ShaderVertexAttribute>> const& getVertexAttributes()
        const {
        return vertexAttributes;
    }
    std::map<EffectParameterType, std::shared_ptr<IEffectParameter>> const& getActiveParameters() const {
        return activeParameters;
    }
    // An inactive kind logs and throws std::logic_error("invalid parameter type").
    std::shared_ptr<IEffectParameter> const& getParameter(EffectParameterType kind) const;

    // The program must be current. Refused data types throw std::runtime_error.
    void uploadMatrixParameter(std::shared_ptr<IEffectParameter> const& parameter,
                               math::algebra::Matrix4T<float, float> const& matrix);
    void uploadVectorParameter(std::shared_ptr<IEffectParameter> const& parameter,
                               math::algebra::Vector4T<float, float> const& vector);
    // `data` holds as many floats as the parameter's type needs; `length` is
    // not read.
    void uploadParameter(std::shared_ptr<IEffectParameter> const& parameter, const void* data, int length);

private:
    std::shared_ptr<device::IRenderingContext> context;
    std::map<buffer::VertexSemantic, std::shared_ptr<ShaderVertexAttribute>> vertexAttributes;
    std::map<EffectParameterType, std::shared_ptr<IEffectParameter>> activeParameters;
    Samplers activeSamplers;
    std::uint32_t handle = 0;
    std::uint32_t vertexShader = 0;
    std::uint32_t fragmentShader = 0;
};

}  // namespace varmo::graphics::effect

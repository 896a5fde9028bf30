#pragma once

#include <cstdint>

#include "varmo/graphics/effect/EffectParameterBase.h"

namespace varmo::graphics::effect {

// A shader uniform of the OpenGL ES back end; the handle is the uniform
// location.
class EffectParameter : public EffectParameterBase {
public:
    EffectParameter(EffectParameterType kind, UniformDataType dataType, std::int32_t count,
                    std::uint32_t handle)
        : EffectParameterBase(kind, dataType, count), _handle(handle) {}

    std::uint32_t getHandle() const override { return _handle; }
    void setHandle(std::uint32_t handle) { _handle = handle; }

private:
    std::uint32_t _handle;
};

}  // namespace varmo::graphics::effect

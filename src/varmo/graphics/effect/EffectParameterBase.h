#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/effect/IEffectParameter.h"

namespace varmo::graphics::effect {

// Everything of a shader uniform except its back-end handle. Array uniforms
// are not supported: the count is always 1.
class EffectParameterBase : public base::object::ObjectBase<IEffectParameter> {
public:
    static constexpr int kDefaultValueSize = 64;

    // Throws std::logic_error when `count` is not 1. A kind without a name in
    // the kind-to-name table gets an empty name.
    EffectParameterBase(EffectParameterType kind, UniformDataType dataType, std::int32_t count);

    // Copies `length` bytes to the start of the default value; more than 64
    // (or a negative length) throws std::runtime_error and changes nothing.
    void setDefaultValue(const void* data, int length) override;
    // Always reports and copies all 64 bytes.
    bool getDefaultValue(void* out, int* length) const override;
    bool isUpdated() const override { return _updatedFlag; }
    void updated() override { _updatedFlag = true; }
    void reset() override { _updatedFlag = false; }
    std::string const& getName() const override { return _name; }
    UniformDataType getDataType() const override { return _dataType; }
    std::int32_t getCount() const override { return _count; }
    EffectParameterType getId() const override { return _id; }

private:
    bool _updatedFlag = false;
    std::string _name;
    std::array<unsigned char, kDefaultValueSize> _defaultValue{};
    EffectParameterType _id;
    std::int32_t _count;
    UniformDataType _dataType;
};

}  // namespace varmo::graphics::effect

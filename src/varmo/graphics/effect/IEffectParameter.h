/*
 * Declares how a shader uniform is seen without its back end: a fixed identity to read, plus a
 * default value and an updated mark that can change.
 */
#pragma once

#include <cstdint>
#include <string>

#include "varmo/base/object/IObject.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/effect/EffectParameterType.h"

namespace varmo::graphics::effect {

// One shader uniform as a back end's reflection found it.
class IEffectParameter : public base::object::IObject {
public:
    virtual void setDefaultValue(const void* data, int length) = 0;
    // `out` must hold 64 bytes.
    virtual bool getDefaultValue(void* out, int* length) const = 0;
    virtual bool isUpdated() const = 0;
    virtual void updated() = 0;
    virtual void reset() = 0;
    virtual std::string const& getName() const = 0;
    virtual UniformDataType getDataType() const = 0;
    virtual std::int32_t getCount() const = 0;
    // The number range tells the value's source: 12 is computed from the model transform, 4001
    // comes from the view.
    virtual EffectParameterType getId() const = 0;
    virtual std::uint32_t getHandle() const = 0;
};

}  // namespace varmo::graphics::effect

#pragma once

#include <cstdint>

#include "varmo/base/object/IObject.h"

namespace varmo::graphics::buffer {

// A GPU render buffer (depth or stencil storage of a render target).
class IRenderBuffer : public base::object::IObject {
public:
    virtual std::uint32_t getWidth() const = 0;
    virtual std::uint32_t getHeight() const = 0;
    virtual std::uint32_t getHandle() const = 0;
};

}  // namespace varmo::graphics::buffer

#pragma once

#include <cstdint>

#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::event {

// A plain event record; subsystems derive their own payload records from it.
class Event : public object::ObjectBase<object::IObject> {
public:
    Event() = default;
    Event(object::IObject* sender_, std::uint32_t type_, std::uint32_t actionType_ = 0)
        : sender(sender_), type(type_), actionType(actionType_) {}

    object::IObject* sender = nullptr;
    std::uint32_t type = 0;
    std::uint32_t actionType = 0;
};

}  // namespace varmo::base::event

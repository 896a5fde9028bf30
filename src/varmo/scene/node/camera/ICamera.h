#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"

namespace varmo::scene::node::camera {

namespace lense {
class ILense;
}

// What drawing reads from a camera. The scene library owns this interface and
// adds its other operations.
class ICamera : public base::object::IObject {
public:
    virtual std::shared_ptr<lense::ILense> getLense() const = 0;
};

}  // namespace varmo::scene::node::camera

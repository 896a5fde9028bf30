#pragma once

#include "varmo/base/object/IObject.h"
#include "varmo/graphics/ValueTypes.h"

namespace varmo::scene::node::camera::lense {

// What drawing reads from a camera's lens. The scene library owns this
// interface and adds its other operations.
class ILense : public base::object::IObject {
public:
    virtual double getNear() const = 0;
    virtual double getFar() const = 0;
    virtual double getFov() const = 0;
    virtual double getAspectRatio() const = 0;
    virtual graphics::Matrix4T<double, double> const& getProjectionTransform() const = 0;
    // Whether the field of view is the vertical one.
    virtual bool getUseFovY() const = 0;
};

}  // namespace varmo::scene::node::camera::lense

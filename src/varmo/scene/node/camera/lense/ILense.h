#pragma once

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::scene::node::camera::lense {

// Turns camera space into clip space for one camera. Setters only store and
// mark the lens dirty; buildTransform rebuilds. The two weights relate camera
// height and visible extent whatever the lens: extent = 2 x height x tan weight.
class ILense : public base::object::IObject {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Matrix4 = math::algebra::Matrix4T<double, double>;

    virtual Vector3 project(Vector3 const& v) const = 0;
    virtual Vector3 unproject(Vector3 const& v) const = 0;
    // True when the projection was rebuilt.
    virtual bool buildTransform() = 0;
    virtual double getTanWeight() const = 0;
    virtual double getCosWeight() const = 0;
    // 0 perspective, 1 orthographic.
    virtual int getType() const = 0;
    virtual void setNear(double value) = 0;
    virtual double getNear() const = 0;
    virtual void setFar(double value) = 0;
    virtual double getFar() const = 0;
    // Radians.
    virtual void setFov(double value) = 0;
    virtual double getFov() const = 0;
    virtual void setAspectRatio(double value) = 0;
    virtual double getAspectRatio() const = 0;
    virtual Matrix4 const& getProjectionTransform() const = 0;
    virtual Matrix4 const& getUnprojectionTransform() const = 0;
    // Whether the field of view spans the vertical axis.
    virtual void setUseFovY(bool value) = 0;
    virtual bool getUseFovY() const = 0;
};

}  // namespace varmo::scene::node::camera::lense

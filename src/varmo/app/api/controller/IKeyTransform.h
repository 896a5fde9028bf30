#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/interpolation/InterpolationMethod.h"

namespace varmo::scene::node {
class INode;
}

namespace varmo::app::api::controller {

// The channels a duration or an easing applies to. Any other value acts as
// All.
enum class InterpolationType : std::int32_t {
    All = 0,
    PositionX = 1,
    PositionY = 2,
    PositionZ = 3,
    Position = 4,
    Scale = 5,
    Rotation = 6,
};

// One leg of a node's animation: position, scale and orientation from a
// start to an end value, each channel with its own duration and easing.
class IKeyTransform : public base::object::IObject {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;
    using InterpolationMethod = math::interpolation::InterpolationMethod;

    // Places the node for `ms` milliseconds into the key; true once the key
    // has finished.
    virtual bool animate(unsigned int ms) = 0;
    virtual void setPosition(Vector3 const& position) = 0;
    virtual void setOrientation(Quaternion const& orientation) = 0;
    virtual void setScale(Vector3 const& scale) = 0;
    virtual void setInterpolationMethod(InterpolationType type, InterpolationMethod method) = 0;
    virtual void setDuration(InterpolationType type, unsigned int ms) = 0;
    virtual unsigned int getDuration() const = 0;
    // Also takes the start values from the node.
    virtual void setNode(std::shared_ptr<scene::node::INode> const& node) = 0;
    virtual void enableScale(bool enable) = 0;
    virtual void enableRotate(bool enable) = 0;
    virtual void enableTranslate(bool enable) = 0;
    virtual void setStartOrientation(Quaternion const& orientation) = 0;
    virtual void setStartPosition(Vector3 const& position) = 0;
    virtual void setStartScale(Vector3 const& scale) = 0;
};

}  // namespace varmo::app::api::controller

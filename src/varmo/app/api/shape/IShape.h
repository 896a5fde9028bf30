#pragma once

#include <cstdint>
#include <string>

#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::app::api::shape {

// Placement, tint, z-order and visibility of a host shape. Setters act at
// once on an enabled shape; before that they are stored and applied when it
// is enabled. Getters answer the stored values.
class IShape {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;
    using Vector4f = math::algebra::Vector4T<float, float>;

    virtual ~IShape() = default;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShow() const = 0;
    virtual void setPosition(Vector3 const& position) = 0;
    virtual Vector3 const& getPosition() const = 0;
    virtual void setScale(Vector3 const& scale) = 0;
    virtual Vector3 const& getScale() const = 0;
    virtual void setOrientation(Quaternion const& orientation) = 0;
    virtual Quaternion const& getOrientation() const = 0;
    virtual void setDiffuseColor(Vector4f const& color) = 0;
    virtual Vector4f const& getDiffuseColor() const = 0;
    virtual std::string const& getId() const = 0;
    virtual void setZOrder(std::int32_t zOrder) = 0;
    virtual std::int32_t const& getZOrder() const = 0;
};

}  // namespace varmo::app::api::shape

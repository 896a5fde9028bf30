#pragma once

#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::gui {

// An information window anchored to a map position, as far as the camera
// reads it. The window is an API object that holds its drawable GUI, not a
// GUI itself.
class IInfoWindow : public base::object::IObject {
public:
    // Pixels.
    virtual base::toolkit::SizeT<unsigned int> getViewSize() const = 0;
    // Map metres.
    virtual math::algebra::Vector3T<double, double> getPosition() const = 0;
};

}  // namespace varmo::app::api::gui

#pragma once

#include "varmo/app/api/gui/IGui.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::gui {

// An information window anchored to a map position, as far as the camera
// reads it.
class IInfoWindow : public IGui {
public:
    // Pixels.
    virtual base::toolkit::SizeT<unsigned int> getViewSize() const = 0;
    // Map metres.
    virtual math::algebra::Vector3T<double, double> getPosition() const = 0;
};

}  // namespace varmo::app::api::gui

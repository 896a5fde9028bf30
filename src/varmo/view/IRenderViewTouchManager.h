#pragma once

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::view {

// Turns taps and focus changes of the touch pipeline into events of one view.
// Points are view-local pixels.
class IRenderViewTouchManager : public base::object::IObject {
public:
    using Point = math::algebra::Vector2T<float, float>;

    // Always dispatches the view's tap event with the point.
    virtual void sendTapEvent(Point const& point) = 0;
    // Dispatches the view's focus event only when the value changes.
    virtual void setFocus(bool focused, Point const& point) = 0;
    virtual bool isFocused() const = 0;
};

}  // namespace varmo::view

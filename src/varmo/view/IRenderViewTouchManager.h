#pragma once

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::view {

// Turns taps and focus changes of the touch pipeline into events of one view.
// Points are view-local pixels.
class IRenderViewTouchManager : public base::object::IObject {
public:
    using Point = math::algebra::Vector2T<float, float>;

    // Dispatches the view's tap event with the point, unless the touch was
    // a GUI's (see setTouchOnGui).
    virtual void sendTapEvent(Point const& point) = 0;
    // Whether the last touch began on a GUI of the view: its tap is the
    // GUI's, which reports it itself, and never the view's.
    virtual void setTouchOnGui(bool onGui) = 0;
    // Dispatches the view's focus event only when the value changes.
    virtual void setFocus(bool focused, Point const& point) = 0;
    virtual bool isFocused() const = 0;
};

}  // namespace varmo::view

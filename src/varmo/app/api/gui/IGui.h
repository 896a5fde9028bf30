#pragma once

#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::app::api::gui {

// A GUI of a view (sprite GUI, information window, compass, scale bar, logo).
// What the application events read of it: its name, the GUI id the host sees.
class IGui : public base::object::IObject {
public:
    virtual std::string const& getName() const = 0;
};

}  // namespace varmo::app::api::gui

#pragma once

#include "varmo/app/api/gui/IScreenGui.h"

namespace varmo::app::api::gui {

// The map's logo in a corner of a view, kept inside the viewport. Not
// clickable. Render thread only.
class ILogo : public IScreenGui {};

}  // namespace varmo::app::api::gui

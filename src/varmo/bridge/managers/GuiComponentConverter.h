#pragma once

#include <memory>
#include <string>

#include "varmo/api/gui/GuiTypes.h"
#include "varmo/app/api/gui/LayoutInfo.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"

namespace varmo::sdk {
class GuiAnimatedImage;
class GuiButton;
class GuiComponentBase;
class GuiImage;
class GuiLayout;
class GuiText;
}  // namespace varmo::sdk

namespace varmo::bridge {

class MapAppModule;

// A host's component tree as the engine's builder records, read through the
// components' getters when called (inside the GUI bridge's commands, so the
// engine gets the tree as it is in that frame). Every image goes through the
// module's host-image road anew; host colours through the engine
// interface's conversion; 64-bit host values keep their low 32 bits. Class
// operations only, no state.
//
// A component the engine has no record for (a type outside the eight, a
// text, image, button, animated image or layout type on an object that is
// not one) converts to nothing with one warning, and its parent leaves it
// out; so does a tree nested deeper than kMaxDepth, which only a loop made
// through a group's own list can build.
class GuiComponentConverter {
public:
    using DataPtr = app::api::gui::builder::GuiComponentDataPtr;

    static constexpr int kMaxDepth = 256;

    GuiComponentConverter() = delete;

    // The record of the component's kind, with the component's ID, padding,
    // origin and alignment; null for a null component. A null module gives
    // every image record an empty image.
    static DataPtr convertGuiComponent(sdk::GuiComponentBase const* component, std::string const& viewName,
                                       MapAppModule const* appModule);

    // Fewer than two parts: a single-format label that may draw emoji (no
    // parts: an empty one); otherwise a text box of every part in order.
    static DataPtr convertGuiText(sdk::GuiText const& text);
    // Type 0 keeps the size as given; any other type makes a stretchable
    // image whose size, when either side is 0, is its image's (0 x 0 without
    // image data).
    static DataPtr convertGuiImage(sdk::GuiImage const& image, std::string const& viewName,
                                   MapAppModule const* appModule);
    // A stretchable image's fields, then the pressed image when there is
    // one; the on image stays empty.
    static DataPtr convertGuiButton(sdk::GuiButton const& button, std::string const& viewName,
                                    MapAppModule const* appModule);
    // The children in list order, a dividing line after each one unless it
    // is the object the list ends with.
    static DataPtr convertGuiLayout(sdk::GuiLayout const& layout, std::string const& viewName,
                                    MapAppModule const* appModule);
    static DataPtr convertGuiAnimatedImage(sdk::GuiAnimatedImage const& image, std::string const& viewName,
                                           MapAppModule const* appModule);

    // The engine's alignment: the low 32 bits of each value, unchecked.
    static app::api::gui::LayoutInfo layoutOf(sdk::GuiAlignment alignment);
};

}  // namespace varmo::bridge

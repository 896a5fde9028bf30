#pragma once

#include <memory>
#include <string>

namespace varmo::geometry::style {
class IStyle;
class IStyles;
class IStylesSet;
}  // namespace varmo::geometry::style

namespace varmo::app::api::shape::style {

// A shape style set as shapes and their components see it; Datas is the
// record it was made from.
template <class Datas>
class IShapeStyle {
public:
    virtual ~IShapeStyle() = default;

    // The style of a style index; an index without a style gets the
    // palette's first style. Empty once the set is released.
    virtual std::shared_ptr<geometry::style::IStyle> const& getStyle(unsigned int index) const = 0;
    virtual std::shared_ptr<geometry::style::IStylesSet> const& getStylesSet() const = 0;
    virtual Datas const& getDatas() const = 0;
    virtual std::string const& getId() const = 0;

    // The palette built at initialisation; empty before and after release.
    virtual std::shared_ptr<geometry::style::IStyles> const& getStyles() const = 0;
    // The name the palette is filed under in the styles set, and so the key
    // of the buffers drawn with it: unique to this object, whatever its id.
    virtual std::string const& getStylesName() const = 0;
};

}  // namespace varmo::app::api::shape::style

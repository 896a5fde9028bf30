#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/shape/style/PolylineStyleData.h"

namespace varmo::geometry::style {
class IStyle;
class IStyles;
class IStylesSet;
}  // namespace varmo::geometry::style

namespace varmo::app::api::shape::style {

// A polyline style set as polylines and their components see it.
class IPolylineStyle {
public:
    virtual ~IPolylineStyle() = default;

    virtual std::shared_ptr<geometry::style::IStylesSet> const& getStylesSet() const = 0;
    // The style of a style index; an index without a style gets the
    // palette's first style. Empty once the set is released.
    virtual std::shared_ptr<geometry::style::IStyle> const& getStyle(unsigned int index) const = 0;
    virtual PolylineMultiStyleDatas const& getDatas() const = 0;
    virtual std::string const& getId() const = 0;

    // The palette built at initialisation; empty before and after release.
    virtual std::shared_ptr<geometry::style::IStyles> const& getStyles() const = 0;
    // The name the palette is filed under in the styles set, and so the key
    // of the buffers drawn with it: unique to this object, whatever its id.
    virtual std::string const& getStylesName() const = 0;
};

}  // namespace varmo::app::api::shape::style

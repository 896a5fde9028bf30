#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/route/style/RouteStyleData.h"

namespace varmo::geometry::style {
class IStyles;
class IStylesSet;
}  // namespace varmo::geometry::style

namespace varmo::app::api::route::style {

// A route style set as routes and their components see it. Immutable once
// initialised; nothing here locks.
class IRouteStyle {
public:
    virtual ~IRouteStyle() = default;

    virtual std::shared_ptr<geometry::style::IStylesSet> const& getStylesSet() const = 0;
    // The per-level line palette (key: line style index); empty before
    // initialisation and after release.
    virtual std::shared_ptr<geometry::style::IStyles> const& getStyles() const = 0;
    // The pattern atlas (key: 10000 + pattern index); same life.
    virtual std::shared_ptr<geometry::style::IStyles> const& getPatternStyles() const = 0;
    virtual RouteMultiStyleDatas const& getDatas() const = 0;
    virtual std::string const& getId() const = 0;
};

}  // namespace varmo::app::api::route::style

#pragma once

#include <memory>
#include <vector>

#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/route/RouteData.h"

namespace varmo::scene::node::shape {
class IShape;
}

namespace varmo::app::api::route::component {

// The drawn geometry of one route: a line shape and a pattern shape, their
// levels of detail built once in the background and their visible pieces
// rebuilt before every drawn frame.
class IRouteComponents : public IApiObject {
public:
    using ShapePtr = std::shared_ptr<scene::node::shape::IShape>;

    // Empty before initialisation (and after a build that threw).
    virtual ShapePtr const& getShape() const = 0;
    virtual ShapePtr const& getPatternShape() const = 0;
    // Render thread, before a drawn frame: the pieces in view at the current
    // level, tessellated and uploaded.
    virtual void update() = 0;
    // Only the pointer: nothing is rebuilt.
    virtual void setStyle(std::shared_ptr<style::IRouteStyle> const& style) = 0;
    // New, uninitialised components of the same route, engine and view.
    virtual std::shared_ptr<IRouteComponents> createComponents(
        std::vector<RoutePointsData> const& segments, std::shared_ptr<style::IRouteStyle> const& style) = 0;
};

}  // namespace varmo::app::api::route::component

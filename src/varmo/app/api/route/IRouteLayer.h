#pragma once

#include <functional>
#include <memory>
#include <string>

#include "varmo/app/api/route/IRoute.h"
#include "varmo/app/api/route/RouteData.h"

namespace varmo::app::api::route {

// A host route layer: routes by id, drawn at the layer's z-order, lines by
// the first "route" pass and pattern images by the second. Adds build in the
// background and call their completion in a later frame; look-ups never
// answer an empty pointer while the layer lives.
class IRouteLayer {
public:
    using Completion = std::shared_ptr<std::function<void()>>;

    virtual ~IRouteLayer() = default;

    // Hides or shows the lines; the pattern images stay.
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual std::string const& getId() const = 0;
    virtual std::shared_ptr<IRoute> addRoute(RouteData const& data, Completion const& completion) = 0;
    virtual std::shared_ptr<IRoute> getRoute(std::string const& id) const = 0;
    virtual void removeRoute(std::string const& id, Completion const& completion) = 0;
    virtual void clearAllRoutes() = 0;
};

}  // namespace varmo::app::api::route

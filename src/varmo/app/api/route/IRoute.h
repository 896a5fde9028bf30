#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/route/RouteData.h"

namespace varmo::app::api::route {

// A drawn route as the host reaches it. Changes act at once on an enabled
// route and are stored until then.
class IRoute {
public:
    virtual ~IRoute() = default;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShow() const = 0;
    // New geometry is built in the background and replaces the old one in
    // one frame; of several changes the last to complete wins.
    virtual void changeDataAndStyle(std::vector<RoutePointsData> const& segments,
                                    std::shared_ptr<style::IRouteStyle> const& style) = 0;
    virtual std::string const& getId() const = 0;
    virtual void setZOrder(std::int32_t zOrder) = 0;
    virtual std::int32_t getZOrder() const = 0;
};

}  // namespace varmo::app::api::route

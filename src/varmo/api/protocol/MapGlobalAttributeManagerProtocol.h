#pragma once

#include <cstdint>
#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"

namespace varmo::sdk {

/// A map view's building height scale and the multi-tap interval.
class MapGlobalAttributeManagerProtocol : public ManagerProtocol {
public:
    static constexpr char kName[] = "MapGlobalAttributeManagerProtocol";

    virtual void setBuildingScale(float scale, std::string const& viewName) = 0;
    /// The engine's value now: a posted scale shows after the next frame.
    virtual float getBuildingScale(std::string const& viewName) const = 0;
    /// Milliseconds. One value for the whole process: the view name only
    /// picks the view whose gestures carry the change.
    virtual void setTapInterval(std::uint64_t interval, std::string const& viewName) = 0;
};

}  // namespace varmo::sdk

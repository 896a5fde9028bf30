#pragma once

#include <cstdint>
#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"

namespace varmo::sdk {

/// A map view's building height scale and the multi-tap interval. Main
/// thread only; every operation throws QMInitializeException while the
/// engine is not prepared.
class MapGlobalAttributeManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapGlobalAttributeManagerProtocol";

    /// The factor building heights are drawn with (1 as the data has them);
    /// a value below 0.01, or NaN, is held to 0.01. Posted.
    virtual void setBuildingScale(float scale, std::string const& viewName) = 0;
    /// The engine's value now: a posted scale shows after the next frame.
    virtual float getBuildingScale(std::string const& viewName) const = 0;
    /// Milliseconds. One value for the whole process: the view name only
    /// picks the view whose gestures carry the change.
    virtual void setTapInterval(std::uint64_t interval, std::string const& viewName) = 0;
};

}  // namespace varmo::sdk

#pragma once

#include <memory>
#include <string>

#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class MapPoint;
class Wayscope;

/// The host's listener of a panorama view, held weakly by the view. A result
/// must be handled; every other operation is optional (the defaults do
/// nothing). The view calls its delegate after the closure handlers of the
/// same event.
class WayscopeEventDelegate {
public:
    virtual ~WayscopeEventDelegate() = default;

    /// A requested panorama was found: its id, the date of the shot shown
    /// (the first of the place's shot dates) and its position.
    virtual void wayscopeResultDidReceivedWithWayscope(std::shared_ptr<Wayscope> const& wayscope,
                                                       std::string const& panoID, std::string const& date,
                                                       std::shared_ptr<MapPoint> const& position) = 0;
    virtual void wayscopeDidResized(std::shared_ptr<Wayscope> const& /*wayscope*/) {}
    /// The view started showing another panorama.
    virtual void panoramaUpdated(std::string const& /*panoID*/) {}
    virtual void wayscopeFocusDidChangedWithWayscope(std::shared_ptr<Wayscope> const& /*wayscope*/,
                                                     bool /*focus*/) {}
    virtual void noWayscopeResult(std::shared_ptr<Wayscope> const& /*wayscope*/) {}
    virtual void wayscopeRequestDidFailed(std::shared_ptr<Wayscope> const& /*wayscope*/) {}
    virtual void invalidWayscopeRequest(std::shared_ptr<Wayscope> const& /*wayscope*/) {}
    /// The point in points, relative to the view.
    virtual void wayscopeDidTappedWithWayscope(std::shared_ptr<Wayscope> const& /*wayscope*/,
                                               platform::Point /*point*/) {}
};

}  // namespace varmo::sdk

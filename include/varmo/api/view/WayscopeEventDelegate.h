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
    /// The engine applied a viewport the view posted.
    virtual void wayscopeDidResized(std::shared_ptr<Wayscope> const& /*wayscope*/) {}
    /// The view started showing another panorama.
    virtual void panoramaUpdated(std::string const& /*panoID*/) {}
    /// A touch went down on the view (true) or the last finger lifted
    /// (false).
    virtual void wayscopeFocusDidChangedWithWayscope(std::shared_ptr<Wayscope> const& /*wayscope*/,
                                                     bool /*focus*/) {}
    /// A request found no panorama near its position, or asked for an
    /// earlier shot the place does not have or that is the one shown (a
    /// past entry naming the place itself among them).
    virtual void noWayscopeResult(std::shared_ptr<Wayscope> const& /*wayscope*/) {}
    /// A request's answer was empty or no document the engine could read:
    /// for the id asked for, no panorama (count 0, no "street") or one the
    /// view cannot show (its id, image path or position missing, of another
    /// type, not a number or off the globe); one log line names the address,
    /// the member and what was wrong.
    virtual void wayscopeRequestDidFailed(std::shared_ptr<Wayscope> const& /*wayscope*/) {}
    /// A request refused for its position (not finite or off the globe),
    /// told within the request call; nothing was sent.
    virtual void invalidWayscopeRequest(std::shared_ptr<Wayscope> const& /*wayscope*/) {}
    /// The point in points, relative to the view.
    virtual void wayscopeDidTappedWithWayscope(std::shared_ptr<Wayscope> const& /*wayscope*/,
                                               platform::Point /*point*/) {}
};

}  // namespace varmo::sdk

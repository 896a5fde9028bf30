#pragma once

#include <memory>
#include <string>

#include "varmo/api/view/Failure.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {
class ViewBase;
}

namespace varmo::bridge {

/// The host's side of a QMController, held weakly and called on the main
/// thread. Only addViews must be answered; the others default to nothing.
class MapControllerDelegate {
public:
    virtual ~MapControllerDelegate() = default;

    /// Rendering started and no view was requested yet: request the first ones.
    virtual void addViews() = 0;
    /// The view's document arrived and its object is made: QMController::getView
    /// answers it from now on.
    virtual void addViewSucceeded(std::string const& /*viewName*/, std::string const& /*viewInfoName*/) {}
    /// The view could not be made, or a view of that name was requested already.
    virtual void addViewFailed(std::string const& /*viewName*/, std::string const& /*viewInfoName*/) {}
    /// The same failure with its reason; called in place of addViewFailed,
    /// which it calls unless overridden.
    virtual void addViewFailedWithReason(std::string const& viewName, std::string const& viewInfoName,
                                         sdk::Failure const& /*failure*/) {
        addViewFailed(viewName, viewInfoName);
    }
    /// A view that addViewSucceeded announced failed afterwards, with the
    /// same kind of reason as addViewFailedWithReason: a changeViewInfo whose
    /// document could not be applied (viewInfoName is the one asked for; the
    /// view keeps drawing the document it had, and its own delegate hears
    /// onViewInfoChangeFailureWithVarmoMap too), or content its document
    /// names (a style, a technique, a layer) that could not be loaded. Once
    /// per failure.
    virtual void viewFailedWithReason(std::string const& /*viewName*/, std::string const& /*viewInfoName*/,
                                      sdk::Failure const& /*failure*/) {}
    /// The view object is about to be cleared and dropped.
    virtual void viewWillDestroyed(std::shared_ptr<sdk::ViewBase> const& /*view*/) {}
    /// The container's new size in points.
    virtual void containerDidResized(platform::Size /*size*/) {}
};

}  // namespace varmo::bridge

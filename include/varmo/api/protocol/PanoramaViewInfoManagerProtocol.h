#pragma once

#include <memory>
#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class ViewBase;

/// The view-level settings of a panorama view: visibility, refresh and the
/// viewport. Changes are posted and run in a later frame; isVisible answers
/// at once, so in the frame of a setVisible it still answers the old value.
/// Main thread only; every operation throws QMInitializeException while the
/// engine is not prepared.
class PanoramaViewInfoManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "PanoramaViewInfoManagerProtocol";

    /// Whether the panorama view draws; isVisible answers false for a view
    /// the engine does not have.
    ///@{
    virtual void setVisible(bool visible, std::string const& viewName) = 0;
    virtual bool isVisible(std::string const& viewName) const = 0;
    ///@}
    /// Reloads everything the panorama view shows.
    virtual void forceRefresh(std::string const& viewName) = 0;
    /// The rectangle in points. The command holds `view` until it has run and
    /// then calls its resizeCallback, once the viewport is applied.
    virtual void setViewport(std::string const& viewName, platform::Rect rect, std::shared_ptr<ViewBase> view) = 0;
};

}  // namespace varmo::sdk

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/api/view/SharedCreation.h"
#include "varmo/api/view/ViewTypes.h"

namespace varmo::sdk {

class MapPoint;

/// A description of a view the host wants the controller to create. Its
/// fields do not change after construction. The view's document is requested
/// from "<service address>/<appName>/<viewInfoName>", one "/" after the
/// address whether or not it ends in one (see
/// QMController::setServiceAddress); the names are used as given.
class ViewInfo {
public:
    /// A view of `type`. `dev` is accepted and has no effect.
    static std::shared_ptr<ViewInfo> create(std::string appName, std::string viewName, ViewInfoType type,
                                            std::string viewInfoName, bool enabled, bool dev);

    virtual ~ViewInfo() = default;
    ViewInfo(ViewInfo const&) = delete;
    ViewInfo& operator=(ViewInfo const&) = delete;

    /// The view's name: the key the controller, the view object and every
    /// event use; a name requested already is refused.
    std::string const& viewName() const { return viewName_; }
    /// The application part of the document's address, e.g. "varmomap".
    std::string const& appName() const { return appName_; }
    /// The document's name, the last part of its address, e.g. "map".
    std::string const& viewInfoName() const { return viewInfoName_; }
    /// Whether the view is visible once created.
    bool enabledInitially() const { return initialShow_; }
    /// Which view object the controller makes: a VarmoMap or a Wayscope.
    ViewInfoType viewInfoType() const { return viewInfoType_; }

protected:
    /// For the two kinds' create; `enabled` is enabledInitially.
    ViewInfo(std::string appName, std::string viewName, ViewInfoType type, std::string viewInfoName,
             bool enabled);

private:
    friend class detail::Creation<ViewInfo>;
    std::string viewName_;
    std::string appName_;
    std::string viewInfoName_;
    bool initialShow_;
    ViewInfoType viewInfoType_;
};

/// A map view: always of type Map, with the camera's starting point and level.
class MapviewInfo : public ViewInfo {
public:
    /// An empty default position is replaced by the WGS84 point of WTM
    /// (198084, 451902), converted once here by the registered converter
    /// (std::logic_error while none is registered). A given one is kept as
    /// the very instance.
    static std::shared_ptr<MapviewInfo> create(std::string viewName, std::string appName,
                                               std::string viewInfoName,
                                               std::shared_ptr<MapPoint> defaultPosition,
                                               std::int64_t defaultLevel, bool enabled);
    /// `dev` and `dummy` are accepted and have no effect.
    static std::shared_ptr<MapviewInfo> create(std::string viewName, std::string appName,
                                               std::string viewInfoName,
                                               std::shared_ptr<MapPoint> defaultPosition,
                                               std::int64_t defaultLevel, bool enabled, bool dev, bool dummy);

    /// Where the camera starts (WGS84), never empty; a point without a
    /// coordinate starts at longitude 0, latitude 0. A position not finite
    /// or off the globe makes the view request fail at once with
    /// FailureCode::RefusedValue.
    std::shared_ptr<MapPoint> const& defaultPosition() const { return defaultPosition_; }
    /// The level the camera starts at, held to the levels the document
    /// offers when the view is built.
    std::int64_t defaultLevel() const { return defaultLevel_; }

private:
    friend class detail::Creation<MapviewInfo>;
    MapviewInfo(std::string viewName, std::string appName, std::string viewInfoName,
                std::shared_ptr<MapPoint> defaultPosition, std::int64_t defaultLevel, bool enabled);

    std::shared_ptr<MapPoint> defaultPosition_;
    std::int64_t defaultLevel_;
};

/// A street-level panorama view: always of type Panorama.
class WayscopeInfo : public ViewInfo {
public:
    /// The panorama view `viewName`, from the document `viewInfoName` of
    /// `appName`, shown at once when `enabled`.
    static std::shared_ptr<WayscopeInfo> create(std::string viewName, std::string appName,
                                                std::string viewInfoName, bool enabled);
    /// `dev` and `dummy` are accepted and have no effect.
    static std::shared_ptr<WayscopeInfo> create(std::string viewName, std::string appName,
                                                std::string viewInfoName, bool enabled, bool dev, bool dummy);

private:
    friend class detail::Creation<WayscopeInfo>;
    WayscopeInfo(std::string viewName, std::string appName, std::string viewInfoName, bool enabled);
};

}  // namespace varmo::sdk

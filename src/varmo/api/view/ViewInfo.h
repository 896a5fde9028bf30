#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/api/view/ViewTypes.h"

namespace varmo::sdk {

class MapPoint;

/// A description of a view the host wants the controller to create. Its
/// fields do not change after construction.
class ViewInfo {
public:
    /// `dev` is accepted and has no effect.
    static std::shared_ptr<ViewInfo> create(std::string appName, std::string viewName, ViewInfoType type,
                                            std::string viewInfoName, bool enabled, bool dev);

    virtual ~ViewInfo() = default;
    ViewInfo(ViewInfo const&) = delete;
    ViewInfo& operator=(ViewInfo const&) = delete;

    std::string const& viewName() const { return viewName_; }
    std::string const& appName() const { return appName_; }
    std::string const& viewInfoName() const { return viewInfoName_; }
    /// Whether the view is visible once created.
    bool enabledInitially() const { return initialShow_; }
    ViewInfoType viewInfoType() const { return viewInfoType_; }

protected:
    ViewInfo(std::string appName, std::string viewName, ViewInfoType type, std::string viewInfoName,
             bool enabled);

private:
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

    std::shared_ptr<MapPoint> const& defaultPosition() const { return defaultPosition_; }
    std::int64_t defaultLevel() const { return defaultLevel_; }

private:
    MapviewInfo(std::string viewName, std::string appName, std::string viewInfoName,
                std::shared_ptr<MapPoint> defaultPosition, std::int64_t defaultLevel, bool enabled);

    std::shared_ptr<MapPoint> defaultPosition_;
    std::int64_t defaultLevel_;
};

/// A street-level panorama view: always of type Panorama.
class WayscopeInfo : public ViewInfo {
public:
    static std::shared_ptr<WayscopeInfo> create(std::string viewName, std::string appName,
                                                std::string viewInfoName, bool enabled);
    /// `dev` and `dummy` are accepted and have no effect.
    static std::shared_ptr<WayscopeInfo> create(std::string viewName, std::string appName,
                                                std::string viewInfoName, bool enabled, bool dev, bool dummy);

private:
    WayscopeInfo(std::string viewName, std::string appName, std::string viewInfoName, bool enabled);
};

}  // namespace varmo::sdk

#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "varmo/api/protocol/MapDimScreenManagerProtocol.h"
#include "varmo/api/protocol/MapVectorShapeManagerProtocol.h"
#include "varmo/api/shape/Shape.h"
#include "varmo/api/shape/ShapeTypes.h"
#include "varmo/api/view/ViewBase.h"

namespace varmo::sdk {

class MapPoint;

namespace detail {

/// What every shape handle keeps: its IDs, the host's object and its view
/// (weakly). Visibility, position, orientation, geometry and style live in
/// the engine: each engine-backed member is one message to a bridge, which
/// is asked for anew at every call. A shape of a layer talks to the vector
/// shape bridge with its shape type and layer ID; a polygon without a layer
/// ID (a dimming-screen shape) talks to the dimming-screen bridge with
/// neither. Without the view or that bridge a command sends nothing and a
/// read answers false, 0 or a point without a coordinate.
class ShapeHandleBase : public Shape {
public:
    ShapeHandleBase(ShapeHandleBase const&) = delete;
    ShapeHandleBase& operator=(ShapeHandleBase const&) = delete;

    std::string const& shapeID() const override { return shapeID_; }
    std::optional<std::string> const& layerID() const override { return layerID_; }
    std::any const& userObject() const override { return userObject_; }
    void setUserObject(std::any userObject) override { userObject_ = std::move(userObject); }

    double orientation() const override;
    void setOrientation(double orientation) override;
    bool isShow() const override;
    void show() override;
    void hide() override;

    /// The shape's map view: empty until the creator sets it right after
    /// construction, and once the view is gone or the creator cleared it.
    std::shared_ptr<ViewBase> view() const { return view_.lock(); }
    void setView(std::weak_ptr<ViewBase> view) { view_ = std::move(view); }

protected:
    ShapeHandleBase(std::optional<std::string> layerID, std::string shapeID, ShapeType shapeType);
    ~ShapeHandleBase() override = default;

    ShapeType shapeType() const { return shapeType_; }

    struct Bridge {
        std::shared_ptr<ViewBase> view;
        /// With a layer ID.
        std::shared_ptr<MapVectorShapeManagerProtocol> layers;
        /// Without one, for a polygon.
        std::shared_ptr<MapDimScreenManagerProtocol> dimScreen;
    };

    /// The view and the bridge this shape talks to; either may be empty.
    Bridge reachBridge() const;

    /// Sends one message, the view name read now: `onLayer(bridge, layerID,
    /// viewName)` or `onDimScreen(bridge, viewName)`.
    template <class OnLayer, class OnDimScreen>
    void send(OnLayer&& onLayer, OnDimScreen&& onDimScreen) const {
        Bridge const bridge = reachBridge();
        if (bridge.layers) {
            std::forward<OnLayer>(onLayer)(*bridge.layers, *layerID_, bridge.view->viewName());
        } else if (bridge.dimScreen) {
            std::forward<OnDimScreen>(onDimScreen)(*bridge.dimScreen, bridge.view->viewName());
        }
    }

    /// Asks the engine as `send` does; `unanswered` without a view or bridge.
    template <class T, class OnLayer, class OnDimScreen>
    T ask(T unanswered, OnLayer&& onLayer, OnDimScreen&& onDimScreen) const {
        Bridge const bridge = reachBridge();
        if (bridge.layers) {
            return std::forward<OnLayer>(onLayer)(*bridge.layers, *layerID_, bridge.view->viewName());
        }
        if (bridge.dimScreen) {
            return std::forward<OnDimScreen>(onDimScreen)(*bridge.dimScreen, bridge.view->viewName());
        }
        return unanswered;
    }

private:
    std::weak_ptr<ViewBase> view_;
    std::optional<std::string> layerID_;
    std::string shapeID_;
    std::any userObject_;
    ShapeType shapeType_;
};

class LocalShapeOptionsBase;

/// A handle of a local kind, whose geometry is offsets from a position the
/// engine moves and turns without new geometry.
class LocalShapeHandleBase : public ShapeHandleBase {
public:
    /// The base-position point of the options the shape was made from, that
    /// very object: it follows later writes to the options' base position.
    /// Moving the shape leaves it alone.
    std::shared_ptr<MapPoint> const& basePosition() const { return basePosition_; }
    /// Engine-backed: a new point at every read, never empty (a point without
    /// a coordinate when there is no answer).
    std::shared_ptr<MapPoint> position() const;
    /// An empty point sends nothing: the bridge has no coordinate to read. A
    /// coordinate not finite or off the globe is refused with one warning.
    void setPosition(std::shared_ptr<MapPoint> position);

protected:
    /// Without options (the creators check them first) the shape still gets
    /// a point of its own.
    LocalShapeHandleBase(std::optional<std::string> layerID, std::string shapeID, ShapeType shapeType,
                         LocalShapeOptionsBase const* options);
    ~LocalShapeHandleBase() override = default;

private:
    std::shared_ptr<MapPoint> basePosition_;
};

}  // namespace detail
}  // namespace varmo::sdk

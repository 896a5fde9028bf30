/*
 * Provides what the polygon and polyline handles have in common: finding the right engine manager
 * and reading or changing a shape's orientation, visibility and position through it. Each
 * operation checks the main thread and supplies one callback for the vector shape manager and one
 * for the dimming screen. LocalShapeHandleBase adds a position and the base position fixed at
 * creation. Orientation, visibility and current position are asked of the engine rather than
 * cached here.
 */
#include "varmo/api/shape/ShapeHandleBase.h"

#include <vector>

#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk::detail {

ShapeHandleBase::ShapeHandleBase(std::optional<std::string> layerID, std::string shapeID, ShapeType shapeType)
    : layerID_(std::move(layerID)), shapeID_(std::move(shapeID)), shapeType_(shapeType) {}

// At most one of the two managers is set. Both stay null if the view is gone, has no engine
// interface, or the manager is absent or of another type, so users of the result must test the
// pointers.
ShapeHandleBase::Bridge ShapeHandleBase::reachBridge() const {
    Bridge bridge{view_.lock(), nullptr, nullptr};
    if (!bridge.view || !bridge.view->engineInterface()) {
        return bridge;
    }
    auto& engine = *bridge.view->engineInterface();
    // The layer ID decides first. Without one, only polygons go to the dimming screen; a polyline
    // gets no manager.
    if (layerID_) {
        bridge.layers = std::dynamic_pointer_cast<MapVectorShapeManagerProtocol>(
            engine.getManagerProtocol(MapVectorShapeManagerProtocol::kName));
    } else if (shapeType_ == ShapeType::Polygon) {
        bridge.dimScreen = std::dynamic_pointer_cast<MapDimScreenManagerProtocol>(
            engine.getManagerProtocol(MapDimScreenManagerProtocol::kName));
    }
    return bridge;
}

double ShapeHandleBase::orientation() const {
    if (!platform::MainThread::admits("ShapeHandleBase::orientation")) {
        return {};
    }
    // The 0.0 is the fallback for when no manager can answer, so it cannot be told apart from a
    // real orientation of zero.
    return ask(
        0.0,
        [this](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            return bridge.getShapeOrientation(shapeID_, shapeType_, layerID, viewName);
        },
        [this](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
            return bridge.getShapeOrientation(shapeID_, viewName);
        });
}

void ShapeHandleBase::setOrientation(double orientation) {
    if (!platform::MainThread::admits("ShapeHandleBase::setOrientation")) {
        return;
    }
    // A refused number is reported and dropped here, before any engine call.
    if (auto const refused = refusedFinite("orientation", orientation)) {
        warnRefused("setOrientation", *refused);
        return;
    }
    send(
        [&](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            // Setters take the shape type before the shape ID, while the getters take the ID
            // first. Shape ID, layer ID and view name are all strings, so the compiler will not
            // notice if they are swapped.
            bridge.setShapeOrientation(orientation, shapeType_, shapeID_, layerID, viewName);
        },
        [&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
            bridge.setShapeOrientation(orientation, shapeID_, viewName);
        });
}

bool ShapeHandleBase::isShow() const {
    if (!platform::MainThread::admits("ShapeHandleBase::isShow")) {
        return {};
    }
    // False also stands for a shape whose manager cannot be reached.
    return ask(
        false,
        [this](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            return bridge.getShapeIsShow(shapeID_, shapeType_, layerID, viewName);
        },
        [this](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
            return bridge.getShapeIsShow(shapeID_, viewName);
        });
}

void ShapeHandleBase::show() {
    if (!platform::MainThread::admits("ShapeHandleBase::show")) {
        return;
    }
    send(
        [this](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            // The manager works on lists of IDs, hence the list of one. No visibility flag is kept
            // in the handle, so isShow reflects what the engine says.
            bridge.showShapes({shapeID_}, shapeType_, layerID, viewName);
        },
        [this](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
            bridge.showShapes({shapeID_}, viewName);
        });
}

void ShapeHandleBase::hide() {
    if (!platform::MainThread::admits("ShapeHandleBase::hide")) {
        return;
    }
    send(
        [this](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            bridge.hideShapes({shapeID_}, shapeType_, layerID, viewName);
        },
        [this](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
            bridge.hideShapes({shapeID_}, viewName);
        });
}

// The options are read only for their base position, and null options give a default MapPoint.
LocalShapeHandleBase::LocalShapeHandleBase(std::optional<std::string> layerID, std::string shapeID,
                                           ShapeType shapeType, LocalShapeOptionsBase const* options)
    : ShapeHandleBase(std::move(layerID), std::move(shapeID), shapeType),
      basePosition_(options ? options->basePosition() : MapPoint::create()) {}

// Off the main thread the result is null, so callers cannot rely on a point in every case.
std::shared_ptr<MapPoint> LocalShapeHandleBase::position() const {
    if (!platform::MainThread::admits("LocalShapeHandleBase::position")) {
        return {};
    }
    auto position = ask(
        std::shared_ptr<MapPoint>(),
        [this](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            return bridge.getShapePosition(shapeID(), shapeType(), layerID, viewName);
        },
        [this](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
            return bridge.getShapePosition(shapeID(), viewName);
        });
    // An unreachable engine or a null answer becomes a default MapPoint, which looks the same as a
    // shape placed there.
    return position ? position : MapPoint::create();
}

// Moves the shape in the engine and leaves basePosition_ alone, so later polygon and polyline
// checks still use the position from creation.
void LocalShapeHandleBase::setPosition(std::shared_ptr<MapPoint> position) {
    if (!platform::MainThread::admits("LocalShapeHandleBase::setPosition")) {
        return;
    }
    // Null is ignored without a warning, unlike a point that refusedPoint turns down.
    if (!position) {
        return;
    }
    if (auto const refused = refusedPoint("position", position.get())) {
        warnRefused("setPosition", *refused);
        return;
    }
    send(
        [&](MapVectorShapeManagerProtocol& bridge, std::string const& layerID, std::string const& viewName) {
            bridge.setShapePosition(position, shapeType(), shapeID(), layerID, viewName);
        },
        [&](MapDimScreenManagerProtocol& bridge, std::string const& viewName) {
            bridge.setShapePosition(position, shapeID(), viewName);
        });
}

}  // namespace varmo::sdk::detail

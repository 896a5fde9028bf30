/*
 * Turns operations on one POI into calls to the label bridge, addressed by item ID, layer ID and
 * view name. Position, orientation and offset are not stored here: the getters fetch them through
 * ask(), while setters, motions and sharing go out through send(). Each operation passes the
 * main-thread gate, then checks its arguments, and only then reaches the bridge, so a refused call
 * sends nothing. Bad numbers, points and paths are warned about, whereas a missing POI or shape to
 * share with is skipped silently.
 */
#include "varmo/api/label/Poi.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace {

// The first refused value among the checks, warned as `operation`'s.
bool refused(char const* operation, std::initializer_list<std::optional<std::string>> checks) {
    // The braced list is complete before this function starts, so every check has already run and
    // none may rely on an earlier one having passed. Only the first failure in written order is
    // warned: in moveAt, a null point hides a bad duration.
    for (auto const& check : checks) {
        if (check) {
            detail::warnRefused(operation, *check);
            return true;
        }
    }
    return false;
}

}  // namespace

// Fixes the layer type to Label and has badge checks reported, the two points in which it differs
// from LodPoi.
Poi::Poi(std::string layerID, std::string itemID, bool badgeAddable, std::weak_ptr<ViewBase> view)
    : PoiItemBase(std::move(layerID), std::move(itemID), badgeAddable, std::move(view), LabelLayerType::Label,
                  BadgeChecks::Reported) {}

std::shared_ptr<Poi> Poi::create(std::string layerID, std::string itemID, bool badgeAddable,
                                 std::weak_ptr<ViewBase> view) {
    return detail::Creation<Poi>::make(std::move(layerID), std::move(itemID), badgeAddable, std::move(view));
}

// Null when the thread gate refuses, so the result has to be tested before use.
std::shared_ptr<MapPoint> Poi::position() const {
    if (!platform::MainThread::admits("Poi::position")) {
        return {};
    }
    return ask(std::shared_ptr<MapPoint>(), [this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        return bridge.getPoiPosition(itemID(), layerID(), viewName);
    });
}

void Poi::setPosition(std::shared_ptr<MapPoint> position) {
    if (!platform::MainThread::admits("Poi::setPosition")) {
        return;
    }
    // The check only borrows the raw pointer; the shared pointer still owns the point and is moved
    // on below.
    if (refused("setPosition", {detail::refusedRequiredPoint("position", position.get())})) {
        return;
    }
    // The lambda captures by reference and moves the position out. It therefore has to run before
    // this function returns, and no more than once.
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.setPoiPosition(std::move(position), itemID(), layerID(), viewName);
    });
}

// A refusal by the thread gate gives 0, which cannot be told from a POI whose orientation really
// is 0.
double Poi::orientation() const {
    if (!platform::MainThread::admits("Poi::orientation")) {
        return {};
    }
    return ask(0.0, [this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        return bridge.getPoiOrientation(itemID(), layerID(), viewName);
    });
}

void Poi::setOrientation(double orientation) {
    if (!platform::MainThread::admits("Poi::setOrientation")) {
        return;
    }
    // Infinity and NaN are refused. Finite values go to the bridge as given, without wrapping or a
    // change of unit.
    if (refused("setOrientation", {detail::refusedFinite("orientation", orientation)})) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.setPoiOrientation(orientation, itemID(), layerID(), viewName);
    });
}

// As with the orientation, the default point returned on a refusal looks like a real offset.
platform::Point Poi::pixelOffset() const {
    if (!platform::MainThread::admits("Poi::pixelOffset")) {
        return {};
    }
    return ask(platform::Point{}, [this](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        return bridge.getPoiPixelOffset(itemID(), layerID(), viewName);
    });
}

void Poi::setPixelOffset(platform::Point offset) {
    if (!platform::MainThread::admits("Poi::setPixelOffset")) {
        return;
    }
    // Both coordinates have to be finite; negative offsets are not refused for their sign.
    if (refused("setPixelOffset", {detail::refusedFinitePoint("offset", offset)})) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.setPoiPixelOffset(offset, itemID(), layerID(), viewName);
    });
}

void Poi::moveAt(std::shared_ptr<MapPoint> point, std::uint64_t duration) {
    if (!platform::MainThread::admits("Poi::moveAt")) {
        return;
    }
    // Listed in the order in which faults should be reported, the point before the duration.
    if (refused("moveAt",
                {detail::refusedRequiredPoint("position", point.get()), detail::refusedItemDuration(duration)})) {
        return;
    }
    // The point is moved into the bridge call, so this lambda too is good for a single run within
    // this call.
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.movePoi(itemID(), layerID(), std::move(point), duration, viewName);
    });
}

void Poi::rotateAt(double angle, std::uint64_t duration) {
    if (!platform::MainThread::admits("Poi::rotateAt")) {
        return;
    }
    // The angle only has to be finite, so a negative one passes this check.
    if (refused("rotateAt", {detail::refusedFinite("angle", angle), detail::refusedItemDuration(duration)})) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.rotatePoi(itemID(), layerID(), angle, duration, viewName);
    });
}

void Poi::moveOnPath(std::vector<std::shared_ptr<MapPoint>> const& path, std::uint64_t duration,
                     float cornerRadius, float jumpThreshold) {
    if (!platform::MainThread::admits("Poi::moveOnPath")) {
        return;
    }
    // Corner radius and jump threshold may be 0 but not negative: 0 passes, -0.5 is refused with a
    // warning and the POI does not move.
    if (refused("moveOnPath", {detail::refusedPath("path", path), detail::refusedItemDuration(duration),
                               detail::refusedNotNegative("corner radius", cornerRadius),
                               detail::refusedNotNegative("jump threshold", jumpThreshold)})) {
        return;
    }
    // The path is the caller's own list, captured by reference and not moved, so it is unchanged
    // after the call.
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.movePoiOnPath(itemID(), layerID(), path, duration, cornerRadius, jumpThreshold, viewName);
    });
}

void Poi::moveAndRotateOnPath(std::vector<std::shared_ptr<MapPoint>> const& path, float baseRadian,
                              std::uint64_t duration, float cornerRadius, float jumpThreshold) {
    if (!platform::MainThread::admits("Poi::moveAndRotateOnPath")) {
        return;
    }
    // The base radian is tested only for being finite, since a negative angle is valid, while the
    // radius and threshold below must not be negative.
    if (refused("moveAndRotateOnPath",
                {detail::refusedPath("path", path), detail::refusedFinite("base radian", baseRadian),
                 detail::refusedItemDuration(duration), detail::refusedNotNegative("corner radius", cornerRadius),
                 detail::refusedNotNegative("jump threshold", jumpThreshold)})) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.moveAndRotatePoi(itemID(), layerID(), path, baseRadian, duration, cornerRadius, jumpThreshold,
                                viewName);
    });
}

// Null is ignored without a warning, unlike the refused values above.
void Poi::sharePositionWithPoi(std::shared_ptr<Poi> const& other) {
    if (!platform::MainThread::admits("Poi::sharePositionWithPoi")) {
        return;
    }
    if (!other) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        // shared_from_this() needs a shared pointer that already owns this POI, as create()
        // provides; on an object without one it throws std::bad_weak_ptr.
        bridge.addPoiPositionShare(shared_from_this(), other, viewName);
    });
}

void Poi::removeSharePositionWithPoi(std::shared_ptr<Poi> const& other) {
    if (!platform::MainThread::admits("Poi::removeSharePositionWithPoi")) {
        return;
    }
    if (!other) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        // Adding a share passes both POI objects, but ending it takes only the other one's item
        // ID. Its layer ID is not sent.
        bridge.removePoiPositionShare(shared_from_this(), other->itemID(), viewName);
    });
}

// Sharing a transform has its own pair of bridge calls, separate from the pair for sharing a
// position.
void Poi::shareTransformWithPoi(std::shared_ptr<Poi> const& other) {
    if (!platform::MainThread::admits("Poi::shareTransformWithPoi")) {
        return;
    }
    if (!other) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.addPoiTransformShareWithPoi(shared_from_this(), other, viewName);
    });
}

void Poi::removeShareTransformWithPoi(std::shared_ptr<Poi> const& other) {
    if (!platform::MainThread::admits("Poi::removeShareTransformWithPoi")) {
        return;
    }
    if (!other) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        // As with position sharing, the other POI is named by its item ID alone.
        bridge.removePoiTransformShareWithPoi(shared_from_this(), other->itemID(), viewName);
    });
}

namespace {

// The shape-type code of the SDK's own shape classes; none for another kind.
std::optional<ShapeType> sharedShapeType(Shape const& shape) {
    // Casting pointers gives null on a mismatch, where casting references would throw. The plain
    // and the Map variant of a shape yield the same code, and classes derived from them match too.
    if (dynamic_cast<PolygonShape const*>(&shape) || dynamic_cast<MapPolygonShape const*>(&shape)) {
        return ShapeType::Polygon;
    }
    if (dynamic_cast<PolylineShape const*>(&shape) || dynamic_cast<MapPolylineShape const*>(&shape)) {
        return ShapeType::Polyline;
    }
    return std::nullopt;
}

}  // namespace

void Poi::shareTransformWithShape(std::shared_ptr<Shape> const& shape) {
    if (!platform::MainThread::admits("Poi::shareTransformWithShape")) {
        return;
    }
    // Sharing addresses the shape by its layer as well, so a shape without a layer ID is skipped.
    // This test is also what makes the dereference of layerID() below valid.
    if (!shape || !shape->layerID()) {
        return;
    }
    auto const shapeType = sharedShapeType(*shape);
    // A shape of another class has no type code to send, so the call ends without a warning.
    if (!shapeType) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        // The bridge takes the shape's ID, type code and layer ID instead of the shape object,
        // with the type as a plain 64-bit number.
        bridge.addPoiTransformShareWithShape(shared_from_this(), shape->shapeID(),
                                             static_cast<std::int64_t>(*shapeType), *shape->layerID(), viewName);
    });
}

void Poi::removeShareTransformWithShape(std::shared_ptr<Shape> const& shape) {
    if (!platform::MainThread::admits("Poi::removeShareTransformWithShape")) {
        return;
    }
    // Ending the share needs neither the type nor the layer ID, so only null is turned away. A
    // shape that no longer has a layer ID can still be released.
    if (!shape) {
        return;
    }
    send([&](MapLabelManagerProtocol& bridge, std::string const& viewName) {
        bridge.removePoiTransformShareWithShape(shared_from_this(), shape->shapeID(), viewName);
    });
}

}  // namespace varmo::sdk

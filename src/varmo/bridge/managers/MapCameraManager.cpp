/*
 * Carries a host's camera requests to the engine's camera and answers questions about where that
 * camera stands. Moves and settings are posted as commands, and the plain and the animated move
 * share postMove, which hands a transform to the engine as a difference and resolves other updates
 * to a position first. Getters read a view's share board or ask the engine's managers through
 * read, and give zeros, false or null where the view is not there. Host points are degrees while
 * the engine works in projected metres, so each crossing goes through QMCoordConverter.
 * Orientations keep one order throughout: 0, tilt, rotation.
 */
#include "varmo/bridge/managers/MapCameraManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "varmo/api/view/MapPoint.h"
#include "varmo/app/AppInfo.h"
#include "varmo/app/AppShareBoard.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapViewInfoManager.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::bridge {

using EngineCamera = app::api::MapCameraManager;
using EngineViewInfo = app::api::MapViewInfoManager;
using EngineVector3 = math::algebra::Vector3T<double, double>;
using EngineEuler = math::algebra::EulerAngleT<double, double>;
using EngineMatrix3 = math::algebra::Matrix3T<double, double>;
using common::kTagBridge;

namespace {

sdk::Vector3 toPublic(EngineVector3 const& v) {
    return {v.x, v.y, v.z};
}

// A missing point counts as a default coordinate, so callers need no null check of their own.
sdk::GeoCoordinate wgsOf(std::shared_ptr<sdk::MapPoint> const& point) {
    return point ? point->wgsCoord() : sdk::GeoCoordinate{};
}

// The area's extent on screen axes: its four corners in metres turned by
// `inverse`, the spans scaled per axis.
EngineVector3 boxSize(sdk::AreaRect const& area, EngineMatrix3 const& inverse, double sx, double sy) {
    // The corners are projected before they are turned, because a rotation keeps lengths only in
    // metres: a degree of longitude and a degree of latitude do not span the same distance.
    auto const sw = wgsOf(area.southWest());
    auto const ne = wgsOf(area.northEast());
    auto const a = QMCoordConverter::to3857(sw.longitude, sw.latitude);
    auto const b = QMCoordConverter::to3857(ne.longitude, ne.latitude);
    std::array<EngineVector3, 4> const corners{EngineVector3{a.x, a.y, 0.0}, EngineVector3{b.x, a.y, 0.0},
                                               EngineVector3{b.x, b.y, 0.0}, EngineVector3{a.x, b.y, 0.0}};
    // Starting from the infinities lets the first corner set all four bounds, wherever on the map
    // the area lies.
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (auto const& corner : corners) {
        // All four corners are needed, since after a turn any of them can be the outermost. An
        // area of 200 x 100 metres seen at a quarter turn spans 100 x 200.
        auto const turned = inverse * corner;
        minX = std::min(minX, turned.x);
        minY = std::min(minY, turned.y);
        maxX = std::max(maxX, turned.x);
        maxY = std::max(maxY, turned.y);
    }
    return {sx * std::fabs(maxX - minX), sy * std::fabs(maxY - minY), 0.0};
}

}  // namespace

// Serves both kinds of move: no animation means a jump. The position is worked out inside the
// command, so it follows the camera as it is when the command runs and not when the host called.
// The operation name is captured as a bare pointer and read later for the warning, so it must be a
// string that outlives the command, such as the literals the callers pass.
void MapCameraManager::postMove(char const* operation, std::shared_ptr<sdk::CameraUpdate> update,
                                std::string const& viewName, bool callback,
                                std::optional<sdk::CameraAnimationOptions> animation) {
    // The commands call back into this manager for the steps that read the
    // camera, so they hold it.
    post<EngineCamera>(
        operation, viewName,
        [self = shared_from_this(), update = std::move(update), viewName, callback, animation,
         operation](EngineCamera& camera) {
            // A transform is resolved by the engine when its move starts (a
            // queued one after the moves before it), the same way animated or
            // not.
            if (update && update->type() == sdk::CameraUpdateType::Transform && update->cameraTransform()) {
                auto const& transform = *update->cameraTransform();
                // Here x and y are differences in degrees and z is a difference in height, unlike
                // the target further down, whose x and y are projected metres.
                EngineVector3 const offset{transform.deltaPos().deltaLon, transform.deltaPos().deltaLat,
                                           transform.deltaHeight()};
                EngineEuler const turn{0.0, transform.deltaTilt(), transform.deltaRotation()};
                if (!animation) {
                    camera.jumpByDegrees(offset, turn, callback);
                } else {
                    camera.moveByDegrees(offset, turn, static_cast<std::uint32_t>(animation->durationInMillis),
                                         animation->autoElevation, animation->consecutive, callback);
                }
                return;
            }
            // A null update and a Transform update that holds no transform also come this way;
            // both resolve to null and end in the branch below.
            auto const position = self->getCameraPosition(update, animation.has_value(), viewName);
            if (!position) {
                common::log2Warn(kTagBridge, "%s(%s): the update has no position", operation,
                                 viewName.c_str());
                // Its host matches reports to requests by order: one that
                // never came would shift every later one.
                if (callback) {
                    camera.noticeWithoutMoving();
                }
                return;
            }
            // A position given by level gets its height here, since the engine's target needs one.
            // For updates other than Area and Transform this writes to the very object that
            // update->cameraPosition() returned, not to a copy made here.
            if (position->byLevel()) {
                position->setHeight(self->getHeightAtLevel(position->zoomLevel(), true, viewName));
            }
            auto const wgs = wgsOf(position->targetPoint());
            auto const xy = QMCoordConverter::to3857(wgs.longitude, wgs.latitude);
            EngineVector3 const target{xy.x, xy.y, position->height()};
            EngineEuler const orientation{0.0, position->tilt(), position->rotation()};
            if (!animation) {
                camera.jumpAt(target, orientation, callback);
                return;
            }
            auto const duration = static_cast<std::uint32_t>(animation->durationInMillis);
            // The update cannot be null here, because a null one gives no position. An animated
            // orientation update passes on only the angles, so the camera gets no target and no
            // height; without animation the same update goes through jumpAt with its whole
            // position.
            if (update->type() == sdk::CameraUpdateType::Orientation) {
                camera.rotateAt(orientation, duration, animation->consecutive, callback);
            } else {
                camera.moveAt(target, orientation, duration, animation->autoElevation, animation->consecutive,
                              callback);
            }
        });
}

void MapCameraManager::moveCameraWithCameraUpdate(std::shared_ptr<sdk::CameraUpdate> update,
                                                  std::string const& viewName, bool callback) {
    postMove("moveCameraWithCameraUpdate", std::move(update), viewName, callback, std::nullopt);
}

void MapCameraManager::animateCameraWithCameraUpdate(std::shared_ptr<sdk::CameraUpdate> update,
                                                     sdk::CameraAnimationOptions const& options,
                                                     std::string const& viewName, bool callback) {
    postMove("animateCameraWithCameraUpdate", std::move(update), viewName, callback, options);
}

void MapCameraManager::resetOrientation(std::string const& viewName, bool callback) {
    post<EngineCamera>("resetOrientation", viewName,
                       [callback](EngineCamera& camera) { camera.getBackNorth(callback); });
}

void MapCameraManager::enableBackToNorthDuringAutoElevationAnimation(bool enable,
                                                                     std::string const& viewName) {
    post<EngineCamera>("enableBackToNorthDuringAutoElevationAnimation", viewName,
                       [enable](EngineCamera& camera) { camera.enableGetBackNorthAtViaPoint(enable); });
}

void MapCameraManager::setAnimationEnabled(bool enabled, std::string const& viewName) {
    post<EngineCamera>("setAnimationEnabled", viewName,
                       [enabled](EngineCamera& camera) { camera.setEnableCameraAnimation(enabled); });
}

// The level is cut to 32 bits when the command is made and is not compared here with the range or
// with the maximum.
void MapCameraManager::setCameraMinLevel(std::int64_t level, std::string const& viewName) {
    post<EngineCamera>("setCameraMinLevel", viewName,
                       [level = static_cast<std::int32_t>(level)](EngineCamera& camera) {
                           camera.setCameraMinLevel(level);
                       });
}

void MapCameraManager::setCameraMaxLevel(std::int64_t level, std::string const& viewName) {
    post<EngineCamera>("setCameraMaxLevel", viewName,
                       [level = static_cast<std::int32_t>(level)](EngineCamera& camera) {
                           camera.setCameraMaxLevel(level);
                       });
}

sdk::Vector3 MapCameraManager::getCameraPosition(std::string const& viewName) const {
    // The module is used right below without a null check of its own, so this test has to stay in
    // front of it.
    if (!admits("getCameraPosition")) {
        return {};
    }
    auto const board = getAppModule()->getAppShareBoard(viewName);
    // The x and y are projected metres, not degrees; callers that need degrees convert them with
    // to4326.
    return board ? toPublic(board->getCameraPosition()) : sdk::Vector3{};
}

sdk::EulerAngle MapCameraManager::getCameraOrientation(std::string const& viewName) const {
    if (!admits("getCameraOrientation")) {
        return {};
    }
    auto const board = getAppModule()->getAppShareBoard(viewName);
    if (!board) {
        return {};
    }
    // The decomposition gives the rotation as first and the tilt as second. They change places in
    // the result, which holds 0, tilt, rotation; getTiltAngle reads y and getRotationAngle reads z
    // and both rely on that order.
    auto const angles = board->getCameraOrientation().toMatrix3().toEulerAngleRollPitchYaw();
    return {0.0, angles.second, angles.first};
}

double MapCameraManager::getRotationAngle(std::string const& viewName) const {
    // Only the single-angle getters normalize. The position calculations use the orientation as it
    // was read, so a sum with a delta starts from the raw angle.
    return EngineInterface::normalizeAngle(getCameraOrientation(viewName).z);
}

double MapCameraManager::getTiltAngle(std::string const& viewName) const {
    return EngineInterface::normalizeAngle(getCameraOrientation(viewName).y);
}

std::int64_t MapCameraManager::getZoomLevelofMapView(std::string const& viewName) const {
    if (!admits("getZoomLevelofMapView")) {
        return {};
    }
    // The render view is checked apart from the board, so a name without a view answers 0 even
    // where a share board can be found for it.
    if (!getAppModule()->engine()->getRenderView(viewName)) {
        return 0;
    }
    auto const board = getAppModule()->getAppShareBoard(viewName);
    return board ? board->getLevel() : 0;
}

std::int64_t MapCameraManager::getCameraMinLevel(std::string const& viewName) const {
    return read<EngineCamera>("getCameraMinLevel", viewName,
                              [](EngineCamera& camera) { return std::int64_t{camera.getCameraMinLevel()}; });
}

std::int64_t MapCameraManager::getCameraMaxLevel(std::string const& viewName) const {
    return read<EngineCamera>("getCameraMaxLevel", viewName,
                              [](EngineCamera& camera) { return std::int64_t{camera.getCameraMaxLevel()}; });
}

// Finds the point of the ground plane, height 0, that lies under a screen position in pixels; the
// result is in projected metres. It does not ask admits as the other getters do, which is why the
// module is tested here.
sdk::Vector3 MapCameraManager::unproject(double x, double y, std::string const& viewName) const {
    auto const& module = getAppModule();
    auto const board = module ? module->getAppShareBoard(viewName) : nullptr;
    if (!board) {
        return {};
    }
    app::AppShareBoard::Ray ray;
    board->unproject(&ray, {x, y});
    double const along = ray.direction.z;
    // A ray that runs parallel to the ground never meets it, and the division below would give an
    // infinite or meaningless distance. The point straight below the camera stands in for the
    // answer.
    if (std::fabs(along) < std::numeric_limits<double>::epsilon()) {
        auto const camera = board->getCameraPosition();
        return {camera.x, camera.y, 0.0};
    }
    // The line, not only the ray: a point above the horizon lands behind the
    // camera.
    double const t = -ray.origin.z / along;
    // From a height of 100 with a direction z of -0.5, t is 200 and the height comes out as 100 -
    // 0.5 * 200 = 0. With a direction z of 0.5, t is -200, which is the case behind the camera.
    return {ray.origin.x + ray.direction.x * t, ray.origin.y + ray.direction.y * t, ray.origin.z + along * t};
}

sdk::Vector3 MapCameraManager::getTargetPoint(std::string const& viewName) const {
    if (!admits("getTargetPoint")) {
        return {};
    }
    auto const board = getAppModule()->getAppShareBoard(viewName);
    if (!board) {
        return {};
    }
    return read<EngineViewInfo>("getTargetPoint", viewName, [&](EngineViewInfo& viewInfo) {
        // The centre is that of the virtual viewport, so margins set on the view move the target
        // with them. It is passed to unproject as it is, without a density factor, unlike the
        // host's points in getMapPoint.
        auto const centre = viewInfo.getVirtualViewportCenter();
        auto const ground = unproject(centre.x, centre.y, viewName);
        // A mixed point: x and y lie on the ground, but z is the camera's height and not the
        // ground's 0. calculateCameraPositionWithTransform relies on this when it adds a height
        // difference to z.
        return sdk::Vector3{ground.x, ground.y, board->getCameraPosition().z};
    });
}

std::shared_ptr<sdk::MapPoint> MapCameraManager::getMapPoint(std::string const& viewName,
                                                             std::int64_t offsetX,
                                                             std::int64_t offsetY) const {
    // The offsets keep their low 32 bits and are whole numbers; a caller with fractions uses the
    // other overload directly.
    return getMapPoint(viewName, platform::Point{static_cast<double>(static_cast<std::int32_t>(offsetX)),
                                                 static_cast<double>(static_cast<std::int32_t>(offsetY))});
}

std::shared_ptr<sdk::MapPoint> MapCameraManager::getMapPoint(std::string const& viewName,
                                                             platform::Point point) const {
    if (!admits("getMapPoint")) {
        return {};
    }
    // In doubles all the way to the ray: at screen scale 3 a point's
    // fraction is up to 3 pixels.
    double const density = getAppModule()->engine()->getAppInfo().graphicsDeviceInfo.density;
    // The host gives points while unproject expects pixels: 10.5 at a density of 3 is pixel 31.5.
    auto const ground = unproject(point.x * density, point.y * density, viewName);
    // For a view without a share board unproject gives zeros, and these are converted like any
    // other point.
    auto const wgs = QMCoordConverter::to4326(ground.x, ground.y);
    return sdk::MapPoint::create(wgs.x, wgs.y);
}

// Gives the camera height that belongs to a zoom level, or, with `middle`, the height halfway to
// the next level. A level outside the engine's range is held at its nearest end, so callers that
// must refuse such a level have to test it first, as canShowArea does.
double MapCameraManager::getHeightAtLevel(std::int64_t level, bool middle,
                                          std::string const& viewName) const {
    auto* const engine = getAppModule() ? getAppModule()->engine().get() : nullptr;
    return read<EngineViewInfo>(
        "getHeightAtLevel", viewName, [&](EngineViewInfo& viewInfo, view::IRenderView& view) -> double {
            auto const camera = EngineCamera::Get(engine, &view);
            if (!camera) {
                return 0.0;
            }
            auto const lowest = static_cast<std::int64_t>(viewInfo.getMinLevel());
            auto const highest = static_cast<std::int64_t>(viewInfo.getMaxLevel());
            // The level is held within the range while still 64 bits wide, so a huge value ends at
            // the highest level instead of wrapping in the cast to int. If the lowest level were
            // above the highest, the lowest would win.
            int const held = static_cast<int>(std::max(lowest, std::min(level, highest)));
            double const h = camera->getCameraHeightPerLevel(held);
            if (!middle) {
                return h;
            }
            double const above = camera->getCameraHeightPerLevel(held + 1);
            // This is the mean of the two heights: with 1000 at the level and 500 at the next one,
            // 1000 + 500 * -0.5 gives 750. For the highest level the next one lies just past the
            // range, and the camera is asked for its height all the same.
            return h + (h - above) * -0.5;
        });
}

// Builds a position over the area's centre, just high enough for the area to fit, and keeps the
// camera's present tilt and rotation. Null means that the update has no area or that the view has
// no camera to ask.
std::shared_ptr<sdk::CameraPosition> MapCameraManager::calculateCameraPositionWithArea(
    std::shared_ptr<sdk::CameraUpdate> const& update, std::string const& viewName) const {
    if (!update || !update->area()) {
        return nullptr;
    }
    auto const engine = getEngine();
    // Each lookup passes a null on to the next, so the one test below covers a missing engine,
    // view, manager or camera.
    auto const view = engine ? engine->getRenderView(viewName) : nullptr;
    auto const viewInfo = view ? EngineViewInfo::Get(engine.get(), view.get()) : nullptr;
    auto const camera = view ? EngineCamera::Get(engine.get(), view.get()) : nullptr;
    if (!viewInfo || !camera) {
        common::log2Warn(kTagBridge, "calculateCameraPositionWithArea: no camera for view %s",
                         viewName.c_str());
        return nullptr;
    }
    // The factors say how much larger the whole viewport is than its virtual part. With 1000
    // pixels of width and 800 left by the margins, sx is 1.25: an area 400 metres wide is fitted
    // as if it were 500, which puts the real 400 within the 800 pixels.
    auto const viewport = viewInfo->getViewport();
    auto const virtualViewport = viewInfo->getVirtualViewport();
    // Margins as large as the view leave a virtual viewport without width or
    // height; a size below one pixel counts as one so the fit stays finite.
    double const sx = static_cast<double>(viewport.width) / std::max(1, virtualViewport.width);
    double const sy = static_cast<double>(viewport.height) / std::max(1, virtualViewport.height);
    // The camera's whole orientation is undone here, tilt included, whereas canShowArea turns the
    // area by a rotation alone.
    auto const inverse =
        view->getSceneManager()->getCamera()->getAbsoluteOrientation().toMatrix3().inverseCopy();
    auto const size = boxSize(*update->area(), inverse, sx, sy);
    // Only the height of the fitted position is used, so the box can be given around the origin;
    // the target comes from the area's centre further down. The 1.1 takes the place of the weight
    // that canShowArea gets from its caller.
    double height = camera->getCameraPositionFitScreen({0.0, 0.0, 0.0}, size, 1.1).z;
    auto const limit = static_cast<std::int32_t>(update->levelLimit());
    // A limit of -1 means there is none. Any other limit is first raised to the engine's lowest
    // level.
    if (limit != -1) {
        std::int64_t const level = std::max<std::int64_t>(limit, viewInfo->getMinLevel());
        // The greater height wins, so the limit keeps the camera from coming closer than that
        // level: a fit at 300 with a level height of 750 gives 750, while a fit at 900 stays.
        height = std::max(height, getHeightAtLevel(level, true, viewName));
    }
    auto const orientation = getCameraOrientation(viewName);
    // Takes the rotation before the tilt, the reverse of their order in the orientation.
    return sdk::CameraPosition::createWithHeight(update->area()->center(), height, orientation.z,
                                                 orientation.y);
}

// Tells whether the area fits into viewRect at the given level and rotation. The camera's present
// position, tilt and rotation play no part, so the answer holds for a move that has not been made
// yet.
bool MapCameraManager::canShowArea(std::shared_ptr<sdk::AreaRect> const& area, platform::Rect viewRect,
                                   std::int64_t level, double rotationAngle, float weight,
                                   std::string const& viewName) const {
    if (!admits("canShowArea")) {
        return {};
    }
    auto const engine = getAppModule()->engine();
    if (!area) {
        return false;
    }
    return read<EngineViewInfo>(
        "canShowArea", viewName, [&](EngineViewInfo& viewInfo, view::IRenderView& view) -> bool {
            auto const camera = EngineCamera::Get(engine.get(), &view);
            if (!camera) {
                return false;
            }
            double const density = engine->getAppInfo().graphicsDeviceInfo.density;
            auto const viewport = viewInfo.getViewport();
            // viewRect is in the host's points and the viewport in pixels, hence the density. The
            // factors then work as in calculateCameraPositionWithArea, with viewRect in place of
            // the virtual viewport.
            double const sx = viewport.width / (viewRect.size.width * density);
            double const sy = viewport.height / (viewRect.size.height * density);
            // Must come before getHeightAtLevel, which holds a level within the range: with a
            // highest level of 20, a request for 25 would otherwise be judged as 20.
            if (level < viewInfo.getMinLevel() || level > viewInfo.getMaxLevel()) {
                return false;
            }
            // The tilt is 0 here, so the area is measured as seen from straight above.
            auto const inverse = EngineEuler{0.0, 0.0, rotationAngle}.toMatrix3().inverseCopy();
            auto const size = boxSize(*area, inverse, sx, sy);
            double const fit = camera->getCameraPositionFitScreen({0.0, 0.0, 0.0}, size, weight).z;
            // The area fits when the level's height reaches the one needed: at a level height of
            // 750 a fit of 600 gives true and a fit of 800 gives false. The middle height is used,
            // as in postMove, so the answer matches where a move to that level would put the
            // camera.
            return getHeightAtLevel(level, true, viewName) >= fit;
        });
}

// Resolves an update to a position by its type, or to null when the update lacks the part its type
// calls for. Area and transform results depend on the camera at the time of the call.
std::shared_ptr<sdk::CameraPosition> MapCameraManager::getCameraPosition(
    std::shared_ptr<sdk::CameraUpdate> const& update, bool /*isAnimated*/, std::string const& viewName) const {
    if (!update) {
        return nullptr;
    }
    switch (update->type()) {
        case sdk::CameraUpdateType::Area:
            return calculateCameraPositionWithArea(update, viewName);
        // postMove gives a complete transform straight to the engine and gets here only when the
        // transform is missing. The calculation serves callers that want the outcome as a
        // position.
        case sdk::CameraUpdateType::Transform: {
            auto const& transform = update->cameraTransform();
            if (!transform) {
                return nullptr;
            }
            return calculateCameraPositionWithTransform(transform, viewName);
        }
        default:
            // Passed on as the update holds it, so the result can be null, and a position given by
            // level still needs its height, which postMove fills in.
            return update->cameraPosition();
    }
}

// Adds the differences to where the camera stands now. Moves still queued in the engine are not
// counted, whereas a transform sent through postMove is resolved after them.
std::shared_ptr<sdk::CameraPosition> MapCameraManager::calculateCameraPositionWithTransform(
    std::shared_ptr<sdk::CameraTransform> const& transform, std::string const& viewName) const {
    auto const target = getTargetPoint(viewName);
    auto const orientation = getCameraOrientation(viewName);
    // The differences are in degrees, so the target has to leave projected metres before they are
    // added.
    auto const wgs = QMCoordConverter::to4326(target.x, target.y);
    auto const delta = transform->deltaPos();
    // As the engine resolves a transform's move: held within the map's
    // latitude, where the projection still has a point.
    constexpr double kMapLatitude = 85.05112877980659;
    // Only the latitude is held: 84 plus 3 becomes about 85.05, while a longitude of 179 plus 3 is
    // passed on as 182. The height starts from target.z, which getTargetPoint fills with the
    // camera's height.
    return sdk::CameraPosition::createWithHeight(
        sdk::MapPoint::create(wgs.x + delta.deltaLon, std::clamp(wgs.y + delta.deltaLat, -kMapLatitude, kMapLatitude)),
        target.z + transform->deltaHeight(), orientation.z + transform->deltaRotation(),
        orientation.y + transform->deltaTilt());
}

}  // namespace varmo::bridge

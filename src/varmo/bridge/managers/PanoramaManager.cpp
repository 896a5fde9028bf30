/*
 * Turns a host's panorama calls into commands for the engine managers of one named view. The
 * posting methods put their arguments into a lambda and hand it to post with a manager type, an
 * operation name and the view name, so work that needs the engine or the host's objects is done
 * when the lambda runs. getPanoramaCameraOrientation differs: it looks the view up and returns the
 * answer from the call itself. requestWayscope draws on metresOf, getLookAt and markerData, which
 * only convert values and touch no manager.
 */
#include "varmo/bridge/managers/PanoramaManager.h"

#include <utility>

#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/WayscopeValues.h"
#include "varmo/app/api/PanoramaMultitouchNavigationManager.h"
#include "varmo/app/api/WayscopeMinimapCameraSyncManager.h"
#include "varmo/app/api/WayscopeSystemGuiManager.h"
#include "varmo/app/api/gui/Logo.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/GuiComponentConverter.h"
#include "varmo/bridge/managers/ShapeDataConverter.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/panorama/PanoramaDefines.h"

namespace varmo::bridge {

using app::api::PanoramaMultitouchNavigationManager;
using app::api::WayscopeMinimapCameraSyncManager;
using app::api::WayscopeSceneManager;
using app::api::WayscopeSystemGuiManager;
using Vector3 = WayscopeSceneManager::Vector3;

namespace {

// EPSG:3857 metres with z 0; a missing point stands at the origin.
Vector3 metresOf(std::shared_ptr<sdk::MapPoint> const& point) {
    // The request itself, a marker and a position look-at can each come without a point, and all
    // three pass through here, so the test must stay ahead of the dereference.
    if (!point) {
        return Vector3::Zero();
    }
    auto const xy = QMCoordConverter::to3857(*point);
    return {xy.x, xy.y, 0.0};
}

}  // namespace

app::api::WayscopeLookAt PanoramaManager::getLookAt(std::shared_ptr<sdk::WayscopeLookAt> const& lookAt) {
    app::api::WayscopeLookAt record;
    if (!lookAt) {
        return record;
    }
    // There is no default branch: a value outside the two cases leaves the record as constructed.
    // Each case fills only the fields of its own type, so a position look-at keeps the default pan
    // and tilt, and the other way round.
    switch (lookAt->lookAtType()) {
        case sdk::WayscopeLookAtType::Position:
            record.type = 1;
            record.position = metresOf(lookAt->position());
            break;
        case sdk::WayscopeLookAtType::PanTilt:
            record.type = 2;
            record.pan = static_cast<float>(lookAt->pan());
            record.tilt = static_cast<float>(lookAt->tilt());
            break;
    }
    return record;
}

PanoramaManager::MarkerList PanoramaManager::markerData(
    std::vector<std::shared_ptr<sdk::PanoramaMarker>> const& markers) {
    MarkerList records;
    records.reserve(markers.size());
    for (auto const& marker : markers) {
        // A null entry is dropped, so there can be fewer records than markers and an index into
        // one list need not fit the other.
        if (!marker) {
            continue;
        }
        content::data::PanoramaMarkerData record;
        record.markerType = ShapeDataConverter::low32(static_cast<std::int64_t>(marker->markerType()));
        record.pan = marker->pan();
        record.tilt = marker->tilt();
        record.position = metresOf(marker->position());
        records.push_back(record);
    }
    return records;
}

void PanoramaManager::requestWayscope(std::string const& panoViewName, std::optional<std::string> const& panoID,
                                      std::shared_ptr<sdk::MapPoint> position,
                                      std::vector<std::shared_ptr<sdk::PanoramaMarker>> markers,
                                      std::shared_ptr<sdk::WayscopeLookAt> lookAt) {
    // The id is settled at the call because panoID is a reference that may no longer be valid when
    // the command runs; value_or makes a copy the lambda can own. Only an absent id is replaced,
    // so a present but empty one goes on unchanged.
    std::string id = panoID.value_or(scene::panorama::INVALID_PANOID);
    post<WayscopeSceneManager>(
        "requestWayscope", panoViewName,
        [id = std::move(id), position = std::move(position), markers = std::move(markers),
         lookAt = std::move(lookAt)](WayscopeSceneManager& manager) {
            // The captured shared pointers keep the point, markers and look-at alive until here.
            // The marker list was taken by value, so entries the caller adds or removes after the
            // call do not count, while a change inside one of its markers does.
            manager.requestWayscope(id, metresOf(position), markerData(markers), getLookAt(lookAt));
        });
}

void PanoramaManager::requestPrevWayscope(std::string const& panoViewName, std::int64_t index) {
    // For example, -1 becomes 4294967295, and 4294967296 becomes 0 because its low 32 bits are
    // zero.
    auto const shot = static_cast<std::uint32_t>(index);
    post<WayscopeSceneManager>("requestPrevWayscope", panoViewName,
                               [shot](WayscopeSceneManager& manager) { manager.moveTo(shot); });
}

void PanoramaManager::bindMinimap(std::string const& mapViewName, std::string const& panoViewName) {
    // A plain pointer that the lambda does not own: the engine has to be alive when the command
    // runs. Without an app module it is null.
    app::IAppEngine* const engine = getAppModule() ? getAppModule()->engine().get() : nullptr;
    post<WayscopeMinimapCameraSyncManager>(
        "bindMinimap", panoViewName, [engine, mapViewName](WayscopeMinimapCameraSyncManager& manager) {
            // The map view is looked up by name when the command runs, so it may be created after
            // the call as long as it exists by then; if it does not, nothing is bound. The command
            // itself belongs to the panorama view's manager, and the map is only its argument.
            if (auto const map = engine->getRenderView(mapViewName)) {
                manager.bindMinimap(map.get());
            }
        });
}

void PanoramaManager::unbindMinimap(std::string const& viewName) {
    post<WayscopeMinimapCameraSyncManager>("unbindMinimap", viewName,
                                           [](WayscopeMinimapCameraSyncManager& manager) { manager.unbindMinimap(); });
}

void PanoramaManager::setLogoPosition(sdk::GuiAlignment alignment, platform::Point offset,
                                      std::string const& viewName) {
    app::IAppEngine* const engine = getAppModule() ? getAppModule()->engine().get() : nullptr;
    post<WayscopeSystemGuiManager>(
        "setLogoPosition", viewName, [engine, alignment, offset](WayscopeSystemGuiManager& manager) {
            auto const& logo = manager.getLogoGui();
            // Without a logo the alignment and offset are dropped here, not kept for a logo that
            // comes later.
            if (!logo) {
                return;
            }
            // The reference density, not the screen's scale: the GUI scales
            // by the ratio of the two itself.
            double const scale = engine->getAppInfo().graphicsDeviceInfo.referenceDensity;
            // Origin and offset are both set before updateViewTransform, so that the update works
            // from the new pair and not from one new and one old value.
            logo->setViewPositionOrigin(GuiComponentConverter::layoutOf(alignment));
            // The product is formed in double and narrowed last: at a reference density of 2, an
            // offset of (10, 4.5) becomes (20, 9).
            logo->setViewPosition({static_cast<float>(offset.x * scale), static_cast<float>(offset.y * scale)});
            logo->updateViewTransform();
        });
}

void PanoramaManager::setGestureEnable(bool enable, sdk::GestureType gestureType, std::string const& viewName) {
    // The gesture crosses over by number, not by name, so the host's and the engine's GestureType
    // must keep equal values for equal gestures.
    auto const gesture = static_cast<app::input::touch::GestureType>(
        ShapeDataConverter::low32(static_cast<std::int64_t>(gestureType)));
    post<PanoramaMultitouchNavigationManager>("setGestureEnable", viewName,
                                              [enable, gesture](PanoramaMultitouchNavigationManager& manager) {
                                                  if (enable) {
                                                      manager.enableGesture(gesture);
                                                  } else {
                                                      manager.disableGesture(gesture);
                                                  }
                                              });
}

sdk::EulerAngle PanoramaManager::getPanoramaCameraOrientation(platform::Point point,
                                                              std::string const& viewName) const {
    // This has to come first, since the lines below use the app module without a null test of
    // their own. A refused call answers a value-initialised angle.
    if (!admits("getPanoramaCameraOrientation")) {
        return {};
    }
    app::IAppEngine* const engine = getAppModule()->engine().get();
    // This is the screen's own density, unlike in setLogoPosition, because the angle is asked for
    // a point in screen pixels: (100, 50) at density 3 becomes (300, 150).
    double const scale = engine->getAppInfo().graphicsDeviceInfo.density;
    // Only a panorama view has a scene manager of this kind; any other view
    // answers zeros.
    return lookup<WayscopeSceneManager>(
        "getPanoramaCameraOrientation", viewName,
        [point, scale](WayscopeSceneManager&, view::IRenderView& view) {
            auto const angle = app::api::controller::CommonSphereNodeControlFunc::GetScreenPointPanTiltAngle(
                &view, {point.x * scale, point.y * scale});
            // Clockwise from north as a look-at takes it, in [0, 2π): the
            // engine's north (0) is 0, not a whole turn.
            double pan = 2.0 * math::PI - angle.first;
            // An engine pan of π/2 gives 3π/2 and needs no step; 0 gives 2π and becomes 0; -π/2
            // gives 5π/2 and becomes π/2. One subtraction is enough for engine pans above -2π and
            // up to 2π.
            if (pan >= 2.0 * math::PI) {
                pan -= 2.0 * math::PI;
            }
            return sdk::EulerAngle{pan, -angle.second, 0.0};
        });
}

}  // namespace varmo::bridge

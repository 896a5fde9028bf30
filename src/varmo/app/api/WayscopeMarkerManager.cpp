/*
 * Turns the host's marker data into pins in a panorama view and decides which of them show.
 * addMarkerData only stores the data; a switch to a result panorama builds the GUIs and hides
 * them, and the later positioned event shows those that fit the current panorama. Before each
 * frame preDraw refreshes the sprites of the shown ones. The state and draw listeners are attached
 * only between enable and disable, while the markers themselves survive a disable.
 */
#include "varmo/app/api/WayscopeMarkerManager.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "varmo/app/api/WayscopePanoramaEvents.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/app/api/gui/SystemGuiImage.h"
#include "varmo/app/api/gui/WayscopeMarkerGui.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/common/Log.h"
#include "varmo/panorama/data/WayscopeResult.h"
#include "varmo/panorama/event/PanoramaEventType.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"

namespace varmo::app::api {

namespace {

// The marker type placed by its map position; every other type value is treated as a direction
// marker.
constexpr std::int32_t kPositionMarker = 1;

// All five numbers are checked whatever the marker's type, so a position marker with a bad pan is
// refused too.
bool isFinite(content::data::PanoramaMarkerData const& marker) {
    return std::isfinite(marker.pan) && std::isfinite(marker.tilt) && std::isfinite(marker.position.x) &&
           std::isfinite(marker.position.y) && std::isfinite(marker.position.z);
}

void place(gui::WayscopeMarkerGui& marker, WayscopeMarkerManager::Vector3 const& position) {
    // A marker without a panel shape is left unplaced.
    if (auto const& shape = marker.getPanelShape()) {
        shape->setPosition(position);
        shape->updateTransform();
    }
}

}  // namespace

WayscopeMarkerManager::WayscopeMarkerManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase(engine, view, GetName()) {}

std::string const& WayscopeMarkerManager::GetName() {
    // The string is never deleted, so the name stays usable while other static objects are
    // destroyed at exit.
    static std::string const& name = *new std::string("wayscope_marker_manager");
    return name;
}

std::shared_ptr<WayscopeMarkerManager> WayscopeMarkerManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<WayscopeMarkerManager>(engine, view);
}

void WayscopeMarkerManager::addMarkerData(std::vector<content::data::PanoramaMarkerData> const& markers) {
    // Old data and GUIs go before the new list is read, so an empty list simply removes every
    // marker.
    _pending.clear();
    _removeGuis();
    for (auto const& marker : markers) {
        // A marker at no number would be drawn nowhere and compared with
        // nothing: the host's value is refused, not carried.
        if (!isFinite(marker)) {
            common::log2Warn(common::kTagCore, "wayscope marker dropped: a coordinate or angle is not a number");
            continue;
        }
        _pending.push_back(marker);
    }
}

void WayscopeMarkerManager::onPanoramaUpdate(base::event::Event const& event) {
    if (event.type != panorama::event::PanoramaEventTypeState) {
        return;
    }
    switch (event.actionType) {
    case panorama::event::PanoramaStateSwitchedToResult:
        // With nothing pending, the GUIs built earlier are kept and reused.
        if (!_pending.empty()) {
            _createGuis();
        }
        _otherPanoramaShown = false;
        // Runs after the creation so that new pins are hidden as well; nothing shows until the
        // positioned event has compared the markers with the panorama then current.
        _hideGuis();
        break;
    case panorama::event::PanoramaStateSwitchedToPast:
        _otherPanoramaShown = true;
        _hideGuis();
        break;
    case panorama::event::PanoramaStatePositioned:
        _showGuis();
        break;
    default:
        break;
    }
}

void WayscopeMarkerManager::preDraw(base::event::Event const&) {
    _forEachGui([](gui::WayscopeMarkerGui& marker) {
        // Hidden markers are skipped; their sprites are updated again in the first frame after
        // they are shown.
        if (marker.isShow()) {
            marker.updateSpriteTransform();
        }
    });
}

void WayscopeMarkerManager::onClick(base::event::Event const&) {}

void WayscopeMarkerManager::_createGuis() {
    auto const current = WayscopeCurrentPanorama(_renderView);
    if (!current) {
        // Nothing to stand beside yet: the markers wait for the next one.
        return;
    }
    auto const image = gui::LoadSystemGuiImage(_renderView, kPinImage);
    // Counts down through the request: the first marker gets 20000, the second 19999, the third
    // 19998.
    int z = kFirstMarkerZOrder;
    for (std::size_t i = 0; i < _pending.size(); ++i) {
        auto const& data = _pending[i];
        char name[48];
        // The index keeps names distinct within one request. The longest result, 16 characters
        // plus a 20-digit index and the terminator, fits the 48 bytes.
        std::snprintf(name, sizeof(name), "wayscope_marker_%zu", i);
        auto marker = std::make_shared<gui::WayscopeMarkerGui>(_engine, _renderView, name);
        marker->setOption(image, _clickListener);
        marker->setLayer(_layer.get());
        marker->setZOrder(z);
        marker->setClickable(false);
        marker->initialize();
        if (data.markerType == kPositionMarker) {
            place(*marker, data.position);
            _positionMarkers.emplace_back(data.position, marker);
        } else {
            // Pan and tilt are in radians. Pan 0 and tilt 0 give (0, 1, 0), a point 100 along +y
            // from the centre; pan of a quarter turn gives +x, and a small positive tilt lowers
            // the point. Normalizing keeps the distance at kMarkerDistance whatever the tilt.
            Vector3 const d =
                Vector3(std::sin(data.pan), std::cos(data.pan), -std::sin(data.tilt)).normalizedCopy();
            place(*marker, current->getPanoCoord() + d * kMarkerDistance);
            // Filed under the panorama current at creation, because the offset was computed from
            // that panorama's centre; _showGuis compares this id with the result's.
            _directionMarkers[current->getPanoId()].push_back(marker);
        }
        --z;
    }
    // Reached only when a panorama was there to build against. Clearing the list stops the next
    // switch to a result from building the same pins twice.
    _pending.clear();
}

void WayscopeMarkerManager::_showGuis() {
    auto const current = WayscopeCurrentPanorama(_renderView);
    if (!current) {
        return;
    }
    for (auto const& [position, marker] : _positionMarkers) {
        // The limit itself is outside: a marker at 99.9 shows, one at exactly 100 is hidden. This
        // test applies to result panoramas and other shots alike.
        if (current->getPanoCoord().distance(position) < kMarkerDistance) {
            marker->show();
        } else {
            marker->hide();
        }
    }
    // After a switch to another shot only the markers of the request's own
    // panorama stay; without a result there is no such panorama.
    std::string resultId;
    bool haveResult = false;
    if (_otherPanoramaShown) {
        auto const scenes = WayscopeSceneManager::Get(_engine, _renderView);
        if (scenes && scenes->getResultData()) {
            resultId = scenes->getResultData()->getPanoId();
            haveResult = true;
        }
    }
    for (auto const& [id, markers] : _directionMarkers) {
        // While the result panorama is shown, every direction marker shows. On another shot a
        // group shows only if its id equals the result's, and haveResult keeps a missing result
        // from matching any id.
        bool const shown = !_otherPanoramaShown || (haveResult && id == resultId);
        for (auto const& marker : markers) {
            if (shown) {
                marker->show();
            } else {
                marker->hide();
            }
        }
    }
}

// `act` must not add or remove markers, since both containers are being iterated.
void WayscopeMarkerManager::_forEachGui(std::function<void(gui::WayscopeMarkerGui&)> const& act) const {
    // Position markers first, then direction markers.
    for (auto const& [position, marker] : _positionMarkers) {
        act(*marker);
    }
    for (auto const& [id, markers] : _directionMarkers) {
        for (auto const& marker : markers) {
            act(*marker);
        }
    }
}

void WayscopeMarkerManager::_hideGuis() {
    _forEachGui([](gui::WayscopeMarkerGui& marker) { marker.hide(); });
}

void WayscopeMarkerManager::_removeGuis() {
    // The getters hand out shared pointers, so clearing the containers alone might not end a GUI;
    // each is released explicitly first.
    _forEachGui([](gui::WayscopeMarkerGui& marker) { marker.release(); });
    _positionMarkers.clear();
    _directionMarkers.clear();
}

void WayscopeMarkerManager::_doInitialize() {
    _layer = MakeBillboardSpriteLayer(_engine, _renderView, _name + "_layer");
    _layer->setZOrder(kLayerZOrder);
    // Binds a member function to this manager through a raw `this`, so the listeners must be taken
    // off their dispatchers before the manager is destroyed.
    auto const listener = [this](void (WayscopeMarkerManager::*handler)(base::event::Event const&)) {
        return base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this, handler](base::event::Event const& event) { (this->*handler)(event); });
    };
    _preDrawListener = listener(&WayscopeMarkerManager::preDraw);
    _panoramaListener = listener(&WayscopeMarkerManager::onPanoramaUpdate);
    _clickListener = listener(&WayscopeMarkerManager::onClick);
}

void WayscopeMarkerManager::_doRelease() {
    // The GUIs were given the click listener and a raw pointer to the layer, so they are released
    // before the listeners are dropped.
    _removeGuis();
    _pending.clear();
    _preDrawListener.reset();
    _panoramaListener.reset();
    _clickListener.reset();
}

void WayscopeMarkerManager::_doEnable() {
    EnableBillboardSpriteLayer(_renderView, _layer.get());
    // Markers handed over while disabled stay pending until a switch to a result arrives after
    // this point.
    _panoramaState.on(_engine, _renderView, _panoramaListener);
    _renderView->addEventListener(view::RenderViewPreDraw, _preDrawListener);
    // Shown pins come back with the layer: the frame on screen lacks them.
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

void WayscopeMarkerManager::_doDisable() {
    DisableBillboardSpriteLayer(_renderView, _layer.get());
    _panoramaState.off();
    _renderView->removeEventListener(view::RenderViewPreDraw, _preDrawListener);
    // The pins keep their shown state but leave the drawing: the frame on
    // screen still has them.
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

}  // namespace varmo::app::api

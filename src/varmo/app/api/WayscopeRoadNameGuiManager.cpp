/*
 * Keeps one street-name billboard per spot of the current panorama result, placed around the
 * viewer on a sprite layer of its own. Panorama state events drive the set: a switch discards the
 * old labels and may build new ones from the scene manager's last result, and a later positioned
 * event shows them. Before each drawn frame the visible labels refresh their transforms.
 * Initialisation must come before enabling, because it makes the layer and the two delegates that
 * enabling registers.
 */
#include "varmo/app/api/WayscopeRoadNameGuiManager.h"

#include <cmath>

#include "varmo/app/api/WayscopePanoramaEvents.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/app/api/gui/WayscopeRoadNameGui.h"
#include "varmo/common/StringUtils.h"
#include "varmo/math/MathConstants.h"
#include "varmo/panorama/data/WayscopeResult.h"
#include "varmo/panorama/event/PanoramaEventType.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"

namespace varmo::app::api {

WayscopeRoadNameGuiManager::WayscopeRoadNameGuiManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase(engine, view, GetName()) {}

std::string const& WayscopeRoadNameGuiManager::GetName() {
    // Allocated once and never destroyed, so the returned reference stays valid even during static
    // destruction.
    static std::string const& name = *new std::string("wayscope_roadname_gui_manager");
    return name;
}

std::shared_ptr<WayscopeRoadNameGuiManager> WayscopeRoadNameGuiManager::Get(IAppEngine* engine,
                                                                            view::IRenderView* view) {
    return GetApiManager<WayscopeRoadNameGuiManager>(engine, view);
}

void WayscopeRoadNameGuiManager::_doInitialize() {
    _layer = MakeBillboardSpriteLayer(_engine, _renderView, _name + "_layer");
    _layer->setZOrder(kLayerZOrder);
    // Both delegates capture a bare this. They are kept as members so that disabling can remove
    // the very listener that enabling added.
    _preDrawListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { preDraw(event); });
    _panoramaListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onPanoramaUpdate(event); });
}

void WayscopeRoadNameGuiManager::_doEnable() {
    // Enabling does not initialise: without a layer there is nothing to show.
    if (!_layer) {
        return;
    }
    EnableBillboardSpriteLayer(_renderView, _layer.get());
    _panoramaState.on(_engine, _renderView, _panoramaListener);
    _renderView->addEventListener(view::RenderViewPreDraw, _preDrawListener);
}

void WayscopeRoadNameGuiManager::_doDisable() {
    if (!_layer) {
        return;
    }
    // The labels stay in _guis here; only a panorama switch or the release drops them.
    DisableBillboardSpriteLayer(_renderView, _layer.get());
    _panoramaState.off();
    _renderView->removeEventListener(view::RenderViewPreDraw, _preDrawListener);
}

void WayscopeRoadNameGuiManager::_doRelease() {
    _removeRoadNameGuis();
    _preDrawListener.reset();
    _panoramaListener.reset();
}

void WayscopeRoadNameGuiManager::preDraw(base::event::Event const&) {
    for (auto const& gui : _guis) {
        if (gui->isShow()) {
            gui->updateSpriteTransform();
        }
    }
}

void WayscopeRoadNameGuiManager::onPanoramaUpdate(base::event::Event const& event) {
    using namespace panorama::event;
    auto const scenes = WayscopeSceneManager::Get(_engine, _renderView);
    auto const result = scenes ? scenes->getResultData() : nullptr;
    switch (event.actionType) {
        case PanoramaStatePositioned:
            for (auto const& gui : _guis) {
                gui->show();
            }
            break;
        case PanoramaStateSwitchedToPast: {
            // The shot switched to can still be the result's own panorama. Only then do the
            // result's spots belong to it, so a different id leaves the view without labels.
            auto const info = WayscopeCurrentPanorama(_renderView);
            _removeRoadNameGuis();
            if (info && result && info->getPanoId() == result->getPanoId()) {
                _makeRoadNameGuis(result);
            }
            break;
        }
        case PanoramaStateSwitchedToResult:
            _removeRoadNameGuis();
            _makeRoadNameGuis(result);
            break;
        default:
            break;
    }
}

void WayscopeRoadNameGuiManager::_removeRoadNameGuis() {
    for (auto const& gui : _guis) {
        // Released explicitly before the pointer goes: a copy taken through getGuis() could
        // otherwise keep the label alive.
        gui->release();
    }
    _guis.clear();
}

void WayscopeRoadNameGuiManager::_makeRoadNameGuis(
    std::shared_ptr<panorama::data::WayscopeResult> const& result) {
    auto const info = WayscopeCurrentPanorama(_renderView);
    if (!info || !result) {
        return;
    }
    auto const spots = result->getSpots();
    // Names take the spot's index, but z-orders count only the labels made: for spots A, null, B
    // the names end in 0 and 2 while the z-orders are 20000 and 19999.
    int z = kFirstGuiZOrder;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        auto const& spot = spots[i];
        if (!spot) {
            continue;
        }
        auto const name = common::StringUtils::StringWithUtf8Format("wayscope_roadname_%d", static_cast<int>(i));
        // Angle 0 points along +y and grows towards +x: 90 degrees gives (1, 0, -0.3), which the
        // distance of 40 turns into an offset of (40, 0, -12) from the panorama.
        double const a = spot->getAngle() * math::DegToRad;
        scene::panorama::PanoramaInfo::Vector3 const direction(std::sin(a), std::cos(a), -kLabelDrop);
        auto gui = std::make_shared<gui::WayscopeRoadNameGui>(_engine, _renderView, name);
        gui->setOption(spot->getStreetName());
        gui->setLayer(_layer.get());
        gui->setZOrder(z);
        gui->setClickable(false);
        gui->initialize();
        // The panel is asked for only after initialize(). Without one the label is still kept,
        // just not positioned.
        if (auto const& panel = gui->getPanelShape()) {
            panel->setPosition(info->getPanoCoord() + direction * kLabelDistance);
            panel->updateTransform();
        }
        _guis.push_back(gui);
        --z;
    }
}

}  // namespace varmo::app::api

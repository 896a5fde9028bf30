/*
 * Applies the host's label choices to three places: the system label layer of the scene, the tile
 * addresses in the map configuration, and the label policies. The setters for scale, language,
 * visibility and clickability record the choice in a field before they touch the view, so the
 * getters answer even when there is nothing to apply it to yet. updateSystemLabelLayerStates reads
 * the fields for visibility, clickability and language and applies them again to what a load has
 * replaced. Changes end in a redraw request, since the view would otherwise keep showing the old
 * labels.
 */
#include "varmo/app/api/MapSystemLabelManager.h"

#include <array>

#include "varmo/app/api/label/LabelRedraw.h"
#include "varmo/app/config/IConfig.h"
#include "varmo/app/config/IMapLabelTables.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/ILayer.h"

namespace varmo::app::api {

namespace {

// What a map view's manager answers to getType.
constexpr int kMapViewType = 1;

// The policy data is copied, changed in one field and written back whole, which keeps the other
// settings of the policy.
void setClickable(physics::label::policy::ILabelPolicy& policy, bool clickable) {
    auto data = policy.getPolicyData();
    data.clickable = clickable;
    policy.setPolicyData(data);
}

}  // namespace

MapSystemLabelManager::MapSystemLabelManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

std::string const& MapSystemLabelManager::GetName() {
    static std::string const& name = *new std::string("map_system_label_manager");
    return name;
}

std::shared_ptr<MapSystemLabelManager> MapSystemLabelManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapSystemLabelManager>(engine, view);
}

std::string MapSystemLabelManager::_GetScale(LabelScale scale) {
    static std::array<char const*, 4> const suffixes{"-1.5x", "-2x", "-2.5x", "-3x"};
    // The enum may carry any integer cast by the host. The sign is tested before the cast to an
    // unsigned index: -1 fails the first test, 4 the second, and Scale2x, which is 1, picks "-2x".
    if (scale < 0 || std::size_t(scale) >= suffixes.size()) {
        return std::string();
    }
    return suffixes[std::size_t(scale)];
}

std::shared_ptr<scene::layer::ILayer> MapSystemLabelManager::_systemLabelLayer() const {
    if (_renderView == nullptr || !_renderView->getSceneManager()) {
        return nullptr;
    }
    return _renderView->getSceneManager()->getLayer(System_Label_Layer);
}

std::shared_ptr<config::IMapLabelTables> MapSystemLabelManager::_labelTables() const {
    if (_renderView == nullptr || _engine == nullptr) {
        return nullptr;
    }
    auto const& viewManager = _engine->getViewManager(_renderView);
    // The cast gives null for a configuration that has no label tables, so callers need just one
    // null test.
    return viewManager ? std::dynamic_pointer_cast<config::IMapLabelTables>(viewManager->getConfig()) : nullptr;
}

void MapSystemLabelManager::_needDrawing() const { label::RedrawLabels(_engine, _renderView); }

// Needs a render view and does not test for it; the callers get here after _systemLabelLayer gave
// them a layer, which it can do only with a view.
void MapSystemLabelManager::_clearContentMemoryCache() const {
    if (auto const& contents = _renderView->getContentManager()) {
        contents->clearMemoryCache();
    }
}

void MapSystemLabelManager::setLabelScale(LabelScale scale) {
    _labelScale = scale;
    if (_renderView == nullptr || _engine == nullptr) {
        return;
    }
    if (auto const& geometry = _renderView->getGeometryManager()) {
        if (auto const& styles = geometry->getLabelStyleManager()) {
            styles->setExtraStyleScale(1.0f);
        }
    }
    auto const& viewManager = _engine->getViewManager(_renderView);
    // The suffix goes to map views alone; another type of view keeps the recorded scale without
    // applying it.
    if (viewManager && viewManager->getType() == kMapViewType) {
        viewManager->changeLabelScale(_GetScale(scale));
    }
    _needDrawing();
}

int MapSystemLabelManager::getLabelMaxLevel() const {
    auto const layer = _systemLabelLayer();
    return layer ? layer->getMaxLevel() : 0;
}

void MapSystemLabelManager::setLabelMaxLevel(int level) {
    auto const layer = _systemLabelLayer();
    if (!layer) {
        return;
    }
    _clearContentMemoryCache();
    // The level is changed while the layer is disabled, and the former state is put back
    // afterwards, so a layer the host has hidden does not appear through a level change.
    bool const enabled = layer->getEnable();
    layer->setEnable(false);
    layer->setMaxLevel(level);
    layer->setEnable(enabled);
    _needDrawing();
}

void MapSystemLabelManager::setLabelLanguage(std::string const& language) {
    _language = language;
    // From here on the document's language no longer overwrites _language in
    // updateSystemLabelLayerStates.
    _languageChosen = true;
    if (_renderView == nullptr || _engine == nullptr) {
        return;
    }
    if (auto const config = _labelTables()) {
        for (auto const& [id, address] : config->getLabelTileUriTable()) {
            if (address && address->getLanguage() != language) {
                address->setLanguage(language);
            }
        }
    }
    // The layer is reset even if no address differed, so calling this with the current language
    // still costs a reload.
    if (auto const layer = _systemLabelLayer()) {
        layer->reset();
        _needDrawing();
    }
}

void MapSystemLabelManager::_applyVisibility() {
    auto const layer = _systemLabelLayer();
    if (!layer) {
        return;
    }
    // Shown without its style, the layer would load its tiles against
    // none and keep them as good; it is shown once the style lands.
    auto const tables = _labelTables();
    // Only showing has to wait for the style; hiding takes effect at once. The postponed case is
    // picked up by the next updateSystemLabelLayerStates, which calls this again with _visible
    // still true.
    if (_visible && tables && tables->awaitsStyle(System_Label_Layer)) {
        return;
    }
    layer->setEnable(_visible);
    layer->setVisible(_visible);
    _needDrawing();
}

void MapSystemLabelManager::setVisibleLabelLayers(bool visible) {
    _visible = visible;
    _applyVisibility();
}

void MapSystemLabelManager::setClickableLabelLayers(bool clickable) {
    _clickable = clickable;
    if (clickable) {
        _enableClickableLabels();
    } else {
        _disableClickableLabels();
    }
    _needDrawing();
}

void MapSystemLabelManager::updateSystemLabelLayerStates() {
    _applyVisibility();
    _updateClickableLabelLayersStates();
    if (_languageChosen) {
        // The addresses were made with the chosen language; only another
        // than the default one is written again, as the layers reload.
        if (_language != kDefaultLanguage) {
            // Passes the field to its own setter: the assignment there is a self-assignment, which
            // leaves the string as it is.
            setLabelLanguage(_language);
        }
    } else if (_renderView != nullptr && _engine != nullptr) {
        // The addresses carry the document's language: the getter says so.
        if (auto const& viewManager = _engine->getViewManager(_renderView)) {
            std::string const shown = viewManager->getViewControlData().language;
            // An empty language in the document leaves the last known one in place.
            if (!shown.empty()) {
                _language = shown;
            }
        }
    }
    // _disableClickableLabels records only policies that are clickable at that moment, so the
    // recorded ones are lifted first. That also empties the list, which is then rebuilt from the
    // current tables: names from a former document drop out and newly loaded policies come in.
    if (!_clickable) {
        _enableClickableLabels();
        _disableClickableLabels();
    }
}

void MapSystemLabelManager::setPlaceLabelMaxCount(unsigned int count) {
    static_cast<void>(count);
    auto const layer = _systemLabelLayer();
    if (!layer) {
        return;
    }
    // Emptied before the reset, so that the layer reloads with no earlier content in the memory
    // cache.
    _clearContentMemoryCache();
    layer->reset();
    _needDrawing();
}

void MapSystemLabelManager::_disableClickableLabels() {
    if (_renderView == nullptr || _engine == nullptr) {
        return;
    }
    auto const& viewManager = _engine->getViewManager(_renderView);
    if (!viewManager) {
        return;
    }
    // Runs over the view's own configuration and then over each overlay's; a configuration without
    // label tables is passed over.
    auto visit = [this](std::shared_ptr<config::IConfig> const& any) {
        auto const map = std::dynamic_pointer_cast<config::IMapLabelTables>(any);
        if (!map) {
            return;
        }
        for (auto const& [id, policy] : map->getLabelPolicyTable()) {
            // Policies that are already unclickable are not recorded, so switching clickability on
            // again does not make clickable what the style document had left unclickable.
            if (policy && policy->getPolicyData().clickable) {
                _unclickablePolicies.push_back(policy->getPolicyData().name);
                setClickable(*policy, false);
            }
        }
    };
    visit(viewManager->getConfig());
    for (auto const& id : viewManager->getOverlayIds()) {
        visit(viewManager->getOverlayConfig(id));
    }
}

void MapSystemLabelManager::_enableClickableLabels() {
    if (auto const labels = label::LabelManagerOf(_renderView)) {
        for (auto const& name : _unclickablePolicies) {
            // Policies are looked up again by name because a reload may have removed some; those
            // are skipped.
            if (auto const& policy = labels->getPolicy(name)) {
                setClickable(*policy, true);
            }
        }
    }
    _unclickablePolicies.clear();
}

void MapSystemLabelManager::_updateClickableLabelLayersStates() {
    if (auto const labels = label::LabelManagerOf(_renderView)) {
        // Turns the recorded policies off again without changing the list. While labels are
        // clickable the list is empty, and only the redraw request remains.
        for (auto const& name : _unclickablePolicies) {
            if (auto const& policy = labels->getPolicy(name)) {
                setClickable(*policy, false);
            }
        }
    }
    _needDrawing();
}

}  // namespace varmo::app::api

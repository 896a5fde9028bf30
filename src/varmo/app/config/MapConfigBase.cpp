#include "varmo/app/config/MapConfigBase.h"

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include <set>
#include <stdexcept>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/LayerOnOffAtTiltingManager.h"
#include "varmo/app/api/MapSystemLabelManager.h"
#include "varmo/app/config/BaseMapConfig.h"
#include "varmo/app/config/OverlayMapConfig.h"
#include "varmo/app/config/ViewFailureEvent.h"
#include "varmo/app/config/builder/DocumentWords.h"
#include "varmo/app/config/builder/LabelInfoMaker.h"
#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/app/config/builder/SceneInfoMaker.h"
#include "varmo/app/config/builder/StyleResult.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/Clock.h"
#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/LayerFailureEvent.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/geometry/reader/W8qTypeReaderToTileShape.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/ContentOption.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/IW8qLayer.h"
#include "varmo/scene/layer/IZoneDetail.h"
#include "varmo/scene/layer/IZoneLayer.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config {

namespace {

using builder::CategroryData;
using builder::StyleResult;
using graphics::effect::IEffectPass;
using scene::layer::ILayer;

constexpr const char* kStyleReaderName = "styleReader";
constexpr const char* kLayerDescriptions = "svc/config/layers/";
// Names the outline companion of a vector-mesh category: its sub-layer, its
// pass entry and the passes it is drawn in.
const std::string OutLine = "_outline";

constexpr std::int32_t kShapeStyleTimeout = 10000;
constexpr std::int32_t kLabelStyleTimeout = 5000;
constexpr std::int32_t kLongTermDiskCache = 1;
constexpr std::int32_t kLabelPassOrder = 100;
constexpr std::int32_t kRasterOrder = 100;
constexpr std::int32_t kRasterOrderStep = 10;
constexpr std::int32_t kLabelLayerOrder = 100;
constexpr app::DeviceType kSimulatorDevice = 3;

constexpr std::int16_t kLabelCategory = 1;
constexpr std::int16_t kVectorMeshCategory = 2;
constexpr std::int16_t kRasterMeshCategory = 3;
// How a style or a category follows the camera's tilt.
constexpr std::int32_t kTopViewOnly = 1;
constexpr std::int32_t kTiltOnly = 2;

std::vector<std::shared_ptr<IEffectPass>> passesOf(view::IRenderView* view, std::string const& name) {
    auto const technique = view->getEffectTechnique();
    if (!technique) {
        return {};
    }
    return technique->getPasses(name);
}

// Every pass of that name drops its entries of the entry's name first, so it
// ends with exactly this one.
void replacePassEntry(view::IRenderView* view, std::string const& pass, IEffectPass::LayerInfo const& entry) {
    for (auto const& found : passesOf(view, pass)) {
        found->removeLayerInfo(entry.layerName);
        found->addLayerInfo(entry);
    }
}

void addPassEntry(view::IRenderView* view, std::string const& pass, IEffectPass::LayerInfo const& entry) {
    for (auto const& found : passesOf(view, pass)) {
        found->addLayerInfo(entry);
    }
}

void removePassEntry(view::IRenderView* view, std::string const& pass, std::string const& name) {
    for (auto const& found : passesOf(view, pass)) {
        found->removeLayerInfo(name);
    }
}

// A description file is a JSON array; anything else (a missing file, text that
// does not parse or nests past the parser's limit, another JSON type)
// describes no layer, and `reason` says which.
Json::Value readDescription(view::IRenderView* view, std::string const& configName, std::string& reason) {
    auto const assets = view->getAssetManager();
    if (!assets) {
        reason = "no asset manager";
        return Json::Value();
    }
    auto const text = assets->getStringResource(kLayerDescriptions + configName, true);
    if (!text || text->empty()) {
        reason = "no such file";
        return Json::Value();
    }
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text->data(), text->data() + text->size(), &root, &errors);
    } catch (std::exception const& e) {
        // Nesting past the parser's stack limit throws.
        errors = e.what();
    }
    if (!parsed) {
        // The parser writes one indented line per finding: joined, with
        // single spaces.
        std::string line;
        for (char const c : errors) {
            bool const space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
            if (!space || (!line.empty() && line.back() != ' ')) {
                line += space ? ' ' : c;
            }
        }
        reason = "not JSON (" + common::StringUtils::Trim(line) + ")";
        return Json::Value();
    }
    if (!root.isArray()) {
        reason = "not an array";
        return Json::Value();
    }
    return root;
}

std::shared_ptr<scene::terrain::ITileSystem> tileSystemOf(view::IRenderView* view) {
    auto const& scene = view->getSceneManager();
    if (!scene || !scene->getTerrain()) {
        return nullptr;
    }
    return scene->getTerrain()->getTileSystem();
}

void applyTileUri(ILayer& layer, scene::terrain::ITileSystem* tileSystem, uri::ITileUri const& tileUri) {
    auto const data = tileUri.getTileUriFuncData();
    if (tileSystem != nullptr) {
        layer.setContentUriFunc(tileSystem->getTileUriFunc(data));
    }
    layer.setTileUriFuncData(*data);
}

}  // namespace

MapConfigBase::MapConfigBase(IAppEngine* engine, view::IRenderView* view, ViewControlData const& viewControlData,
                             std::string const& styleId)
    : ConfigBase(engine, view),
      _styleId(styleId),
      _viewControlData(viewControlData),
      _self(std::make_shared<MapConfigBase*>(this)) {}

MapConfigBase::~MapConfigBase() {
    for (auto const& [layerId, command] : _styleCommandTable) {
        if (command) {
            command->cancel();
        }
    }
    _stopStyleRetries();
}

std::shared_ptr<content::IContentManager> const& MapConfigBase::_contentManager() const {
    static std::shared_ptr<content::IContentManager> const none;
    auto const& scene = _view->getSceneManager();
    return scene ? scene->getContentManager() : none;
}

// ---- lifecycle -------------------------------------------------------------

void MapConfigBase::changeStyle(std::string const& styleId) {
    bool offered = false;
    for (auto const& [layerId, urls] : _shapeStyleUrlTable) {
        if (urls.count(styleId) != 0) {
            offered = true;
            break;
        }
    }
    if (!offered) {
        return;
    }
    _styleId = styleId;
    _restart();
}

void MapConfigBase::changeLabelScale(std::string const& scale) {
    _labelScale = scale;
    _restart();
}

void MapConfigBase::_restart() {
    if (!_enabled) {
        return;
    }
    disable();
    _doEnable();
    _enabled = true;
}

void MapConfigBase::_doInitialize(ConfigData const& data) {
    _styleReader = app::config::factory::MapReaderFactory::CreateJsonTypeReaderToStyleResult(
        _view, kStyleReaderName, _engine->getAppInfo().systemInfo.deviceKind);
    if (auto const& contents = _contentManager()) {
        contents->addTypeReader(_styleReader);
        // A layer whose tiles fail after the view was made is content the
        // document names that could not be loaded: the host hears of it once
        // per layer and kind, as of a style that failed.
        std::weak_ptr<MapConfigBase*> const self = _self;
        _layerFailureListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [self](base::event::Event const& event) {
                auto const alive = self.lock();
                auto const* failure = dynamic_cast<content::LayerFailureEvent const*>(&event);
                if (!alive || failure == nullptr) {
                    return;
                }
                MapConfigBase& config = **alive;
                auto const owns = [&](LayerTable const& table) {
                    return std::any_of(table.begin(), table.end(), [&](auto const& entry) {
                        return entry.second && entry.second->getId() == failure->layer;
                    });
                };
                if (owns(config._shapeLayerTable) || owns(config._labelLayerTable)) {
                    config._reportContentFailure(failure->address,
                                                 "layer " + failure->layer + ": its tiles fail: " + failure->reason);
                }
            });
        contents->addEventListener(content::LayerFailureEvent::kType, _layerFailureListener);
    }

    for (auto const& layer : data.layers) {
        if (layer.kind == 1) {
            _makeLabelInfo(layer);
        } else {
            _makeShapeInfo(layer);
        }
    }

    auto const& geometry = _view->getGeometryManager();
    auto const labels = geometry ? geometry->getLabelManager() : nullptr;
    if (!labels) {
        return;
    }
    std::string const labelId = labels->getId();
    replacePassEntry(_view, "label", {labelId, kLabelPassOrder});
    replacePassEntry(_view, "label_bg", {labelId + "_bg", kLabelPassOrder});
    replacePassEntry(_view, "label_fg", {labelId + "_fg", kLabelPassOrder});
}

void MapConfigBase::_doEnable() {
    for (auto const& [layerId, urls] : _shapeStyleUrlTable) {
        _requestStyle(layerId, urls, true);
    }
    for (auto const& [layerId, urls] : _labelStyleUrlTable) {
        _requestStyle(layerId, urls, false);
    }
}

void MapConfigBase::_doDisable() {
    for (auto const& [layerId, command] : _styleCommandTable) {
        if (command) {
            command->cancel();
        }
    }
    _styleCommandTable.clear();
    _stopStyleRetries();

    auto const& geometry = _view->getGeometryManager();
    // The manager the callbacks were given to (see _loadFonts).
    auto fonts = _engine->getFontManager();
    if (!fonts && geometry) {
        fonts = geometry->getFontManager();
    }
    if (fonts) {
        for (auto const& [name, callbacks] : _fontCallbackTable) {
            for (auto const& callback : callbacks) {
                fonts->cancelFontCallback(name, callback);
            }
        }
    }
    _fontCallbackTable.clear();

    auto const labels = geometry ? geometry->getLabelManager() : nullptr;
    if (labels) {
        for (auto const& [id, policy] : _labelPolicyTable) {
            if (policy) {
                labels->removePolicy(policy->getPolicyData().name);
            }
        }
    }
    _labelPolicyTable.clear();

    auto const& scene = _view->getSceneManager();
    auto layerOf = [&scene](std::string const& id) { return scene ? scene->getLayer(id) : nullptr; };

    for (auto const& [layerId, styleKey] : _styleKeyTable) {
        auto const layer = layerOf(layerId);
        if (_shapeStyleUrlTable.count(layerId) != 0) {
            removePassEntry(_view, styleKey, layerId);
        }
        if (layer) {
            layer->setVisible(false);
            layer->setEnable(false);
        }
    }

    for (auto const& [layerId, layer] : _labelLayerTable) {
        _removeStyleSets(layerId, false);
    }

    for (auto const& [layerId, info] : _categoryInfoTable) {
        auto const layer = layerOf(layerId);
        auto* const tiles = dynamic_cast<scene::layer::IW8qLayer*>(layer.get());
        _removeStyleSets(info.name, true);
        if (layer) {
            layer->setEnable(false);
        }
        for (std::size_t index = 0; index < info.subLayerIds.size(); ++index) {
            auto const& subLayerId = info.subLayerIds[index];
            removePassEntry(_view, info.passNames[index], subLayerId);
            if (auto const subLayer = layerOf(subLayerId)) {
                if (tiles != nullptr) {
                    tiles->removeSubLayer(subLayerId);
                }
                subLayer->release();
                scene->removeLayer(subLayer);
            }
        }
        for (auto const& labelLayerId : info.labelLayerIds) {
            if (labels) {
                labels->removeLabelLayer(labelLayerId);
            }
            if (tiles != nullptr) {
                tiles->removeSubLayer(labelLayerId);
            }
            if (auto const subLayer = layerOf(labelLayerId)) {
                subLayer->release();
                scene->removeLayer(subLayer);
            }
        }
    }
    _categoryInfoTable.clear();

    for (auto const& [layerId, layer] : _labelLayerTable) {
        if (auto const found = layerOf(layerId)) {
            found->setEnable(false);
        }
    }
}

void MapConfigBase::_doRelease() {
    ConfigBase::disable();
    if (auto const& contents = _contentManager(); contents && _layerFailureListener) {
        contents->removeEventListener(content::LayerFailureEvent::kType, _layerFailureListener);
    }
    _layerFailureListener.reset();

    auto const& geometry = _view->getGeometryManager();
    auto const labels = geometry ? geometry->getLabelManager() : nullptr;
    auto const& contents = _contentManager();
    auto const& scene = _view->getSceneManager();
    auto drop = [&](LayerTable& table, bool labelLayers) {
        for (auto const& [layerId, layer] : table) {
            if (!layer) {
                continue;
            }
            if (labelLayers && labels) {
                labels->removeLabelLayer(layer->getId());
            }
            if (contents) {
                contents->removeTypeReader(layer->getContentOption().contentType);
            }
            layer->release();
            if (scene) {
                scene->removeLayer(layer);
            }
        }
        table.clear();
    };
    drop(_labelLayerTable, true);
    drop(_shapeLayerTable, false);
    _zoneGroupTable.clear();

    if (_styleReader) {
        if (contents) {
            contents->removeTypeReader(_styleReader->getContentType());
        }
        _styleReader->release();
    }
}

// The managers answer their default set for a name they do not hold; that
// set is every other layer's fallback and is never taken down here.
void MapConfigBase::_removeStyleSets(std::string const& name, bool shapeSets) {
    auto const& geometry = _view->getGeometryManager();
    if (!geometry) {
        return;
    }
    if (shapeSets) {
        if (auto const own = _ownStyleSets.find(name); own != _ownStyleSets.end()) {
            auto const set = own->second;
            _ownStyleSets.erase(own);
            set->release(_view->getGraphicsDevice());
            if (auto const& styles = geometry->getStyleManager(); styles && styles->getStylesSet(name) == set) {
                styles->removeStylesSet(set);
            }
        }
    }
    if (auto const own = _ownLabelStyleSets.find(name); own != _ownLabelStyleSets.end()) {
        auto const set = own->second;
        _ownLabelStyleSets.erase(own);
        set->release();
        if (auto const& labelStyles = geometry->getLabelStyleManager();
            labelStyles && labelStyles->getStylesSet(name) == set) {
            labelStyles->removeStylesSet(set);
        }
    }
}

// ---- layer infos -----------------------------------------------------------

void MapConfigBase::_makeShapeInfo(LayerData const& data) {
    _shapeStyleUrlTable[data.id] = data.styles;
    auto tileUri = std::make_shared<uri::TileUri>(*_view);
    tileUri->setData(data.tileUriData);
    _tileUriTable[data.id] = std::move(tileUri);
    _makeShapeLayerInfo(data);
}

void MapConfigBase::_makeLabelInfo(LayerData const& data) {
    _labelStyleUrlTable[data.id] = data.styles;
    auto tileUri = std::make_shared<uri::LabelTileUri>(*_view);
    _labelTileUriTable[data.id] = tileUri;
    // Set before the first tile is asked for: the host's language where it
    // chose one, else the document's.
    auto const systemLabels = api::MapSystemLabelManager::Get(_engine, _view);
    std::string const language = systemLabels && systemLabels->hasChosenLanguage() ? systemLabels->getLabelLanguage()
                                                                                    : _viewControlData.language;
    if (!language.empty()) {
        tileUri->setLanguage(language);
    }
    tileUri->setData(data.tileUriData);
    _makeLabelLayerInfo(data);
}

void MapConfigBase::_makeShapeLayerInfo(LayerData const& data) {
    std::string reason;
    Json::Value const description = readDescription(_view, data.configName, reason);
    if (description.isNull()) {
        _reportLayerFailure(data, "no usable layer description: " + reason);
    }
    auto const& scene = _view->getSceneManager();
    auto const terrain = scene ? scene->getTerrain() : nullptr;
    auto const tileSystem = tileSystemOf(_view);
    for (auto const& entry : description) {
        auto const layer = _makeLayerInfo(data, entry);
        if (!layer) {
            continue;
        }
        if (data.terrain && terrain) {
            terrain->setTerrainLayer(layer);
        }
        if (auto const found = _tileUriTable.find(layer->getId()); found != _tileUriTable.end() && found->second) {
            applyTileUri(*layer, tileSystem.get(), *found->second);
        }
        std::string const suffix = entry.isObject() ? entry["suffix_name"].asString() : std::string();
        _styleKeyTable[layer->getId()] = suffix.empty() ? data.type : data.type + "_" + suffix;
        _shapeLayerTable.emplace(layer->getId(), layer);
    }
}

void MapConfigBase::_makeLabelLayerInfo(LayerData const& data) {
    std::string reason;
    Json::Value const description = readDescription(_view, data.configName, reason);
    if (description.isNull()) {
        _reportLayerFailure(data, "no usable layer description: " + reason);
    }
    auto const found = _labelTileUriTable.find(data.id);
    if (found == _labelTileUriTable.end() || !found->second) {
        return;
    }
    auto const tileSystem = tileSystemOf(_view);
    for (auto const& entry : description) {
        auto const layer = _makeLayerInfo(data, entry);
        if (!layer) {
            continue;
        }
        applyTileUri(*layer, tileSystem.get(), *found->second);
        _labelLayerTable.emplace(layer->getId(), layer);
    }
}

std::shared_ptr<ILayer> MapConfigBase::_makeLayerInfo(LayerData const& data, Json::Value const& entry) {
    auto const& scene = _view->getSceneManager();
    if (!scene) {
        return nullptr;
    }
    std::shared_ptr<ILayer> layer;
    try {
        if (!entry.isObject()) {
            common::log2Error(common::kTagCore, "layer %s: a description entry is not an object",
                              data.id.c_str());
            _reportLayerFailure(data, "a description entry is not an object");
            return nullptr;
        }
        layer = builder::MapSceneInfoMaker::MakeLayer(_view, data, entry);
        std::string const document = builder::document_words::LayerDocument(data.configName);
        if (!layer) {
            return nullptr;
        }
        Json::Value const& content = entry["content"];
        std::shared_ptr<content::reader::ITypeReader> reader;
        if (!content.isNull()) {
            auto const deviceType = _engine->getAppInfo().systemInfo.deviceKind;
            std::string const key = content["reader"].asString();
            reader = builder::MapSceneInfoMaker::MakeReader(_view, key, data, layer, deviceType != kSimulatorDevice);
            // Such a layer is made as if it had no content: it loads nothing.
            if (!reader) {
                common::log2Error(common::kTagCore, "layer %s: no reader for the key \"%s\"", data.id.c_str(),
                                  key.c_str());
                _reportLayerFailure(data, "no reader for the key \"" + key + "\"; the layer loads nothing");
            }
        }
        if (reader) {
            scene::layer::ContentOption option;
            option.priority =
                builder::SceneInfoMaker::GetLoadingPriority(content["priority"].asString(), document);
            option.memoryCache = content["memory_cache"].asBool();
            option.diskCacheType = (content["disk_cache"].asBool() ? 1 : 0) - 1;
            option.contentType = reader->getContentType().getName();
            option.group = layer->getId();
            // Models carry their textures; every other layer's tiles and
            // documents are small.
            option.bodyLimit = content["reader"].asString().rfind("m6", 0) == 0 ? content::kModelBodyLimit
                                                                                : content::kTileBodyLimit;
            layer->setContentOption(option);
            layer->setMinLevel(data.minLevel);
            layer->setMaxLevel(data.maxLevel);
            if (auto const& contents = _contentManager()) {
                contents->addTypeReader(reader);
            }
            layer->setLayerPolicy(builder::SceneInfoMaker::MakeLayerPolicy(
                _view, entry["policy"], _engine->getAppInfo().systemInfo.deviceKind, true, document));
        }
    } catch (Json::Exception const& error) {
        common::log2Error(common::kTagCore, "layer %s: unusable description entry: %s", data.id.c_str(),
                          error.what());
        _reportLayerFailure(data, std::string("unusable description entry: ") + error.what());
        if (!layer) {
            return nullptr;
        }
    }
    scene->addLayer(layer, false);

    if (data.configName == "zone") {
        _zoneGroupTable[data.id].zoneLayer = std::dynamic_pointer_cast<scene::layer::IZoneLayer>(layer);
    } else if (data.configName == "detail-zone" || data.configName == "zone-detail") {
        if (auto const found = _zoneGroupTable.find(data.relatedLayer); found != _zoneGroupTable.end()) {
            found->second.zoneDetail = std::dynamic_pointer_cast<scene::layer::IZoneDetail>(layer);
        }
    }
    return layer;
}

// ---- styles ----------------------------------------------------------------

std::string MapConfigBase::_getUri(StyleUrlTable const& urls) const {
    static const std::string& defaultId = *new const std::string("default");
    static const std::string& nullStyleAddress = *new const std::string("nullAddress");
    if (auto const found = urls.find(_styleId); found != urls.end()) {
        return found->second;
    }
    if (auto const found = urls.find(defaultId); found != urls.end()) {
        return found->second;
    }
    return nullStyleAddress;
}

void MapConfigBase::_requestStyle(std::string const& layerId, StyleUrlTable const& urls, bool shape) {
    auto const& contents = _contentManager();
    if (!contents) {
        return;
    }
    std::string url = _getUri(urls);
    if (auto const dot = url.rfind('.'); dot != std::string::npos) {
        url.insert(dot, _scaleSuffix + _labelScale);
    }
    content::LoadingOption option;
    try {
        option.uri = base::io::Uri(url);
    } catch (std::out_of_range const& error) {
        // "nullAddress" among them: nothing to ask for, and the layer stays
        // hidden.
        common::log2Error(common::kTagCore, "layer %s: unusable style address: %s", layerId.c_str(), error.what());
        _reportContentFailure(url, "layer " + layerId + ": not a usable style address");
        return;
    }
    option.timeout = shape ? kShapeStyleTimeout : kLabelStyleTimeout;
    option.contentType = _styleReader ? _styleReader->getContentType() : content::ContentType(kStyleReaderName);
    option.priority = content::kLoadingPriorityHigh;
    option.cacheType = kLongTermDiskCache;
    option.memoryCache = false;
    option.bodyLimit = content::kDocumentBodyLimit;

    std::weak_ptr<MapConfigBase*> const self = _self;
    auto completion = std::make_shared<content::IContentManager::Completion>(
        [self, layerId, shape](std::shared_ptr<base::object::IObject> object) {
            auto const alive = self.lock();
            if (!alive) {
                return;
            }
            if (shape) {
                (*alive)->onLoadingCompleteShapeStyle(layerId, object);
            } else {
                (*alive)->onLoadingCompleteLabelStyle(layerId, object);
            }
        });
    _styleAddressTable[layerId] = option.uri.getUri();
    _styleCommandTable[layerId] = contents->load(option, nullptr, completion);
}

bool MapConfigBase::awaitsStyle(std::string const& layerId) const {
    bool const named = _shapeStyleUrlTable.count(layerId) != 0 || _labelStyleUrlTable.count(layerId) != 0;
    return named && _styledLayers.count(layerId) == 0;
}

void MapConfigBase::_reportContentFailure(std::string const& address, std::string const& reason) {
    if (!_reportedFailures.insert(address).second) {
        return;
    }
    ViewFailureEvent event(_view, address, reason);
    event.content = true;
    _view->dispatch(event);
}

void MapConfigBase::_reportLayerFailure(LayerData const& data, std::string const& reason) {
    _reportContentFailure(kLayerDescriptions + data.configName, "layer " + data.id + ": " + reason);
}

std::shared_ptr<StyleResult> MapConfigBase::_takeStyleResult(std::string const& layerId,
                                                             std::shared_ptr<base::object::IObject> const& object,
                                                             std::shared_ptr<ILayer>* layer) {
    auto const pending = _styleCommandTable.find(layerId);
    if (pending == _styleCommandTable.end() || (pending->second && pending->second->isCancelled())) {
        return nullptr;
    }
    auto const& scene = _view->getSceneManager();
    *layer = scene ? scene->getLayer(layerId) : nullptr;
    if (!*layer) {
        return nullptr;
    }
    auto result = StyleResult::ToStyleResult(object);
    if (!result) {
        // The request is over; the layer stays hidden until the next enable
        // asks for its style again.
        common::log2Error(common::kTagCore, "layer %s: the style request delivered no style", layerId.c_str());
        _styleCommandTable.erase(pending);
        return nullptr;
    }
    if (_styleReader && object == _styleReader->getNullData()) {
        // A failed download or a body that is no style document (the reader
        // said why). Shown with the null data's empty styles, the layer would
        // load its tiles against them and keep them as good.
        _styleCommandTable.erase(pending);
        _styledLayers.erase(layerId);
        auto const address = _styleAddressTable.find(layerId);
        if (address != _styleAddressTable.end() && _owesStyleRetry(layerId, address->second)) {
            _reportContentFailure(address->second, "layer " + layerId + ": no usable style document");
            return nullptr;
        }
        // The server answered: asking again would bring the same.
        _styleRetries.erase(layerId);
        common::log2Warn(common::kTagCore, "layer %s: no usable style; hidden until the next enable",
                         layerId.c_str());
        if (address != _styleAddressTable.end()) {
            _reportContentFailure(address->second, "layer " + layerId + ": no usable style document");
        }
        return nullptr;
    }
    _styleRetries.erase(layerId);
    _styledLayers.insert(layerId);
    return result;
}

bool MapConfigBase::_owesStyleRetry(std::string const& layerId, std::string const& address) {
    auto const& contents = _contentManager();
    if (!contents || !contents->timedOut(address)) {
        return false;
    }
    auto& retry = _styleRetries[layerId];
    auto const now = base::time::steadyNow();
    retry.backOff.timedOut(now);
    retry.asked = false;
    auto const wait = std::chrono::duration_cast<std::chrono::milliseconds>(retry.backOff.due() - now).count();
    common::log2Warn(common::kTagCore, "layer %s: its style timed out; hidden until it is asked again in %lld ms",
                     layerId.c_str(), static_cast<long long>(wait));
    if (!_styleRetryListener) {
        std::weak_ptr<MapConfigBase*> const self = _self;
        _styleRetryListener =
            base::functional::MakeDelegate<void(base::event::Event const&)>([self](base::event::Event const&) {
                if (auto const alive = self.lock()) {
                    (*alive)->_askDueStyles();
                }
            });
        _engine->addEventListener(IAppEngine::kEventUpdate, _styleRetryListener);
    }
    _engine->wakeAt(retry.backOff.due());
    return true;
}

void MapConfigBase::_askDueStyles() {
    if (_styleRetries.empty()) {
        _stopStyleRetries();
        return;
    }
    auto const now = base::time::steadyNow();
    std::vector<std::string> due;
    for (auto& [layerId, retry] : _styleRetries) {
        if (retry.asked) {
            continue;
        }
        if (now < retry.backOff.due()) {
            // A resting engine wakes for it: named again in every frame.
            _engine->wakeAt(retry.backOff.due());
            continue;
        }
        retry.asked = true;
        due.push_back(layerId);
    }
    // Apart from the walk: a request may be answered before it returns.
    for (auto const& layerId : due) {
        if (auto const shape = _shapeStyleUrlTable.find(layerId); shape != _shapeStyleUrlTable.end()) {
            _requestStyle(layerId, shape->second, true);
        } else if (auto const label = _labelStyleUrlTable.find(layerId); label != _labelStyleUrlTable.end()) {
            _requestStyle(layerId, label->second, false);
        }
    }
}

void MapConfigBase::_stopStyleRetries() {
    _styleRetries.clear();
    if (_styleRetryListener) {
        _engine->removeEventListener(IAppEngine::kEventUpdate, _styleRetryListener);
        _styleRetryListener.reset();
    }
}

void MapConfigBase::_addStyleSets(StyleResult const& result, std::string const& layerId, bool shapeStyle) {
    auto const& geometry = _view->getGeometryManager();
    if (!geometry) {
        return;
    }
    if (auto const& contents = _contentManager()) {
        try {
            if (auto const tiles = std::dynamic_pointer_cast<geometry::reader::W8qTypeReaderToTileShape>(
                    contents->getTypeReader(content::ContentType(layerId)))) {
                tiles->setStyleSource(shapeStyle, result.source);
            }
        } catch (std::runtime_error const&) {
            // A layer without a reader decodes nothing.
        }
    }
    // An earlier set of the name (this configuration's own, or the one of
    // the document the view is changing from) gives way: its owner still
    // releases it.
    if (result.styles) {
        result.styles->setName(layerId);
        if (auto const& styles = geometry->getStyleManager()) {
            if (auto const held = styles->getStylesSet(layerId);
                held && held != styles->getDefaultStylesSet() && held != result.styles) {
                styles->removeStylesSet(held);
            }
            styles->addStylesSet(result.styles);
            _ownStyleSets[layerId] = result.styles;
        }
    }
    if (result.labelStyles) {
        result.labelStyles->setName(layerId);
        if (auto const& labelStyles = geometry->getLabelStyleManager()) {
            if (auto const held = labelStyles->getStylesSet(layerId);
                held && held != labelStyles->getDefaultStylesSet() && held != result.labelStyles) {
                labelStyles->removeStylesSet(held);
            }
            labelStyles->addStylesSet(result.labelStyles);
            _ownLabelStyleSets[layerId] = result.labelStyles;
        }
    }
}

void MapConfigBase::_loadFonts(StyleResult const& result, std::shared_ptr<ILayer> const& layer) {
    // The engine's font manager is the one every geometry manager shares.
    auto fonts = _engine->getFontManager();
    if (!fonts && _view->getGeometryManager()) {
        fonts = _view->getGeometryManager()->getFontManager();
    }
    for (auto const& name : result.fontNames) {
        auto callback = onLoadingCompleteFont(name, layer);
        _fontCallbackTable[name].insert(callback);
        if (fonts) {
            fonts->loadFont(name, callback);
        }
    }
}

std::shared_ptr<physics::label::policy::ILabelPolicy> MapConfigBase::_makeLabelPolicy(
    CategroryData const& category) {
    physics::label::policy::PolicyData data;
    data.name = category.id;
    data.competitionType = builder::LabelInfoMaker::GetPoiCompetitionType(category.competition, category.id);
    data.competitionUnit = 0;
    data.collectionType = 0;
    data.sorterType = 0;
    data.zOrder = category.zOrder;
    data.clickable = category.clickable && _viewControlData.clickable;
    data.secondGroup = category.groupLevel == 0;
    return geometry::factory::LabelFactory::CreatePolicy(_view, data);
}

void MapConfigBase::onLoadingCompleteShapeStyle(std::string const& layerId,
                                                std::shared_ptr<base::object::IObject> const& object) {
    std::shared_ptr<ILayer> layer;
    auto const result = _takeStyleResult(layerId, object, &layer);
    if (!result) {
        return;
    }
    std::string styleKey;
    if (auto const found = _styleKeyTable.find(layerId); found != _styleKeyTable.end()) {
        styleKey = found->second;
    }

    if (styleKey == "raster" || styleKey == "raster-normal") {
        IEffectPass::LayerInfo entry{layerId, kRasterOrder};
        for (auto const& pass : passesOf(_view, styleKey)) {
            auto const& infos = pass->getLayerInfos();
            if (!infos.empty()) {
                entry.zOrder = infos.back().zOrder + kRasterOrderStep;
            }
            pass->addLayerInfo(entry);
        }
        layer->setZOrder(entry.zOrder);
        layer->setVisible(true);
        layer->setEnable(false);
        layer->setEnable(true);
        _makeOnOffInfoAtTilting(*result, layerId);
        return;
    }

    _loadFonts(*result, layer);
    _addStyleSets(*result, layerId, true);

    auto const& geometry = _view->getGeometryManager();
    auto const labels = geometry ? geometry->getLabelManager() : nullptr;
    auto const& scene = _view->getSceneManager();
    CategoryInfo info;
    info.name = layerId;
    auto addSubLayer = [&scene](std::shared_ptr<ILayer> const& subLayer, std::int32_t zOrder) {
        if (subLayer) {
            subLayer->setZOrder(zOrder);
            scene->addLayer(subLayer, false);
        }
    };
    for (auto const& category : result->categories) {
        IEffectPass::LayerInfo const entry{category.id, category.zOrder};
        if (category.type == kVectorMeshCategory) {
            addPassEntry(_view, styleKey, entry);
            info.subLayerIds.push_back(category.id);
            info.passNames.push_back(styleKey);
            std::string const outline = category.id + OutLine;
            addPassEntry(_view, styleKey + OutLine, {outline, category.zOrder});
            info.subLayerIds.push_back(outline);
            info.passNames.push_back(styleKey + OutLine);
            addSubLayer(scene::factory::LayerFactory::CreateSubLayer(layer.get(), category.id), category.zOrder);
            addSubLayer(scene::factory::LayerFactory::CreateSubLayer(layer.get(), outline), category.zOrder);
        } else if (category.type == kLabelCategory) {
            auto const subLayer = scene::factory::LayerFactory::CreateSubLabelLayer(_view, layer.get(), category.id);
            if (subLayer) {
                scene->addLayer(subLayer, false);
                info.labelLayerIds.push_back(category.id);
                if (labels) {
                    labels->addLabelLayer(category.id,
                                          std::dynamic_pointer_cast<scene::label::ILabelLayer>(subLayer));
                }
            }
            if (labels) {
                auto const policy = _makeLabelPolicy(category);
                labels->addPolicy(policy);
                _labelPolicyTable[category.id] = policy;
            }
        } else {
            std::string const pass = styleKey + _passNameSuffix;
            addPassEntry(_view, pass, entry);
            info.subLayerIds.push_back(category.id);
            info.passNames.push_back(pass);
            addSubLayer(category.type == kRasterMeshCategory
                            ? scene::factory::LayerFactory::CreateSubRasterMeshLayer(layer.get(), category.id)
                            : scene::factory::LayerFactory::CreateSubLayer(layer.get(), category.id),
                        category.zOrder);
        }
        _categoryInfoTable[layerId] = info;
    }

    if (auto const& terrain = scene->getTerrain(); terrain && terrain->getTerrainLayer() == layer) {
        terrain->setTerrainLayer(layer);
    }
    layer->setVisible(true);
    layer->setEnable(false);
    layer->setEnable(true);
    _doUpdateAfterLoadingStyleFile();
    _makeOnOffInfoAtTilting(*result, layerId);
    _engine->needDrawing();
    // A shape style with label categories makes label policies too; were the
    // host's choices not reapplied here, a shape style arriving after the
    // label style would leave its policies clickable against the host's word.
    bool const madeLabelPolicies =
        std::any_of(result->categories.begin(), result->categories.end(),
                    [](builder::CategroryData const& category) { return category.type == kLabelCategory; });
    if (madeLabelPolicies) {
        if (auto const systemLabels = api::MapSystemLabelManager::Get(_engine, _view)) {
            systemLabels->updateSystemLabelLayerStates();
        }
    }
    _styleCommandTable.erase(layerId);
    common::log2Debug(common::kTagCore, "Finish onLoadingCompleteShapeStyle");
}

void MapConfigBase::onLoadingCompleteLabelStyle(std::string const& layerId,
                                                std::shared_ptr<base::object::IObject> const& object) {
    std::shared_ptr<ILayer> layer;
    auto const result = _takeStyleResult(layerId, object, &layer);
    if (!result) {
        return;
    }
    _addStyleSets(*result, layerId, false);
    _loadFonts(*result, layer);
    _makeOnOffInfoAtTilting(*result, layerId);

    auto const& geometry = _view->getGeometryManager();
    if (auto const labels = geometry ? geometry->getLabelManager() : nullptr) {
        for (auto const& category : result->categories) {
            if (category.type != kLabelCategory) {
                continue;
            }
            auto const policy = _makeLabelPolicy(category);
            labels->addPolicy(policy);
            _labelPolicyTable[category.id] = policy;
        }
    }
    layer->setEnable(false);
    layer->setVisible(true);
    layer->setEnable(true);
    layer->setZOrder(kLabelLayerOrder);
    _engine->needDrawing();
    // The host's choices for the map's labels reach the policies and
    // addresses this load has just made; a view without the manager has
    // nothing to reapply.
    if (auto const systemLabels = api::MapSystemLabelManager::Get(_engine, _view)) {
        systemLabels->updateSystemLabelLayerStates();
    }
    _styleCommandTable.erase(layerId);
    common::log2Debug(common::kTagCore, "Finish onLoadingCompleteLabelStyle");
}

MapConfigBase::FontCallback MapConfigBase::onLoadingCompleteFont(std::string const& fontName,
                                                                 std::shared_ptr<ILayer> const& layer) {
    std::weak_ptr<MapConfigBase*> const self = _self;
    std::string const viewName = _view->getName();
    // The engine's font manager keeps the callback until the font arrives:
    // it holds the layer only weakly, so that a removed view goes whole.
    std::weak_ptr<ILayer> const weakLayer = layer;
    return std::make_shared<std::function<void()>>([self, weakLayer, fontName, viewName]() {
        auto const alive = self.lock();
        if (!alive) {
            return;
        }
        auto const layer = weakLayer.lock();
        MapConfigBase& config = **alive;
        auto const found = config._fontCallbackTable.find(fontName);
        if (found == config._fontCallbackTable.end()) {
            return;
        }
        common::log2Debug(common::kTagCore, "MapConfigBase::onLoadingCompleteFont(): %s", fontName.c_str());
        // Tiles decoded before the font existed are read again with it.
        if (auto const view = config._engine->getRenderView(viewName)) {
            auto const& scene = view->getSceneManager();
            if (scene && scene->getContentManager()) {
                scene->getContentManager()->clearMemoryCache();
            }
            if (layer) {
                layer->reset();
            }
        }
        config._fontCallbackTable.erase(found);
    });
}

void MapConfigBase::_makeOnOffInfoAtTilting(StyleResult const& result, std::string const& layerId) {
    // A view without the tilt switch shows its layers at every tilt.
    auto const manager = api::LayerOnOffAtTiltingManager::Get(_engine, _view);
    if (!manager) {
        return;
    }
    api::OnOffSetAtTilting set;
    auto const place = [](std::int32_t visibleOnTilt, std::set<std::string>& tilted,
                          std::set<std::string>& untilted, std::string const& name) {
        if (visibleOnTilt == kTiltOnly) {
            tilted.insert(name);
        } else if (visibleOnTilt == kTopViewOnly) {
            untilted.insert(name);
        }
    };
    place(result.visibleOnTilt, set.tiltedLayers, set.untiltedLayers, layerId);
    for (auto const& category : result.categories) {
        if (category.type == kLabelCategory) {
            place(category.visibleOnTilt, set.tiltedLabels, set.untiltedLabels, category.id);
            continue;
        }
        place(category.visibleOnTilt, set.tiltedLayers, set.untiltedLayers, category.id);
        if (category.type == kVectorMeshCategory) {
            place(category.visibleOnTilt, set.tiltedLayers, set.untiltedLayers, category.id + OutLine);
        }
    }
    // Sets are added on every arrival and never taken back here.
    manager->addSet(set);
    manager->update();
}

}  // namespace varmo::app::config

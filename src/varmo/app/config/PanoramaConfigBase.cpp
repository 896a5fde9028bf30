#include "varmo/app/config/PanoramaConfigBase.h"

#include <json/json.h>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/builder/DocumentWords.h"
#include "varmo/app/config/builder/PanoramaSceneInfoMaker.h"
#include "varmo/app/config/builder/SceneInfoMaker.h"
#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/common/Log.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ContentOption.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config {

namespace {

using builder::PanoramaSceneInfoMaker;
using graphics::effect::IEffectPass;
using scene::layer::ILayer;

constexpr const char* kPanoramaLayerFiles = "svc/config/layers/";
// The panorama scene manager keeps its masking shapes in a layer of this id,
// which no description may therefore make.
constexpr const char* kReservedMaskName = "mask";
constexpr std::uint32_t kMetalDeviceType = 3;

std::vector<std::shared_ptr<IEffectPass>> effectPasses(view::IRenderView* view, std::string const& effect) {
    auto const technique = view->getEffectTechnique();
    return technique ? technique->getPasses(effect) : std::vector<std::shared_ptr<IEffectPass>>();
}

// A layer file holds its entries as a JSON array (or the values of an
// object); a missing file, or one the asset manager refuses because it lies
// outside the asset root, reads as no entries.
Json::Value readLayerFile(view::IRenderView* view, std::string const& name) {
    Json::Value root;
    auto const assets = view->getAssetManager();
    auto const text = assets ? assets->getStringResource(kPanoramaLayerFiles + name, true) : nullptr;
    if (!text || text->empty() ||
        !builder::detail::ParseJson(text->data(), text->data() + text->size(), root) ||
        !(root.isArray() || root.isObject())) {
        return Json::Value();
    }
    return root;
}

std::string effectNameOf(LayerData const& data, Json::Value const& entry) {
    Json::Value const& suffix = entry["suffix_name"];
    if (suffix.isString() && !suffix.asString().empty()) {
        return data.type + "_" + suffix.asString();
    }
    return data.type;
}

}  // namespace

PanoramaConfigBase::PanoramaConfigBase(IAppEngine* engine, view::IRenderView* view) : ConfigBase(engine, view) {}

void PanoramaConfigBase::_doInitialize(ConfigData const& data) {
    for (auto const& description : data.layers) {
        if (description.id == kReservedMaskName) {
            continue;
        }
        _makeShapeInfo(description);
    }
}

void PanoramaConfigBase::_makeShapeInfo(LayerData const& data) {
    auto tileUri = std::make_shared<uri::TileUri>(*_view);
    tileUri->setData(data.tileUriData);
    _tileUriTable[data.id] = std::move(tileUri);
    _makeShapeLayerInfo(data);
}

void PanoramaConfigBase::_makeShapeLayerInfo(LayerData const& data) {
    Json::Value const entries = readLayerFile(_view, data.configName);
    auto const& scene = _view->getSceneManager();
    auto const terrain = scene ? scene->getTerrain() : nullptr;
    auto const tileSystem = terrain ? terrain->getTileSystem() : nullptr;
    for (auto const& entry : entries) {
        if (!entry.isObject()) {
            common::log2Error(common::kTagCore, "panorama layer %s: a layer-file entry is not an object",
                              data.id.c_str());
            continue;
        }
        // Every layer of a description carries the description's name, so a
        // second one could only replace the first in the scene and be left
        // there when the configuration is released: only its effect counts.
        if (_layerTable.count(data.id) != 0) {
            _effectNameTable[data.id] = effectNameOf(data, entry);
            common::log2Warn(common::kTagCore, "panorama layer %s: a further entry of %s makes no second layer",
                             data.id.c_str(), data.configName.c_str());
            continue;
        }
        auto const layer = _makeLayerInfo(data, entry);
        if (!layer) {
            continue;
        }
        if (auto const found = _tileUriTable.find(layer->getId()); found != _tileUriTable.end() && found->second) {
            auto const funcData = found->second->getTileUriFuncData();
            if (tileSystem) {
                layer->setContentUriFunc(tileSystem->getTileUriFunc(funcData));
            }
        }
        _effectNameTable[layer->getId()] = effectNameOf(data, entry);
        _layerTable.emplace(layer->getId(), layer);
    }
}

std::shared_ptr<ILayer> PanoramaConfigBase::_makeLayerInfo(LayerData const& data, Json::Value const& entry) {
    auto const& scene = _view->getSceneManager();
    if (!scene) {
        return nullptr;
    }
    std::shared_ptr<ILayer> layer;
    try {
        std::string const document = builder::document_words::LayerDocument(data.configName);
        layer = PanoramaSceneInfoMaker::MakeLayer(_view, data.id, entry, document);
        if (!layer) {
            return nullptr;
        }
        Json::Value const& content = entry["content"];
        if (!content.isNull()) {
            auto const* device = _view->getGraphicsDevice();
            bool const notMetal = device == nullptr || device->getInfo().deviceType != kMetalDeviceType;
            std::string const key = content["reader"].asString();
            auto const reader = PanoramaSceneInfoMaker::MakeReader(_view, data.id, key, notMetal);
            if (!reader) {
                // Without a reader there is no content type to load by: the
                // layer joins the scene as one without content.
                common::log2Error(common::kTagCore, "panorama layer %s: no reader for the key \"%s\"",
                                  data.id.c_str(), key.c_str());
            } else {
                scene::layer::ContentOption option;
                option.priority =
                    builder::SceneInfoMaker::GetLoadingPriority(content["priority"].asString(), document);
                option.memoryCache = content["memory_cache"].asBool();
                option.diskCacheType = content["disk_cache"].asBool() ? 0 : -1;
                option.contentType = reader->getContentType().getName();
                option.group = layer->getId();
                layer->setContentOption(option);
                layer->setMinLevel(data.minLevel);
                layer->setMaxLevel(data.maxLevel);
                if (auto const& contents = scene->getContentManager()) {
                    contents->addTypeReader(reader);
                }
                auto const deviceKind = _engine != nullptr ? _engine->getAppInfo().systemInfo.deviceKind : 0;
                layer->setLayerPolicy(builder::SceneInfoMaker::MakeLayerPolicy(_view, entry["policy"],
                                                                               deviceKind, true, document));
            }
        }
    } catch (Json::Exception const& error) {
        common::log2Error(common::kTagCore, "panorama layer %s: unusable layer-file entry: %s", data.id.c_str(),
                          error.what());
        if (!layer) {
            return nullptr;
        }
    }
    scene->addLayer(layer, false);
    return layer;
}

void PanoramaConfigBase::_doEnable() {
    auto const& scene = _view->getSceneManager();
    if (!scene) {
        return;
    }
    for (auto const& [layerId, effect] : _effectNameTable) {
        auto const& layer = scene->getLayer(layerId);
        if (!layer) {
            continue;
        }
        IEffectPass::LayerInfo info;
        info.layerName = layerId;
        info.zOrder = kFirstPassOrder;
        for (auto const& pass : effectPasses(_view, effect)) {
            auto const& held = pass->getLayerInfos();
            if (!held.empty()) {
                info.zOrder = held.back().zOrder + kPassOrderStep;
            }
            pass->addLayerInfo(info);
        }
        layer->setVisible(true);
        layer->setEnable(true);
    }
}

void PanoramaConfigBase::_doDisable() {
    auto const& scene = _view->getSceneManager();
    for (auto const& [layerId, effect] : _effectNameTable) {
        for (auto const& pass : effectPasses(_view, effect)) {
            pass->removeLayerInfo(layerId);
        }
        auto const& layer = scene ? scene->getLayer(layerId) : nullptr;
        if (layer) {
            layer->setVisible(false);
            layer->setEnable(false);
        }
    }
}

void PanoramaConfigBase::_doRelease() {
    disable();
    auto const& scene = _view->getSceneManager();
    for (auto const& [layerId, layer] : _layerTable) {
        auto const& type = layer->getContentOption().contentType;
        if (scene && scene->getContentManager() && type != scene::layer::ContentOption().contentType) {
            scene->getContentManager()->removeTypeReader(type);
        }
        layer->release();
        if (scene) {
            scene->removeLayer(layer);
        }
    }
    _layerTable.clear();
}

}  // namespace varmo::app::config

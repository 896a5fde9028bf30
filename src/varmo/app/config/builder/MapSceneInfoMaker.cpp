/*
 * Makes the scene pieces of a map view from JSON descriptions: layers, content readers and the
 * terrain. Readers go through a process-wide table from key to maker function, guarded by a mutex,
 * which must hold a key's maker before MakeReader is asked for that key. MakeLayer reads the
 * view's current terrain when it fills in the layer's options, so the terrain has to be in the
 * scene before the layers are made. Apart from the reader table, no state is kept between calls.
 */
#include "varmo/app/config/builder/MapSceneInfoMaker.h"

#include <mutex>
#include <unordered_map>

#include "varmo/app/config/builder/DocumentWords.h"
#include "varmo/app/config/builder/SceneInfoMaker.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/MapLayerFactory.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::builder {

namespace {

constexpr const char* kBuildingImage = "svc/images/building.png";

// The mutex guards every access to the map; no reference into the map leaves the functions that
// lock it.
struct ReaderTable {
    std::mutex mutex;
    std::unordered_map<std::string, ReaderKeyTable::Maker> makers;
};

ReaderTable& readerTable() {
    // Created on first use, so makers can register from static initialisers in any order, and
    // never deleted, so an Unregister during program exit still finds a live table.
    static ReaderTable& table = *new ReaderTable();
    return table;
}

std::shared_ptr<image::ImageData> placeholderImage(image::PixelFormat format, image::Color const& color) {
    auto image = std::make_shared<image::ImageData>(1u, 1u, format);
    image->fillColor(color);
    return image;
}

// [x, y] of a description; z is always 0 and further elements are ignored.
scene::factory::MapTerrainFactory::Vector3 point(Json::Value const& value) {
    // Indexing a null value gives null, which reads as 0.0, so an absent point becomes (0, 0, 0).
    return {value[0].asDouble(), value[1].asDouble(), 0.0};
}

}  // namespace

void ReaderKeyTable::Register(std::string const& key, Maker maker) {
    auto& table = readerTable();
    std::lock_guard<std::mutex> const lock(table.mutex);
    table.makers[key] = std::move(maker);
}

void ReaderKeyTable::Unregister(std::string const& key) {
    auto& table = readerTable();
    std::lock_guard<std::mutex> const lock(table.mutex);
    table.makers.erase(key);
}

ReaderKeyTable::Maker ReaderKeyTable::Find(std::string const& key) {
    auto& table = readerTable();
    std::lock_guard<std::mutex> const lock(table.mutex);
    auto const found = table.makers.find(key);
    // Returns a copy, so the maker runs after the lock is released and may itself use the table
    // without deadlocking; a later Unregister does not affect a copy already handed out.
    return found == table.makers.end() ? Maker() : found->second;
}

std::shared_ptr<scene::layer::ILayer> MapSceneInfoMaker::MakeLayer(view::IRenderView* view,
                                                                   LayerData const& data,
                                                                   Json::Value const& entry) {
    using document_words::MapLayerType;
    // A type that is not a string counts as the empty word and so gives a plain layer without a
    // warning; asString alone would throw on an array or object.
    auto const type = entry["type"].isString() ? entry["type"].asString() : std::string();
    auto const place =
        document_words::kMapLayerType.find(type, document_words::LayerDocument(data.configName));
    std::shared_ptr<scene::layer::ILayer> layer;
    if (!place) {
        layer = scene::factory::LayerFactory::CreateLayer(data.id);
    } else if (static_cast<MapLayerType>(*place) == MapLayerType::W8q) {
        // Terrain layers carry "terrain_" before their type, so a zone
        // description used for the terrain stays a plain tile-geometry layer.
        if (data.configName == "zone") {
            layer = scene::factory::LayerFactory::CreateZoneLayer(view, data.id);
        } else if (data.configName == "detail-zone" || data.configName == "zone-detail") {
            layer = scene::factory::LayerFactory::CreateDetailZoneLayer(view, data.id);
        } else {
            layer = scene::factory::LayerFactory::CreateW8qLayer(data.id);
        }
    } else if (static_cast<MapLayerType>(*place) == MapLayerType::WtmTerrain) {
        layer = scene::factory::MapLayerFactory::CreateWtmTerrain2dLayer(data.id);
    } else {
        // Reached by "label", the one word left; a word added to the list would also land here
        // until it gets its own branch.
        layer = scene::factory::LayerFactory::CreateLabelLayer(view, data.id);
    }
    // Runs for every kind of layer, the plain fallback included.
    SceneInfoMaker::FillLayerOption(layer, view->getSceneManager()->getTerrain(), entry);
    return layer;
}

std::shared_ptr<content::reader::ITypeReader> MapSceneInfoMaker::MakeReader(
    view::IRenderView* view, std::string const& key, LayerData const& data,
    std::shared_ptr<scene::layer::ILayer> const& layer, bool notSimulator) {
    // Only the lookup swaps the key. The branches below still compare the key as given, so
    // "m6k_to_shape" uses the other key's maker but gets no prepared image.
    auto const maker = ReaderKeyTable::Find(key == "m6k_to_shape" ? std::string("m6g_to_shape") : key);
    if (!maker) {
        return nullptr;
    }
    // The request holds a reference to the layer data and the raw view pointer, so it must not
    // outlive this call.
    ReaderRequest request{view, data, layer, nullptr, notSimulator};
    if (key == "m6b_to_shape") {
        // Without an asset manager the image stays empty and the maker is still called.
        if (auto const assets = view->getAssetManager()) {
            request.image = assets->getImageDataResource(kBuildingImage, false);
        }
    } else if (key == "image_to_wtm_2d_terrain_shape") {
        // A tile with nothing to show (none served, an empty or undecodable
        // body) is drawn in the empty colour with its alpha: by default
        // transparent, so what lies under it shows. A grey byte would keep
        // the grey of the colour and draw it opaque.
        request.image = placeholderImage(image::PixelFormat::RGBA8888, data.emptyColor);
    } else if (key == "normal_map_to_wtm_2d_terrain_shape") {
        request.image = placeholderImage(image::PixelFormat::RGBA8888, data.emptyColor);
        // Overrides the caller's value for this key only; the colour tiles above keep it.
        request.flag = false;
    }
    return maker(request);
}

std::shared_ptr<scene::terrain::ITerrain> MapSceneInfoMaker::MakeTerrainSysytem(
    view::IRenderView* view, Json::Value const& description) {
    auto const* device = view->getGraphicsDevice();
    // Without a graphics device the resolutions stay unscaled.
    float const ratio = device ? device->getInfo().densityRatio : 1.0f;

    scene::terrain::TerrainOption option;
    option.type = description["type"].asString();
    option.tileSystem = description["tile_system"].asString();
    option.origin = point(description["origin"]);
    // The corners go to the terrain's constructor function, not into the option.
    auto const minCorner = point(description["min_coord"]);
    auto const maxCorner = point(description["max_coord"]);
    option.minLevel = description["min_level"].asInt();
    option.maxLevel = description["max_level"].asInt();
    // The camera's upper level has no key of its own here and follows the terrain's: a max_level
    // of 20 also sets 20 for the camera. The lower one is read separately.
    option.cameraMaxLevel = option.maxLevel;
    option.cameraMinLevel = description["camera_min_level"].asInt();
    option.rootSize = description["root_size"].asDouble();
    option.rootScale = description["root_scale"].asDouble();
    // Converted to float before scaling, so a fractional ratio is kept: 256 at a ratio of 1.5
    // gives 384.
    option.visibleTileResolution = static_cast<float>(description["visible_tile_resolution"].asInt()) * ratio;
    option.unvisibleTileResolution =
        static_cast<float>(description["unvisible_tile_resolution"].asInt()) * ratio;
    option.baseLevel = description["base_level"].asInt();

    auto terrain = option.type == "flat"
                       ? scene::factory::MapTerrainFactory::CreateFlatTerrain(*view, minCorner, maxCorner)
                       : scene::factory::MapTerrainFactory::CreateFlat3dTerrain(*view, minCorner, maxCorner);
    terrain->setOption(option);
    return terrain;
}

}  // namespace varmo::app::config::builder

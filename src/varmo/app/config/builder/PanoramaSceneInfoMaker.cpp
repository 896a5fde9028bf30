/*
 * Makes the layers, tile readers and terrain of a panorama view from JSON descriptions. The layer
 * class follows the entry's type word, the reader is limited to two known keys, and the terrain is
 * a sphere whatever the description says. MakeLayer passes the scene's current terrain on to the
 * layer options, so the terrain should be in the scene before layers are made. Nothing is kept
 * between calls; callers own what is returned.
 */
#include "varmo/app/config/builder/PanoramaSceneInfoMaker.h"

#include "varmo/app/config/builder/DocumentWords.h"
#include "varmo/app/config/builder/SceneInfoMaker.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/PanoramaLayerFactory.h"
#include "varmo/scene/factory/PanoramaTerrainFactory.h"
#include "varmo/scene/factory/PanoramaTileReaderFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::builder {

std::shared_ptr<scene::layer::ILayer> PanoramaSceneInfoMaker::MakeLayer(view::IRenderView* view,
                                                                        std::string const& id,
                                                                        Json::Value const& entry) {
    // The caller gives no document name, so a warning about an unknown type word can only use this
    // general one.
    return MakeLayer(view, id, entry, "a panorama layer document");
}

std::shared_ptr<scene::layer::ILayer> PanoramaSceneInfoMaker::MakeLayer(view::IRenderView* view,
                                                                        std::string const& id,
                                                                        Json::Value const& entry,
                                                                        std::string const& document) {
    using document_words::PanoramaLayerType;
    using scene::factory::PanoramaLayerFactory;
    // An absent type reads as the empty word and gives a plain layer without a warning; an array
    // or object makes asString throw.
    auto const place = document_words::kPanoramaLayerType.find(entry["type"].asString(), document);
    std::shared_ptr<scene::layer::ILayer> layer;
    if (!place) {
        layer = scene::factory::LayerFactory::CreateLayer(id);
    } else if (static_cast<PanoramaLayerType>(*place) == PanoramaLayerType::Tile) {
        layer = PanoramaLayerFactory::CreatePanoramaSphereTileLayer(view, id);
    } else if (static_cast<PanoramaLayerType>(*place) == PanoramaLayerType::Preview) {
        layer = PanoramaLayerFactory::CreatePanoramaSpherePreviewLayer(view, id);
    } else {
        // Reached by "panorama_masking", the one word left; a word added to the list would also
        // land here until it gets its own branch.
        layer = PanoramaLayerFactory::CreatePanoramaSphereMaskingLayer(view, id);
    }
    auto const& scene = view->getSceneManager();
    // Without a scene manager the options are filled in against an empty terrain pointer.
    SceneInfoMaker::FillLayerOption(layer, scene ? scene->getTerrain() : nullptr, entry);
    return layer;
}

std::shared_ptr<content::reader::ITypeReader> PanoramaSceneInfoMaker::MakeReader(view::IRenderView* view,
                                                                                 std::string const&,
                                                                                 std::string const& key,
                                                                                 bool notMetal) {
    // Other keys are refused before the factory is called, so callers get an empty pointer for
    // them. The unnamed text parameter plays no part in the choice.
    if (key != kTileReaderKey && key != kPreviewReaderKey) {
        return nullptr;
    }
    // The key is passed on because one factory function serves both the tile and the preview
    // reader.
    return scene::factory::PanoramaTileReaderFactory::CreateImageTypeReaderToPanoramaTileShape(view, key,
                                                                                               notMetal);
}

std::shared_ptr<scene::terrain::ITerrain> PanoramaSceneInfoMaker::MakeTerrainSysytem(
    view::IRenderView* view, Json::Value const& description) {
    auto const* device = view->getGraphicsDevice();
    // Uses the device's density, whereas the map terrain uses densityRatio; without a device the
    // resolutions stay unscaled.
    float const scale = device != nullptr ? device->getInfo().density : 1.0f;

    // The lowest level and the camera's level limits are not read for a panorama, so they keep the
    // defaults of TerrainOption.
    scene::terrain::TerrainOption option;
    option.type = description["type"].asString();
    option.tileSystem = description["tile_system"].asString();
    Json::Value const& origin = description["origin"];
    // The origin has two coordinates and z is fixed at 0; an absent origin gives (0, 0, 0).
    option.origin = {origin[0].asDouble(), origin[1].asDouble(), 0.0};
    option.maxLevel = description["max_level"].asInt();
    option.rootSize = description["root_size"].asDouble();
    option.rootScale = description["root_scale"].asDouble();
    // Whole numbers in the description, scaled as floats: 256 at a density of 3 gives 768.
    option.visibleTileResolution = static_cast<float>(description["visible_tile_resolution"].asInt()) * scale;
    option.unvisibleTileResolution = static_cast<float>(description["unvisible_tile_resolution"].asInt()) * scale;
    option.baseLevel = description["base_level"].asInt();

    // The type word is stored in the option but does not choose the class, unlike in the map view,
    // where "flat" selects another terrain.
    auto terrain = scene::factory::PanoramaTerrainFactory::CreatePanoramaSphereTerrain(*view);
    terrain->setOption(option);
    return terrain;
}

}  // namespace varmo::app::config::builder

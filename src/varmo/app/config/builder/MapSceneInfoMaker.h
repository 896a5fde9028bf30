#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "varmo/app/config/LayerData.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::scene::terrain {
class ITerrain;
}

namespace varmo::app::config::builder {

// What a reader key's maker is given: the layer the reader serves and what
// MakeReader prepared for the key. Valid for the maker's call only: a reader
// copies what it keeps.
struct ReaderRequest {
    view::IRenderView* view = nullptr;
    // The view-information layer; its id is the reader's content type.
    LayerData const& layerData;
    std::shared_ptr<scene::layer::ILayer> layer;
    // "m6b_to_shape": the building image of the assets; the ground-tile keys:
    // the 1 x 1 placeholder in the layer's empty colour; empty for the others.
    std::shared_ptr<image::ImageData> image;
    // True unless the device is the simulator; always false for
    // "normal_map_to_wtm_2d_terrain_shape".
    bool flag = false;
};

// Reader keys to the functions that make their readers. The reader
// factories fill it at start-up; the configuration reaches them only through
// MakeReader.
class ReaderKeyTable {
public:
    using Maker = std::function<std::shared_ptr<content::reader::ITypeReader>(ReaderRequest const& request)>;

    // Replaces the maker of that key. "m6k_to_shape" is never looked up: it
    // reads through the maker of "m6g_to_shape".
    static void Register(std::string const& key, Maker maker);
    static void Unregister(std::string const& key);
    // Empty for a key without a maker.
    static Maker Find(std::string const& key);
};

// Map-view scene pieces: the layer class by the description's type word, the
// content reader by its key, and the terrain from its description. Words are
// matched exactly; unknown words take the fallbacks, and nothing is logged.
class MapSceneInfoMaker {
public:
    // The layer of the description entry, with the entry's level range, frustum
    // check and collision set against the view's terrain.
    static std::shared_ptr<scene::layer::ILayer> MakeLayer(view::IRenderView* view, LayerData const& data,
                                                           Json::Value const& entry);
    // Empty for a key without a maker.
    static std::shared_ptr<content::reader::ITypeReader> MakeReader(
        view::IRenderView* view, std::string const& key, LayerData const& data,
        std::shared_ptr<scene::layer::ILayer> const& layer, bool notSimulator);
    // The flat terrain for type "flat", the 3-D one for any other, over the
    // description's corners and with every option key of it read (an absent
    // key sets 0). Resolutions are scaled by the device's display ratio.
    static std::shared_ptr<scene::terrain::ITerrain> MakeTerrainSysytem(view::IRenderView* view,
                                                                        Json::Value const& description);
};

}  // namespace varmo::app::config::builder

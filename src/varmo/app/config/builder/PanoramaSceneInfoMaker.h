#pragma once

#include <json/value.h>

#include <memory>
#include <string>

namespace varmo::view {
class IRenderView;
}
namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::scene::terrain {
class ITerrain;
}

namespace varmo::app::config::builder {

// Panorama-view scene pieces from their JSON descriptions: the sphere layers
// by a layer-file entry's type, their content readers by key, and the sphere
// terrain from its terrain file. Words are matched exactly; absent keys read
// as JSON null (0, false, empty). A value of the wrong JSON type raises
// Json::LogicError, which the callers contain.
class PanoramaSceneInfoMaker {
public:
    // Reader keys of the panorama sphere layers; each is also the content
    // type of the reader it makes.
    static constexpr const char* kTileReaderKey = "tile_image_to_panorama_tile_shape";
    static constexpr const char* kPreviewReaderKey = "preview_image_to_panorama_prev_shape";

    // "panorama_tile", "panorama_preview" and "panorama_masking" make the
    // sphere layers, any other type a plain layer; the layer gets the entry's
    // level range against the scene's terrain, its frustum check and
    // collision.
    static std::shared_ptr<scene::layer::ILayer> MakeLayer(view::IRenderView* view, std::string const& id,
                                                           Json::Value const& entry);
    // As above; an unknown type word is warned about naming `document`.
    static std::shared_ptr<scene::layer::ILayer> MakeLayer(view::IRenderView* view, std::string const& id,
                                                           Json::Value const& entry,
                                                           std::string const& document);
    // The tile image reader for either panorama key, under the key as its
    // content type; an empty pointer for any other key. `notMetal` is true
    // unless the view draws with Metal.
    static std::shared_ptr<content::reader::ITypeReader> MakeReader(view::IRenderView* view, std::string const& id,
                                                                    std::string const& key, bool notMetal);
    // The sphere terrain with every key of the terrain file stored, absent
    // ones as 0 or "": the tile resolutions are the file's times the screen
    // scale of the view's device.
    static std::shared_ptr<scene::terrain::ITerrain> MakeTerrainSysytem(view::IRenderView* view,
                                                                        Json::Value const& description);
};

}  // namespace varmo::app::config::builder

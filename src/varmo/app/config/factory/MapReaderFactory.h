#pragma once

#include <memory>
#include <string>

#include "varmo/app/AppInfo.h"
#include "varmo/content/ContentType.h"
#include "varmo/image/Color.h"

namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::config::factory {

// Makes the readers of map views; each call constructs one reader.
class MapReaderFactory {
public:
    // The view-information reader of views drawn through OpenGL ES.
    static std::shared_ptr<content::reader::ITypeReader> CreateJsonTypeReaderToViewResult(
        view::IRenderView* view, content::ContentType const& contentType);
    // The view-information reader of views drawn by the Metal back end.
    static std::shared_ptr<content::reader::ITypeReader> CreateJsonTypeReaderToMetalMapViewResult(
        view::IRenderView* view, content::ContentType const& contentType);
    // The style document reader; the device type is the application's.
    static std::shared_ptr<content::reader::ITypeReader> CreateJsonTypeReaderToStyleResult(
        view::IRenderView* view, content::ContentType const& contentType, app::DeviceType deviceType);
    // A layer that is not a tile-geometry layer (or none) gives a reader
    // without a layer, which answers empty tiles with the empty shape.
    static std::shared_ptr<content::reader::ITypeReader> CreateW8qTypeReaderToShape(
        view::IRenderView* view, std::shared_ptr<scene::layer::ILayer> const& layer,
        content::ContentType const& contentType, std::string const& layerType, image::Color color);

    // Building models drawn with the one building image.
    static std::shared_ptr<content::reader::ITypeReader> CreateM6bTypeReaderToShape(
        view::IRenderView* view, std::shared_ptr<image::ImageData> const& image,
        content::ContentType const& contentType);
    // Raster ground tiles; `image` is drawn for tiles without one and `pack`
    // stores 24- and 32-bit tiles in 16 bits.
    static std::shared_ptr<content::reader::ITypeReader> CreateImageTypeReaderToTerrainTileShape(
        view::IRenderView* view, std::shared_ptr<image::ImageData> const& image,
        content::ContentType const& contentType, bool pack);
    // Raster tiles whose missing tiles show `overlayImage` over a transparent
    // square.
    static std::shared_ptr<content::reader::ITypeReader> CreateImageTypeReaderToOverlayTileShape(
        view::IRenderView* view, std::shared_ptr<image::ImageData> const& baseImage,
        std::shared_ptr<image::ImageData> const& overlayImage, content::ContentType const& contentType);

    // The developers' tile grid reader; it has no reader key.
    static std::shared_ptr<content::reader::ITypeReader> CreateFlatTileGridTypeReaderToShape(
        view::IRenderView* view, content::ContentType const& contentType, std::string lineStyleName,
        std::string labelStyleName);

    // Puts the reader keys whose readers exist into the configuration's
    // reader-key table: "w8q_to_shape", "json_to_poi_shape", "m6g_to_shape"
    // (which "m6k_to_shape" reads through), "m6b_to_shape",
    // "image_to_wtm_2d_terrain_shape" and
    // "normal_map_to_wtm_2d_terrain_shape". Any program
    // that links this factory has them before main; calling it again only
    // puts the same makers back.
    static void RegisterReaderKeys();
};

}  // namespace varmo::app::config::factory

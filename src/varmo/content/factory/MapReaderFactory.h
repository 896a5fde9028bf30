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
namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::content::factory {

// Makes the readers of map views; each call constructs one reader.
class MapReaderFactory {
public:
    // The view-information reader of views drawn through OpenGL ES.
    static std::shared_ptr<reader::ITypeReader> CreateJsonTypeReaderToViewResult(view::IRenderView* view,
                                                                                 ContentType const& contentType);
    // The style document reader; the device type is the application's.
    static std::shared_ptr<reader::ITypeReader> CreateJsonTypeReaderToStyleResult(view::IRenderView* view,
                                                                                  ContentType const& contentType,
                                                                                  app::DeviceType deviceType);
    // A layer that is not a tile-geometry layer (or none) gives a reader
    // without a layer, which answers empty tiles with the empty shape.
    static std::shared_ptr<reader::ITypeReader> CreateW8qTypeReaderToShape(
        view::IRenderView* view, std::shared_ptr<scene::layer::ILayer> const& layer,
        ContentType const& contentType, std::string const& layerType, image::Color color);

    // The developers' tile grid reader; it has no reader key.
    static std::shared_ptr<reader::ITypeReader> CreateFlatTileGridTypeReaderToShape(view::IRenderView* view,
                                                                                   ContentType const& contentType,
                                                                                   std::string lineStyleName,
                                                                                   std::string labelStyleName);

    // Puts the reader keys whose readers exist into the configuration's
    // reader-key table: "w8q_to_shape" and "json_to_poi_shape". Any program
    // that links this factory has them before main; calling it again only
    // puts the same makers back.
    static void RegisterReaderKeys();
};

}  // namespace varmo::content::factory

/*
 * Constructs the readers for map views and returns them as ITypeReader, passing the arguments on
 * unchanged except for the layer, which is first narrowed to the type its reader needs.
 */
#include "varmo/content/factory/MapReaderFactory.h"

#include "varmo/content/reader/JsonTypeReaderToStyleResult.h"
#include "varmo/content/reader/JsonTypeReaderToViewResult.h"
#include "varmo/content/reader/W8qTypeReaderToTileShape.h"
#include "varmo/scene/layer/IW8qLayer.h"

namespace varmo::content::factory {

std::shared_ptr<reader::ITypeReader> MapReaderFactory::CreateJsonTypeReaderToViewResult(
    view::IRenderView* view, ContentType const& contentType) {
    return std::make_shared<reader::JsonTypeReaderToViewResult>(view, contentType);
}

std::shared_ptr<reader::ITypeReader> MapReaderFactory::CreateJsonTypeReaderToStyleResult(
    view::IRenderView* view, ContentType const& contentType, app::DeviceType deviceType) {
    return std::make_shared<reader::JsonTypeReaderToStyleResult>(view, contentType, deviceType);
}

std::shared_ptr<reader::ITypeReader> MapReaderFactory::CreateW8qTypeReaderToShape(
    view::IRenderView* view, std::shared_ptr<scene::layer::ILayer> const& layer,
    ContentType const& contentType, std::string const& layerType, image::Color color) {
    // The cast shares ownership with the caller's pointer and gives an empty pointer, without
    // throwing, when the layer is of another type. It needs the full definition of IW8qLayer,
    // hence the include above.
    return std::make_shared<reader::W8qTypeReaderToTileShape>(
        view, std::dynamic_pointer_cast<scene::layer::IW8qLayer>(layer), contentType, layerType, color);
}

}  // namespace varmo::content::factory

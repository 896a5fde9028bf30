// The panorama reader factory's row whose reader builds scene objects: it
// lives with that reader, above the panorama sphere.
#include "varmo/content/factory/PanoramaReaderFactory.h"
#include "varmo/content/reader/ImageTypeReaderToPanoramaTileShape.h"

namespace varmo::content::factory {

std::shared_ptr<reader::ITypeReader> PanoramaReaderFactory::CreateImageTypeReaderToPanoramaTileShape(
    view::IRenderView* view, std::string contentType, bool flag) {
    return std::make_shared<reader::ImageTypeReaderToPanoramaTileShape>(view, ContentType(contentType), flag);
}

}  // namespace varmo::content::factory

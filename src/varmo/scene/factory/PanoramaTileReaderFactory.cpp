/*
 * Creates the reader that turns images into panorama tile shapes and returns it as the general
 * ITypeReader, wrapping the plain content type string in a ContentType on the way.
 */
#include "varmo/scene/factory/PanoramaTileReaderFactory.h"

#include "varmo/scene/reader/ImageTypeReaderToPanoramaTileShape.h"

namespace varmo::scene::factory {

std::shared_ptr<content::reader::ITypeReader>
PanoramaTileReaderFactory::CreateImageTypeReaderToPanoramaTileShape(view::IRenderView* view,
                                                                    std::string contentType, bool flag) {
    return std::make_shared<reader::ImageTypeReaderToPanoramaTileShape>(
        view, content::ContentType(contentType), flag);
}

}  // namespace varmo::scene::factory

/*
 * Creates the reader that turns images into 2D textures, passing the view and the packing choice
 * straight to its constructor and returning it as ITypeReader.
 */
#include "varmo/scene/factory/TextureReaderFactory.h"

#include "varmo/scene/reader/ImageTypeReaderToTexture2d.h"

namespace varmo::scene::factory {

std::shared_ptr<content::reader::ITypeReader> TextureReaderFactory::CreateImageTypeReaderToTexture2d(
    view::IRenderView* view, bool pack) {
    return std::make_shared<reader::ImageTypeReaderToTexture2d>(view, pack);
}

}  // namespace varmo::scene::factory

#pragma once

#include <memory>

namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::factory {

// Makes the reader of images into textures.
class TextureReaderFactory {
public:
    // Its content type is fixed ("imageTexture2d"); `pack` stores 24- and
    // 32-bit images in 16 bits.
    static std::shared_ptr<content::reader::ITypeReader> CreateImageTypeReaderToTexture2d(
        view::IRenderView* view, bool pack);
};

}  // namespace varmo::scene::factory

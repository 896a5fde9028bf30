#pragma once

#include <memory>

#include "varmo/content/ContentType.h"

namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::content::factory {

// Makes content readers; each call constructs one reader.
class ReaderFactory {
public:
    // The content type is fixed ("byteArray"); the argument is not read.
    static std::shared_ptr<reader::ITypeReader> CreateReaderToByteArray(ContentType const& contentType);
    static std::shared_ptr<reader::ITypeReader> CreateFontTypeReader(ContentType const& contentType);
    // Defined with the scene readers: link varmo_content_readers to call it.
    static std::shared_ptr<reader::ITypeReader> CreateW8qTypeReaderToShape(view::IRenderView* view,
                                                                           ContentType const& contentType);
    // "m6g_to_shape" and "m6k_to_shape". Defined with the scene readers.
    static std::shared_ptr<reader::ITypeReader> CreateM6gTypeReaderToShape(view::IRenderView* view,
                                                                           ContentType const& contentType);
    // Its content type is fixed ("imageTexture2d"); `pack` stores 24- and
    // 32-bit images in 16 bits. Defined with the scene readers.
    static std::shared_ptr<reader::ITypeReader> CreateImageTypeReaderToTexture2d(view::IRenderView* view,
                                                                                 bool pack);
    // The POI document reader. Its content type is fixed ("label"); the
    // argument is not read. Defined with the scene readers.
    static std::shared_ptr<reader::ITypeReader> CreatePoiTypeReaderToShape(view::IRenderView* view,
                                                                           ContentType const& contentType);
};

}  // namespace varmo::content::factory

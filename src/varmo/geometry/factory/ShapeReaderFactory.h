#pragma once

#include <memory>

#include "varmo/content/ContentType.h"

namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::factory {

// Makes the readers of tiles, models and POI documents that build scene
// shapes; each call constructs one reader.
class ShapeReaderFactory {
public:
    static std::shared_ptr<content::reader::ITypeReader> CreateW8qTypeReaderToShape(
        view::IRenderView* view, content::ContentType const& contentType);
    // "m6g_to_shape" and "m6k_to_shape".
    static std::shared_ptr<content::reader::ITypeReader> CreateM6gTypeReaderToShape(
        view::IRenderView* view, content::ContentType const& contentType);
    // The POI document reader. Its content type is fixed ("label"); the
    // argument is not read.
    static std::shared_ptr<content::reader::ITypeReader> CreatePoiTypeReaderToShape(
        view::IRenderView* view, content::ContentType const& contentType);
};

}  // namespace varmo::geometry::factory

/*
 * Pairs each kind of content with the reader class that turns it into scene shapes, returning all
 * of them as ITypeReader.
 */
#include "varmo/geometry/factory/ShapeReaderFactory.h"

#include "varmo/geometry/reader/JsonTypeReaderToLabelsShape.h"
#include "varmo/geometry/reader/M6gTypeReaderToShape.h"
#include "varmo/geometry/reader/W8qTypeReaderToShape.h"

namespace varmo::geometry::factory {

std::shared_ptr<content::reader::ITypeReader> ShapeReaderFactory::CreateW8qTypeReaderToShape(
    view::IRenderView* view, content::ContentType const& contentType) {
    return std::make_shared<reader::W8qTypeReaderToShape>(view, contentType);
}

std::shared_ptr<content::reader::ITypeReader> ShapeReaderFactory::CreateM6gTypeReaderToShape(
    view::IRenderView* view, content::ContentType const& contentType) {
    return std::make_shared<reader::M6gTypeReaderToShape>(view, contentType);
}

// The unnamed parameter keeps this signature equal to the two above, so all three functions fit
// one function pointer type and can stand in the same table.
std::shared_ptr<content::reader::ITypeReader> ShapeReaderFactory::CreatePoiTypeReaderToShape(
    view::IRenderView* view, content::ContentType const&) {
    return std::make_shared<reader::JsonTypeReaderToLabelsShape>(view);
}

}  // namespace varmo::geometry::factory

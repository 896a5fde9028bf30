// The reader factory's rows whose readers build scene objects: they live with
// those readers, above the content pipeline.
#include "varmo/content/factory/ReaderFactory.h"
#include "varmo/content/reader/ImageTypeReaderToTexture2d.h"
#include "varmo/content/reader/JsonTypeReaderToLabelsShape.h"
#include "varmo/content/reader/M6gTypeReaderToShape.h"
#include "varmo/content/reader/W8qTypeReaderToShape.h"

namespace varmo::content::factory {

// The reader is built as its concrete type and returned as ITypeReader; the shared pointer
// remembers the concrete type for its destruction.
std::shared_ptr<reader::ITypeReader> ReaderFactory::CreateW8qTypeReaderToShape(
    view::IRenderView* view, ContentType const& contentType) {
    return std::make_shared<reader::W8qTypeReaderToShape>(view, contentType);
}

// Takes the same arguments as CreateW8qTypeReaderToShape, so the two differ only in the reader
// they construct.
std::shared_ptr<reader::ITypeReader> ReaderFactory::CreateM6gTypeReaderToShape(
    view::IRenderView* view, ContentType const& contentType) {
    return std::make_shared<reader::M6gTypeReaderToShape>(view, contentType);
}

// No content type is taken here; the pack flag goes to the reader unchanged.
std::shared_ptr<reader::ITypeReader> ReaderFactory::CreateImageTypeReaderToTexture2d(view::IRenderView* view,
                                                                                     bool pack) {
    return std::make_shared<reader::ImageTypeReaderToTexture2d>(view, pack);
}

// The content type is left unnamed because this reader's constructor takes only the view, so
// different content types give equally configured readers.
std::shared_ptr<reader::ITypeReader> ReaderFactory::CreatePoiTypeReaderToShape(view::IRenderView* view,
                                                                               ContentType const&) {
    return std::make_shared<reader::JsonTypeReaderToLabelsShape>(view);
}

}  // namespace varmo::content::factory

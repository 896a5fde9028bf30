/*
 * Constructs the two panorama document readers that need nothing but a view; neither takes a
 * content type, so a caller chooses the kind of document by the method it calls.
 */
#include "varmo/content/factory/PanoramaReaderFactory.h"

#include "varmo/content/reader/WayscopeDocumentTypeReader.h"
#include "varmo/content/reader/WayscopeRangeSearchDocumentTypeReader.h"

namespace varmo::content::factory {

std::shared_ptr<reader::ITypeReader> PanoramaReaderFactory::CreateWayscopeDocumentTypeReader(
    view::IRenderView* view) {
    return std::make_shared<reader::WayscopeDocumentTypeReader>(view);
}

std::shared_ptr<reader::ITypeReader> PanoramaReaderFactory::CreateWayscopeRangeSearchDocumentTypeReader(
    view::IRenderView* view) {
    return std::make_shared<reader::WayscopeRangeSearchDocumentTypeReader>(view);
}

}  // namespace varmo::content::factory

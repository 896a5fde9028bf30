/*
 * Builds the two panorama document readers as shared objects and hands them out through the
 * ITypeReader interface, so a caller needs neither concrete class; each reader is given the
 * caller's view pointer, and the factory itself keeps no state.
 */
#include "varmo/app/config/factory/PanoramaReaderFactory.h"

#include "varmo/app/config/reader/WayscopeDocumentTypeReader.h"
#include "varmo/app/config/reader/WayscopeRangeSearchDocumentTypeReader.h"

namespace varmo::app::config::factory {

std::shared_ptr<content::reader::ITypeReader> PanoramaReaderFactory::CreateWayscopeDocumentTypeReader(
    view::IRenderView* view) {
    return std::make_shared<app::config::reader::WayscopeDocumentTypeReader>(view);
}

std::shared_ptr<content::reader::ITypeReader>
PanoramaReaderFactory::CreateWayscopeRangeSearchDocumentTypeReader(view::IRenderView* view) {
    return std::make_shared<app::config::reader::WayscopeRangeSearchDocumentTypeReader>(view);
}

}  // namespace varmo::app::config::factory

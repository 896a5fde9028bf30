/*
 * Constructs the panorama view document readers, one method for each back end; both take the same
 * arguments, so the caller's choice of method alone decides which one reads the document.
 */
#include "varmo/content/factory/PanoramaReaderFactory.h"
#include "varmo/content/reader/JsonTypeReaderToPanoramaViewResult.h"

namespace varmo::content::factory {

std::shared_ptr<reader::ITypeReader> PanoramaReaderFactory::CreateJsonTypeReaderToPanoramaViewResult(
    view::IRenderView* view, std::string const& contentType) {
    return std::make_shared<reader::JsonTypeReaderToPanoramaViewResult>(view, contentType);
}

std::shared_ptr<reader::ITypeReader> PanoramaReaderFactory::CreateJsonTypeReaderToMetalPanoramaViewResult(
    view::IRenderView* view, std::string const& contentType) {
    return std::make_shared<reader::JsonTypeReaderToMetalPanoramaViewResult>(view, contentType);
}

}  // namespace varmo::content::factory

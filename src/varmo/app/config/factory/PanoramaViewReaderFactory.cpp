/*
 * Picks the panorama view reader by the method called and not by looking at the view, so the
 * caller has to match the method to the view's back end; the content type string is handed on as
 * the reader's content::ContentType argument.
 */
#include "varmo/app/config/factory/PanoramaViewReaderFactory.h"

#include "varmo/app/config/reader/JsonTypeReaderToPanoramaViewResult.h"

namespace varmo::app::config::factory {

std::shared_ptr<content::reader::ITypeReader>
PanoramaViewReaderFactory::CreateJsonTypeReaderToPanoramaViewResult(view::IRenderView* view,
                                                                    std::string const& contentType) {
    return std::make_shared<reader::JsonTypeReaderToPanoramaViewResult>(view, contentType);
}

std::shared_ptr<content::reader::ITypeReader>
PanoramaViewReaderFactory::CreateJsonTypeReaderToMetalPanoramaViewResult(view::IRenderView* view,
                                                                         std::string const& contentType) {
    return std::make_shared<reader::JsonTypeReaderToMetalPanoramaViewResult>(view, contentType);
}

}  // namespace varmo::app::config::factory

#include "varmo/content/factory/MapReaderFactory.h"

#include "varmo/content/reader/JsonTypeReaderToStyleResult.h"
#include "varmo/content/reader/JsonTypeReaderToViewResult.h"

namespace varmo::content::factory {

std::shared_ptr<reader::ITypeReader> MapReaderFactory::CreateJsonTypeReaderToViewResult(
    view::IRenderView* view, ContentType const& contentType) {
    return std::make_shared<reader::JsonTypeReaderToViewResult>(view, contentType);
}

std::shared_ptr<reader::ITypeReader> MapReaderFactory::CreateJsonTypeReaderToStyleResult(
    view::IRenderView* view, ContentType const& contentType, app::DeviceType deviceType) {
    return std::make_shared<reader::JsonTypeReaderToStyleResult>(view, contentType, deviceType);
}

}  // namespace varmo::content::factory

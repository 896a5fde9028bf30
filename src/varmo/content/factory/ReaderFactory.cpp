#include "varmo/content/factory/ReaderFactory.h"

#include "varmo/content/reader/FontTypeReader.h"

namespace varmo::content::factory {

std::shared_ptr<reader::ITypeReader> ReaderFactory::CreateFontTypeReader(ContentType const& contentType) {
    return std::make_shared<reader::FontTypeReader>(contentType);
}

}  // namespace varmo::content::factory

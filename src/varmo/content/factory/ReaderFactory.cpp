/*
 * Constructs the two readers that need no render view: one takes no arguments at all, the other is
 * given the caller's content type.
 */
#include "varmo/content/factory/ReaderFactory.h"

#include "varmo/content/reader/FontTypeReader.h"
#include "varmo/content/reader/TypeReaderToByteArray.h"

namespace varmo::content::factory {

std::shared_ptr<reader::ITypeReader> ReaderFactory::CreateReaderToByteArray(ContentType const&) {
    return std::make_shared<reader::TypeReaderToByteArray>();
}

std::shared_ptr<reader::ITypeReader> ReaderFactory::CreateFontTypeReader(ContentType const& contentType) {
    return std::make_shared<reader::FontTypeReader>(contentType);
}

}  // namespace varmo::content::factory

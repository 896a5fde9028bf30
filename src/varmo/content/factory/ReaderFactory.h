#pragma once

#include <memory>

#include "varmo/content/ContentType.h"

namespace varmo::content::reader {
class ITypeReader;
}

namespace varmo::content::factory {

// Makes content readers; each call constructs one reader.
class ReaderFactory {
public:
    // The content type is fixed ("byteArray"); the argument is not read.
    static std::shared_ptr<reader::ITypeReader> CreateReaderToByteArray(ContentType const& contentType);
    static std::shared_ptr<reader::ITypeReader> CreateFontTypeReader(ContentType const& contentType);
};

}  // namespace varmo::content::factory

#include "varmo/content/reader/FontTypeReader.h"

#include "varmo/base/container/ByteArray.h"

namespace varmo::content::reader {

FontTypeReader::FontTypeReader(ContentType const& contentType)
    : TypeReaderBase(contentType), _nullData(std::make_shared<base::container::ByteArray>()) {}

void FontTypeReader::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                          std::shared_ptr<base::command::ICommand> const&,
                          std::shared_ptr<Callback> const& callback) {
    if (!bytes || bytes->getLength() < kMinimumLength) {
        (*callback)(_nullData);
        return;
    }
    (*callback)(bytes);
}

}  // namespace varmo::content::reader

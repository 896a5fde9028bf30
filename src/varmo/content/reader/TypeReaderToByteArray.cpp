#include "varmo/content/reader/TypeReaderToByteArray.h"

#include "varmo/base/container/ByteArray.h"

namespace varmo::content::reader {

TypeReaderToByteArray::TypeReaderToByteArray()
    : TypeReaderBase(ContentType("byteArray")), _nullData(std::make_shared<base::container::ByteArray>(0u)) {}

void TypeReaderToByteArray::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                 std::shared_ptr<base::command::ICommand> const&,
                                 std::shared_ptr<Callback> const& callback) {
    if (!bytes || bytes->getLength() == 0) {
        (*callback)(_nullData);
        return;
    }
    (*callback)(bytes);
}

}  // namespace varmo::content::reader

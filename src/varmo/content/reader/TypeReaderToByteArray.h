#pragma once

#include <memory>

#include "varmo/content/reader/TypeReaderBase.h"

namespace varmo::content::reader {

// Hands the downloaded bytes through unchanged, the very same array; an empty
// body is answered with the null data, an array of capacity 0.
class TypeReaderToByteArray : public TypeReaderBase {
public:
    TypeReaderToByteArray();

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullData; }

private:
    std::shared_ptr<base::object::IObject> const _nullData;
};

}  // namespace varmo::content::reader

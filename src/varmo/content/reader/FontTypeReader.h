#pragma once

#include <memory>

#include "varmo/content/reader/TypeReaderBase.h"

namespace varmo::content::reader {

// Hands downloaded font files through unchanged. Anything shorter than
// kMinimumLength (error pages, truncated bodies) is answered with the null
// data, an empty byte array, so it counts as a failed download.
class FontTypeReader : public TypeReaderBase {
public:
    static constexpr unsigned int kMinimumLength = 1001;

    explicit FontTypeReader(ContentType const& contentType);

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullData; }

private:
    std::shared_ptr<base::object::IObject> const _nullData;
};

}  // namespace varmo::content::reader

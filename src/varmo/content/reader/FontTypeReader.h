#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "varmo/content/reader/TypeReaderBase.h"

struct FT_LibraryRec_;

namespace varmo::content::reader {

// Hands downloaded font files through unchanged, once FreeType opens their
// first face. Anything else (error pages, truncated bodies, files of another
// kind) is answered with the null data, an empty byte array, so it counts as
// a failed download and is never kept in the disk cache; a body that was not
// empty is logged with its address and the reason.
class FontTypeReader : public TypeReaderBase {
public:
    static constexpr unsigned int kMinimumLength = 1001;

    explicit FontTypeReader(ContentType const& contentType);
    ~FontTypeReader() override;

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullData; }

private:
    // Empty when FreeType opens face 0 of the bytes, else why not.
    std::string _refusal(base::container::ByteArray const& bytes);

    std::shared_ptr<base::object::IObject> const _nullData;
    // A library of its own: the renderers' cache context is not the
    // reader's to lock. Made on the first body to check.
    std::mutex _libraryLock;
    FT_LibraryRec_* _library = nullptr;
};

}  // namespace varmo::content::reader

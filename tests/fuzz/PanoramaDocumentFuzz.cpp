// A panorama service document through both of its readers: the information
// reader and the range-search reader decode it inside read. Every body must
// end in one answer whose code and record agree.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "varmo/app/config/reader/WayscopeDocumentTypeReader.h"
#include "varmo/app/config/reader/WayscopeRangeSearchDocumentTypeReader.h"
#include "varmo/panorama/data/WayscopeRangeSearchResult.h"
#include "varmo/panorama/data/WayscopeResult.h"

namespace {

using namespace varmo;
using app::config::reader::WayscopeDocumentTypeReaderBase;

template <class Made>
void readOnce(WayscopeDocumentTypeReaderBase& reader, std::shared_ptr<base::container::ByteArray> const& bytes) {
    int calls = 0;
    std::shared_ptr<base::object::IObject> answer;
    auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
        [&](std::shared_ptr<base::object::IObject> object) {
            ++calls;
            answer = std::move(object);
        });
    reader.read(bytes, nullptr, callback);
    if (calls != 1 || !answer) {
        __builtin_trap();  // exactly one answer per read, never a dropped one
    }
    int const code = reader.getResultCode();
    if (code == WayscopeDocumentTypeReaderBase::kResultOk) {
        auto const made = std::dynamic_pointer_cast<Made>(answer);
        if (!made || made->getErrorCode() != 0 || answer == reader.getNullData() ||
            answer == reader.getEmptyData()) {
            __builtin_trap();
        }
    } else if (code == WayscopeDocumentTypeReaderBase::kResultEmpty ||
               code == WayscopeDocumentTypeReaderBase::kResultRefused) {
        if (answer != reader.getNullData()) {
            __builtin_trap();
        }
    } else if (code == WayscopeDocumentTypeReaderBase::kResultNoPanorama) {
        if (answer != reader.getEmptyData()) {
            __builtin_trap();
        }
    } else if (code != WayscopeDocumentTypeReaderBase::kResultNotJson) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    auto bytes = fuzz::ownedBytes(data, size);
    if (!bytes) {
        return 0;
    }
    app::config::reader::WayscopeDocumentTypeReader info(nullptr);
    readOnce<panorama::data::WayscopeResult>(info, bytes);
    app::config::reader::WayscopeRangeSearchDocumentTypeReader search(nullptr);
    readOnce<panorama::data::WayscopeRangeSearchResult>(search, bytes);
    return 0;
}

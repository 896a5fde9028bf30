/*
 * Runs a single read on a reader directly, with no content manager. The text is wrapped in a
 * ByteArray, and the result comes back with how often the callback ran and whether it ran inside
 * read.
 */
#pragma once

#include <memory>
#include <string>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/object/IObject.h"
#include "varmo/content/reader/ITypeReader.h"

namespace varmo::test::readers {

inline std::shared_ptr<base::container::ByteArray> bytesOf(std::string const& text) {
    auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(text.size()));
    bytes->writeBuffer(text.data(), static_cast<unsigned>(text.size()));
    bytes->setPosition(0);
    return bytes;
}

// What a read answered, and whether it answered before read returned.
struct Answer {
    int calls = 0;
    bool insideRead = false;
    std::shared_ptr<base::object::IObject> result;
};

inline Answer readNow(content::reader::ITypeReader& reader, std::string const& text) {
    auto answer = std::make_shared<Answer>();
    bool returned = false;
    // The flag is captured by reference and lives in this call, so the callback must not run after
    // readNow returns.
    auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
        [answer, &returned](std::shared_ptr<base::object::IObject> result) {
            ++answer->calls;
            answer->insideRead = !returned;
            answer->result = std::move(result);
        });
    reader.read(bytesOf(text), nullptr, callback);
    returned = true;
    return *answer;
}

}  // namespace varmo::test::readers

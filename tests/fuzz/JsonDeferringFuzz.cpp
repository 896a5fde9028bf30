// The deferring JSON parse against the whole parse, over the same text: both
// refuse it, or both read it and, once the held-back elements are parsed,
// hold equal values. The POI reader keeps a document's labels as text until
// it makes them and relies on that: an input where the two differ is a
// document whose labels the reader reads other than the whole parse would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "content/JsonExpanded.h"
#include "varmo/content/reader/JsonDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varmo;
    fuzz::quietLogs();
    auto const bytes = fuzz::ownedBytes(data, size);
    if (!bytes) {
        return 0;
    }
    Json::Value whole;
    std::string wholeReason;
    bool const accepted = content::reader::ParseJsonDocument(*bytes, whole, &wholeReason);

    Json::Value root;
    content::reader::DeferredArrays deferred;
    std::string reason;
    if (!content::reader::ParseJsonDocumentDeferring(*bytes, "labels", root, deferred, &reason)) {
        // Refused before any element is parsed: with the whole parse's words.
        if (accepted || reason != wholeReason || !root.isNull() || !deferred.elements.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    Json::Value filled;
    int held = 0;
    bool const elementsRead = test::expandDeferred(root, deferred, filled, &held);
    if (elementsRead != accepted) {
        __builtin_trap();
    }
    if (accepted && !(filled == whole)) {
        __builtin_trap();
    }
    return 0;
}

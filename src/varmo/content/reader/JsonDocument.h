#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varmo::base::container {
class ByteArray;
}

namespace varmo::content::reader {

// Parses a downloaded JSON document whose root must be an array or an object
// (comments allowed). False, with the parser's reason on one line, for text
// that is no JSON, nesting deeper than the parser allows, or a root of
// another kind; `root` is then null.
bool ParseJsonDocument(base::container::ByteArray const& bytes, Json::Value& root, std::string* reason);

// The same parse with a root of any kind: false only for text that is no
// JSON or nests deeper than the parser allows. For documents whose readers
// tell "no JSON" apart from "JSON without the expected members".
bool ParseJsonText(base::container::ByteArray const& bytes, Json::Value& root, std::string* reason);

// The elements of the arrays held under one member name, kept as their text
// until a reader wants them: a document of tens of thousands of labels whose
// reader keeps the first few thousand builds no value for the others.
struct DeferredArrays {
    // By the offset of the array, left empty, in the text that was parsed.
    std::unordered_map<std::ptrdiff_t, std::vector<std::string_view>> elements;

    // The elements of `value` when it is one of the deferred arrays, else
    // null. They point into the parsed bytes, which must outlive them.
    std::vector<std::string_view> const* find(Json::Value const& value) const;
};

// ParseJsonDocument, except that every array value of a member named
// `member` is left empty in `root` and its elements go to `deferred` as
// text, for ParseJsonElement. Answers as ParseJsonDocument would for text
// that is no JSON, but an element past the ones a reader parses is checked
// only for its strings, comments and nesting.
bool ParseJsonDocumentDeferring(base::container::ByteArray const& bytes, std::string_view member,
                                Json::Value& root, DeferredArrays& deferred, std::string* reason);

// Parses one deferred element; false, with the parser's reason, for text
// that is no JSON value.
bool ParseJsonElement(std::string_view text, Json::Value& value, std::string* reason);

// True when `text`, which the parser refuses, is one JSON value all the same
// and the parser's only objection is a number a double cannot hold (1e309):
// JSON itself sets no bound on numbers. A reader may skip such an element
// rather than refuse its document.
bool HoldsNumberPastDouble(std::string_view text);

}  // namespace varmo::content::reader

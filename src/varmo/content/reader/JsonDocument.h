#pragma once

#include <json/value.h>

#include <string>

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

}  // namespace varmo::content::reader

#include "varmo/content/reader/JsonDocument.h"

#include <json/reader.h>

#include <exception>
#include <memory>

#include "varmo/base/container/ByteArray.h"

namespace varmo::content::reader {

namespace {

// The parser writes one indented line per finding: a log line takes them
// joined.
std::string oneLine(std::string const& text) {
    std::string line;
    bool space = false;
    for (char const c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            space = !line.empty();
            continue;
        }
        if (space) {
            line += ' ';
            space = false;
        }
        line += c;
    }
    return line;
}

}  // namespace

bool ParseJsonText(base::container::ByteArray const& bytes, Json::Value& root, std::string* reason) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    auto const* begin = reinterpret_cast<const char*>(bytes.getBegin());
    std::string errors;
    bool parsed = false;
    try {
        parsed = begin != nullptr && reader->parse(begin, begin + bytes.getLength(), &root, &errors);
    } catch (std::exception const& e) {
        // Nesting past the parser's stack limit throws.
        errors = e.what();
    }
    if (!parsed) {
        root = Json::Value();
        if (reason != nullptr) {
            *reason = errors.empty() ? std::string("no JSON") : oneLine(errors);
        }
    }
    return parsed;
}

bool ParseJsonDocument(base::container::ByteArray const& bytes, Json::Value& root, std::string* reason) {
    if (!ParseJsonText(bytes, root, reason)) {
        return false;
    }
    if (!root.isArray() && !root.isObject()) {
        root = Json::Value();
        if (reason != nullptr) {
            *reason = "the root is neither an array nor an object";
        }
        return false;
    }
    return true;
}

}  // namespace varmo::content::reader

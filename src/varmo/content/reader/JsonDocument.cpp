#include "varmo/content/reader/JsonDocument.h"

#include <json/reader.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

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

// The parser's own depth limit, which a deferred element alone would not
// reach; nesting this deep is parsed whole, and the parser refuses it.
constexpr std::size_t kDeepest = 1000;

bool parseRange(char const* begin, char const* end, Json::Value& root, std::string* reason, bool oneValue) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["allowComments"] = true;
    // An element must be one value: in its array, more would be refused.
    builder["failIfExtra"] = oneValue;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    try {
        parsed = begin != nullptr && reader->parse(begin, end, &root, &errors);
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

// Copies a document's text with the arrays under one member name emptied,
// keeping their elements' text. False for text whose strings, comments or
// nesting do not close, for a deferred array with an empty element, and for
// nesting near the parser's limit: such text is parsed whole, and the parser
// names its fault.
class Skeleton {
public:
    Skeleton(std::string_view text, std::string_view member, DeferredArrays& deferred)
        : _in(text), _member(member), _deferred(deferred) {
        // The labels are most of a POI document.
        _out.reserve(std::min<std::size_t>(text.size(), 1u << 16));
    }

    bool build() {
        // The parser skips a leading byte-order mark and counts its offsets
        // from past it: so do the offsets of the held-back arrays.
        if (_in.substr(0, 3) == "\xEF\xBB\xBF") {
            _at = 3;
        }
        std::vector<char> open;
        bool expectKey = false, memberKey = false, afterColon = false;
        while (_at < _in.size()) {
            char const c = _in[_at];
            std::size_t const start = _at;
            switch (c) {
                case '"': {
                    if (!_string()) {
                        return false;
                    }
                    std::string_view const token = _in.substr(start, _at - start);
                    _out.append(token);
                    bool const key = expectKey && !open.empty() && open.back() == '{';
                    memberKey = key && _isMember(token.substr(1, token.size() - 2));
                    expectKey = false;
                    afterColon = false;
                    continue;
                }
                case '/':
                    if (!_comment()) {
                        return false;
                    }
                    _out.append(_in.substr(start, _at - start));
                    continue;
                case '[':
                    if (afterColon && memberKey && !open.empty() && open.back() == '{') {
                        if (!_deferredArray(open.size())) {
                            return false;
                        }
                        afterColon = memberKey = false;
                        continue;
                    }
                    [[fallthrough]];
                case '{':
                    open.push_back(c);
                    if (open.size() >= kDeepest) {
                        return false;
                    }
                    expectKey = c == '{';
                    afterColon = memberKey = false;
                    break;
                case ']':
                case '}':
                    if (open.empty() || open.back() != (c == ']' ? '[' : '{')) {
                        return false;
                    }
                    open.pop_back();
                    expectKey = afterColon = memberKey = false;
                    break;
                case ':':
                    afterColon = true;
                    break;
                case ',':
                    expectKey = !open.empty() && open.back() == '{';
                    afterColon = memberKey = false;
                    break;
                case ' ':
                case '\t':
                case '\n':
                case '\r':
                    break;
                default:
                    if (!_plain(c)) {
                        return false;
                    }
                    afterColon = memberKey = false;
                    break;
            }
            _out.push_back(c);
            ++_at;
        }
        return open.empty();
    }

    std::string const& text() const { return _out; }

private:
    // From the opening quote to past the closing one.
    bool _string() {
        ++_at;
        while (_at < _in.size()) {
            char const c = _in[_at];
            if (c == '"') {
                ++_at;
                return true;
            }
            _at += c == '\\' ? 2 : 1;
        }
        return false;
    }
    bool _comment() {
        if (_at + 1 >= _in.size()) {
            return false;
        }
        if (_in[_at + 1] == '/') {
            // The parser ends a line comment at either line break.
            auto const end = _in.find_first_of("\n\r", _at);
            _at = end == std::string_view::npos ? _in.size() : end;
            return true;
        }
        if (_in[_at + 1] == '*') {
            auto const end = _in.find("*/", _at + 2);
            if (end == std::string_view::npos) {
                return false;
            }
            _at = end + 2;
            return true;
        }
        return false;
    }
    bool _isMember(std::string_view raw) const {
        if (raw.find('\\') == std::string_view::npos) {
            return raw == _member;
        }
        std::string const quoted = "\"" + std::string(raw) + "\"";
        Json::Value key;
        return parseRange(quoted.data(), quoted.data() + quoted.size(), key, nullptr, true) &&
               key.isString() && key.asString() == _member;
    }
    // From the opening bracket to past the closing one; the skeleton gets an
    // empty array whose offset names the elements.
    bool _deferredArray(std::size_t depth) {
        std::vector<std::string_view> elements;
        std::vector<char> open;
        ++_at;
        std::size_t first = _at;
        bool content = false;
        // The parser takes an array as empty only when its bracket closes
        // after white space alone; after a comment it wants a value.
        bool commented = false;
        while (_at < _in.size()) {
            char const c = _in[_at];
            std::size_t const start = _at;
            switch (c) {
                case '"':
                    if (!_string()) {
                        return false;
                    }
                    content = true;
                    continue;
                case '/':
                    if (!_comment()) {
                        return false;
                    }
                    commented = commented || (open.empty() && !content);
                    continue;
                case '[':
                case '{':
                    open.push_back(c);
                    if (depth + open.size() + 1 >= kDeepest) {
                        return false;
                    }
                    content = true;
                    break;
                case ']':
                case '}':
                    if (open.empty()) {
                        if (c != ']' || (!content && (!elements.empty() || commented))) {
                            return false;
                        }
                        if (content) {
                            elements.push_back(_in.substr(first, start - first));
                        }
                        ++_at;
                        _deferred.elements[static_cast<std::ptrdiff_t>(_out.size())] = std::move(elements);
                        _out.append("[]");
                        return true;
                    }
                    if (open.back() != (c == ']' ? '[' : '{')) {
                        return false;
                    }
                    open.pop_back();
                    break;
                case '\0':
                    // The parser takes a NUL outside a string for the end of
                    // its input, which leaves this array open: the whole
                    // parse refuses the text, and an element parse would
                    // take the text before the NUL as the element.
                    return false;
                case ',':
                    if (open.empty()) {
                        if (!content) {
                            return false;
                        }
                        elements.push_back(_in.substr(first, start - first));
                        first = start + 1;
                        content = false;
                    }
                    break;
                case ' ':
                case '\t':
                case '\n':
                case '\r':
                    break;
                default:
                    if (!_plain(c)) {
                        return false;
                    }
                    content = true;
                    break;
            }
            ++_at;
        }
        return false;
    }
    // Outside strings and comments JSON is ASCII. The parser skips a
    // byte-order mark at the start of its input only: one anywhere else
    // in the text (a second leading one, one before an element, which would
    // start the element's own input) is left to the whole parse to refuse.
    static bool _plain(char c) { return static_cast<unsigned char>(c) < 0x80; }

    std::string_view _in;
    std::string_view _member;
    DeferredArrays& _deferred;
    std::string _out;
    std::size_t _at = 0;
};

}  // namespace

bool ParseJsonText(base::container::ByteArray const& bytes, Json::Value& root, std::string* reason) {
    auto const* begin = reinterpret_cast<const char*>(bytes.getBegin());
    return parseRange(begin, begin == nullptr ? nullptr : begin + bytes.getLength(), root, reason, false);
}

bool ParseJsonElement(std::string_view text, Json::Value& value, std::string* reason) {
    return parseRange(text.data(), text.data() + text.size(), value, reason, true);
}

namespace {

// The length of the number at the start of `text` as the parser reads one
// (it takes leading zeros and a bare point or exponent, and refuses what
// does not convert), 0 when none starts there.
std::size_t numberLength(std::string_view text) {
    std::size_t at = 0;
    auto const digits = [&] {
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
    };
    if (at < text.size() && text[at] == '-') {
        ++at;
    }
    digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        digits();
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        digits();
    }
    return at;
}

bool pastDouble(std::string_view number) {
    std::string const copy(number);
    errno = 0;
    double const value = std::strtod(copy.c_str(), nullptr);
    return errno == ERANGE && std::isinf(value);
}

}  // namespace

bool HoldsNumberPastDouble(std::string_view text) {
    // The text with every such number written as 0, outside strings and
    // comments; parsed again, it tells whether nothing else was wrong.
    std::string patched;
    patched.reserve(text.size());
    bool replaced = false;
    std::size_t at = 0;
    while (at < text.size()) {
        char const c = text[at];
        std::size_t next = at + 1;
        if (c == '"') {
            while (next < text.size() && text[next] != '"') {
                next += text[next] == '\\' ? 2 : 1;
            }
            next = std::min(next + 1, text.size());
        } else if (c == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*')) {
            auto const end = text[at + 1] == '/' ? text.find_first_of("\n\r", at) : text.find("*/", at + 2);
            next = end == std::string_view::npos ? text.size() : end + (text[at + 1] == '*' ? 2 : 0);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t const length = numberLength(text.substr(at));
            // A number runs on into nothing a number could hold.
            bool const whole = length > 0 && (at + length == text.size() ||
                                              std::string_view("0123456789+-.eE").find(text[at + length]) ==
                                                  std::string_view::npos);
            if (whole && pastDouble(text.substr(at, length))) {
                patched += '0';
                replaced = true;
                at += length;
                continue;
            }
            next = at + std::max<std::size_t>(length, 1);
        }
        patched.append(text.substr(at, next - at));
        at = next;
    }
    Json::Value value;
    return replaced && parseRange(patched.data(), patched.data() + patched.size(), value, nullptr, true);
}

std::vector<std::string_view> const* DeferredArrays::find(Json::Value const& value) const {
    if (!value.isArray() || !value.empty()) {
        return nullptr;
    }
    auto const found = elements.find(value.getOffsetStart());
    return found == elements.end() ? nullptr : &found->second;
}

bool ParseJsonDocumentDeferring(base::container::ByteArray const& bytes, std::string_view member,
                                Json::Value& root, DeferredArrays& deferred, std::string* reason) {
    deferred.elements.clear();
    auto const* begin = reinterpret_cast<const char*>(bytes.getBegin());
    if (begin != nullptr) {
        Skeleton skeleton(std::string_view(begin, bytes.getLength()), member, deferred);
        if (skeleton.build()) {
            auto const& text = skeleton.text();
            if (parseRange(text.data(), text.data() + text.size(), root, nullptr, false) &&
                (root.isArray() || root.isObject())) {
                return true;
            }
        }
    }
    // The whole text, as ParseJsonDocument parses it, says what is wrong with
    // it, or reads what the scan would not.
    deferred.elements.clear();
    return ParseJsonDocument(bytes, root, reason);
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

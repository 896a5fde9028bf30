#include "varmo/base/io/Uri.h"

#include <cctype>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace varmo::base::io {

namespace {

// Parsing uses these literals rather than the class constants, so a Uri can be
// parsed during static initialisation of any other file.
constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";
constexpr std::string_view kFiles = "files://";

// Schemes are case-insensitive: "HTTPS://" is the same scheme as "https://".
bool startsWith(std::string const& text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The port part of an authority ("host:port", "[v6]:port"): npos without one.
std::size_t portColon(std::string_view authority) {
    std::size_t const colon = authority.rfind(':');
    if (colon == std::string_view::npos) {
        return colon;
    }
    std::size_t const bracket = authority.rfind(']');
    return bracket != std::string_view::npos && bracket > colon ? std::string_view::npos : colon;
}

// The scheme's own port, written or not, names the same server: it is left
// out of the key, as is an empty port.
bool isDefaultPort(UriScheme scheme, std::string_view port) {
    while (port.size() > 1 && port.front() == '0') {
        port.remove_prefix(1);
    }
    return port.empty() || (scheme == UriScheme::HTTP && port == "80") || (scheme == UriScheme::HTTPS && port == "443");
}

}  // namespace

std::string Uri::MakeKey(UriScheme scheme, std::string_view authority, std::string_view path) {
    std::string key = scheme == UriScheme::HTTPS ? std::string(kHttps) : std::string(kHttp);
    std::size_t const colon = portColon(authority);
    if (colon != std::string_view::npos && isDefaultPort(scheme, authority.substr(colon + 1))) {
        authority = authority.substr(0, colon);
    }
    key += lowered(authority);
    key.append(path);
    return key;
}

const std::string& Uri::_Comma = *new std::string(".");
const std::string& Uri::_Slash = *new std::string("/");
const std::string& Uri::_HTTP = *new std::string(kHttp);
const std::string& Uri::_HTTPS = *new std::string(kHttps);
const std::string& Uri::_FILE = *new std::string(kFiles);
const std::string& Uri::_Ampersand = *new std::string("&");
const std::string& Uri::_Param = *new std::string("?");
const std::unordered_map<std::int32_t, std::string>& Uri::_PROTOCOLS =
    *new std::unordered_map<std::int32_t, std::string>{
        {static_cast<std::int32_t>(UriScheme::HTTP), std::string(kHttp)},
        {static_cast<std::int32_t>(UriScheme::HTTPS), std::string(kHttps)},
    };

Uri::Uri(std::string const& text) {
    setUri(text);
}

Uri::Uri(Uri&& other) noexcept {
    _moveFrom(other);
}

Uri& Uri::operator=(Uri&& other) noexcept {
    if (this != &other) {
        _moveFrom(other);
    }
    return *this;
}

Uri& Uri::operator=(std::string const& text) {
    setUri(text);
    return *this;
}

void Uri::_moveFrom(Uri& other) noexcept {
    _text = std::move(other._text);
    _host = std::move(other._host);
    _path = std::move(other._path);
    _port = std::move(other._port);
    _key = std::move(other._key);
    _scheme = other._scheme;
    other._text.clear();
    other._host.clear();
    other._path.clear();
    other._port.clear();
    other._key.clear();
}

void Uri::setUri(std::string const& text) {
    // The prefix counts only at the start: a query may well carry another
    // address. "files://" is cut one short so the path keeps its last slash.
    UriScheme scheme = UriScheme::FILE;
    std::size_t prefix = 0;
    if (startsWith(text, kHttp)) {
        scheme = UriScheme::HTTP;
        prefix = kHttp.size();
    } else if (startsWith(text, kHttps)) {
        scheme = UriScheme::HTTPS;
        prefix = kHttps.size();
    } else if (startsWith(text, kFiles)) {
        prefix = kFiles.size() - 1;
    }

    std::size_t const slash = text.find('/', prefix);
    if (slash == std::string::npos) {
        throw std::out_of_range("address has no path: " + text);
    }

    // Build the new value apart, so that nothing above can leave this Uri half
    // changed.
    Uri parsed;
    parsed._text = text;
    parsed._scheme = scheme;
    std::string_view host = std::string_view(text).substr(prefix, slash - prefix);
    parsed._path.assign(text, slash, std::string::npos);
    // The whole address: two servers with the same paths are two entries.
    // A local path is its own key.
    parsed._key = scheme == UriScheme::FILE ? text : MakeKey(scheme, host, parsed._path);
    std::size_t const colon = host.find(':');
    if (colon == std::string_view::npos) {
        parsed._port = "80";
    } else {
        parsed._port.assign(host.substr(colon + 1));
        host = host.substr(0, colon);
    }
    parsed._host.assign(host);
    *this = std::move(parsed);
}

std::string const& Uri::GetProtocol(UriScheme scheme) {
    static const std::string& empty = *new const std::string();
    auto it = _PROTOCOLS.find(static_cast<std::int32_t>(scheme));
    return it == _PROTOCOLS.end() ? empty : it->second;
}

void Uri::CheckEndSlash(std::string* text) {
    if (!text->empty() && text->back() != '/') {
        text->push_back('/');
    }
}

void Uri::CheckScheme(std::string* text) {
    if (!text->empty() && text->back() != ':' && text->back() != '/') {
        text->append("://");
    }
}

}  // namespace varmo::base::io

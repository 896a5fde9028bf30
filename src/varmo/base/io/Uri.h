#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varmo::base::io {

enum class UriScheme : std::int32_t {
    HTTP = 0,
    HTTPS = 1,
    FILE = 2,
};

// The address of a piece of content, remote or local, parsed once into
// scheme, host, port, path (query included) and cache key. Equality is on the
// text alone. The scheme prefix is matched without regard to case.
//
// The cache key of a remote address is the whole address, normalised: scheme
// and host in lower case, the scheme's default port left out, path and query
// as written ("HTTPS://Tiles.Example:443/a?b" keys as
// "https://tiles.example/a?b"). A local address keys as its text.
class Uri {
public:
    static const std::string& _Comma;
    static const std::string& _Slash;
    static const std::string& _HTTP;
    static const std::string& _HTTPS;
    static const std::string& _FILE;
    static const std::string& _Ampersand;
    static const std::string& _Param;
    static const std::unordered_map<std::int32_t, std::string>& _PROTOCOLS;

    Uri() = default;
    // Implicit, so an address text can be passed where a Uri is expected.
    // Throws std::out_of_range when no "/" follows the scheme prefix.
    Uri(std::string const& text);
    Uri(Uri const& other) = default;
    Uri(Uri&& other) noexcept;
    Uri& operator=(Uri const& other) = default;
    Uri& operator=(Uri&& other) noexcept;
    Uri& operator=(std::string const& text);

    // Parses `text` into this Uri. On failure it throws std::out_of_range and
    // the Uri keeps every field it had.
    void setUri(std::string const& text);

    bool operator==(Uri const& other) const { return _text == other._text; }
    bool operator!=(Uri const& other) const { return _text != other._text; }

    // The scheme's prefix; empty for files.
    std::string const& getProtocol() const { return GetProtocol(_scheme); }
    static std::string const& GetProtocol(UriScheme scheme);

    // Appends "/" to a non-empty text not already ending in one.
    static void CheckEndSlash(std::string* text);
    // Appends "://" to a non-empty text ending in neither ':' nor '/'.
    static void CheckScheme(std::string* text);
    // The key of a remote address from its parts (authority as written,
    // "host[:port]").
    static std::string MakeKey(UriScheme scheme, std::string_view authority, std::string_view path);

    std::string const& getUri() const { return _text; }
    std::string const& getHost() const { return _host; }
    std::string const& getPath() const { return _path; }
    std::string const& getPort() const { return _port; }
    std::string const& getKey() const { return _key; }
    UriScheme getScheme() const { return _scheme; }

private:
    void _moveFrom(Uri& other) noexcept;

    std::string _text;
    std::string _host;
    std::string _path;
    std::string _port;
    std::string _key;
    UriScheme _scheme = UriScheme::FILE;
};

}  // namespace varmo::base::io

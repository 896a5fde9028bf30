// Any text as a content address: either refused with out_of_range (no path)
// or split into parts that put the text back together.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "varmo/base/io/Uri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using varmo::base::io::Uri;
    using varmo::base::io::UriScheme;
    std::string const text(reinterpret_cast<const char*>(data), size);
    // Schemes are read in any case ("fileS://" is "files://").
    std::string head = text.substr(0, 8);
    for (char& c : head) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    Uri uri;
    try {
        uri = Uri(text);
    } catch (std::out_of_range const&) {
        if (text.find('/') != std::string::npos && head.rfind("files://", 0) != 0 &&
            head.rfind("http://", 0) != 0 && head.rfind("https://", 0) != 0) {
            __builtin_trap();  // a slash anywhere is a path for a plain file name
        }
        return 0;
    }
    // The cache key is the whole address: a local one as written, a remote
    // one normalised but ending in its path and query as they stand.
    std::string const& key = uri.getKey();
    bool const keyHoldsThePath = key.size() >= uri.getPath().size() &&
                                 key.compare(key.size() - uri.getPath().size(), uri.getPath().size(), uri.getPath()) == 0;
    if (uri.getUri() != text || uri.getPath().empty() || uri.getPath().front() != '/' ||
        (uri.getScheme() == UriScheme::FILE ? key != text : !keyHoldsThePath)) {
        __builtin_trap();
    }
    std::string prefix = uri.getProtocol();
    if (uri.getScheme() == UriScheme::FILE && head == "files://") {
        prefix = "files:/";
    }
    // The parts are the text, in order, nothing lost: the port is written
    // out unless it is the default that a missing one reads as.
    std::string const& path = uri.getPath();
    std::string before = text.substr(0, text.size() - path.size());
    // The text's scheme counts as the prefix it stands for ("htTp://" is
    // "http://").
    for (std::size_t i = 0; i < prefix.size() && i < before.size(); ++i) {
        before[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(before[i])));
    }
    bool const bare = before == prefix + uri.getHost() && uri.getPort() == "80";
    if (text.compare(before.size(), path.size(), path) != 0 ||
        (!bare && before != prefix + uri.getHost() + ":" + uri.getPort())) {
        __builtin_trap();
    }
    Uri copy = uri;
    Uri moved = std::move(copy);
    if (moved != uri) {
        __builtin_trap();
    }
    std::string withSlash = text;
    Uri::CheckEndSlash(&withSlash);
    std::string withScheme = text;
    Uri::CheckScheme(&withScheme);
    return 0;
}

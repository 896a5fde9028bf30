#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace varmo::test {

// `bytes` of running text without a line break: a host's long text as a
// layout sees it.
inline std::string prose(std::size_t bytes) {
    static std::string const words = "The quick brown fox jumps over the lazy dog. ";
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes) {
        text.append(words, 0, std::min(words.size(), bytes - text.size()));
    }
    return text;
}

}  // namespace varmo::test

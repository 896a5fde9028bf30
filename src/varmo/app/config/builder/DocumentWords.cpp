/*
 * Finds a description word in its key's list by exact linear search and returns its index, which
 * the scene makers cast straight to the matching enum, so list and enum must keep the same order.
 */
#include "varmo/app/config/builder/DocumentWords.h"

#include <algorithm>

#include "varmo/common/Log.h"

namespace varmo::app::config::builder {

std::optional<std::size_t> DocumentKeyWords::find(std::string const& word,
                                                  std::string const& document) const {
    if (auto const found = std::ranges::find(words, std::string_view(word)); found != words.end()) {
        return static_cast<std::size_t>(found - words.begin());
    }
    if (!word.empty()) {
        // Lengths are passed explicitly because a string_view need not end in a null character.
        common::log2Warn(common::kTagCore, "document \"%s\": unknown %.*s word \"%s\", taken as %.*s",
                         document.c_str(), static_cast<int>(key.size()), key.data(), word.c_str(),
                         static_cast<int>(fallback.size()), fallback.data());
    }
    return std::nullopt;
}

std::string document_words::LayerDocument(std::string const& configName) {
    return "layers/" + configName;
}

}  // namespace varmo::app::config::builder

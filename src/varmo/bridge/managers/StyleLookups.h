#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "varmo/common/Log.h"

namespace varmo::bridge {

// The style sets of one command, each distinct id looked up once: a batch of
// a thousand objects naming a set the view does not hold warns once.
template <class Style>
class StyleLookups {
public:
    template <class Get>
    std::shared_ptr<Style> const& operator()(std::string const& id, Get get) {
        auto [slot, fresh] = found_.try_emplace(id);
        if (fresh) {
            slot->second = get(id);
        }
        return slot->second;
    }

private:
    std::map<std::string, std::shared_ptr<Style>> found_;
};

// What an object's parts name by index, and what the engine draws for an
// index past the end: "styles" of "parts" drawn with "the style's first
// entry", or a POI's "text-line styles" of its "lines" drawn with the last.
struct StyleIndexWords {
    char const* styles;
    char const* parts;
    char const* instead;
};

// An object's parts name a style by index. An index past the end still
// draws, with a style the engine picks, so the host would see the wrong look
// and no reason: one warning per object names the first such index, how many
// there were and what was drawn instead.
template <class Items, class IndexOf>
void warnIndexesOutOfRange(char const* kind, std::string const& id, std::string const& styleID,
                           std::size_t styleCount, StyleIndexWords const& words, Items const& items,
                           IndexOf indexOf) {
    std::size_t outside = 0;
    std::uint64_t first = 0;
    for (auto const& item : items) {
        auto const index = static_cast<std::uint64_t>(indexOf(item));
        if (index >= styleCount && outside++ == 0) {
            first = index;
        }
    }
    if (outside == 0) {
        return;
    }
    common::log2Warn(common::kTagBridge,
                     "%s \"%s\": style index %llu is out of range for style \"%s\" of %zu %s (%zu of %zu %s); "
                     "%s is used instead",
                     kind, id.c_str(), static_cast<unsigned long long>(first), styleID.c_str(), styleCount,
                     words.styles, outside, static_cast<std::size_t>(items.size()), words.parts, words.instead);
}

// A shape or route names a style of its style set by index; past the set's
// end the set's first style is drawn.
template <class Items, class IndexOf>
void warnStyleIndexesOutOfRange(char const* kind, std::string const& id, std::string const& styleID,
                                std::size_t styleCount, Items const& items, IndexOf indexOf) {
    warnIndexesOutOfRange(kind, id, styleID, styleCount, {"styles", "parts", "the style's first entry"}, items,
                          std::move(indexOf));
}

}  // namespace varmo::bridge

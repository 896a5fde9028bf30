#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"

namespace varmo::bridge {

// A text a host hands over, as the engine takes it: the engine lays out only
// well-formed UTF-8 and would refuse the whole object a malformed text
// belongs to. Each malformed sequence is replaced by U+FFFD instead, and the
// host hears it once, with the object named (`kind` "id", `part`).
inline std::string hostText(std::string text, char const* kind, std::string const& id, std::string const& part) {
    std::size_t firstAt = 0;
    if (std::size_t const replaced = common::StringUtils::ReplaceMalformedUtf8(&text, &firstAt)) {
        common::log2Warn(common::kTagBridge,
                         "%s \"%s\": %s is not UTF-8: %zu malformed sequence%s replaced by U+FFFD (the first at "
                         "byte %zu)",
                         kind, id.c_str(), part.c_str(), replaced, replaced == 1 ? "" : "s", firstAt);
    }
    return text;
}

}  // namespace varmo::bridge

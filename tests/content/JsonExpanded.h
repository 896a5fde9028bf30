#pragma once

// A document parsed with its arrays held back, made whole again: what the
// deferring parse must equal the whole parse to.
#include <json/value.h>

#include "varmo/content/reader/JsonDocument.h"

namespace varmo::test {

// `value` with every held-back array filled with its parsed elements, and
// `held` counting those arrays; false when an element is no JSON value. The
// elements were parsed on their own, so their offsets name nothing held back.
inline bool expandDeferred(Json::Value const& value, content::reader::DeferredArrays const& deferred,
                           Json::Value& out, int* held) {
    if (auto const* texts = deferred.find(value)) {
        ++*held;
        out = Json::Value(Json::arrayValue);
        for (auto const& text : *texts) {
            Json::Value element;
            if (!content::reader::ParseJsonElement(text, element, nullptr)) {
                return false;
            }
            out.append(element);
        }
        return true;
    }
    out = value;
    if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            if (!expandDeferred(value[i], deferred, out[i], held)) {
                return false;
            }
        }
    } else if (value.isObject()) {
        for (auto const& name : value.getMemberNames()) {
            if (!expandDeferred(value[name], deferred, out[name], held)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace varmo::test

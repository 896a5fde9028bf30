/*
 * Reads single members out of the panorama service's JSON values for the result records. Numbers
 * are read through the text reader, so they share its checks and may arrive as strings. A reader
 * that fails returns false before writing its output, which is how a record keeps its defaults.
 */
#include "varmo/panorama/data/PanoramaResultBase.h"

#include <json/value.h>

#include <cmath>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"

namespace varmo::panorama::data {

std::string PanoramaResultBase::FormatShotDate(std::string const& date) {
    std::vector<std::string> parts;
    common::StringUtils::Tokenize(&parts, date, " -.");
    // Guards the access to parts[1]. A date already in the form "2019.05" splits at the full stop
    // and comes out the same, so formatting twice does no harm.
    if (parts.size() < 2) {
        return date;
    }
    return parts[0] + "." + parts[1];
}

bool PanoramaResultBase::_readText(Json::Value const& object, const char* key, std::string* out) {
    if (!object.isObject()) {
        return false;
    }
    // find gives a null pointer for a missing member, which keeps it apart from a member that is
    // present with the value null.
    Json::Value const* member = object.find(key, key + std::char_traits<char>::length(key));
    // asString throws for arrays and objects: a peer's malformed member is
    // taken as missing rather than ending the read.
    if (member == nullptr || member->isArray() || member->isObject()) {
        return false;
    }
    *out = member->asString();
    return true;
}

bool PanoramaResultBase::_readDouble(Json::Value const& object, const char* key, double* out) {
    std::string text;
    if (!_readText(object, key, &text)) {
        return false;
    }
    double const value = common::StringUtils::ToDouble(text);
    // "1e999" or "nan" would carry into camera and node positions.
    if (!std::isfinite(value)) {
        return false;
    }
    *out = value;
    return true;
}

void PanoramaResultBase::_forEachObject(Json::Value const& object, const char* key,
                                        std::function<void(Json::Value const&)> const& visit) {
    if (!object.isObject()) {
        return;
    }
    Json::Value const* member = object.find(key, key + std::char_traits<char>::length(key));
    if (member == nullptr || !member->isArray()) {
        return;
    }
    // Skipped elements leave no trace: [{}, 3, {}] gives two calls, so a visitor's count is not
    // the array index.
    for (auto const& element : *member) {
        if (element.isObject()) {
            visit(element);
        }
    }
}

void PanoramaResultBase::_readImagePath(Json::Value const& object, std::string* out, const char* source) {
    // A missing member stays silent because the read fails first; a null one reads as empty text
    // and is logged.
    if (_readText(object, "img_path", out) && out->empty()) {
        common::log2Error(common::kTagCore, "%s error imagePath is null", source);
    }
}

}  // namespace varmo::panorama::data

#include <json/value.h>

#include <algorithm>
#include <memory>

#include "varmo/common/StringUtils.h"
#include "varmo/panorama/data/WayscopePast.h"
#include "varmo/panorama/data/WayscopePlace.h"
#include "varmo/panorama/data/WayscopeRangeSearchResult.h"
#include "varmo/panorama/data/WayscopeResult.h"
#include "varmo/panorama/data/WayscopeSpot.h"

namespace varmo::panorama::data {

void WayscopePlace::_readPlace(Json::Value const& value, const char* angleKey) {
    _readText(value, "id", &_panoId);
    _readDouble(value, "wtmx", &_photoX);
    _readDouble(value, "wtmy", &_photoY);
    _position = photoXYto3857(_photoX, _photoY);
    _readDouble(value, angleKey, &_angle);
}

void WayscopeSpot::updateWithJsonValue(Json::Value const& value) {
    _readPlace(value, "pan");
    _readText(value, "st_name", &_streetName);
}

void WayscopePast::updateWithJsonValue(Json::Value const& value) {
    _readPlace(value, "angle");
    _readImagePath(value, &_imagePath, "panorama/content/data/WayscopePast");
    _readText(value, "shot_date", &_date);
    _readText(value, "shot_tool", &_shotTool);
}

void WayscopeResult::updateWithJsonValue(Json::Value const& value) {
    _readPlace(value, "angle");
    // The document's reader refuses a panorama without its image path, with
    // the line that names the document: a second line here would say it again.
    _readText(value, "img_path", &_imagePath);
    _readText(value, "addr", &_address);
    _readText(value, "st_name", &_streetName);
    std::string areaType;
    if (_readText(value, "area_type", &areaType)) {
        // Nothing reads it; kept as the flag's character code.
        _areaType = std::string(1, common::StringUtils::ToBool(areaType) ? '\1' : '\0');
    }
    _readText(value, "shot_tool", &_shotTool);
    if (_readText(value, "shot_date", &_date)) {
        changeDataStringFormat();
    }

    _forEachObject(value, "spot", [this](Json::Value const& element) {
        auto spot = std::make_shared<WayscopeSpot>();
        spot->updateWithJsonValue(element);
        _spots.push_back(std::move(spot));
    });
    _forEachObject(value, "past", [this](Json::Value const& element) {
        auto past = std::make_shared<WayscopePast>();
        past->updateWithJsonValue(element);
        _pastStreets.push_back(std::move(past));
    });
    // Newest first, by the dates as written: the display form keeps only the
    // year and the month, which cannot order two shots of one month.
    std::stable_sort(_pastStreets.begin(), _pastStreets.end(),
                     [](auto const& a, auto const& b) { return a->getDate() > b->getDate(); });
    for (auto const& past : _pastStreets) {
        past->changeDataStringFormat();
    }
}

void WayscopeRangeSearchResult::updateWithJsonValue(Json::Value const& streetView) {
    _forEachObject(streetView, "streetList", [this](Json::Value const& element) {
        auto result = std::make_shared<WayscopeResult>();
        result->updateWithJsonValue(element);
        _results.push_back(std::move(result));
    });
}

}  // namespace varmo::panorama::data

/*
 * Turns the downloaded bytes of a style document into one result object and hands it to the
 * callback before read returns. read screens the body and parses it, then _makeStyleResult fills
 * in fonts, categories, tilt visibility and style sets, using the static word tables to turn the
 * document's strings into numbers. Refused bodies share the one null object built in the
 * constructor, while an accepted document gets a fresh result. setOption has to come before read
 * for the address to reach the log line and the result's source.
 */
#include "varmo/app/config/reader/JsonTypeReaderToStyleResult.h"

#include <functional>
#include <string>
#include <string_view>

#include <json/json.h>

#include "varmo/app/config/builder/StyleResult.h"
#include "varmo/common/Log.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/content/reader/JsonDocument.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/builder/StyleBuilder.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::reader {

namespace {

using app::config::builder::CategroryData;
using app::config::builder::StyleResult;

constexpr app::DeviceType kWatchDevice = 1;
constexpr std::int16_t kLabelCategory = 1;
constexpr std::int32_t kTopViewOnly = 1;
constexpr std::int32_t kTiltOnly = 2;

}  // namespace

JsonTypeReaderToStyleResult::JsonTypeReaderToStyleResult(view::IRenderView* view,
                                                         content::ContentType const& contentType,
                                                         app::DeviceType deviceType)
    : _view(view), _contentType(contentType), _deviceType(deviceType) {
    // Filled through a pointer of the concrete type, because _nullData is only an IObject pointer
    // and gives no access to the style sets. Every refusal hands out this same object, so a
    // receiver can recognise one by comparing it with getNullData.
    auto nullData = std::make_shared<StyleResult>();
    nullData->styles = geometry::factory::StyleFactory::CreateStylesSet();
    nullData->styles->initialize();
    nullData->labelStyles = geometry::factory::LabelStyleFactory::CreateStylesSet();
    nullData->labelStyles->initialize();
    _nullData = std::move(nullData);
}

void JsonTypeReaderToStyleResult::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                       std::shared_ptr<base::command::ICommand> const&,
                                       std::shared_ptr<Callback> const& callback) {
    if (!callback || !*callback) {
        return;
    }
    if (!bytes || bytes->getLength() <= kMaximumNullLength || _view == nullptr) {
        (*callback)(_nullData);
        return;
    }
    Json::Value root;
    std::string reason;
    bool const parsed = content::reader::ParseJsonDocument(*bytes, root, &reason);
    // Valid JSON can still be an array or a number, and looking up members by name in those raises
    // Json::LogicError. The parser reports no failure for them, so the reason for the log is set
    // here.
    if (parsed && !root.isObject()) {
        reason = "the root is not an object";
    }
    if (!parsed || !root.isObject()) {
        // An error page or a cut body is no style: the null data, which is
        // neither kept nor confirmed, so the next request downloads again.
        common::log2Error(common::kTagCore, "style document %s refused: %s",
                          _option ? _option->uri.getUri().c_str() : "", reason.c_str());
        (*callback)(_nullData);
        return;
    }
    auto result = std::make_shared<StyleResult>();
    // A value of the wrong JSON type throws out of read at this point, before the callback has
    // been called.
    _makeStyleResult(*result, root);
    // Only a view of the caller's bytes, without a copy; it must not be kept beyond this call.
    std::string_view const text(reinterpret_cast<char const*>(bytes->getBegin()), bytes->getLength());
    // Address, length and hash, separated by spaces, so a changed body under the same address
    // gives a different source. std::hash is only guaranteed to repeat within one run of the
    // program, so the string is not fit for comparing across runs.
    result->source = (_option ? _option->uri.getUri() : std::string()) + " " + std::to_string(text.size()) +
                     " " + std::to_string(std::hash<std::string_view>{}(text));
    (*callback)(std::move(result));
}

void JsonTypeReaderToStyleResult::_makeStyleResult(StyleResult& result, Json::Value const& document) {
    // By key, in the byte order of the names, not by position in the file.
    Json::Value const& fonts = document["font_set"];
    for (auto const& key : fonts.getMemberNames()) {
        result.fontNames.push_back(fonts[key].asString());
    }
    // Runs after the sorted fill, so a watch keeps the font with the lowest key: of "b" and "a" it
    // keeps the one under "a", even if "b" stands first in the document.
    if (_deviceType == kWatchDevice && result.fontNames.size() > 1) {
        result.fontNames.resize(1);
    }

    bool allLabels = true;
    bool allTopView = true;
    bool allTilted = true;
    // Absent members read as null and take defaults: empty strings, z-order 0, not clickable, type
    // 0, group level 1 and tilt visibility 0. A missing list runs the loop zero times and leaves
    // all three flags true.
    for (auto const& entry : document["category_list"]) {
        CategroryData category;
        category.id = entry["id"].asString();
        category.type = _getCategoryType(entry["type"].asString());
        category.groupLevel = _getGroupLevel(entry["group"].asString());
        category.competition = entry["competition"].asString();
        category.semantics = entry["semantics"].asString();
        category.name = entry["name"].asString();
        category.zOrder = entry["z_order"].asInt();
        category.visibleOnTilt = _getVisibleOnTilit(entry["visible_on_tilt"].asString());
        category.clickable = entry["clickable"].asBool();
        allLabels = allLabels && category.type == kLabelCategory;
        allTopView = allTopView && category.visibleOnTilt == kTopViewOnly;
        allTilted = allTilted && category.visibleOnTilt == kTiltOnly;
        result.categories.push_back(std::move(category));
    }
    // With no categories both hold and the top view wins.
    if (allTilted) {
        result.visibleOnTilt = kTiltOnly;
    }
    // A mix, such as one "top-view-only" and one "tilt-only" category, passes neither test, and
    // the result keeps the value it was constructed with.
    if (allTopView) {
        result.visibleOnTilt = kTopViewOnly;
    }

    // Labels alone are sized by the label style manager itself; anything
    // else is built at its extra scale.
    float scale = 1.0f;
    if (!allLabels) {
        auto const& geometry = _view->getGeometryManager();
        // Without a geometry manager or a label style manager the scale stays 1.
        auto const labels = geometry ? geometry->getLabelStyleManager() : nullptr;
        if (labels) {
            scale = labels->getExtraStyleScale();
        }
    }
    auto [styles, labelStyles] = geometry::builder::StyleBuilder::BuildStylesSet(*_view, document, scale);
    result.styles = std::move(styles);
    result.labelStyles = std::move(labelStyles);
}

// The 1 for "label" must stay equal to kLabelCategory, which _makeStyleResult compares against to
// decide on the extra scale.
std::int16_t JsonTypeReaderToStyleResult::_getCategoryType(std::string const& name) {
    if (name == "label") {
        return 1;
    }
    if (name == "vector-mesh") {
        return 2;
    }
    if (name == "raster-mesh") {
        return 3;
    }
    if (name == "raster-normal") {
        return 4;
    }
    if (name == "raster") {
        return 5;
    }
    return 0;
}

// Compares whole strings, so "L3" gives 3, while "L5", "l3" and "L03" all fall through to 1, the
// same level as "L1".
std::int32_t JsonTypeReaderToStyleResult::_getGroupLevel(std::string const& name) {
    for (std::int32_t level = 0; level <= 4; ++level) {
        if (name == "L" + std::to_string(level)) {
            return level;
        }
    }
    return 1;
}

// A single category that gives 0 clears both the top-view and the tilt flag in _makeStyleResult,
// so the map as a whole is then not restricted by its categories.
std::int32_t JsonTypeReaderToStyleResult::_getVisibleOnTilit(std::string const& name) {
    if (name == "top-view-only") {
        return kTopViewOnly;
    }
    if (name == "tilt-only") {
        return kTiltOnly;
    }
    return 0;
}

}  // namespace varmo::app::config::reader

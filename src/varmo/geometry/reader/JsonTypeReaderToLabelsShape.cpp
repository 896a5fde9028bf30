#include "varmo/geometry/reader/JsonTypeReaderToLabelsShape.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/reader/JsonDocument.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/font/TextFormat.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/coords/GeoCoords2.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/node/shape/LabelsContainerShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::reader {

namespace {

using geometry::label::PointLabelData;
using scene::label::Labels;
using Quaternion = math::algebra::QuaternionT<float, float>;
using Vector3f = math::algebra::Vector3T<float, float>;

constexpr double kDegreesToRadians = 0.017453292519943295;

std::atomic<std::int64_t>& scoreCounter() {
    static std::atomic<std::int64_t> counter{0};
    return counter;
}

// Documents come from the network: a value of a kind the format does not
// allow refuses its label rather than taking a made-up value.
[[noreturn]] void wrongKind(const char* key) {
    throw std::invalid_argument(std::string("\"") + key + "\" is of the wrong kind");
}

Json::Value const& nullValue() {
    static Json::Value const value;
    return value;
}

// A member of an object; null for an absent member or a null holder.
Json::Value const& member(Json::Value const& holder, const char* key) {
    if (holder.isNull()) {
        return nullValue();
    }
    if (!holder.isObject()) {
        wrongKind(key);
    }
    return holder[key];
}

double number(Json::Value const& holder, const char* key) {
    auto const& value = member(holder, key);
    if (value.isNull()) {
        return 0.0;
    }
    if (!value.isNumeric()) {
        wrongKind(key);
    }
    return value.asDouble();
}

// Degrees as a log line shows them: the shortest text that reads back as the
// same double, which is the document's own for any number it wrote to a
// double's precision (180.0000001 stays that, not 180), and 1.8e308 is not
// written out in full.
std::string degrees(double value) {
    char text[32];
    auto const written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string position(double longitude, double latitude) {
    return "position (" + degrees(longitude) + ", " + degrees(latitude) + ")";
}

// The map's edge: the latitude whose Mercator y equals the half-width.
// Labels beyond it, up to either pole, are kept at the edge.
constexpr double kMapLatitude = 85.05112877980659;

// A label's text as the engine draws it: well-formed UTF-8. A document's
// \u escapes may name a lone surrogate, which the parser writes as bytes no
// UTF-8 decoder takes; such sequences, and any other malformed one, become
// U+FFFD.
std::string drawnText(std::string text, int* malformed) {
    if (common::StringUtils::ReplaceMalformedUtf8(&text) > 0) {
        ++*malformed;
    }
    return text;
}

// A number the label keeps as a float; one past a float's range would be
// undefined to convert.
float floatNumber(Json::Value const& holder, const char* key) {
    double const value = number(holder, key);
    if (!(std::abs(value) <= std::numeric_limits<float>::max())) {
        throw std::invalid_argument(std::string("\"") + key + "\" is past a float's range");
    }
    return static_cast<float>(value);
}

std::string text(Json::Value const& holder, const char* key) {
    auto const& value = member(holder, key);
    if (value.isNull()) {
        return {};
    }
    if (!value.isString()) {
        wrongKind(key);
    }
    return value.asString();
}

// An array member; null when absent.
Json::Value const& array(Json::Value const& holder, const char* key) {
    auto const& value = member(holder, key);
    if (!value.isNull() && !value.isArray()) {
        wrongKind(key);
    }
    return value;
}

// "sid" is a decimal integer written as a string or as a number.
std::int64_t styleId(Json::Value const& label) {
    auto const& value = member(label, "sid");
    if (value.isNull()) {
        return 0;
    }
    if (value.isString()) {
        return common::StringUtils::ToInt64(value.asString());
    }
    if (value.isIntegral()) {
        return value.asInt64();
    }
    wrongKind("sid");
}

// Truncated toward zero; values past the 64-bit range are held at its ends.
std::int64_t truncatedScore(double score) {
    if (std::isnan(score)) {
        return 0;
    }
    constexpr double kLimit = 9.2e18;
    if (score >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (score <= -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(score));
}

}  // namespace

// What a document lost: counted while it is read, told in one log line.
struct JsonTypeReaderToLabelsShape::Skipped {
    // Labels of point groups the document holds, made or not.
    int offered = 0;
    int labels = 0;
    int badges = 0;
    // Good labels past kMaxLabels.
    int overCap = 0;
    // Text lines longer than a label can draw, kept as far as it can.
    int cutLines = 0;
    // Text lines and badge texts that were not UTF-8.
    int malformedLines = 0;
    std::string firstReason;

    void add(int count, std::string const& reason, bool badge = false) {
        if (count <= 0) {
            return;
        }
        (badge ? badges : labels) += count;
        if (firstReason.empty()) {
            firstReason = reason;
        }
    }
};

JsonTypeReaderToLabelsShape::JsonTypeReaderToLabelsShape(view::IRenderView* view)
    : content::reader::TypeReaderBase(content::ContentType("label")),
      _view(view),
      _nullData(std::make_shared<scene::node::shape::LabelsContainerShape>(
          geometry::factory::LabelFactory::CreateLabels())) {}

std::int64_t JsonTypeReaderToLabelsShape::GetLastScore() {
    return scoreCounter().load();
}

void JsonTypeReaderToLabelsShape::read(std::shared_ptr<base::container::ByteArray> const& bytes,
                                       std::shared_ptr<base::command::ICommand> const& command,
                                       std::shared_ptr<Callback> const& callback) {
    if (!callback || !*callback) {
        return;
    }
    if (!bytes || bytes->getLength() < kMinimumLength || _view == nullptr || _contentManager == nullptr) {
        (*callback)(_nullData);
        return;
    }
    _makePoies(bytes, command, callback);
}

void JsonTypeReaderToLabelsShape::_makePoies(std::shared_ptr<base::container::ByteArray> const& bytes,
                                             std::shared_ptr<base::command::ICommand> const& command,
                                             std::shared_ptr<Callback> const& callback) {
    auto container = std::make_shared<scene::node::shape::LabelsContainerShape>();
    // The option belongs to whichever request comes next: take what the work
    // needs of it now.
    LabelParam parameters;
    parameters.level = _option ? std::get<0>(_option->tileKey) : 0;
    std::string const group = _option ? _option->group : std::string("default");

    std::shared_ptr<geometry::style::ILabelStylesSet> styleSet;
    if (auto const& geometry = _view->getGeometryManager()) {
        if (auto const& styles = geometry->getLabelStyleManager()) {
            styleSet = styles->getStylesSet(group);
        }
    }
    if (auto const* device = _view->getGraphicsDevice()) {
        parameters.scaleRatio = device->getInfo().densityRatio;
    }
    try {
        auto const terrain = _view->getSceneManager() ? _view->getSceneManager()->getTerrain() : nullptr;
        auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
        if (tiles) {
            parameters.metersPerPixel =
                static_cast<float>(tiles->getTileInfoPerLevel(parameters.level).resolution);
        }
    } catch (std::exception const& e) {
        // A level the tile system does not have: no tile of it is shown.
        common::log2Error(common::kTagCore, "POI document of level %d refused: %s", parameters.level,
                          e.what());
        (*callback)(_nullData);
        return;
    }
    if (styleSet) {
        parameters.iconManager = styleSet->getIconManager();
    }

    view::IRenderView const* view = _view;
    std::string const address = _option ? _option->uri.getUri() : std::string();
    auto work = std::make_shared<content::IContentManager::Work>([bytes, command, container, styleSet,
                                                                  parameters, view, address] {
        if (command && command->isCancelled()) {
            return;
        }
        // The labels' elements stay text until one is made: those past the
        // cap cost their scan, not a JSON value each.
        Json::Value root;
        content::reader::DeferredArrays deferred;
        std::string reason;
        bool parsed = content::reader::ParseJsonDocumentDeferring(*bytes, "labels", root, deferred, &reason);
        auto labels = geometry::factory::LabelFactory::CreateLabels();
        Skipped skipped;
        auto const walk = [&] {
            try {
                LabelParam param = parameters;
                return _makeGroups(*view, *labels, root, deferred, param, styleSet.get(), skipped);
            } catch (std::exception const& e) {
                // _makeGroups contains every label's faults; this is the walk's own.
                skipped.add(1, e.what());
            } catch (...) {
                skipped.add(1, "unknown failure");
            }
            return true;
        };
        if (parsed && !walk()) {
            // A label the scan let by is no JSON value: the whole text is
            // parsed as it always was, and refused as a whole.
            deferred.elements.clear();
            parsed = _parseJson(root, *bytes, &reason);
            if (parsed) {
                labels = geometry::factory::LabelFactory::CreateLabels();
                skipped = Skipped();
                walk();
            }
        }
        if (!parsed) {
            // An error page or a cut body is no document: the container stays
            // without labels and ends as the null data, which nothing keeps.
            common::log2Error(common::kTagCore, "POI document %s refused: %s", address.c_str(),
                              reason.c_str());
            return;
        }
        if (skipped.overCap > 0) {
            common::log2Warn(common::kTagCore, "POI document %s: %d labels past the first %zu dropped",
                             address.c_str(), skipped.overCap, kMaxLabels);
        }
        if (skipped.cutLines > 0) {
            common::log2Warn(common::kTagCore,
                             "POI document %s: %d label text lines cut after their first %zu characters",
                             address.c_str(), skipped.cutLines, font::kMaxTextCharacters);
        }
        if (skipped.malformedLines > 0) {
            common::log2Warn(common::kTagCore,
                             "POI document %s: %d label texts are not UTF-8: their malformed sequences are "
                             "replaced by U+FFFD",
                             address.c_str(), skipped.malformedLines);
        }
        if (skipped.offered > 0 && labels->labels.empty()) {
            // Labels that all fail are a fault of the document or of the
            // styles it was read with, never a place without labels: nothing
            // keeps it, and the next request reads it again.
            common::log2Error(common::kTagCore,
                              "POI document %s refused: none of its %d labels could be made (first: %s)",
                              address.c_str(), skipped.offered, skipped.firstReason.c_str());
            return;
        }
        if (skipped.labels > 0 || skipped.badges > 0) {
            common::log2Warn(common::kTagCore, "POI document %s: %d labels and %d badges skipped (first: %s)",
                             address.c_str(), skipped.labels, skipped.badges, skipped.firstReason.c_str());
        }
        container->setLabels(labels);
    });
    // A cancelled request ends with the null data, so the content manager
    // neither keeps nor confirms a container its work never filled.
    auto nullData = _nullData;
    auto completion =
        std::make_shared<content::IContentManager::Work>([command, container, callback, nullData] {
            if ((command && command->isCancelled()) || !container->getLabels()) {
                (*callback)(nullData);
                return;
            }
            (*callback)(container);
        });
    _contentManager->requestProcessing(work, completion, static_cast<base::invoke::Priority>(getPriority()));
}

bool JsonTypeReaderToLabelsShape::_parseJson(Json::Value& root, base::container::ByteArray const& bytes,
                                             std::string* reason) {
    return content::reader::ParseJsonDocument(bytes, root, reason);
}

bool JsonTypeReaderToLabelsShape::_makeGroups(view::IRenderView const& view, Labels& labels,
                                              Json::Value const& root,
                                              content::reader::DeferredArrays const& deferred,
                                              LabelParam& parameters,
                                              geometry::style::ILabelStylesSet const* styleSet,
                                              Skipped& skipped) {
    std::vector<Json::Value const*> blocks;
    if (root.isArray()) {
        for (auto const& block : root) {
            blocks.push_back(&block);
        }
    } else if (root.isObject()) {
        // getMemberNames is sorted: the blocks come in member-name order.
        for (auto const& name : root.getMemberNames()) {
            blocks.push_back(&root[name]);
        }
    }

    int first = 0;
    for (auto const* block : blocks) {
        int count = 0;
        std::string category;
        try {
            category = text(*block, "category");
            parameters.styles = styleSet ? styleSet->getStyles(category) : nullptr;
            // The set answers a name it lacks with its "default" group.
            bool const known = parameters.styles && parameters.styles->getName() == category;
            for (auto const& group : array(*block, "groups")) {
                parameters.typeKey = common::StringUtils::ToLowerCase(text(group, "idType"));
                if (_getLabelType(text(group, "labelType")) != Point) {
                    continue;
                }
                auto const& values = array(group, "labels");
                auto const* texts = deferred.find(values);
                Json::ArrayIndex const size =
                    texts != nullptr ? static_cast<Json::ArrayIndex>(texts->size()) : values.size();
                skipped.offered += static_cast<int>(size);
                for (Json::ArrayIndex i = 0; i < size; ++i) {
                    if (!known) {
                        skipped.add(1, "category \"" + category + "\" has no styles");
                        continue;
                    }
                    if (labels.labels.size() >= kMaxLabels) {
                        ++skipped.overCap;
                        continue;
                    }
                    Json::Value parsed;
                    if (texts != nullptr &&
                        !content::reader::ParseJsonElement((*texts)[i], parsed, nullptr)) {
                        if (content::reader::HoldsNumberPastDouble((*texts)[i])) {
                            // Valid JSON whose number the parser cannot hold:
                            // the label's fault, not the document's.
                            skipped.add(1, "a number past a double's range");
                            continue;
                        }
                        return false;
                    }
                    try {
                        labels.labels.push_back(
                            _makeLabel(view, texts != nullptr ? parsed : values[i], parameters, skipped));
                        ++count;
                    } catch (std::exception const& e) {
                        skipped.add(1, e.what());
                    }
                }
            }
        } catch (std::exception const& e) {
            // A block or group of the wrong kind: what it gave so far stays.
            skipped.add(1, e.what());
        }
        labels.groups.emplace_back(category, first, count);
        first += count;
    }
    return true;
}

std::shared_ptr<geometry::label::IPointLabel> JsonTypeReaderToLabelsShape::_makeLabel(
    view::IRenderView const& view, Json::Value const& labelObject, LabelParam const& parameters,
    Skipped& skipped) {
    if (!labelObject.isObject()) {
        wrongKind("labels");
    }
    auto const sid = styleId(labelObject);
    if (sid < 0 || sid > std::numeric_limits<std::uint32_t>::max() ||
        !parameters.styles->hasStyle(static_cast<std::uint32_t>(sid)) ||
        !parameters.styles->getStyle(static_cast<std::uint32_t>(sid))) {
        throw std::invalid_argument("style " + std::to_string(sid) + " of \"" + parameters.styles->getName() +
                                    "\" does not exist");
    }
    // Throws std::out_of_range for a level past the style's table.
    auto const& style = parameters.styles->getStyle(static_cast<std::uint32_t>(sid))
                            ->getData(static_cast<std::uint32_t>(parameters.level));

    PointLabelData data;
    data.data.alpha = 1.0f;
    data.data.dimmed = true;
    data.data.type = parameters.typeKey;
    data.data.id = text(labelObject, "id");
    std::int64_t const score = truncatedScore(number(labelObject, "score"));

    // Degrees on the globe; anything else would place the label at an
    // infinite or meaningless map position.
    double const longitude = number(labelObject, "x");
    double const latitude = number(labelObject, "y");
    if (!(std::abs(longitude) <= 180.0) || !(std::abs(latitude) <= 90.0)) {
        throw std::invalid_argument(position(longitude, latitude) + " is off the globe");
    }
    double const shown = std::clamp(latitude, -kMapLatitude, kMapLatitude);
    math::coords::GeoCoords2 const geo{longitude * kDegreesToRadians, shown * kDegreesToRadians};
    auto const metres = geo.to3857();
    if (!std::isfinite(metres.x) || !std::isfinite(metres.y)) {
        throw std::invalid_argument(position(longitude, latitude) + " has no map position");
    }
    data.position.x = metres.x;
    data.position.y = metres.y;
    data.position.z = floatNumber(labelObject, "z");
    data.position.w = floatNumber(labelObject, "w");

    auto const& names = array(labelObject, "dpNames");
    if (!style.text.formats.empty() && names.size() > 0) {
        std::string name;
        for (auto const& element : names) {
            if (!element.isString()) {
                wrongKind("dpNames");
            }
            auto line = drawnText(element.asString(), &skipped.malformedLines);
            // No more of a line is kept than can be drawn: a label holds its
            // text for as long as its tile is shown.
            if (line.size() > font::kMaxTextCharacters) {
                std::size_t const kept = common::StringUtils::Utf8PrefixLength(line, font::kMaxTextCharacters);
                if (kept < line.size()) {
                    line.resize(kept);
                    line.shrink_to_fit();
                    ++skipped.cutLines;
                }
            }
            if (!line.empty()) {
                data.textLines.push_back({line, 0});
            }
            name += line;
            name += ' ';
        }
        auto const& offsets = array(labelObject, "dpNameStyleOffsets");
        // Entries past the text lines have no line to format.
        for (Json::ArrayIndex i = 0; i < offsets.size() && i < data.textLines.size(); ++i) {
            if (!offsets[i].isIntegral() || offsets[i].asInt64() < 0 ||
                offsets[i].asInt64() > std::numeric_limits<std::uint32_t>::max()) {
                wrongKind("dpNameStyleOffsets");
            }
            data.textLines[i].styleIndex = offsets[i].asUInt();
        }
        name.pop_back();
        data.data.name = std::move(name);
    }

    auto rotation = Quaternion::Identity();
    auto const& transform = member(labelObject, "transform");
    bool const rotated = !transform.isNull();
    if (rotated) {
        auto angle = floatNumber(transform, "rotation");
        if (angle >= 180.0f) {
            angle -= 360.0f;
        }
        auto const radians = static_cast<float>(static_cast<double>(angle) * kDegreesToRadians);
        rotation = math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, radians).toQuaternion();
        geometry::label::TransformInfo const info{geometry::label::TransformType::R,
                                                  style.orientation == 2
                                                      ? geometry::label::OrientationMethod::FollowMapUpright
                                                      : geometry::label::OrientationMethod::FollowMap};
        for (auto* part : {&data.iconTransform, &data.textTransform}) {
            part->info = info;
            part->rotation = rotation.inverseCopy();
        }
        auto const& translate = array(labelObject, "translate");
        if (translate.size() == 2) {
            if (!translate[0].isNumeric() || !translate[1].isNumeric() ||
                !(std::abs(translate[0].asDouble()) <= std::numeric_limits<float>::max()) ||
                !(std::abs(translate[1].asDouble()) <= std::numeric_limits<float>::max())) {
                wrongKind("translate");
            }
            auto const moved = rotation * Vector3f(translate[0].asFloat(), translate[1].asFloat(), 0.0f);
            data.position.x += moved.x;
            data.position.y += moved.y;
        }
    }

    // The style's pixel offset, in map metres at the request's level.
    float const toMetres = parameters.scaleRatio * parameters.metersPerPixel;
    auto const offset = rotation * Vector3f(style.offset.x * toMetres, style.offset.y * toMetres, 0.0f);
    data.position.x += offset.x;
    data.position.y += offset.y;

    for (auto const& badge : array(labelObject, "badges")) {
        auto const id = text(badge, "id");
        auto const found = style.icon.badges.find(id);
        if (found == style.icon.badges.end()) {
            continue;
        }
        auto const badgeText = drawnText(text(badge, "text"), &skipped.malformedLines);
        auto const& badgeStyle = found->second;
        if (badgeText.empty() && !badgeStyle.image) {
            continue;
        }
        geometry::label::badge::BadgeData badgeData;
        badgeData.offset = badgeStyle.offset;
        badgeData.zOrder = badgeStyle.zOrder;
        badgeData.id = id;
        badgeData.image = badgeStyle.image;
        if (!badgeText.empty()) {
            try {
                badgeData.image = geometry::builder::PointLabelBuilder::MakeBadgeTextImages(
                    view, badgeStyle.image, {{badgeText, 0}}, badgeStyle.textFormats, 1.0f);
            } catch (std::exception const& e) {
                // A badge style without text formats cannot write the text;
                // the label keeps its other badges.
                skipped.add(1, "badge \"" + id + "\": " + e.what(), true);
                continue;
            }
        }
        data.badges.push_back(std::move(badgeData));
    }

    // Drawn last, so a label refused above takes no value from the counter.
    data.data.score = score != 0 ? score : scoreCounter().fetch_add(1) + 1;
    auto label = geometry::builder::PointLabelBuilder::BuildLabel(view, data, style);
    label->getIcon().setDecal(rotated);
    return label;
}

JsonTypeReaderToLabelsShape::LabelType JsonTypeReaderToLabelsShape::_getLabelType(std::string const& name) {
    if (name == "point") {
        return Point;
    }
    if (name == "polyline") {
        return Polyline;
    }
    if (name == "ninepatch") {
        return NinePatch;
    }
    if (name == "vehicle") {
        return Vehicle;
    }
    return Unknown;
}

void JsonTypeReaderToLabelsShape::release() {
    content::reader::TypeReaderBase::release();
    _nullData.reset();
    _view = nullptr;
}

}  // namespace varmo::geometry::reader

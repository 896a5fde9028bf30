#pragma once

#include <json/json.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "varmo/app/config/builder/ViewResult.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::config::builder {

// The builders a view-information document is read with. The document names
// its terrain description, technique and layer entries; what each becomes is
// the business of these makers.
template <class Layer>
struct ViewDocumentMakers {
    // The terrain built from the parsed terrain description (null when the
    // description file is missing or unreadable), with its option taken from
    // the description. Empty when none can be made.
    std::function<std::shared_ptr<scene::terrain::ITerrain>(view::IRenderView* view,
                                                            Json::Value const& description)>
        terrain;
    // The view's technique from the technique description of that name; empty
    // when none is made.
    std::function<std::shared_ptr<graphics::effect::IEffectTechnique>(view::IRenderView* view,
                                                                      std::string const& name)>
        technique;
    // One layer entry of a map.
    std::function<Layer(Json::Value const& entry)> layer;
    // Whether a made layer can be used as it stands; false, with the key and
    // the value in the refusal, refuses the whole document. Empty: every
    // layer can.
    std::function<bool(Layer const& layer, std::string* refusal)> checkLayer;
};

// A map view's makers: the terrain from its description by
// MapSceneInfoMaker (none when the description file is missing or is no
// object), the layer entries by LayerData, which also checks their tile
// addresses. The technique is the reader's.
ViewDocumentMakers<LayerData> MapViewDocumentMakers(
    std::function<std::shared_ptr<graphics::effect::IEffectTechnique>(view::IRenderView* view,
                                                                      std::string const& name)>
        technique);

// Asset folder of the terrain descriptions.
inline constexpr const char* kTerrainDescriptionFolder = "svc/config/terrains/";

namespace detail {

// Bounds of the numbers of a view document that size memory or loops: the
// tile resolution in pixels before the display scale (the tile tree splits
// until tiles are about that size on screen), the number of layers a map
// lists (each becomes a scene layer with a reader), of overlays and of
// languages. Levels are bounded by kDeepestTileLevel.
inline constexpr long long kMinTileResolution = 32;
inline constexpr long long kMaxTileResolution = 4096;
inline constexpr Json::ArrayIndex kMaxLayersPerMap = 256;
inline constexpr Json::ArrayIndex kMaxOverlays = 64;
inline constexpr Json::ArrayIndex kMaxLanguages = 64;

// The whole number `value` when it lies in [low, high]; otherwise false with
// "\"key\" <value> is outside [low, high]" in `refusal`.
bool BoundedInteger(Json::Value const& value, const char* key, long long low, long long high, long long* out,
                    std::string* refusal);
// False, with the refusal, when `list` is an array of more than `most`
// elements.
bool BoundedLength(Json::Value const& list, const char* key, Json::ArrayIndex most, std::string* refusal);
// The list lengths of a parsed document: languages, overlays and the layers
// of every map.
bool BoundedLists(Json::Value const& root, std::string* refusal);

// Parses description text, comments allowed as in every description of the
// engine; false, never an exception, for text that is no JSON.
bool ParseJson(const char* begin, const char* end, Json::Value& out);
// The document's root object; false for fewer than 10 bytes, a parse error
// (nesting past the parser's limit among them) or a root that is not an
// object, with what was wrong in `reason` (when given) but for the first.
bool ParseViewDocument(base::container::ByteArray const& bytes, Json::Value& root, std::string* reason = nullptr);
// The terrain of the "terrain" object, its option adjusted by the document's
// "tile_resolution" and "max_level". Empty, with `refusal` set, when one of
// those or the levels of the resulting option is out of bounds: the option
// is checked before the terrain is given it, so no tile system ever sizes
// its tables by it.
std::shared_ptr<scene::terrain::ITerrain> MakeViewTerrain(
    view::IRenderView* view, Json::Value const& terrain,
    std::function<std::shared_ptr<scene::terrain::ITerrain>(view::IRenderView*, Json::Value const&)> const&
        maker,
    std::string* refusal);
// No technique on device type 2: its views are drawn by other means.
std::shared_ptr<graphics::effect::IEffectTechnique> MakeViewTechnique(
    view::IRenderView* view, std::string const& name,
    std::function<std::shared_ptr<graphics::effect::IEffectTechnique>(view::IRenderView*,
                                                                      std::string const&)> const& maker);
// The listed codes, or the default language when none are listed.
std::set<std::string> ReadLanguages(Json::Value const& languages);
// The first listed code that is not empty, or the default language.
std::string ReadFirstLanguage(Json::Value const& languages);

template <class Layer>
ConfigDataT<Layer> ReadMap(Json::Value const& map, std::function<Layer(Json::Value const&)> const& maker) {
    ConfigDataT<Layer> config;
    config.name = map["name"].asString();
    for (auto const& entry : map["layers"]) {
        config.layers.push_back(maker(entry));
    }
    return config;
}

}  // namespace detail

// Reads a view-information document (bytes as served) for `view`. Answers the
// result when the document has a terrain, a technique and a base map with at
// least one layer; otherwise an empty pointer, which the reader turns into its
// null result. Nothing of an unusable document is applied, and nothing is
// logged.
//
// The document comes from the network: a value of the wrong JSON type (an
// object read as text, a member looked up in a string) ends the reading with
// the empty answer instead of an exception, and so does a number or a list
// outside its bounds or a layer the makers' check refuses (a tile address
// that is no address), with the key and the value in `refusal` (when given);
// text that is no JSON object ends it so too, with the parser's reason.
template <class Layer>
std::shared_ptr<ViewResultT<Layer>> ReadViewDocument(base::container::ByteArray const& bytes,
                                                     view::IRenderView* view,
                                                     ViewDocumentMakers<Layer> const& makers,
                                                     std::string* refusal = nullptr) {
    Json::Value root;
    if (!detail::ParseViewDocument(bytes, root, refusal)) {
        return nullptr;
    }
    std::string bounds;
    try {
        if (!detail::BoundedLists(root, &bounds)) {
            if (refusal != nullptr) {
                *refusal = bounds;
            }
            return nullptr;
        }
        auto result = std::make_shared<ViewResultT<Layer>>();
        result->terrain = detail::MakeViewTerrain(view, root["terrain"], makers.terrain, &bounds);
        if (!bounds.empty()) {
            if (refusal != nullptr) {
                *refusal = bounds;
            }
            return nullptr;
        }
        result->technique = detail::MakeViewTechnique(view, root["technique"].asString(), makers.technique);
        if (root.isMember("display_logo") && !root["display_logo"].isNull()) {
            result->displayLogo = root["display_logo"].asBool();
        }
        if (root.isMember("clickable") && !root["clickable"].isNull()) {
            result->clickable = root["clickable"].asBool();
        }
        result->languages = detail::ReadLanguages(root["languages"]);
        result->language = detail::ReadFirstLanguage(root["languages"]);

        Json::Value const& maps = root["maps"];
        if (!maps.isMember("basemap") || maps["basemap"].isNull()) {
            return nullptr;
        }
        result->baseMap = detail::ReadMap(maps["basemap"], makers.layer);
        for (auto const& overlay : maps["overlays"]) {
            result->overlays.push_back(detail::ReadMap(overlay, makers.layer));
        }
        if (makers.checkLayer) {
            auto const usable = [&](ConfigDataT<Layer> const& map) {
                for (auto const& layer : map.layers) {
                    if (!makers.checkLayer(layer, &bounds)) {
                        return false;
                    }
                }
                return true;
            };
            bool ok = usable(result->baseMap);
            for (std::size_t i = 0; ok && i < result->overlays.size(); ++i) {
                ok = usable(result->overlays[i]);
            }
            if (!ok) {
                if (refusal != nullptr) {
                    *refusal = bounds;
                }
                return nullptr;
            }
        }
        if (!result->terrain || !result->technique || result->baseMap.layers.empty()) {
            return nullptr;
        }
        return result;
    } catch (Json::LogicError const&) {
        return nullptr;
    }
}

}  // namespace varmo::app::config::builder

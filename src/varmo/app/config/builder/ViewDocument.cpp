#include "varmo/app/config/builder/ViewDocument.h"

#include <algorithm>
#include <cstdint>

#include "varmo/app/config/builder/MapSceneInfoMaker.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/JsonDocument.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::builder {

ViewDocumentMakers<LayerData> MapViewDocumentMakers(
    std::function<std::shared_ptr<graphics::effect::IEffectTechnique>(view::IRenderView* view,
                                                                      std::string const& name)>
        technique) {
    ViewDocumentMakers<LayerData> makers;
    makers.terrain = [](view::IRenderView* view, Json::Value const& description) {
        // A missing or unreadable description would make a terrain of zeros.
        return description.isObject() ? MapSceneInfoMaker::MakeTerrainSysytem(view, description) : nullptr;
    };
    makers.technique = std::move(technique);
    makers.layer = &LayerData::MakeLayerData;
    makers.checkLayer = &LayerData::CheckTileAddress;
    return makers;
}

}  // namespace varmo::app::config::builder

namespace varmo::app::config::builder::detail {

namespace {

constexpr unsigned kMinDocumentLength = 10;
constexpr std::uint32_t kVulkanDeviceType = 2;
constexpr const char* kDefaultLanguage = "ko";

}  // namespace

// The parser throws, rather than failing, on nesting deeper than its stack
// limit.
bool ParseJson(const char* begin, const char* end, Json::Value& out) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(begin, end, &out, &errors);
    } catch (Json::Exception const&) {
        return false;
    }
}

bool ParseViewDocument(base::container::ByteArray const& bytes, Json::Value& root, std::string* reason) {
    if (bytes.getLength() < kMinDocumentLength) {
        return false;
    }
    std::string why;
    if (!content::reader::ParseJsonText(bytes, root, &why)) {
        if (reason != nullptr) {
            *reason = "not a usable view document: not JSON (" + why + ")";
        }
        return false;
    }
    if (!root.isObject()) {
        root = Json::Value();
        if (reason != nullptr) {
            *reason = "not a usable view document: its root is not an object";
        }
        return false;
    }
    return true;
}

bool BoundedInteger(Json::Value const& value, const char* key, long long low, long long high, long long* out,
                    std::string* refusal) {
    // Whole doubles count too; anything past 64 bits does not.
    if (value.isInt64() && value.asInt64() >= low && value.asInt64() <= high) {
        *out = value.asInt64();
        return true;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // As written, not to the last bit of the double.
    writer["precision"] = 15;
    std::string written = Json::writeString(writer, value);
    constexpr std::size_t kShown = 40;
    if (written.size() > kShown) {
        written.resize(kShown);
        written.append("...");
    }
    // Appended piece by piece: chains of operator+ on temporaries make GCC 12
    // warn falsely about the small-string buffer.
    std::string& line = *refusal;
    line.assign("\"").append(key).append("\" ").append(written);
    line.append(" is outside [").append(std::to_string(low)).append(", ").append(std::to_string(high)).append("]");
    return false;
}

bool BoundedLength(Json::Value const& list, const char* key, Json::ArrayIndex most, std::string* refusal) {
    if (!list.isArray() || list.size() <= most) {
        return true;
    }
    *refusal = std::string("\"") + key + "\" lists " + std::to_string(list.size()) + " entries, more than " +
               std::to_string(most);
    return false;
}

bool BoundedLists(Json::Value const& root, std::string* refusal) {
    Json::Value const& maps = root["maps"];
    if (!BoundedLength(root["languages"], "languages", kMaxLanguages, refusal)) {
        return false;
    }
    if (!maps.isObject()) {
        return true;
    }
    Json::Value const& basemap = maps["basemap"];
    if (basemap.isObject() && !BoundedLength(basemap["layers"], "layers", kMaxLayersPerMap, refusal)) {
        return false;
    }
    Json::Value const& overlays = maps["overlays"];
    if (!BoundedLength(overlays, "overlays", kMaxOverlays, refusal)) {
        return false;
    }
    if (overlays.isArray()) {
        for (auto const& overlay : overlays) {
            if (overlay.isObject() && !BoundedLength(overlay["layers"], "layers", kMaxLayersPerMap, refusal)) {
                return false;
            }
        }
    }
    return true;
}

std::shared_ptr<scene::terrain::ITerrain> MakeViewTerrain(
    view::IRenderView* view, Json::Value const& terrainEntry,
    std::function<std::shared_ptr<scene::terrain::ITerrain>(view::IRenderView*, Json::Value const&)> const&
        maker,
    std::string* refusal) {
    // The system name comes from the network; the asset manager refuses a
    // path that leaves its root, and the refusal reads as a missing file.
    std::string const path = std::string(kTerrainDescriptionFolder) + terrainEntry["system"].asString();
    Json::Value description;
    if (auto const assets = view->getAssetManager()) {
        auto const text = assets->getStringResource(path, true);
        if (text && !text->empty() && !ParseJson(text->data(), text->data() + text->size(), description)) {
            description = Json::Value();
        }
    }
    auto terrain = maker ? maker(view, description) : nullptr;
    if (!terrain) {
        return nullptr;
    }

    auto option = terrain->getOption();
    long long value = 0;
    if (terrainEntry.isMember("tile_resolution") && !terrainEntry["tile_resolution"].isNull()) {
        if (!BoundedInteger(terrainEntry["tile_resolution"], "tile_resolution", kMinTileResolution,
                            kMaxTileResolution, &value, refusal)) {
            return nullptr;
        }
        float const ratio = view->getGraphicsDevice()->getInfo().densityRatio;
        float const visible = static_cast<float>(value) * ratio;
        option.visibleTileResolution = visible;
        option.unvisibleTileResolution = 4.0 * visible;
    }
    if (terrainEntry.isMember("max_level") && !terrainEntry["max_level"].isNull()) {
        if (!BoundedInteger(terrainEntry["max_level"], "max_level", std::max(option.minLevel, 0),
                            scene::terrain::kDeepestTileLevel, &value, refusal)) {
            return nullptr;
        }
        option.maxLevel = static_cast<std::int32_t>(value);
    }
    // The description's own levels, which the document may have left as
    // they are.
    if (!BoundedInteger(Json::Value(option.minLevel), "min_level", 0, scene::terrain::kDeepestTileLevel, &value,
                        refusal) ||
        !BoundedInteger(Json::Value(option.maxLevel), "max_level", option.minLevel,
                        scene::terrain::kDeepestTileLevel, &value, refusal)) {
        return nullptr;
    }
    terrain->setOption(option);
    return terrain;
}

std::shared_ptr<graphics::effect::IEffectTechnique> MakeViewTechnique(
    view::IRenderView* view, std::string const& name,
    std::function<std::shared_ptr<graphics::effect::IEffectTechnique>(view::IRenderView*,
                                                                      std::string const&)> const& maker) {
    if (!maker || view->getGraphicsDevice()->getInfo().deviceType == kVulkanDeviceType) {
        return nullptr;
    }
    return maker(view, name);
}

std::set<std::string> ReadLanguages(Json::Value const& languages) {
    std::set<std::string> codes;
    for (auto const& code : languages) {
        codes.insert(code.asString());
    }
    if (codes.empty()) {
        codes.insert(kDefaultLanguage);
    }
    return codes;
}

std::string ReadFirstLanguage(Json::Value const& languages) {
    for (auto const& code : languages) {
        std::string text = code.asString();
        if (!text.empty()) {
            return text;
        }
    }
    return kDefaultLanguage;
}

}  // namespace varmo::app::config::builder::detail

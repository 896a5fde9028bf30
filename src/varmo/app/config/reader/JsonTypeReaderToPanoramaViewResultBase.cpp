/*
 * Reads a panorama view document into a PanoramaViewResult: parse, check list lengths, then build
 * terrain, technique, search ranges, request URIs and the base and overlay panoramas. The
 * technique comes from _makeTechnique, which the back end's subclass supplies. A document that
 * fails at some step gives getNullData() and not a half-filled result, and exceptions raised while
 * building end there too.
 */
#include "varmo/app/config/reader/JsonTypeReaderToPanoramaViewResultBase.h"

#include <json/json.h>

#include <stdexcept>

#include "varmo/app/config/PanoramaLayerData.h"
#include "varmo/app/config/builder/PanoramaSceneInfoMaker.h"
#include "varmo/app/config/builder/PanoramaViewResult.h"
#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/common/Log.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::reader {

namespace {

namespace config = app::config;
namespace builder = app::config::builder;

constexpr Json::ArrayIndex kMaxRequestUris = 64;

// A missing or unreadable terrain file makes no terrain rather than one of
// zeros.
std::shared_ptr<scene::terrain::ITerrain> makeSphereTerrain(view::IRenderView* view,
                                                            Json::Value const& description) {
    return description.isObject() ? builder::PanoramaSceneInfoMaker::MakeTerrainSysytem(view, description)
                                  : nullptr;
}

// Checks the list lengths before anything is built from them, and names the offending list in
// `refusal`. Parts that are not objects are passed over here, because only lengths are judged; the
// building steps deal with them.
bool boundedPanoramaLists(Json::Value const& root, std::string* refusal) {
    using builder::detail::BoundedLength;
    if (!BoundedLength(root["request_uris"], "request_uris", kMaxRequestUris, refusal)) {
        return false;
    }
    Json::Value const& panorama = root["panorama"];
    if (!panorama.isObject()) {
        return true;
    }
    Json::Value const& base = panorama["basepanorama"];
    if (base.isObject() &&
        !BoundedLength(base["layers"], "layers", builder::detail::kMaxLayersPerMap, refusal)) {
        return false;
    }
    Json::Value const& overlays = panorama["overlaypanorama"];
    if (!BoundedLength(overlays, "overlaypanorama", builder::detail::kMaxOverlays, refusal)) {
        return false;
    }
    if (overlays.isArray()) {
        for (auto const& overlay : overlays) {
            if (overlay.isObject() &&
                !BoundedLength(overlay["layers"], "layers", builder::detail::kMaxLayersPerMap, refusal)) {
                return false;
            }
        }
    }
    return true;
}

// Treats an explicit null as absent. Without this check asInt would turn null into 0 and overwrite
// the result's default search range.
bool present(Json::Value const& root, const char* key) {
    return root.isMember(key) && !root[key].isNull();
}

}  // namespace

JsonTypeReaderToPanoramaViewResultBase::JsonTypeReaderToPanoramaViewResultBase(
    view::IRenderView* view, content::ContentType const& contentType)
    : JsonTypeReaderToViewResultBase(view, contentType, std::make_shared<builder::PanoramaViewResult>()) {}

std::shared_ptr<base::object::IObject> JsonTypeReaderToPanoramaViewResultBase::_makeViewResult(
    base::container::ByteArray const& bytes) {
    Json::Value root;
    std::string refusal;
    // A parse that fails without giving a reason returns the null result with no log line from
    // here.
    if (!builder::detail::ParseViewDocument(bytes, root, &refusal)) {
        if (!refusal.empty()) {
            common::log2Error(common::kTagCore, "panorama view document %s refused: %s",
                              _documentAddress().c_str(), refusal.c_str());
        }
        return getNullData();
    }
    try {
        // Inside the try because indexing a JSON value of the wrong type raises Json::LogicError;
        // a refusal is thrown as well, so that both are logged and answered in the one handler
        // below.
        if (!boundedPanoramaLists(root, &refusal)) {
            throw std::invalid_argument(refusal);
        }
        auto result = std::make_shared<builder::PanoramaViewResult>();
        result->terrain =
            builder::detail::MakeViewTerrain(_view, root["terrain"], &makeSphereTerrain, &refusal);
        // The refusal text decides, not the pointer: a null terrain without a refusal goes on, and
        // isValid() has the last word.
        if (!refusal.empty()) {
            throw std::invalid_argument(refusal);
        }
        result->technique = _makeTechnique(root["technique"].asString());
        if (present(root, "default_search_range")) {
            result->defaultSearchRange = root["default_search_range"].asInt();
        }
        if (present(root, "extended_search_range")) {
            result->extendedSearchRange = root["extended_search_range"].asInt();
        }
        for (auto const& entry : root["request_uris"]) {
            // Entries are keyed by type, so when two share a type the later one in the document
            // wins.
            result->requestUris[entry["type"].asString()] =
                config::uri::UriData::MakeUriData(entry["uri"].asString());
        }
        Json::Value const& base = root["panorama"]["basepanorama"];
        // Without a base panorama there is nothing to show, so the document gives the null result,
        // unlogged. Missing overlays are fine: the loop below then adds none.
        if (base.isNull()) {
            return getNullData();
        }
        result->basePanorama =
            builder::detail::ReadMap<config::LayerData>(base, &config::MakePanoramaLayerData);
        for (auto const& overlay : root["panorama"]["overlaypanorama"]) {
            result->overlayPanoramas.push_back(
                builder::detail::ReadMap<config::LayerData>(overlay, &config::MakePanoramaLayerData));
        }
        // Judged only once all parts are in place; a result that is not valid is dropped without a
        // log line here.
        return result->isValid() ? std::static_pointer_cast<base::object::IObject>(result) : getNullData();
    } catch (std::exception const& error) {
        // Json::LogicError for a value of the wrong type, the bounds above,
        // and whatever a technique maker could not build.
        common::log2Error(common::kTagCore, "panorama view document %s refused: %s",
                          _documentAddress().c_str(), error.what());
        return getNullData();
    }
}

}  // namespace varmo::app::config::reader

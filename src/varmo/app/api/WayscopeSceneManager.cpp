/*
 * Loads panorama descriptions from a web service and moves the view's panorama sphere and camera
 * to them. A request without a usable id first runs a range search, retried once with another
 * radius, and its first hit is then loaded by id; the answer becomes _lastResult and starts a
 * switch of the terrain. The terrain's change event starts a short watch, and the engine update
 * that ends it moves shapes and camera to the new place. _ready is false from the switch until
 * then, and new requests are refused meanwhile. Outcomes reach the host as events, and
 * initialisation must precede enabling because it creates the listeners.
 */
#include "varmo/app/api/WayscopeSceneManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "varmo/app/api/DepthMapManager.h"
#include "varmo/app/api/WayscopeMarkerManager.h"
#include "varmo/app/api/WayscopeMinimapCameraSyncManager.h"
#include "varmo/app/api/WayscopePanoramaEvents.h"
#include "varmo/app/api/controller/SphereCameraControllers.h"
#include "varmo/app/config/reader/WayscopeDocumentTypeReader.h"
#include "varmo/app/config/reader/WayscopeRangeSearchDocumentTypeReader.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/app/config/uri/UriData.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/app/event/WayscopeEvent.h"
#include "varmo/common/Log.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/coords/GeoCoords2.h"
#include "varmo/panorama/PanoramaAngle.h"
#include "varmo/panorama/data/WayscopePast.h"
#include "varmo/panorama/data/WayscopeRangeSearchResult.h"
#include "varmo/panorama/data/WayscopeResult.h"
#include "varmo/panorama/event/PanoramaEventType.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/PanoramaLayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/scene/terrain/PanoramaSphereTileSystem.h"

namespace varmo::app::api {

namespace {

using app::config::reader::WayscopeDocumentTypeReaderBase;

// ".invalid" never resolves: a view document without an address makes every
// request fail in the content manager, never on a network.
constexpr const char* kPlaceholderAddress = "http://wayscope.invalid/placeholder.png";

// Layers are looked up by these names on each use. A switch resets the preview and tile layers,
// while the mask layer keeps its shapes and is only recoloured and moved.
constexpr const char* kPreviewLayer = "preview";
constexpr const char* kTileLayer = "tile";
constexpr const char* kMaskLayer = "mask";

constexpr std::uint32_t kEngineUpdateEvent = 0;

// Cuts towards zero, so 198765.9 becomes "198765" and -0.7 becomes "0". NaN and infinities are
// caught first, because converting them to an integer is undefined.
std::string truncated(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

// The id is one path segment of the service's address: anything outside the
// unreserved set would change the path or the query, so it is escaped.
std::string pathSegment(std::string const& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(id.size());
    for (char const c : id) {
        // A plain char may be negative, which std::isalnum does not accept and which would give a
        // wrong index into kHex.
        auto const u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            // Works byte by byte: '/' is 0x2F and becomes "%2F", and a two-byte UTF-8 character
            // becomes two escapes.
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    return out;
}

// Only the first template is used. Null data and an empty template list both give an empty string,
// which the URI functions below answer with the placeholder address.
std::string firstPrefix(config::uri::RequestUriFuncData const* data) {
    return data != nullptr && !data->templates.empty() ? data->templates.front() : std::string();
}

// Checks only the fields that the look-at's type uses, so a pan and tilt look-at with a NaN
// position still passes. Other types carry no value that is read and count as finite.
bool lookAtIsFinite(WayscopeLookAt const& lookAt) {
    switch (lookAt.type) {
    case 1:
        return std::isfinite(lookAt.position.x) && std::isfinite(lookAt.position.y) &&
               std::isfinite(lookAt.position.z);
    case 2:
        return std::isfinite(lookAt.pan) && std::isfinite(lookAt.tilt);
    default:
        return true;
    }
}

// An empty id and "0" both stand for "no id". _load picks the range search by this test, and
// _onRangeResult uses it to discard hits that cannot be asked for.
bool isRangeSearchId(std::string const& id) {
    return id.empty() || id == "0";
}

}  // namespace

WayscopeSceneManager::WayscopeSceneManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase(engine, view, GetName()) {}

std::string const& WayscopeSceneManager::GetName() {
    // Never destroyed, so the reference can be used even while other statics are being torn down.
    static std::string const& name = *new std::string("wayscope_scene_manager");
    return name;
}

std::shared_ptr<WayscopeSceneManager> WayscopeSceneManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<WayscopeSceneManager>(engine, view);
}

// The returned function shares ownership of the template data and reads the prefix on each call,
// not once at creation. With prefix "P/", id "12", point (198765.4, 451234.9) and radius 50 it
// gives "P/12?PX=198765&PY=451234&RAD=50&INPUT=wtm&SERVICE=app". The page size is part of the
// common signature but is not used here.
WayscopeSceneManager::UriFunction WayscopeSceneManager::MakeRequestUriFunc(
    std::shared_ptr<config::uri::RequestUriFuncData> const& data) {
    return [data](std::string const& id, Vector2 const& p, int radius, int) {
        auto const prefix = firstPrefix(data.get());
        if (prefix.empty()) {
            return base::io::Uri(std::string(kPlaceholderAddress));
        }
        return base::io::Uri(prefix + pathSegment(id) + "?PX=" + truncated(p.x) + "&PY=" + truncated(p.y) +
                             "&RAD=" + std::to_string(radius) + "&INPUT=wtm&SERVICE=app");
    };
}

// Same scheme as the request function, but the id is ignored and the page size is sent, so callers
// may pass "0" or an empty id.
WayscopeSceneManager::UriFunction WayscopeSceneManager::MakeSearchUriFunc(
    std::shared_ptr<config::uri::RequestUriFuncData> const& data) {
    return [data](std::string const&, Vector2 const& p, int radius, int pageSize) {
        auto const prefix = firstPrefix(data.get());
        if (prefix.empty()) {
            return base::io::Uri(std::string(kPlaceholderAddress));
        }
        return base::io::Uri(prefix + "?&PX=" + truncated(p.x) + "&PY=" + truncated(p.y) +
                             "&RAD=" + std::to_string(radius) + "&PAGE_SIZE=" + std::to_string(pageSize) +
                             "&INPUT=wtm&SERVICE=app");
    };
}

// Converts a scene position in EPSG:3857 to the EPSG:5181 plane coordinates that the service's
// addresses carry. The height is dropped.
WayscopeSceneManager::Vector2 WayscopeSceneManager::To5181(Vector3 const& position) {
    math::coords::GeoCoords2 geo;
    geo.from3857(Vector2(position.x, position.y));
    return geo.to5181();
}

// Rotation about the z axis in x, y, z, w order, built from the half angle: pi/2 gives about (0,
// 0, 0.7071, 0.7071).
WayscopeSceneManager::Quaternion WayscopeSceneManager::TurnZ(double angle) {
    return Quaternion(0.0, 0.0, std::sin(angle / 2.0), std::cos(angle / 2.0));
}

// The same about the x axis. A turn by pi/2 carries -z onto +y, which is how _applyLookAt raises
// the camera to the horizon.
WayscopeSceneManager::Quaternion WayscopeSceneManager::TurnX(double angle) {
    return Quaternion(std::sin(angle / 2.0), 0.0, 0.0, std::cos(angle / 2.0));
}

// The pointers are only read during the call; the functions made here keep the template data, not
// the RequestUri objects. Passing null clears a function: without the first _check() refuses
// requests, without the second range searches are not possible.
void WayscopeSceneManager::setUri(config::uri::RequestUri* info, config::uri::RequestUri* search) {
    _requestUriFunc = info != nullptr
                          ? std::make_shared<UriFunction>(MakeRequestUriFunc(info->getRequestUriFuncData()))
                          : nullptr;
    _searchUriFunc = search != nullptr
                         ? std::make_shared<UriFunction>(MakeSearchUriFunc(search->getRequestUriFuncData()))
                         : nullptr;
}

// The first radius goes into both the id request and the first range search; the second is used
// only when that search finds nothing.
void WayscopeSceneManager::setSearchRange(int radius, int retryRadius) {
    _searchRadius = radius;
    _retryRadius = retryRadius;
}

// Gate for the two request methods. A refusal is only logged, with no event to the host, unlike
// moveTo(), which answers with a state event while a switch is running.
bool WayscopeSceneManager::_check() const {
    if (!_requestUriFunc) {
        common::log2Info(common::kTagCore, "Request uri not set.");
        return false;
    }
    if (!_ready) {
        common::log2Info(common::kTagCore, "Wayscope is moving. The request is ignored.");
        return false;
    }
    return true;
}

void WayscopeSceneManager::requestWayscope(std::string const& panoramaId, Vector3 const& position,
                                           MarkerList const& markers, WayscopeLookAt lookAt) {
    if (!_check()) {
        return;
    }
    // Handed on even when the load below is dropped for a pending one: the
    // next panorama shown takes them.
    if (auto const markerManager = WayscopeMarkerManager::Get(_engine, _renderView)) {
        markerManager->addMarkerData(markers);
    }
    // Stored before loading and consumed by the next _applyLookAt. If the load is dropped for a
    // pending one, that pending panorama takes this look-at instead of its own.
    _lookAt = lookAt;
    _load(panoramaId, position);
}

// Leaves the markers and the stored look-at untouched, so once an earlier look-at has been
// consumed the camera keeps its orientation on arrival.
void WayscopeSceneManager::requestNextWayscope(std::string const& panoramaId, Vector3 const& position) {
    if (!_check()) {
        return;
    }
    _load(panoramaId, position);
}

// Starts one load through the content manager and returns the command, so that it can be
// cancelled. The reader is tied to the load only through its content type, under which
// _doInitialize registered it. Without a content manager it returns null and the completion is not
// called, which leaves the pending slot empty for the next request.
std::shared_ptr<base::command::ICommand> WayscopeSceneManager::_loadDocument(
    base::io::Uri const& uri, WayscopeDocumentTypeReaderBase& reader, int priority, Completion completion) {
    auto const& contentManager = _renderView != nullptr ? _renderView->getContentManager() : nullptr;
    if (!contentManager) {
        common::log2Error(common::kTagCore, "doc loading failed: %s", uri.getUri().c_str());
        return nullptr;
    }
    content::LoadingOption option;
    option.uri = uri;
    option.contentType = reader.getContentType();
    option.priority = priority;
    option.cacheType = -1;
    option.memoryCache = true;
    option.bodyLimit = content::kDocumentBodyLimit;
    return contentManager->load(option, nullptr, std::make_shared<Completion>(std::move(completion)));
}

// Takes a scene position and chooses between two documents: with a usable id the panorama's own
// information, otherwise a range search whose first hit comes back here with its id. It is also
// the step that _onRangeResult uses to go on, so the two documents follow each other through the
// same code.
void WayscopeSceneManager::_load(std::string const& panoramaId, Vector3 const& position) {
    if (auto const depthMaps = DepthMapManager::Get(_engine, _renderView)) {
        depthMaps->cancelDownload();
    }
    // One load at a time. The completions clear their slot before doing anything else, otherwise
    // the follow-up load after a range search would be turned away here.
    if (_pendingRequest || _pendingSearch) {
        common::log2Info(common::kTagCore, "Previous wayscope info request exist.");
        return;
    }
    if (!_infoReader || !_rangeReader || !_requestUriFunc) {
        return;
    }
    // Converted once here. The completions receive the converted point, so a retry must not
    // convert it again.
    auto const p = To5181(position);
    if (isRangeSearchId(panoramaId)) {
        if (!_searchUriFunc) {
            common::log2Info(common::kTagCore, "Search uri not set.");
            return;
        }
        // A page size of 1 is enough, because _onRangeResult looks only at the first hit.
        auto const uri = (*_searchUriFunc)(panoramaId, p, _searchRadius, 1);
        auto const completion = onRangeSearchResultJsonLoadingDoneCallback(uri, p);
        _pendingSearch = _loadDocument(uri, *_rangeReader, 0, *completion);
    } else {
        auto const uri = (*_requestUriFunc)(panoramaId, p, _searchRadius, 1);
        auto const completion = onRequestResultLoadingDoneCallback(uri, p);
        _pendingRequest = _loadDocument(uri, *_infoReader, 0, *completion);
    }
}

// Second and last attempt of a range search, with _retryRadius. The position is already in the
// service's coordinates, so it goes straight into the URI function and not through _load(), which
// would convert it a second time.
void WayscopeSceneManager::_retryLargerArea(Vector2 const& position) {
    if (auto const depthMaps = DepthMapManager::Get(_engine, _renderView)) {
        depthMaps->cancelDownload();
    }
    if (!_searchUriFunc || !_rangeReader) {
        common::log2Info(common::kTagCore, "Search uri not set.");
        // The request ends here, so the host is told that no panorama was found instead of waiting
        // for an answer.
        _fireEvent(panorama::event::PanoramaEventTypeRequest,
                   WayscopeDocumentTypeReaderBase::kResultNoPanorama);
        return;
    }
    auto const uri = (*_searchUriFunc)("0", position, _retryRadius, 1);
    auto const completion = onRetryResultJsonLoadingDoneCallback(uri);
    _pendingSearch = _loadDocument(uri, *_rangeReader, 0, *completion);
}

// Turns a loaded record into one result code. The reader returns fixed null and empty records, so
// comparing pointers tells a failed read from an empty answer. Example: the reader's last code is
// kResultOk from an earlier document and this load yields null; the stale code is not taken and
// the result is kResultEmpty.
int WayscopeSceneManager::_codeOf(Record const& record, WayscopeDocumentTypeReaderBase& reader,
                                  Expected expected) const {
    // A record answered from the memory cache did not run the reader, so the
    // reader's code may belong to another document: the record decides.
    int const readCode = reader.getResultCode();
    if (!record || record == reader.getNullData()) {
        return readCode == WayscopeDocumentTypeReaderBase::kResultNotJson ||
                       readCode == WayscopeDocumentTypeReaderBase::kResultEmpty ||
                       readCode == WayscopeDocumentTypeReaderBase::kResultRefused
                   ? readCode
                   : WayscopeDocumentTypeReaderBase::kResultEmpty;
    }
    if (record == reader.getEmptyData()) {
        // The range reader answers a body that is no JSON with its empty
        // record; its code tells the two apart only right after that read.
        return expected == Expected::RangeSearch && readCode == WayscopeDocumentTypeReaderBase::kResultNotJson
                   ? WayscopeDocumentTypeReaderBase::kResultNotJson
                   : WayscopeDocumentTypeReaderBase::kResultNoPanorama;
    }
    return WayscopeDocumentTypeReaderBase::kResultOk;
}

// Builds the completion for an id request. The address is captured by value because it is needed
// for the log lines after the caller has returned.
std::shared_ptr<WayscopeSceneManager::Completion> WayscopeSceneManager::onRequestResultLoadingDoneCallback(
    base::io::Uri const& uri, Vector2 const&) {
    return std::make_shared<Completion>([this, uri](Record record) {
        // Cleared first, so that a listener that asks for another panorama while handling one of
        // the events below is not refused for this finished load.
        _pendingRequest.reset();
        // The reader is gone after _doRelease(); a completion arriving that late has nothing left
        // to do.
        if (!_infoReader) {
            return;
        }
        int const code = _codeOf(record, *_infoReader, Expected::Information);
        auto result = std::dynamic_pointer_cast<panorama::data::WayscopeResult>(record);
        // The answer for the id asked for holds no panorama the view can
        // show: the request failed. Another panorama near the position
        // would be an answer to a question nobody asked (and near the place
        // shown, the place shown itself). The reader's line named the
        // address and the reason.
        if (code == WayscopeDocumentTypeReaderBase::kResultRefused ||
            code == WayscopeDocumentTypeReaderBase::kResultNoPanorama) {
            if (code == WayscopeDocumentTypeReaderBase::kResultNoPanorama) {
                common::log2Error(common::kTagCore, "empty doc: %s", uri.getUri().c_str());
            }
            _fireEvent(panorama::event::PanoramaEventTypeRequest, panorama::event::PanoramaRequestFailed);
            return;
        }
        // The remaining codes reach the host unchanged as the event's id, while the two above are
        // folded into one "request failed".
        if (code != WayscopeDocumentTypeReaderBase::kResultOk) {
            common::log2Error(common::kTagCore, "doc loading failed: %s", uri.getUri().c_str());
            _fireEvent(panorama::event::PanoramaEventTypeRequest, static_cast<std::uint32_t>(code));
            return;
        }
        // A record that counts as good but is of another type, so the cast yielded null.
        if (!result) {
            common::log2Error(common::kTagCore, "unknown logic error: %s", uri.getUri().c_str());
            _fireEvent(panorama::event::PanoramaEventTypeRequest, 6);
            return;
        }
        // Must be set before the event: _fireEvent attaches _lastResult to a request event with id
        // 0, and moveTo() and _onTerrainUpdate compare against it later.
        _lastResult = result;
        _fireEvent(panorama::event::PanoramaEventTypeRequest, 0);
        _handleResultData(_lastResult);
    });
}

// Shared end of the first range search and its retry. A usable hit continues with _load() by id,
// an empty answer leads to the retry while mayRetry holds, and everything else ends the request
// with an event. Since the retry passes false, a place without panoramas costs at most two
// searches.
void WayscopeSceneManager::_onRangeResult(Record const& record, base::io::Uri const& uri,
                                          Vector2 const& position, bool mayRetry) {
    _pendingSearch.reset();
    if (!_rangeReader) {
        return;
    }
    int const code = _codeOf(record, *_rangeReader, Expected::RangeSearch);
    if (code != WayscopeDocumentTypeReaderBase::kResultOk) {
        // Only a proper answer without panoramas is worth a different radius; a failed load or an
        // unreadable body is reported at once.
        if (code == WayscopeDocumentTypeReaderBase::kResultNoPanorama && mayRetry) {
            common::log2Error(common::kTagCore, "Retry range search");
            _retryLargerArea(position);
            return;
        }
        common::log2Error(common::kTagCore,
                          code == WayscopeDocumentTypeReaderBase::kResultNoPanorama ? "empty doc: %s"
                                                                                    : "doc loading error: %s",
                          uri.getUri().c_str());
        _fireEvent(panorama::event::PanoramaEventTypeRequest, static_cast<std::uint32_t>(code));
        return;
    }
    auto const found = std::dynamic_pointer_cast<panorama::data::WayscopeRangeSearchResult>(record);
    if (!found) {
        common::log2Error(common::kTagCore, "unknown logic error: %s", uri.getUri().c_str());
        _fireEvent(panorama::event::PanoramaEventTypeRequest, 6);
        return;
    }
    // front() on an empty list is undefined, so the count is tested first and no hit becomes null.
    auto const first = found->getCount() > 0 ? found->getResults().front() : nullptr;
    // A hit without an id would be asked for as a new range search, which the
    // memory cache answers with the same hit: it counts as no hit.
    if (!first || isRangeSearchId(first->getPanoId())) {
        common::log2Error(common::kTagCore, "empty doc: %s", uri.getUri().c_str());
        _fireEvent(panorama::event::PanoramaEventTypeRequest,
                   WayscopeDocumentTypeReaderBase::kResultNoPanorama);
        return;
    }
    // The hit's position is a scene position like the host's, and _load() converts it in the same
    // way.
    _load(first->getPanoId(), first->getPosition());
}

std::shared_ptr<WayscopeSceneManager::Completion>
WayscopeSceneManager::onRangeSearchResultJsonLoadingDoneCallback(base::io::Uri const& uri,
                                                                 Vector2 const& position) {
    return std::make_shared<Completion>(
        [this, uri, position](Record record) { _onRangeResult(record, uri, position, true); });
}

// The position would serve only another retry, which false rules out, so a zero point is enough.
std::shared_ptr<WayscopeSceneManager::Completion> WayscopeSceneManager::onRetryResultJsonLoadingDoneCallback(
    base::io::Uri const& uri) {
    return std::make_shared<Completion>(
        [this, uri](Record record) { _onRangeResult(record, uri, Vector2(0.0, 0.0), false); });
}

// Search on the host's behalf: the hits are only reported, and no panorama is loaded or switched
// to. It therefore does not test _ready and also works while a switch is running.
void WayscopeSceneManager::searchWayscope(Vector3 const& position, int radius, int pageSize) {
    if (!_searchUriFunc) {
        common::log2Info(common::kTagCore, "Search uri not set.");
        return;
    }
    if (!_rangeReader) {
        return;
    }
    auto p = To5181(position);
    // Scaled before the URI function cuts the values to whole numbers, so the digits after the
    // point still count. The searches started by _load() send unscaled coordinates.
    p.x *= kSearchScale;
    p.y *= kSearchScale;
    auto const uri = (*_searchUriFunc)("", p, radius, pageSize);
    // Here the newer search wins, while _load() gives way to a pending one. The slot is shared
    // with the range searches of _load(), so one of those still running is cancelled too.
    if (_pendingSearch) {
        _pendingSearch->cancel();
        _pendingSearch.reset();
        common::log2Info(common::kTagCore, "Previous wayscope search cancelled.");
    }
    auto const completion = onSearchResultJsonLoadingDoneCallback(uri);
    _pendingSearch = _loadDocument(uri, *_rangeReader, 1, *completion);
}

// Like _onRangeResult, but each outcome is a search event, there is no retry and the hits are not
// followed.
std::shared_ptr<WayscopeSceneManager::Completion> WayscopeSceneManager::onSearchResultJsonLoadingDoneCallback(
    base::io::Uri const& uri) {
    return std::make_shared<Completion>([this, uri](Record record) {
        _pendingSearch.reset();
        if (!_rangeReader) {
            return;
        }
        int const code = _codeOf(record, *_rangeReader, Expected::RangeSearch);
        if (code == WayscopeDocumentTypeReaderBase::kResultNoPanorama) {
            common::log2Error(common::kTagCore, "empty doc: %s", uri.getUri().c_str());
            _fireEvent(panorama::event::PanoramaEventTypeSearch, static_cast<std::uint32_t>(code));
            return;
        }
        if (code != WayscopeDocumentTypeReaderBase::kResultOk) {
            common::log2Error(common::kTagCore, "doc loading error: %s", uri.getUri().c_str());
            _fireEvent(panorama::event::PanoramaEventTypeSearch, static_cast<std::uint32_t>(code));
            return;
        }
        auto found = std::dynamic_pointer_cast<panorama::data::WayscopeRangeSearchResult>(record);
        if (!found) {
            common::log2Error(common::kTagCore, "unknown logic error: %s", uri.getUri().c_str());
            _fireEvent(panorama::event::PanoramaEventTypeSearch, 6);
            return;
        }
        // Kept as the last range result and also sent along as the event's payload, so listeners
        // need not ask for it.
        _lastRangeResult = found;
        _fireEvent(panorama::event::PanoramaEventTypeSearch, 0, found);
    });
}

// Switches between the shots of the last result: index 0 is the result itself and 1 to n are its
// past shots. No document is loaded, since the past entries came with the result.
void WayscopeSceneManager::moveTo(unsigned int index) {
    if (!_ready) {
        common::log2Info(common::kTagCore, "Wayscope is moving. The request is ignored.");
        _fireEvent(panorama::event::PanoramaEventTypeState, 3);
        return;
    }
    // The bound is "greater than" because of the shift by one: with three past shots index 3 is
    // the last entry, [2], and 4 is refused.
    if (!_lastResult || index > _lastResult->getPastStreets().size()) {
        _fireEvent(panorama::event::PanoramaEventTypeState, 2);
        return;
    }
    // A shot that is the panorama shown (the current shot shown again, a
    // past entry naming the place itself or a shot listed twice) has nothing
    // to switch to: the host hears that there is no such other shot, not
    // nothing at all.
    auto const terrain = _terrain();
    std::string const shown = terrain ? terrain->getPanoramaId() : std::string();
    if (index == 0) {
        if (_lastResult->getPanoId() == shown) {
            _fireEvent(panorama::event::PanoramaEventTypeState, panorama::event::PanoramaStateNoSuchShot);
            return;
        }
        _handleResultData(_lastResult);
        return;
    }
    auto const& past = _lastResult->getPastStreets()[index - 1];
    if (!past || past->getPanoId() == shown) {
        _fireEvent(panorama::event::PanoramaEventTypeState, panorama::event::PanoramaStateNoSuchShot);
        return;
    }
    _handlePastData(past);
}

// Null when the view has no scene manager or its terrain is not a panorama sphere. Looked up
// afresh on each call, so a replaced terrain is picked up.
std::shared_ptr<scene::terrain::PanoramaSphereTerrain> WayscopeSceneManager::_terrain() const {
    if (_renderView == nullptr || !_renderView->getSceneManager()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<scene::terrain::PanoramaSphereTerrain>(
        _renderView->getSceneManager()->getTerrain());
}

// Returns true only if a switch was started. False means a missing result or terrain, which is
// silent, or a panorama already shown, which is answered with a state event.
bool WayscopeSceneManager::_handleResultData(std::shared_ptr<panorama::data::WayscopeResult> const& result) {
    auto const terrain = _terrain();
    if (!result || !terrain) {
        return false;
    }
    if (terrain->getPanoramaId() == result->getPanoId()) {
        // Already shown: its look-at still turns the camera, as it would
        // have on arrival.
        if (_lookAt.type != 0) {
            if (auto const& camera = _renderView->getSceneManager()->getCamera()) {
                auto const& current = terrain->getCurrentPanoramaInfo();
                // A look-at towards a point needs a viewpoint: the shown panorama's place, or the
                // camera's own position when no panorama info is set.
                _applyLookAt(*camera, current ? current->getPanoCoord() : camera->getAbsolutePosition());
                camera->updateTransform();
                if (_engine != nullptr) {
                    _engine->needDrawing();
                }
            }
        }
        _fireEvent(panorama::event::PanoramaEventTypeState, 3);
        return false;
    }
    // Fetched under the panorama's id at the moment of the switch; the next _load() cancels a
    // download still running.
    if (auto const depthMaps = DepthMapManager::Get(_engine, _renderView)) {
        depthMaps->downloadDepthMap(result->getImagePath(), result->getPanoId());
    }
    return _switchTo(result->getPanoId(), result->getPosition(), result->getImagePath(), result->getAngle(),
                     result->getShotTool());
}

// The past entry must not be null: it is read without a test, and moveTo() has checked it before.
bool WayscopeSceneManager::_handlePastData(std::shared_ptr<panorama::data::WayscopePast> const& past) {
    auto const terrain = _terrain();
    if (!terrain) {
        return false;
    }
    if (terrain->getPanoramaId() == past->getPanoId()) {
        _fireEvent(panorama::event::PanoramaEventTypeState, 3);
        return false;
    }
    // A past shot is shown without its depth map and as a plain shot.
    return _switchTo(past->getPanoId(), past->getPosition(), past->getImagePath(), past->getAngle(), "");
}

// Common to current and past shots. Terrain, view and scene manager must exist, which both callers
// have verified through _terrain(). It only starts the change; the camera and the shapes move
// later, in _reposition.
bool WayscopeSceneManager::_switchTo(std::string const& panoramaId, Vector3 const& position,
                                     std::string const& imagePath, double angleDegrees,
                                     std::string const& shotTool) {
    auto const terrain = _terrain();
    auto info = std::make_shared<scene::panorama::PanoramaInfo>();
    auto const& current = terrain->getCurrentPanoramaInfo();
    // The node starts at the place still shown, or at the new one if there is none, so the new
    // sphere first appears around the camera. _reposition sets it to the panorama's own position
    // when the preview wait is over.
    info->setNodeCoord(current ? current->getPanoCoord() : position);
    info->setPanoId(panoramaId);
    info->setPanoCoord(position);
    info->setImagePath(imagePath);
    info->setShotTool(shotTool);
    if (auto const& sphere = terrain->getPanoramaSphere()) {
        // Degrees to radians with the sign reversed: 90 becomes -pi/2 before AbsRadian takes it.
        float const angle = static_cast<float>(angleDegrees) * (-std::numbers::pi_v<float> / 180.0f);
        // Stored under the new id before the update is requested; _reposition reads it back by
        // that id to turn the mask.
        sphere->setNorthAngle(panoramaId, panorama::AbsRadian(angle));
    }
    auto const& scene = _renderView->getSceneManager();
    for (char const* name : {kPreviewLayer, kTileLayer}) {
        if (auto const& layer = scene->getLayer(name)) {
            layer->reset();
        }
    }
    terrain->requestPanoramaUpdate(info);
    // From here on requests and moveTo() are refused until _onPreUpdate has positioned the
    // panorama.
    _ready = false;
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
    return true;
}

// Paints the mask black with the given opacity: 0 makes it invisible during a switch, 1 covers
// fully once the panorama stands. Only the first renderable of each shape's first mesh is touched.
void WayscopeSceneManager::_setMaskColour(float alpha) {
    auto const mask = std::dynamic_pointer_cast<scene::layer::PanoramaSphereMaskingLayer>(
        _renderView->getSceneManager()->getLayer(kMaskLayer));
    if (!mask) {
        return;
    }
    for (auto const& [key, shape] : mask->getShapes()) {
        // front() is undefined on an empty list, so each level is tested before it is entered;
        // shapes that have no mesh yet are skipped.
        if (!shape || shape->getMeshes().empty() || !shape->getMeshes().front() ||
            shape->getMeshes().front()->getRenderables().empty()) {
            continue;
        }
        auto const& renderable = shape->getMeshes().front()->getRenderables().front();
        if (renderable && renderable->getMaterial()) {
            renderable->getMaterial()->setParameter(graphics::material::MaterialType::DiffuseColor,
                                                    {0.0f, 0.0f, 0.0f, alpha});
        }
    }
}

// Runs when the terrain has changed its panorama: tells the host, hides the mask and starts the
// watch that _onPreUpdate ends.
void WayscopeSceneManager::_onTerrainUpdate(base::event::Event const&) {
    auto const terrain = _terrain();
    if (!terrain) {
        return;
    }
    // Tells the requested panorama from another shot of it. After moveTo(2) the terrain normally
    // shows an id other than the result's, so the event carries 1 instead of 0.
    bool const announced = _lastResult && terrain->getPanoramaId() == _lastResult->getPanoId();
    _fireEvent(panorama::event::PanoramaEventTypeState, announced ? 0 : 1);
    auto const& scene = _renderView->getSceneManager();
    if (auto const tile =
            std::dynamic_pointer_cast<scene::layer::PanoramaSphereTileLayer>(scene->getLayer(kTileLayer))) {
        tile->moveSpot();
    }
    _setMaskColour(0.0f);
    // The timer restarts with each change, so every panorama gets the full wait for its preview.
    _watching = true;
    _watchTimer.start();
    if (auto const sync = WayscopeMinimapCameraSyncManager::Get(_engine, _renderView)) {
        sync->setSceneLoaded(true);
    }
}

// Called on each engine update and idle unless a watch is running. The watch ends when the new
// panorama has preview shapes or when the wait has run out, so a preview that fails to load cannot
// hold up the arrival.
void WayscopeSceneManager::_onPreUpdate(base::event::Event const&) {
    if (!_watching) {
        return;
    }
    auto const terrain = _terrain();
    auto const& scene = _renderView->getSceneManager();
    auto const elapsed = std::max<long long>(_watchTimer.getElapsedTime(), 1);
    bool over = elapsed >= kPreviewWaitMilliseconds;
    // Without a terrain there is no id to look up shapes for, and only the time limit ends the
    // watch.
    if (!over && terrain) {
        auto const preview = std::dynamic_pointer_cast<scene::layer::PanoramaSpherePreviewLayer>(
            scene->getLayer(kPreviewLayer));
        over = preview && !preview->getShapes(terrain->getPanoramaId()).empty();
    }
    if (over) {
        _watching = false;
        // The previous panorama's tiles stay until now, so that something remains visible while
        // the new preview is loading.
        if (auto const tile = std::dynamic_pointer_cast<scene::layer::PanoramaSphereTileLayer>(
                scene->getLayer(kTileLayer))) {
            tile->removePrevShapes();
        }
        auto const current = terrain ? terrain->getCurrentPanoramaInfo() : nullptr;
        if (current) {
            _reposition(current->getPanoCoord());
            if (current->getShotTool()) {
                _setMaskColour(1.0f);
            }
        }
        // Set before the event, so a listener that asks for the next panorama in response gets
        // past _check().
        _ready = true;
        _fireEvent(panorama::event::PanoramaEventTypeState, 4);
    }
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

// Moves the terrain node, camera, preview, tiles and mask to one point in a single call, so that
// the viewer stays at the sphere's centre. The terrain must exist; the caller has taken the
// current panorama from it.
void WayscopeSceneManager::_reposition(Vector3 const& position) {
    auto const terrain = _terrain();
    auto const& current = terrain->getCurrentPanoramaInfo();
    if (!current) {
        return;
    }
    // The node coordinate comes first, before the tile system is told to correct its node
    // positions.
    current->setNodeCoord(position);
    if (auto const& tiles = terrain->getPanoramaTileSystem()) {
        tiles->correctNodePositions();
    }
    auto const& scene = _renderView->getSceneManager();
    if (auto const& camera = scene->getCamera()) {
        // The camera moves before the look-at is applied, and the look-at is computed from the
        // same new point.
        camera->setPosition(position);
        _applyLookAt(*camera, position);
        camera->updateTransform();
    }
    // Preview shapes are fetched by id, so those of another panorama keep their place.
    auto const id = terrain->getPanoramaId();
    if (auto const preview = std::dynamic_pointer_cast<scene::layer::PanoramaSpherePreviewLayer>(
            scene->getLayer(kPreviewLayer))) {
        for (auto const& [node, shape] : preview->getShapes(id)) {
            if (shape) {
                shape->setPosition(position);
                shape->updateTransform();
            }
        }
    }
    if (auto const tile =
            std::dynamic_pointer_cast<scene::layer::PanoramaSphereTileLayer>(scene->getLayer(kTileLayer))) {
        for (auto const& level : tile->getCurrentShapes()) {
            for (auto const& [key, shape] : level) {
                if (shape) {
                    shape->setPosition(position);
                    shape->updateTransform();
                }
            }
        }
    }
    if (auto const mask = std::dynamic_pointer_cast<scene::layer::PanoramaSphereMaskingLayer>(
            scene->getLayer(kMaskLayer))) {
        // The angle that _switchTo stored for this id, or 0 without a sphere.
        float const north =
            terrain->getPanoramaSphere() ? terrain->getPanoramaSphere()->getNorthAngle(id) : 0.0f;
        auto const turn =
            math::algebra::EulerAngleT<double, double>(0.0, 0.0, static_cast<double>(north)).toQuaternion();
        // The mask's shapes are reused from one panorama to the next, so they also need the new id
        // as their name and the new north turn; preview and tile shapes are only moved.
        for (auto const& [key, shape] : mask->getShapes()) {
            if (shape) {
                shape->setName(id);
                shape->setPosition(position);
                shape->setOrientation(turn);
                shape->updateTransform();
            }
        }
    }
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

// Turns the camera once according to the stored look-at. Type 1 aims at a point as seen from
// position, type 2 takes pan and tilt, and type 0 leaves the camera as it is.
void WayscopeSceneManager::_applyLookAt(scene::node::camera::ICamera& camera, Vector3 const& position) {
    if (!lookAtIsFinite(_lookAt)) {
        // The host's value would turn the camera into no orientation at
        // all, for every later frame: it is ignored.
        common::log2Warn(common::kTagCore, "wayscope look-at ignored: a value is not a number");
    } else if (_lookAt.type == 1) {
        auto const d = _lookAt.position - position;
        // radianBetween gives an unsigned angle from +y, so the sign of x must tell the sides
        // apart. A target along +x measures pi/2 and becomes 3*pi/2; turning that far about z
        // carries +y onto +x.
        double a = d.radianBetween(Vector3(0.0, 1.0, 0.0));
        if (d.x > 0.0) {
            a = panorama::AbsRadian(static_cast<float>(2.0 * std::numbers::pi - a));
        }
        camera.setOrientation(TurnZ(panorama::AbsRadian(static_cast<float>(a))) *
                              TurnX(std::numbers::pi / 2.0));
    } else if (_lookAt.type == 2) {
        // Pan runs against the turn about z, hence 2*pi minus pan: a pan of pi/2 gives 3*pi/2, the
        // same heading as a target along +x above. The tilt is taken off the quarter turn that
        // levels the camera.
        camera.setOrientation(
            TurnZ(panorama::AbsRadian(static_cast<float>(2.0 * std::numbers::pi) - _lookAt.pan)) *
            TurnX(std::numbers::pi / 2.0 - ClampLookAtTilt(_lookAt.tilt)));
    }
    // Used up even when it was ignored, so the next panorama does not turn the camera again.
    _lookAt.type = 0;
}

// The look-at and drag limits are separate constants in two classes; changing just one of them
// stops the build here.
static_assert(WayscopeSceneManager::kMaxLookAtTiltDegrees ==
              controller::SpherePanCameraController::kMaxElevationDegrees);

// Expects a finite tilt in radians, which _applyLookAt has checked. Values within the limits come
// back unchanged, others are cut to the nearer limit and logged.
double WayscopeSceneManager::ClampLookAtTilt(double tilt) {
    // Past the vertical the camera would turn over: the sky below, the
    // ground above. A look-at goes as far as a drag may.
    double const limit = kMaxLookAtTiltDegrees * std::numbers::pi / 180.0;
    // The host's double reaches here as a float: the limit itself, rounded
    // up to a float, is still the limit.
    double const slack = 1e-6;
    if (tilt >= -limit - slack && tilt <= limit + slack) {
        return tilt;
    }
    double const clamped = std::clamp(tilt, -limit, limit);
    common::log2Warn(common::kTagCore, "wayscope look-at tilt %g is beyond the view's limits (±%g): %g taken",
                     tilt, limit, clamped);
    return clamped;
}

// Sends one event to the panorama dispatcher; without a dispatcher it is dropped silently. The
// event object lives on the stack and ends with this call, so listeners must not keep a pointer to
// it.
void WayscopeSceneManager::_fireEvent(std::uint32_t type, std::uint32_t id, Record const& payload) {
    auto const dispatcher = WayscopePanoramaDispatcher(_engine, _renderView);
    if (!dispatcher) {
        return;
    }
    event::WayscopeEvent fired(dispatcher.get(), type, id);
    // Only a successful request carries the result, which is why _lastResult has to be assigned
    // before firing.
    if (type == panorama::event::PanoramaEventTypeRequest && id == 0) {
        fired.setData(_lastResult);
    }
    if (payload) {
        dispatcher->dispatch(fired, payload);
    } else {
        dispatcher->dispatch(fired);
    }
}

// The readers are registered with the content manager and also kept here, because _codeOf asks the
// same objects for their last code and their null and empty records.
void WayscopeSceneManager::_doInitialize() {
    _infoReader = std::make_shared<app::config::reader::WayscopeDocumentTypeReader>(_renderView);
    _rangeReader = std::make_shared<app::config::reader::WayscopeRangeSearchDocumentTypeReader>(_renderView);
    if (auto const& contentManager = _renderView->getContentManager()) {
        contentManager->addTypeReader(_infoReader);
        contentManager->addTypeReader(_rangeReader);
    }
    // The delegates hold a bare this, so they must be unregistered by _doDisable() before the
    // manager goes away.
    _preUpdateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { _onPreUpdate(event); });
    _terrainListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { _onTerrainUpdate(event); });
}

void WayscopeSceneManager::_doRelease() {
    // Cancelled first, because the completions use this object and its readers, both of which are
    // on their way out.
    for (auto* pending : {&_pendingRequest, &_pendingSearch}) {
        if (*pending) {
            (*pending)->cancel();
            pending->reset();
        }
    }
    // The readers are unregistered by content type, which must be asked for before the pointers
    // are reset below.
    if (auto const& contentManager = _renderView->getContentManager()) {
        if (_infoReader) {
            contentManager->removeTypeReader(_infoReader->getContentType());
        }
        if (_rangeReader) {
            contentManager->removeTypeReader(_rangeReader->getContentType());
        }
    }
    _infoReader.reset();
    _rangeReader.reset();
}

void WayscopeSceneManager::_doEnable() {
    if (_engine != nullptr) {
        _engine->addEventListener(kEngineUpdateEvent, _preUpdateListener);
    }
    if (auto const terrain = _terrain()) {
        terrain->addEventListener(scene::terrain::PanoramaSphereTerrain::kPanoramaChangedEvent,
                                  _terrainListener);
        // Remembered so that disabling removes the listener from this very terrain, even if the
        // view has another one by then.
        _listenedTerrain = terrain;
    }
    // Disabling in the middle of a switch stops the updates that would set _ready again; starting
    // afresh here keeps the manager from refusing requests forever.
    _ready = true;
    _watching = false;
}

void WayscopeSceneManager::_doDisable() {
    if (_engine != nullptr) {
        _engine->removeEventListener(kEngineUpdateEvent, _preUpdateListener);
    }
    // The reference is weak: a terrain already destroyed took its listeners with it, and nothing
    // needs removing.
    if (auto const terrain = _listenedTerrain.lock()) {
        terrain->removeEventListener(scene::terrain::PanoramaSphereTerrain::kPanoramaChangedEvent,
                                     _terrainListener);
    }
    _listenedTerrain.reset();
}

}  // namespace varmo::app::api

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/io/Uri.h"
#include "varmo/base/toolkit/TimerT.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::config::uri {
class RequestUri;
struct RequestUriFuncData;
}  // namespace varmo::app::config::uri
namespace varmo::panorama::data {
class WayscopeResult;
class WayscopeRangeSearchResult;
class WayscopePast;
}  // namespace varmo::panorama::data
namespace varmo::app::config::reader {
class WayscopeDocumentTypeReader;
class WayscopeRangeSearchDocumentTypeReader;
class WayscopeDocumentTypeReaderBase;
}  // namespace varmo::app::config::reader
namespace varmo::scene::terrain {
class PanoramaSphereTerrain;
}
namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::content::data {

// A marker the host hands in with a panorama request: type 1 stands at a
// map position (EPSG:3857 metres), any other type floats in a pan and tilt
// direction (radians) from the panorama it was made for.
struct PanoramaMarkerData {
    std::int32_t markerType = 0;
    double pan = 0.0;
    double tilt = 0.0;
    math::algebra::Vector3T<double, double> position = math::algebra::Vector3T<double, double>::Zero();
};

}  // namespace varmo::content::data

namespace varmo::app::api {

// The initial view direction of the next panorama shown: type 0 none, 1
// towards a position (EPSG:3857 metres), 2 pan and tilt (radians).
struct WayscopeLookAt {
    int type = 0;
    math::algebra::Vector3T<double, double> position = math::algebra::Vector3T<double, double>::Zero();
    float pan = 0.0f;
    float tilt = 0.0f;
};

// "wayscope_scene_manager": decides which panorama a panorama view shows.
// Requests go to the panorama service through the view's content manager,
// one at a time; a record hands the panorama to the sphere terrain, and the
// camera and shapes move to it once its preview is in its layer (or after
// the wait runs out). Every outcome is a panorama event on the view's
// dispatcher 200. Render thread.
class WayscopeSceneManager : public ApiManagerBase<IApiManager> {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Vector3 = math::algebra::Vector3T<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;
    using MarkerList = std::vector<content::data::PanoramaMarkerData>;
    using UriFunction = std::function<base::io::Uri(std::string const&, Vector2 const&, int, int)>;
    using Record = std::shared_ptr<base::object::IObject>;
    using Completion = std::function<void(Record)>;

    // How long a switched panorama waits for its preview before it is
    // positioned anyway.
    static constexpr long long kPreviewWaitMilliseconds = 6000;
    // The EPSG:5181 scale of a range search that is only announced.
    static constexpr double kSearchScale = 2.5;
    // The steepest look-at tilt, up or down, in degrees from the horizon:
    // the steepest aim a drag may reach.
    static constexpr double kMaxLookAtTiltDegrees = 60.0;

    WayscopeSceneManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<WayscopeSceneManager> Get(IAppEngine* engine, view::IRenderView* view);

    void setUri(config::uri::RequestUri* info, config::uri::RequestUri* search);
    void setSearchRange(int radius, int retryRadius);

    // Position in EPSG:3857 metres; an id that is empty or "0" asks for the
    // panorama nearest to the position.
    void requestWayscope(std::string const& panoramaId, Vector3 const& position, MarkerList const& markers,
                         WayscopeLookAt lookAt);
    void requestNextWayscope(std::string const& panoramaId, Vector3 const& position);
    // 0: the current shot of the last result; k: its k-th past shot.
    void moveTo(unsigned int index);
    void searchWayscope(Vector3 const& position, int radius, int pageSize);

    std::shared_ptr<panorama::data::WayscopeResult> const& getResultData() const { return _lastResult; }
    std::shared_ptr<panorama::data::WayscopeRangeSearchResult> const& getRangeResultData() const {
        return _lastRangeResult;
    }
    WayscopeLookAt const& getLookAt() const { return _lookAt; }
    bool isReady() const { return _ready; }
    bool isWatching() const { return _watching; }
    std::shared_ptr<base::command::ICommand> const& getPendingRequest() const { return _pendingRequest; }
    std::shared_ptr<base::command::ICommand> const& getPendingSearch() const { return _pendingSearch; }
    int getSearchRadius() const { return _searchRadius; }
    int getRetryRadius() const { return _retryRadius; }

    // The two address builders over an address's prefixes (the first is
    // used; none gives an address that never resolves). The id is one path
    // segment: characters outside the unreserved set are percent-encoded.
    static UriFunction MakeRequestUriFunc(std::shared_ptr<config::uri::RequestUriFuncData> const& data);
    static UriFunction MakeSearchUriFunc(std::shared_ptr<config::uri::RequestUriFuncData> const& data);
    // EPSG:3857 metres to EPSG:5181 metres (x and y).
    static Vector2 To5181(Vector3 const& position);
    // Q_z(a) and Q_x(a) as the look-at builds its orientations.
    static Quaternion TurnZ(double angle);
    static Quaternion TurnX(double angle);
    // A look-at tilt (radians, positive below the horizon) within
    // ±kMaxLookAtTiltDegrees; a tilt beyond is clamped with one warning
    // naming it.
    static double ClampLookAtTilt(double tilt);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    enum class Expected { Information, RangeSearch };

    bool _check() const;
    void _load(std::string const& panoramaId, Vector3 const& position);
    void _retryLargerArea(Vector2 const& position);
    bool _handleResultData(std::shared_ptr<panorama::data::WayscopeResult> const& result);
    bool _handlePastData(std::shared_ptr<panorama::data::WayscopePast> const& past);
    bool _switchTo(std::string const& panoramaId, Vector3 const& position, std::string const& imagePath,
                   double angleDegrees, std::string const& shotTool);
    void _reposition(Vector3 const& position);
    // Turns the camera at `position` as the look-at asks and uses it up.
    void _applyLookAt(scene::node::camera::ICamera& camera, Vector3 const& position);
    void _fireEvent(std::uint32_t type, std::uint32_t id, Record const& payload = nullptr);
    void _onPreUpdate(base::event::Event const& event);
    void _onTerrainUpdate(base::event::Event const& event);
    void _setMaskColour(float alpha);

    std::shared_ptr<base::command::ICommand> _loadDocument(
        base::io::Uri const& uri, app::config::reader::WayscopeDocumentTypeReaderBase& reader, int priority,
        Completion completion);
    // The outcome code of a delivered record: 0 for a record of the expected
    // class, the reader's code for its null and empty records.
    int _codeOf(Record const& record, app::config::reader::WayscopeDocumentTypeReaderBase& reader,
                Expected expected) const;

    std::shared_ptr<Completion> onRequestResultLoadingDoneCallback(base::io::Uri const& uri,
                                                                   Vector2 const& position);
    std::shared_ptr<Completion> onRangeSearchResultJsonLoadingDoneCallback(base::io::Uri const& uri,
                                                                           Vector2 const& position);
    std::shared_ptr<Completion> onRetryResultJsonLoadingDoneCallback(base::io::Uri const& uri);
    std::shared_ptr<Completion> onSearchResultJsonLoadingDoneCallback(base::io::Uri const& uri);
    void _onRangeResult(Record const& record, base::io::Uri const& uri, Vector2 const& position,
                        bool mayRetry);

    std::shared_ptr<scene::terrain::PanoramaSphereTerrain> _terrain() const;

    base::toolkit::TimerT<std::chrono::milliseconds> _watchTimer;
    bool _ready = false;
    bool _watching = false;
    int _searchRadius = 100;
    int _retryRadius = 400;
    WayscopeLookAt _lookAt;
    std::shared_ptr<app::config::reader::WayscopeDocumentTypeReader> _infoReader;
    std::shared_ptr<app::config::reader::WayscopeRangeSearchDocumentTypeReader> _rangeReader;
    std::shared_ptr<base::command::ICommand> _pendingRequest;
    std::shared_ptr<base::command::ICommand> _pendingSearch;
    std::shared_ptr<panorama::data::WayscopeResult> _lastResult;
    std::shared_ptr<panorama::data::WayscopeRangeSearchResult> _lastRangeResult;
    std::shared_ptr<UriFunction> _requestUriFunc;
    std::shared_ptr<UriFunction> _searchUriFunc;
    base::event::EventListenerPtr _preUpdateListener;
    base::event::EventListenerPtr _terrainListener;
    // The terrain the listener was added to, so disabling removes it from
    // that one even when the scene's terrain has changed since.
    std::weak_ptr<scene::terrain::PanoramaSphereTerrain> _listenedTerrain;
};

}  // namespace varmo::app::api

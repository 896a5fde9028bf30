#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "varmo/bridge/controller/MapControllerDelegate.h"

namespace varmo::sdk {
class ViewBase;
class ViewInfo;
}  // namespace varmo::sdk
namespace varmo::platform {
class Notification;
}

namespace varmo::bridge {

class EngineInterface;
class MapAppModule;
class NativeConnector;
class QMViewContainer;

/// The outcome of a view request, posted by its engine with no sender and the
/// user info "type" (int64), "viewName", "viewInfoName" (strings) and
/// "enginePtr" (the engine's address, int64); each controller takes only its
/// own engine's.
inline constexpr char kViewInfoAdded[] = "Z4rViewInfoAdded";
inline constexpr char kApplyViewInfoFailed[] = "Z4rApplyViewInfoFailed";
inline constexpr char kViewInfoChanged[] = "Z4rViewInfoChanged";

/// The host's controller of one container: it prepares (starts), activates,
/// pauses and resets the engine through the container and follows the
/// container's lifecycle notifications. When the engine has started it builds
/// the engine module, the engine interface, the native connector and the
/// engine's platform interface; when the engine stops it tears them down with
/// the public view objects. Main thread only (QMViewContainer says which):
/// a call from another thread, the process-wide settings' setters included,
/// is refused with one error line naming it.
class QMController {
public:
    /// Observes the container's notifications from now on.
    explicit QMController(std::shared_ptr<QMViewContainer> container);
    /// Pauses and resets the engine while still observing, so a running
    /// engine's module and view objects are torn down first. Destroyed from
    /// within a callback (one of the delegates', a view's, a GUI's), none of
    /// that happens before the host's call that delivered it returns: no
    /// callback reaches this controller any more, and the engine and the
    /// views are torn down (viewWillDestroyed included) then.
    virtual ~QMController();
    QMController(QMController const&) = delete;
    QMController& operator=(QMController const&) = delete;

    /// The host's receiver of view outcomes, held weakly: the host keeps it
    /// alive; once it is gone the outcomes go nowhere.
    ///@{
    void setDelegate(std::weak_ptr<MapControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<MapControllerDelegate> delegate() const { return _delegate.lock(); }
    ///@}

    /// False, with an error line naming the size, when the inner container
    /// is missing or its width or height is not a finite value above 0, and
    /// when the engine cannot start on what it would draw into (a window's
    /// drawable of no size or one larger than the driver draws at; the line
    /// names that size too): the host prepares again after layout. Otherwise
    /// starts the engine, which builds the bridge objects before this
    /// returns, and true.
    bool prepareEngine();
    /// Starts drawing (the frame timer) on a prepared engine; the delegate's
    /// addViews follows when no view was requested yet. Call it when the
    /// window is shown.
    void activateEngine();
    /// Stops drawing and keeps the engine and its views (a hidden window).
    void pauseEngine();
    /// Stops the engine: the views' objects are dropped (the delegate's
    /// viewWillDestroyed first); prepareEngine starts it again. Called from
    /// within a callback, the reset waits until the host's call that
    /// delivered it returns, and the lifecycle calls after it in that
    /// callback (prepareEngine answering true) wait behind it, in order.
    void resetEngine();
    /// Whether prepareEngine started the engine and it runs, and whether it
    /// also draws (activateEngine).
    ///@{
    bool isEnginePrepared() const;
    bool isEngineActive() const;
    ///@}

    /// The process's network settings, read at each request, so a host sets
    /// them before it adds views. The view-information service address the
    /// views' documents are requested from: the view's application name and
    /// kind follow it, after a "/" added when the address does not end in
    /// one; empty (the default) requests nothing and the views fail.
    ///@{
    static void setServiceAddress(std::string const& address);
    static std::string serviceAddress();
    ///@}
    /// The base address fonts are downloaded from: a font of name N is
    /// "<address>/N.otf", N percent-encoded. Unless a host sets its own, it
    /// is the service address followed by "font"; empty while neither is
    /// set, and fonts a style names then fall back to the default font.
    /// Engines made from now on take it, and an engine of a controller takes
    /// it again at each view request.
    ///@{
    static void setFontServiceAddress(std::string const& address);
    static std::string fontServiceAddress();
    ///@}
    /// The CA bundle TLS peers are verified against in place of the system's
    /// store; empty (the default) means the system's store. False, keeping
    /// the bundle in use, when the path names no readable file.
    ///@{
    static bool setTrustedCaFile(std::string const& path);
    static std::string trustedCaFile();
    ///@}

    /// Empty the tile caches: the SQLite file of every view, one view's tiles
    /// in memory, or the downloaded view documents. Nothing before the
    /// engine started; the next frames download what they need again.
    ///@{
    void clearDiskCache();
    void clearMemoryCache(std::string const& viewName);
    void clearViewInfoCaches();
    ///@}

    /// Registers a font from memory with the engine's font manager: true when
    /// that name is loaded already or the bytes are a font; false for empty
    /// bytes, bytes that are no font, and before the engine started.
    bool addFontWithName(std::string const& name, std::span<std::uint8_t const> fontData);

    /// 120 frames per second when enabled on a high-refresh display, else 60.
    ///@{
    void enableHighRefreshSupport(bool enable);
    bool highRefreshSupport() const { return _highRefreshSupport; }
    ///@}

    /// The back end, then the engine's own report.
    std::string getStateDescMessage() const;

    /// Drops the module, every view object (the delegate told first), the
    /// connector and the engine interface, and detaches the platform
    /// interface from the engine. A second call finds nothing to do.
    void dispose();
    /// Throws sdk::QMInitializeException "Not initialized", after an info
    /// line, unless the module is initialised.
    void initCheck() const;

    /// Views. Each request and removal throws like initCheck before the
    /// engine started. A request takes the inner container's size in points
    /// (0 x 0 without one), truncated, and a time-out of 5000 ms unless given.
    /// A name requested already is refused: the delegate's addViewFailed,
    /// nothing reaches the engine and nothing is recorded. Otherwise the
    /// engine makes the render view at once and reports its document in a
    /// later frame: the public object, viewAdded and the delegate's
    /// addViewSucceeded, or addViewFailed with the request kept until
    /// removeView. A panorama request builds a panorama view and its
    /// Wayscope the same way.
    ///@{
    static constexpr std::uint64_t kDefaultViewTimeout = 5000;
    void addView(std::shared_ptr<sdk::ViewInfo> const& viewInfo);
    void addView(std::shared_ptr<sdk::ViewInfo> const& viewInfo, std::uint64_t timeout);
    void addView(std::shared_ptr<sdk::ViewInfo> const& viewInfo, platform::Size viewSize);
    void addView(std::shared_ptr<sdk::ViewInfo> const& viewInfo, platform::Size viewSize, std::uint64_t timeout);
    ///@}
    /// Drops the request of that name and its object (the delegate's
    /// viewWillDestroyed, then clear) and posts the engine's removal of the
    /// render view, also for a name never requested.
    void removeView(std::string const& viewName);
    /// The public object of a built view (a sdk::VarmoMap for a map view, a
    /// sdk::Wayscope's view for a panorama); null before addViewSucceeded and
    /// after removeView.
    std::shared_ptr<sdk::ViewBase> getView(std::string const& viewName) const;
    /// Replaces the list of requested views without requesting anything.
    void setMapConfigs(std::vector<std::shared_ptr<sdk::ViewInfo>> configs);
    /// Posts the viewport (points) to the engine; the object gets the
    /// rectangle with a zero width or height made 1. Nothing for no object.
    void resizeSubView(std::shared_ptr<sdk::ViewBase> const& view, platform::Rect rect);

    /// Follows that container's lifecycle notifications (the constructor
    /// does it for its own container).
    void addObservers(QMViewContainer const& container);
    /// By the tokens addObservers received, whatever became of the container.
    void removeObservers();

    /// Whether any view object was made since the engine started.
    bool viewAdded() const { return _viewAdded; }
    /// A flag the host sets and reads back; the SDK does not act on it.
    ///@{
    bool requireEvent() const { return _requireEvent; }
    void setRequireEvent(bool requireEvent) { _requireEvent = requireEvent; }
    ///@}
    /// A number the host sets and reads back (how many views it asks for at
    /// first); the SDK does not act on it.
    ///@{
    std::int64_t initConfigCount() const { return _initConfigCount; }
    void setInitConfigCount(std::int64_t count) { _initConfigCount = count; }
    ///@}

    /// The container this controller was made with.
    std::shared_ptr<QMViewContainer> const& container() const { return _container; }
    /// Null before the engine started and after dispose.
    /// The engine-side objects behind the public ones; their types are
    /// declared only, for tools built with the engine.
    ///@{
    std::shared_ptr<MapAppModule> const& appModule() const { return _appModule; }
    std::shared_ptr<EngineInterface> const& engineInterface() const { return _engineInterface; }
    std::shared_ptr<NativeConnector> const& connector() const { return _retainedConnector; }
    ///@}

protected:
    /// The view management's: a public view object of a render view built for
    /// this controller, kept and registered with the connector under its
    /// name; viewAdded from then on.
    void keepViewObject(std::shared_ptr<sdk::ViewBase> const& view);
    /// A view requested from the engine and not removed yet.
    void keepRequestedView(std::shared_ptr<sdk::ViewInfo> viewInfo);
    /// The views' objects by name, and the requests not removed yet.
    ///@{
    std::map<std::string, std::shared_ptr<sdk::ViewBase>> const& subViews() const { return *_subViews; }
    std::vector<std::shared_ptr<sdk::ViewInfo>> const& requestedViews() const { return _mapConfigArray; }
    ///@}
    /// Builds the engine's record and asks the engine for the render view.
    void addViewInfo(std::shared_ptr<sdk::ViewInfo> const& viewInfo, platform::Size viewSize, std::uint64_t timeout);
    /// Makes, keeps and registers the object of a view the engine has built;
    /// null, with nothing stored, for a type that makes no object.
    std::shared_ptr<sdk::ViewBase> addViewBase(std::string const& viewName, std::int64_t type);
    /// The public object of a built view (rectangle in points): a map view
    /// object for type 0, a panorama view object for type 1, null for the
    /// others.
    virtual std::shared_ptr<sdk::ViewBase> makeViewObject(std::string const& viewName, platform::Rect rect,
                                                         std::int64_t type);

private:
    /// Takes over the engine, the views and the container of a controller
    /// destroyed within one of the host's calls, and follows the container
    /// in its place until that call has returned and it goes in turn.
    struct Heir {};
    QMController(Heir, QMController& dying);

    /// Queues `call` for when the host's call in progress returns, when
    /// called from within a callback and it `stops` the engine or another
    /// lifecycle call waits already; false, with nothing queued, otherwise.
    bool deferredWithinCallback(bool stops, std::function<void()> call);

    void onEngineStarted();
    void onEngineWillStop();
    void onEngineDidStop();
    void onResize();
    void onCreateConfigs();
    void onFrameDrawn() { onFrameEnded(true); }
    void onFrameNotDrawn() { onFrameEnded(false); }
    /// Tells each view object that is drawn and idle, once per settling.
    void onFrameEnded(bool drawn);
    void onAddViewSucceeded(platform::Notification const& notification);
    void onApplyViewInfoFailed(platform::Notification const& notification);
    void onChangeViewInfoSucceeded(platform::Notification const& notification);
    /// False for a notification of another engine, or any after dispose or
    /// to an heir.
    bool fromOwnEngine(platform::Notification const& notification) const;
    /// Whether the host still asks for a view of this name (added and not
    /// removed since).
    bool isRequested(std::string const& viewName) const;

    std::shared_ptr<MapAppModule> _appModule;
    std::shared_ptr<EngineInterface> _engineInterface;
    std::shared_ptr<QMViewContainer> _container;
    /// The engine's platform interface holds it weakly.
    std::shared_ptr<NativeConnector> _retainedConnector;
    using ViewObjects = std::map<std::string, std::shared_ptr<sdk::ViewBase>>;
    /// Shared with the engine's result functions of views still loading:
    /// emptied, never replaced, by dispose.
    std::shared_ptr<ViewObjects> _subViews = std::make_shared<ViewObjects>();
    std::vector<std::shared_ptr<sdk::ViewInfo>> _mapConfigArray;
    bool _viewAdded = false;
    bool _requireEvent = false;
    bool _highRefreshSupport = false;
    std::weak_ptr<MapControllerDelegate> _delegate;
    std::int64_t _initConfigCount = 0;
    /// Per view object: whether a frame was drawn since it was made, and
    /// whether it drew or loaded since it was last told it is idle.
    struct Settling {
        bool drew = false;
        bool unsettled = true;
    };
    std::map<std::string, Settling> _settling;
    /// Failures of content a view's document names that came before the
    /// view's object was made: view-information name and reason, told
    /// after addViewSucceeded.
    std::map<std::string, std::vector<std::pair<std::string, sdk::Failure>>> _heldFailures;
    /// The notification centre's observer tokens.
    std::vector<std::uint64_t> _observers;
    /// Made by a destructor within a host call: this one's own teardown is
    /// the deferred one.
    bool _heir = false;
    /// Lifecycle calls waiting for the host's call to return; set while
    /// one runs (or the destructor stops the engine), which then goes at once.
    int _waitingLifecycleCalls = 0;
    bool _lifecycleNow = false;
    /// Expires with the controller: a waiting call of one destroyed meanwhile
    /// does nothing.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace varmo::bridge

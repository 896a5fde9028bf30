/*
 * Runs the life of an engine and the common part of its frames, leaving the device and the _do
 * hooks to subclasses. Host calls arrive as commands in an API queue and an input queue, and
 * _preUpdate executes both at the head of a frame, before the scenes are updated. Slow work goes
 * to a background worker and returns as a completion on the API queue. initialize() makes the
 * queues, so it must come before start(). _preRender and _postRender bracket the drawing, while
 * isIdle() and nextWake() say whether another frame is needed and when.
 */
#include "varmo/app/AppEngineBase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "varmo/app/AppEngineGuard.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/app/IAppPlatformInterface.h"
#include "varmo/app/config/IViewInfo.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/app/input/touch/TouchEventReceiver.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/invoke/AsyncInvokableWorker.h"
#include "varmo/base/invoke/InvokableWorker.h"
#include "varmo/base/invoke/WorkArrival.h"
#include "varmo/base/time/FrameProfile.h"
#include "varmo/base/toolkit/HeapTuning.h"
#include "varmo/common/Log.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/factory/FontFactory.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/effect/IGraphicsCommand.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/policy/ILayerPolicy.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"
#include "varmo/view/factory/RenderViewFactory.h"
#include "varmo/view/RenderView.h"

namespace varmo::app {

using base::command::ICommand;
using base::command::Task;
using base::command::WaitingCancelCommand;
using base::invoke::PriorityNormal;
using common::kTagCore;
using common::log2Error;
using common::log2Info;
using common::log2Warn;

namespace {

// The empty manager handed out by reference for views without one.
std::shared_ptr<config::IViewManager> const _NullViewManager;

// Both the first budget of the API queue and the floor that _postRender clamps to, so waiting
// commands get some time even after a frame that drew in under a millisecond.
constexpr unsigned int kApiBudgetMilliseconds = 1;
// However long the drawing, host commands waiting get no more than this.
constexpr std::int64_t kApiBudgetCeilingMilliseconds = 1000;
// Set once in initialize(); unlike the API budget it is not adapted to the drawing time.
constexpr unsigned int kInputBudgetMilliseconds = 50;
constexpr unsigned int kBackgroundBudgetMilliseconds = 1;

// What a request's two commands share: the work, dropped once the completion
// has run (or been skipped) so that what it captured goes with it.
struct RequestState {
    // A pointer to a callable. When it is null the request is logged as failed, but its completion
    // still runs.
    IAppEngine::WorkFunction work;
    IAppEngine::WorkFunction completion;
    // Used for the log lines of a failed work function or completion.
    std::string name;
    // Set by a cancel and kept apart from the request command: a caller that
    // cancels and then drops its request (as an owner emptying its table of
    // pending requests does) still abandons the completion.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

// The command handed to the caller of requestProcessing.
class BackgroundRequest : public WaitingCancelCommand {
public:
    // Shares the flag with the RequestState, so the completion can read it after this command is
    // gone.
    explicit BackgroundRequest(std::shared_ptr<std::atomic<bool>> cancelled) : _cancelled(std::move(cancelled)) {}
    // The flag goes up before the base class cancels, so work that is already running, and can no
    // longer be taken back, still loses its completion. The release store pairs with the acquire
    // load made just before the completion would run.
    bool cancel() override {
        _cancelled->store(true, std::memory_order_release);
        return WaitingCancelCommand::cancel();
    }

private:
    std::shared_ptr<std::atomic<bool>> _cancelled;
};

// Started engines that keep freed heap memory. The allocator's settings are
// the whole process's: the last of them to stop lets them go.
std::atomic<int>& keepingEngines() {
    // Counts the started engines that asked for keepFreedHeapMemory: going from 0 to 1 applies the
    // settings, going from 1 to 0 takes them back.
    static std::atomic<int> engines{0};
    return engines;
}

}  // namespace

// Only stores what it is given. The queues, the font manager and the events are made in
// initialize().
AppEngineBase::AppEngineBase(AppInfo const& appInfo, std::string remoteFontLocation)
    : _viewSize(appInfo.graphicsDeviceInfo.viewSize),
      _appInfo(appInfo),
      _remoteFontLocation(std::move(remoteFontLocation)) {}

AppEngineBase::~AppEngineBase() { log2Info(kTagCore, "Engine{%ld} destroyed", static_cast<long>(_engineId)); }

// Runs one step under the guard shared by the engines and turns an exception into log lines, so
// callers learn of a failure only from the log or from a result the step did not set. What the
// step did before it threw stays done.
template <class Step>
void AppEngineBase::_guarded(const char* errorText, Step&& step) {
    // The lock is declared after this handle and is therefore released before it. It is also taken
    // outside the try block, so the catch branches still log while holding it.
    auto const guard = AppEngineGuard::GetInstance();
    base::concurrency::LockGuard<AppEngineGuard> hold(*guard);
    try {
        step();
    } catch (std::exception const& e) {
        log2Info(kTagCore, "%s", errorText);
        log2Info(kTagCore, "Engine{%ld}: %s", static_cast<long>(_engineId), e.what());
    } catch (...) {
        log2Info(kTagCore, "%s", errorText);
    }
}

void AppEngineBase::_dispatchEngineEvent(base::event::Event const& event) { dispatch(event); }

// Logs a failure that repeats frame after frame just once: the last message is remembered per step
// and view, and an equal one is skipped. The messages A, A, B, A give three log lines: A, B and A
// again. what must not be null, as it is compared with a string.
void AppEngineBase::_reportFrameFailure(const char* step, view::IRenderView const* view, const char* what) {
    // The key names the view as well, so one step failing in two views is logged for both: "view
    // main scene update" for a view called main, but plain "API commands" for a step without a
    // view.
    std::string subject = view != nullptr ? "view " + view->getName() + " " : std::string();
    subject.append(step);
    std::string& last = _frameFailures[subject];
    if (last == what) {
        return;
    }
    last = what;
    log2Error(kTagCore, "Engine{%ld}: %s failed, its work of this frame is dropped: %s",
              static_cast<long>(_engineId), subject.c_str(), what);
}

// ---- lifecycle ----

void AppEngineBase::initialize() {
    _guarded("Error while start", [this] {
        // The allocator's settings are the whole process's: changed only
        // when the host asked for it.
        if (_appInfo.keepFreedHeapMemory && !base::toolkit::KeepFreedHeapMemory()) {
            log2Warn(kTagCore, "the allocator did not take the settings that keep freed heap memory");
        }
        _engineId = base::toolkit::TimerT<std::chrono::seconds>::GetCurrentTimeT();
        _frameTimer.start();

        auto apiQueue = std::make_shared<base::invoke::InvokableWorker>(true);
        apiQueue->setExcutionTime(kApiBudgetMilliseconds);
        _apiQueue = apiQueue;
        auto background = std::make_shared<base::invoke::AsyncInvokableWorker>(true);
        background->setExcutionTime(kBackgroundBudgetMilliseconds);
        _backgroundWorker = background;
        auto inputQueue = std::make_shared<base::invoke::InvokableWorker>(false);
        inputQueue->setExcutionTime(kInputBudgetMilliseconds);
        _inputQueue = inputQueue;

        // A reference, so the slash is added to the engine's own copy of the application
        // information and later readers of assetPath see it too. "data" becomes "data/", and
        // "data/" stays as it is.
        std::string& root = _appInfo.paths.assetPath;
        // No root stays no root: "/" would open the whole file system to
        // asset names.
        if (!root.empty() && root.back() != '/') {
            root += '/';
        }
        // The asset manager is optional; without one the paths stay in the application
        // information.
        if (_appInfo.assetManager) {
            _appInfo.assetManager->setRootPath(root);
            _appInfo.assetManager->setDocumentDirectoryPath(_appInfo.paths.documentPath);
            _appInfo.assetManager->setCacheDirectoryPath(_appInfo.paths.cachePath);
        }

        _fontManager = geometry::factory::FontFactory::CreateFontManager(
            EngineFontHost(*this), _remoteFontLocation, geometry::font::FontCacheOption{8, 16, 4194304});
        _fontManager->initialize();

        // The frame steps below dispatch these same objects again and again instead of building an
        // event for a frame.
        _updateEvent = base::event::Event(this, kEventUpdate);
        _postUpdateEvent = base::event::Event(this, kEventPostUpdate);
        _drawFinishedEvent = base::event::Event(this, kEventDrawFinished);
        _preRenderEvent = base::event::Event(this, kEventPreRender);
        _postRenderEvent = base::event::Event(this, kEventPostRender);
        _inputEvent = base::event::Event(this, kEventInput);
        // A freshly initialised engine counts as stopped. Otherwise start() would return at its
        // first check, and requestProcessing would queue work for a worker not yet started. It is
        // set before the hook, which therefore sees a stopped engine.
        _stopped = true;

        _doInitialize();
        log2Info(kTagCore, ">>> Initialize appEngine[RELEASE]{%ld}", static_cast<long>(_engineId));
    });
}

void AppEngineBase::start() {
    _guarded("Error while start", [this] {
        // A second start() without a stop() between does nothing, which also keeps the count of
        // heap-keeping engines right.
        if (!_stopped) {
            return;
        }
        _stopped = false;
        // initialize() has applied the settings already, but the last stop() takes them back, so
        // the first such engine to start again must renew them. The order of the && keeps engines
        // without the option out of the count.
        if (_appInfo.keepFreedHeapMemory && keepingEngines()++ == 0) {
            base::toolkit::KeepFreedHeapMemory();
        }
        // Clearing comes before starting: commands queued while the engine was stopped, even
        // between initialize() and the first start(), are dropped rather than run late. The queues
        // must exist by now.
        for (auto const& worker : {_apiQueue, _backgroundWorker, _inputQueue}) {
            worker->clear();
            worker->start();
        }
        // Completions put off in an earlier run must not turn up in the first frame of this one.
        _requestFrames->deferred.clear();
        _doStart();
        log2Info(kTagCore, ">>> Start appEngine[RELEASE]{%ld}", static_cast<long>(_engineId));
    });
}

// Lets go of what the running engine holds but keeps its views: they are cleared, not released,
// and stay in the list and the name table for the next start().
void AppEngineBase::stop() {
    _guarded("Error while stop", [this] {
        if (_stopped) {
            return;
        }
        // Raised before anything else, so a completion run further down that makes a new request
        // gets one that is never queued.
        _stopped = true;
        // A stopped map builds no tile: what its tiles, bodies and caches
        // held goes back to the system as they are freed, else each worker's
        // arena keeps the most it ever held and a map started again takes
        // new memory beside it.
        bool const lastKeeping = _appInfo.keepFreedHeapMemory && --keepingEngines() == 0;
        // The settings go back before the views are cleared, so that the memory freed below is no
        // longer kept. The second step, after _doStop(), hands back what has been freed by then.
        if (lastKeeping) {
            base::toolkit::StopKeepingFreedHeapMemory();
        }
        _apiQueue->stop();
        // Completions waiting for the next frame would find none after a stop, so they run here,
        // on the stopping thread and while the guard is held.
        _runDeferredCompletions();
        _backgroundWorker->stop();
        _inputQueue->stop();
        for (auto const& view : _renderViews) {
            view->clear();
        }
        clear();
        // Comes after the views are cleared, because the generic engine has its device only until
        // this hook and the views were created with that device.
        _doStop();
        if (lastKeeping) {
            base::toolkit::HandBackFreedHeapMemory();
        }
        log2Info(kTagCore, "Engine{%ld} stopped.", static_cast<long>(_engineId));
    });
}

void AppEngineBase::pause() {
    _guarded("Error while pause", [this] {
        if (_paused) {
            return;
        }
        // Independent of _stopped: start() and stop() leave this flag alone, so an engine paused
        // before a stop is still paused after the next start. While it is set, _preUpdate returns
        // before it executes any queue.
        _paused = true;
        _inputQueue->stop();
        _resetTouches();
        _doPause();
        log2Info(kTagCore, "Engine{%ld} paused", static_cast<long>(_engineId));
    });
}

void AppEngineBase::resume() {
    _guarded("Error while resume.", [this] {
        if (!_paused) {
            return;
        }
        _paused = false;
        // pause() reset the touches too; doing it again drops what arrived in the meantime, so no
        // gesture continues across the pause.
        _resetTouches();
        _inputQueue->clear();
        _doResume();
        log2Info(kTagCore, "Engine{%ld} resumed.", static_cast<long>(_engineId));
    });
}

void AppEngineBase::release() {
    _guarded("Error while release", [this] {
        // The queues and the font manager are checked because release() may follow an initialize()
        // that never ran or failed half way. The worker goes before the API queue, since its tasks
        // post their completions there.
        if (_backgroundWorker) {
            _backgroundWorker->release();
        }
        if (_apiQueue) {
            _apiQueue->release();
        }
        _runDeferredCompletions();
        _doRelease();
        if (_fontManager) {
            _fontManager->release();
        }
        log2Info(kTagCore, "Engine{%ld} released.", static_cast<long>(_engineId));
    });
}

void AppEngineBase::ReleaseSingltonInstance() {
    {
        // The inner block ends the lock before ReleaseInstance() below; the guard must not be
        // dropped while this thread still holds it.
        auto const guard = AppEngineGuard::GetInstance();
        base::concurrency::LockGuard<AppEngineGuard> hold(*guard);
        // The asset managers belong to their application descriptions here;
        // there is no process-wide one to drop.
    }
    AppEngineGuard::ReleaseInstance();
}

void AppEngineBase::setViewSize(Size const& size) {
    // Stored first because the hook takes no argument and has to read the size from here. This
    // call does not go through _guarded, so an exception from the hook reaches the caller.
    _viewSize = size;
    _updateViewSize();
}

// ---- views ----

AppEngineBase::RenderViewPtr AppEngineBase::createRenderView(std::string const& name, Rectangle const& rectangle,
                                                             content::ContentManagerOption const& option) {
    RenderViewPtr made;
    // _guarded returns nothing, so the lambda fills made by reference. It stays null when there is
    // no device or when the creation throws.
    _guarded("Error while create render view", [&] {
        auto const found = _renderViewTable.find(name);
        if (found != _renderViewTable.end()) {
            // A known name returns the existing view unchanged; the rectangle and the option of
            // this call are ignored.
            made = found->second;
            return;
        }
        made = _createRenderView(name, rectangle, option);
    });
    return made;
}

AppEngineBase::RenderViewPtr AppEngineBase::_createRenderView(std::string const& name, Rectangle const& rectangle,
                                                              content::ContentManagerOption const& option) {
    // Asked at each creation rather than stored, since the device may come and go with start() and
    // stop().
    graphics::device::IGraphicsDevice* const device = _getGraphicsDevice();
    if (device == nullptr) {
        // A view initialised against no device would fail at its first
        // drawing; a stopped generic engine has none.
        log2Error(kTagCore, "render view %s not created: the engine has no graphics device", name.c_str());
        return nullptr;
    }
    RenderViewPtr const made =
        view::factory::CreateRenderView(name, device, option, _fontManager, _appInfo.assetManager,
                                        geometry::factory::CreateRenderViewScene());
    // The view enters the tables only after it is initialised and has its viewport, so an
    // exception up to then leaves no half-made view behind.
    made->initialize();
    made->setViewport(rectangle);
    return _addRenderView(made);
}

// Expects a name not yet in use: emplace would leave the old table entry in place while the list
// gained a second view. createRenderView checks this first. The returned reference points into the
// vector and holds only until views are added or removed.
AppEngineBase::RenderViewPtr const& AppEngineBase::_addRenderView(RenderViewPtr const& view) {
    _renderViews.push_back(view);
    _renderViewTable.emplace(view->getName(), view);
    // Keyed by the address of the view, and the manager is given that same raw pointer, so the
    // entry has to go whenever the view does.
    _touchEventManagers.emplace(view.get(), std::make_shared<input::touch::TouchEventManager>(this, view.get()));
    if (_touchEventReceiver) {
        _touchEventReceiver->addRenderView(view);
    }
    if (auto const& scene = view->getSceneManager()) {
        scene->update();
    }
    return _renderViews.back();
}

// Takes a view apart in the reverse direction of its use: touches first, then the view manager,
// then the view and its table entries. An unknown name is just logged.
void AppEngineBase::removeRenderView(std::string const& name) {
    _guarded("Error while remove render view", [&] {
        auto const found = _renderViewTable.find(name);
        if (found == _renderViewTable.end()) {
            log2Info(kTagCore, "없는 render view를 지우려 함. %s", name.c_str());
            return;
        }
        // A copy, not a reference: it keeps the view alive after the list and the table have
        // dropped it, and the last line still needs its address.
        RenderViewPtr const view = found->second;
        if (_touchEventReceiver) {
            _touchEventReceiver->removeReceiverInfo(name);
        }
        auto const manager = _viewManagers.find(name);
        if (manager != _viewManagers.end()) {
            // Taken out of the table before it is released, so a lookup made during the release no
            // longer finds it. The local copy keeps the manager alive meanwhile.
            ViewManagerPtr const released = manager->second;
            _viewManagers.erase(manager);
            if (released) {
                released->release();
            }
        }
        view->release();
        for (auto it = _renderViews.begin(); it != _renderViews.end(); ++it) {
            if (*it == view) {
                // The erase invalidates the iterator, so the loop has to end here; a view is in
                // the list once.
                _renderViews.erase(it);
                break;
            }
        }
        _renderViewTable.erase(name);
        _touchEventManagers.erase(view.get());
    });
}

AppEngineBase::ViewManagerPtr AppEngineBase::makeView(RenderViewPtr const& view,
                                                      std::shared_ptr<config::IViewInfo> const& viewInfo) {
    if (!view || !viewInfo) {
        log2Error(kTagCore, "makeView without a view or view information");
        return nullptr;
    }
    // Touches under way and queued input were aimed at the content about to be replaced. The reset
    // covers the whole engine, not just this view.
    _resetTouches();
    if (_inputQueue) {
        _inputQueue->clear();
    }
    auto const found = _viewManagers.find(view->getName());
    if (found != _viewManagers.end() && found->second) {
        // A view keeps its manager for life: new view information goes to the existing one, and
        // createViewManager is asked only when there is none.
        ViewManagerPtr const manager = found->second;
        manager->createView(viewInfo);
        return manager;
    }
    ViewManagerPtr const manager = viewInfo->createViewManager(this, view.get());
    if (!manager) {
        log2Error(kTagCore, "no view manager for render view %s", view->getName().c_str());
        return nullptr;
    }
    // Stored before initialize() and createView(), so that getViewManager already finds it if it
    // is called from them. The assignment also replaces an entry that holds null.
    _viewManagers[view->getName()] = manager;
    manager->initialize();
    manager->createView(viewInfo);
    return manager;
}

void AppEngineBase::resetRenderView(std::string const& name) { (void)_renderViewTable.find(name); }

AppEngineBase::ViewManagerPtr const& AppEngineBase::getViewManager(view::IRenderView* view) {
    if (view == nullptr) {
        return _NullViewManager;
    }
    auto const found = _viewManagers.find(view->getName());
    // Both branches name objects that outlive the call, so the reference is valid. A literal
    // nullptr here would create a temporary and return a dangling reference. A reference into the
    // table holds until that view's entry is erased.
    return found != _viewManagers.end() ? found->second : _NullViewManager;
}

AppEngineBase::RenderViewPtr AppEngineBase::getRenderView(std::string const& name) const {
    auto const found = _renderViewTable.find(name);
    return found != _renderViewTable.end() ? found->second : nullptr;
}

AppEngineBase::TouchEventManagerPtr AppEngineBase::getTouchEventManager(view::IRenderView* view) {
    if (view == nullptr) {
        return nullptr;
    }
    // The pointer serves only as a key and is not dereferenced. Null gives null, but a view the
    // engine does not know is a caller's error and throws.
    auto const found = _touchEventManagers.find(view);
    if (found == _touchEventManagers.end()) {
        throw std::logic_error("invalid render view");
    }
    return found->second;
}

void AppEngineBase::_createTouchEventManager() {
    // _addRenderView registers a view with the receiver only if one exists, so views added before
    // this call are not registered there.
    _touchEventReceiver = std::make_shared<input::touch::TouchEventReceiver>(this);
}

void AppEngineBase::_resetTouches() {
    // The receiver is optional, so pause(), resume() and makeView() may call this without
    // checking.
    if (_touchEventReceiver) {
        _touchEventReceiver->resetAll();
    }
}

void AppEngineBase::_releaseAllView() {
    // The managers are released while their views still exist, since each was created with a raw
    // pointer to its view. Their entries stay in the table until the views are done.
    for (auto const& [name, manager] : _viewManagers) {
        if (manager) {
            manager->release();
        }
    }
    // These hold raw view pointers as well and therefore go before the views are released.
    _touchEventManagers.clear();
    for (auto const& view : _renderViews) {
        if (auto const& scene = view->getSceneManager()) {
            scene->disableAllLayer();
        }
        view->release();
    }
    _touchEventReceiver.reset();
    // Removes the views from last to first. The name table still shares their ownership, so no
    // view is destroyed through this loop alone; that can happen at the earliest when the table is
    // cleared next.
    while (!_renderViews.empty()) {
        _renderViews.pop_back();
    }
    _renderViewTable.clear();
    _viewManagers.clear();
    _platformInterface.reset();
}

// ---- commands and work ----

void AppEngineBase::invoke(std::shared_ptr<ICommand> const& command) {
    // Before initialize() there is no queue, and the command is dropped without a message.
    // Otherwise it waits for the next frame, or a later one if the time budget runs out.
    if (_apiQueue) {
        _apiQueue->invoke(command, PriorityNormal);
    }
}

void AppEngineBase::invokeInputCommand(std::shared_ptr<ICommand> const& command) {
    if (_inputQueue) {
        _inputQueue->invoke(command, PriorityNormal);
    }
}

std::shared_ptr<ICommand> AppEngineBase::requestProcessing(WorkFunction const& work, WorkFunction const& completion,
                                                           std::string const& name) {
    // A request is made of two commands. The first runs the work on the background worker and then
    // posts the second to the API queue, so the completion runs where frames execute that queue.
    // Both share this state and take nothing from the engine itself, so they do not depend on its
    // lifetime.
    auto const state = std::make_shared<RequestState>();
    state->work = work;
    state->completion = completion;
    state->name = name;
    auto request = std::make_shared<BackgroundRequest>(state->cancelled);
    // A stopped or uninitialised engine returns a request that has no task and is never queued, so
    // neither function runs. It is not null, and the caller may cancel it as usual.
    if (_stopped || !_backgroundWorker || !_apiQueue) {
        return request;
    }
    auto const completionCommand = std::make_shared<WaitingCancelCommand>();
    // The task captures its own share of the queue, so posting the completion does not reach
    // through the engine from the worker thread.
    std::shared_ptr<base::invoke::IInvokable> const apiQueue = _apiQueue;

    request->setTask(std::make_shared<Task>([state, completionCommand, apiQueue] {
        // A throwing work function must not end the worker thread, and the
        // completion still runs so the caller's object is not left waiting.
        try {
            if (!state->work) {
                throw std::bad_function_call();
            }
            (*state->work)();
        } catch (std::exception const& e) {
            log2Error(kTagCore, "request %s failed: %s", state->name.c_str(), e.what());
        } catch (...) {
            log2Error(kTagCore, "request %s failed with an unknown exception", state->name.c_str());
        }
        // Outside the try block, so the completion is posted whether the work succeeded or threw.
        apiQueue->invoke(completionCommand, PriorityNormal);
    }));

    // Weak to avoid a ring: the request owns its task, which owns the completion command, whose
    // task owns finish. A strong pointer back to the request would keep all of them alive.
    std::weak_ptr<ICommand> const weakRequest = request;
    auto finish = [state, weakRequest] {
        auto const owner = weakRequest.lock();
        // Read at the last moment, so a cancel made after the work has finished, but before its
        // completion runs, still counts.
        if (!state->cancelled->load(std::memory_order_acquire)) {
            try {
                if (state->completion && *state->completion) {
                    (*state->completion)();
                }
            } catch (std::exception const& e) {
                log2Error(kTagCore, "completion of %s failed: %s", state->name.c_str(), e.what());
            } catch (...) {
                log2Error(kTagCore, "completion of %s failed with an unknown exception", state->name.c_str());
            }
        }
        // Drop the work outside any command lock: what it captured may well
        // look at the request while it goes.
        state->work.reset();
        state->completion.reset();
        // A caller may keep its request for long; emptying the task frees the state and the
        // completion command captured in it.
        if (owner) {
            owner->setTask(nullptr);
        }
    };
    auto const frames = _requestFrames;
    // Remembers the frame in which the request was made, so its completion cannot run within that
    // same frame, however fast the work is. With begun at 7, a completion reached while it is
    // still 7 is put into deferred; the next _preUpdate raises it to 8 and queues the completion
    // again. One first reached at 8 runs at once.
    std::uint64_t const requestFrame = frames->begun.load(std::memory_order_acquire);
    completionCommand->setTask(std::make_shared<Task>([finish = std::move(finish), frames, requestFrame] {
        if (frames->begun.load(std::memory_order_acquire) == requestFrame) {
            // Wraps finish itself, not this check, so a completion is put off at most once.
            frames->deferred.push_back(base::command::MakeCommand(finish));
            return;
        }
        finish();
    }));

    // Queued last: the worker may run the request at once and post the completion, whose task must
    // be set by then.
    _backgroundWorker->invoke(request, PriorityNormal);
    return request;
}

void AppEngineBase::_runDeferredCompletions() {
    // A completion may make requests of its own; those wait for a frame.
    for (auto const& completion : std::exchange(_requestFrames->deferred, {})) {
        // Executed directly, because both callers have already stopped or released the API queue.
        completion->execute();
    }
}

// ---- frame ----

void AppEngineBase::needDrawing() {
    // The flag is raised before the signal, so a loop woken by it finds isIdle() false.
    _needDrawing = true;
    base::invoke::signalWorkArrived();
}

bool AppEngineBase::isIdle() const {
    // A missing queue, or one of another type, counts as empty, since the cast then gives null.
    // The background worker is not asked: its work matters to a frame only once the completion
    // reaches the API queue.
    auto const queued = [](std::shared_ptr<base::invoke::IInvokable> const& queue) {
        auto const* worker = dynamic_cast<base::invoke::InvokableWorker const*>(queue.get());
        return worker != nullptr && !worker->isIdle();
    };
    // A stopped or paused engine is reported as not idle, so false does not by itself mean that
    // there is something to draw.
    if (_stopped || _paused || _needDrawing || !_requestFrames->deferred.empty() || queued(_apiQueue) ||
        queued(_inputQueue)) {
        return false;
    }
    // A label font still downloading redraws the labels in it when it lands.
    if (_fontManager && _fontManager->getPendingCount() != 0) {
        return false;
    }
    for (auto const& view : _renderViews) {
        if (view->getNeedDrawingAtNextFrame()) {
            return false;
        }
        auto const& content = view->getContentManager();
        if (content && (content->getPendingCount() != 0 || content->hasQueuedWork())) {
            return false;
        }
    }
    return true;
}

std::optional<base::time::TimePoint> AppEngineBase::nextWake() const {
    if (_stopped || _paused) {
        return std::nullopt;
    }
    // Starts from the time the parts asked for and takes the earliest tile retry of the layers if
    // that comes sooner: parts at 500 ms and layers at 300 and 800 ms give 300. The result may
    // already lie in the past; empty means nothing is waiting for a time.
    std::optional<base::time::TimePoint> next = _partsWake;
    for (auto const& view : _renderViews) {
        auto const& scene = view->isValid() ? view->getSceneManager() : nullptr;
        if (!scene) {
            continue;
        }
        // Not the id table: a style's layer may take the id of the content
        // layer whose tiles are owed a retry.
        for (auto const& layer : scene->getOrderedLayers()) {
            auto const& policy = layer ? layer->getPolicy() : nullptr;
            auto const due = policy ? policy->nextRetry() : std::nullopt;
            if (due && (!next || *due < *next)) {
                next = due;
            }
        }
    }
    return next;
}

void AppEngineBase::wakeAt(base::time::TimePoint when) {
    // Keeps the earliest time: after 300 ms, a call with 500 ms changes nothing. Each running
    // frame empties it again.
    if (!_partsWake || when < *_partsWake) {
        _partsWake = when;
    }
}

bool AppEngineBase::_preUpdate() {
    // The lap is taken before the check for a stopped or paused engine. Calls made during a pause
    // thus use up the time, and the first frame after it does not get the whole pause as one tick.
    _elapsedMilliseconds = static_cast<std::uint32_t>(_frameTimer.lap());
    for (auto const& view : _renderViews) {
        view->setTickMilliseconds(_elapsedMilliseconds);
    }
    if (_stopped || _paused) {
        return false;
    }
    base::time::FrameProfile::frameBegins();
    // Parts still waiting name their time again in this frame.
    _partsWake.reset();
    // Sent before the input queue is executed, so commands its listeners queue can still run in
    // this frame.
    _dispatchEngineEvent(_inputEvent);
    // Must come before the API queue runs: from here on, completions of requests made in earlier
    // frames are no longer put off.
    _requestFrames->begun.fetch_add(1, std::memory_order_acq_rel);
    for (auto const& completion : std::exchange(_requestFrames->deferred, {})) {
        _apiQueue->invoke(completion, PriorityNormal);
    }
    // Input, host commands, update event, then scenes: what the first three change is picked up by
    // the scene updates of the same frame.
    _frameStep("input commands", nullptr, [this] { _inputQueue->execute(); });
    _frameStep("API commands", nullptr, [this] { _apiQueue->execute(); });
    _frameStep("update event", nullptr, [this] { _dispatchEngineEvent(_updateEvent); });
    // By index: a scene update may remove a view.
    for (std::size_t i = 0; i < _renderViews.size(); ++i) {
        // A copy, because an update that removes the view would otherwise destroy it, or shift the
        // list, under the running call.
        RenderViewPtr const view = _renderViews[i];
        _frameStep("scene update", view.get(), [&view] { view->updateScene(); });
        _needDrawing = _needDrawing || view->getNeedDrawingAtNextFrame();
    }
    // Tiles are asked again while the scene is drawn: one whose back-off has
    // ended needs a drawn frame even when nothing else changed.
    if (!_needDrawing) {
        // _partsWake was emptied above, so this sees just the times named again during this frame,
        // besides the layers' retries.
        auto const wake = nextWake();
        _needDrawing = wake && *wake <= base::time::steadyNow();
    }
    return true;
}

void AppEngineBase::_preRender() {
    // Taken before the event, so the work of pre-render listeners counts as drawing time.
    // _postRender stops the clock before its own event, whose listeners are not counted.
    _drawBegan = base::time::steadyNow();
    _dispatchEngineEvent(_preRenderEvent);
}

void AppEngineBase::_postRender() {
    // Host commands that wait get as much of the next frame as this one's
    // drawing took: a fixed slice would let a long queue of adds take a
    // number of frames that grows with the queue, each drawing everything
    // added so far, so adding n objects would cost n squared.
    auto const drawn =
        std::chrono::duration_cast<std::chrono::milliseconds>(base::time::steadyNow() - _drawBegan).count();
    // A drawing of 0 ms gives the API queue 1 ms, one of 40 ms gives 40, and one of 2500 ms gives
    // the ceiling of 1000.
    if (_apiQueue) {
        _apiQueue->setExcutionTime(static_cast<unsigned int>(
            std::clamp<std::int64_t>(drawn, kApiBudgetMilliseconds, kApiBudgetCeilingMilliseconds)));
    }
    // Cleared before the event, so a needDrawing() call from a listener survives into the next
    // frame. The views are then asked again, since drawing may have left them something to do.
    _needDrawing = false;
    _dispatchEngineEvent(_postRenderEvent);
    for (auto const& view : _renderViews) {
        _needDrawing = _needDrawing || view->getNeedDrawingAtNextFrame();
    }
}

void AppEngineBase::_postUpdate() {
    _dispatchEngineEvent(_postUpdateEvent);
    // The frame's taps have been read by the consumers of events 0 and 1.
    for (auto it = _renderViews.rbegin(); it != _renderViews.rend(); ++it) {
        // Looked up directly rather than through getTouchEventManager, which throws for a view
        // without an entry.
        auto const found = _touchEventManagers.find(it->get());
        if (found != _touchEventManagers.end() && found->second) {
            found->second->finishRead();
            found->second->clearSucceeded();
        }
    }
}

bool AppEngineBase::_viewCreated() const {
    // One view manager reporting its view as created is enough; without managers the answer is
    // false.
    for (auto const& [name, manager] : _viewManagers) {
        if (manager && manager->getState()) {
            return true;
        }
    }
    return false;
}

// ---- state report ----

std::string AppEngineBase::getEngineState() {
    // Builds a plain text report of the device, the views and the run state. Only views whose
    // manager reports them as created get the lists of passes, collectors and the camera line.
    std::ostringstream out;
    SystemInfo const& system = _appInfo.systemInfo;
    auto const& device = _appInfo.graphicsDeviceInfo;
    out << "DeviceInfo\n";
    out << "DeviceName : " << system.deviceName << '\n';
    out << "DeviceVersion : " << system.deviceVersion << '\n';
    out << "OSType : " << static_cast<unsigned int>(system.osType) << '\n';
    out << "OSVersion : " << system.osVersion << '\n';
    out << "SDKVersion : " << _appInfo.sdkVersion << '\n';
    out << "DocumentPath : " << _appInfo.paths.documentPath << '\n';
    out << "ViewSize : " << _viewSize.width << ", " << _viewSize.height << '\n';
    out << "density : " << device.density << ", ppi : " << device.ppi << '\n';
    out << "AppName : " << _appInfo.appName << '\n';
    out << "========================\n";
    out << "RenderView Infos\n";
    for (auto const& view : _renderViews) {
        ViewManagerPtr const& manager = getViewManager(view.get());
        // Without a manager the data is a default object, and the output below does not read its
        // names.
        config::ViewInfoData const data = manager ? manager->getViewData() : config::ViewInfoData{};
        bool const created = manager && manager->getState();
        auto const& rectangle = view->getViewport().getRectangle();
        // A view without a manager has no view data to name.
        out << "appName : " << (manager ? data.appName : std::string()) << ", viewInfoName : "
            << (manager ? data.viewInfoName : std::string()) << ", size : " << rectangle.width << ", "
            << rectangle.height << ", State : " << (created ? "created" : "not created") << '\n';
        if (created) {
            if (auto const technique = view->getEffectTechnique()) {
                out << "Graphics Operations\n";
                for (std::uint32_t i = 0; i < technique->getRenderPassCount(); ++i) {
                    out << "---RenderPass(" << i << ")---\n";
                    for (auto const& command : technique->getOperations(i)) {
                        // A null command still gives an empty line, so the number of lines matches
                        // the number of operations.
                        out << (command ? command->getName() : std::string()) << '\n';
                    }
                }
                out << "-------------------\n";
            }
            out << "Collector : Renderables\n";
            for (auto const& [name, collector] : view->getShapeCollectorTable()) {
                out << name << " : " << static_cast<unsigned int>(collector ? collector->getRenderableCount() : 0)
                    << '\n';
            }
            out << "----------------------------\n";
            auto const& scene = view->getSceneManager();
            auto const camera = scene ? scene->getCamera() : nullptr;
            if (camera) {
                auto const& position = camera->getAbsolutePosition();
                // Stays 0 when the scene has no terrain or the terrain has no tile system, so
                // level 0 in the report may also mean that it is unknown.
                int level = 0;
                if (auto const& terrain = scene->getTerrain()) {
                    if (auto const tileSystem = terrain->getTileSystem()) {
                        level = tileSystem->getLevelAtHeight(position.z);
                    }
                }
                // The cast cuts the fraction towards zero: 12.9 is shown as 12 and -12.9 as -12.
                out << "position : " << static_cast<long long>(position.x) << ", "
                    << static_cast<long long>(position.y) << ", level : " << level << '\n';
            }
        }
        out << "- - - - - - - - - - - - - - -\n";
    }
    out << "========================\n";
    // Stopped takes precedence: an engine that is both paused and stopped is reported as stopped.
    out << "Engine state : " << (_stopped ? "stopped" : (_paused ? "paused" : "running")) << '\n';
    return out.str();
}

}  // namespace varmo::app

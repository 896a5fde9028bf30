#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/app/IAppEngine.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/invoke/IInvokable.h"
#include "varmo/base/time/Clock.h"
#include "varmo/base/toolkit/TimerT.h"

namespace varmo::app {

// Everything of the engine but the graphics back end, which the concrete
// engines add through the protected hooks. Render thread only, except
// invoke, invokeInputCommand and the request work.
class AppEngineBase : public base::event::EventDispatcherBase<IAppEngine> {
public:
    using ViewManagerPtr = std::shared_ptr<config::IViewManager>;
    using TouchEventManagerPtr = std::shared_ptr<input::touch::ITouchEventManager>;

    // The remote font location is the base address of the font service; empty
    // means fonts come only from the assets, the host and the disk cache.
    explicit AppEngineBase(AppInfo const& appInfo, std::string remoteFontLocation = std::string());
    ~AppEngineBase() override;
    AppEngineBase(AppEngineBase const&) = delete;
    AppEngineBase& operator=(AppEngineBase const&) = delete;

    RenderViewPtr createRenderView(std::string const& name, Rectangle const& rectangle,
                                   content::ContentManagerOption const& option) override;
    ViewManagerPtr makeView(RenderViewPtr const& view, std::shared_ptr<config::IViewInfo> const& viewInfo) override;
    void resetRenderView(std::string const& name) override;
    ViewManagerPtr const& getViewManager(view::IRenderView* view) override;
    void removeRenderView(std::string const& name) override;
    RenderViewPtr getRenderView(std::string const& name) const override;
    void invoke(std::shared_ptr<base::command::ICommand> const& command) override;
    void invokeInputCommand(std::shared_ptr<base::command::ICommand> const& command) override;
    std::shared_ptr<base::command::ICommand> requestProcessing(WorkFunction const& work,
                                                              WorkFunction const& completion,
                                                              std::string const& name) override;
    std::shared_ptr<geometry::font::IFontManager> const& getFontManager() const override { return _fontManager; }
    std::shared_ptr<content::asset::AssetManager> const& getAssetManager() const override {
        return _appInfo.assetManager;
    }
    void start() override;
    void stop() override;
    void initialize() override;
    void release() override;
    void pause() override;
    void resume() override;
    // Also signals the work's arrival: a host's call may ask for a frame.
    void needDrawing() override;
    bool isIdle() const override;
    std::optional<base::time::TimePoint> nextWake() const override;
    void wakeAt(base::time::TimePoint when) override;
    TouchEventManagerPtr getTouchEventManager(view::IRenderView* view) override;
    input::touch::ITouchEventReceiver* getTouchEventReceiver() const override { return _touchEventReceiver.get(); }
    std::uint32_t getElapsedTimeForCurrentFrame() const override { return _elapsedMilliseconds; }
    bool isActive() const override { return !_stopped; }
    AppInfo const& getAppInfo() const override { return _appInfo; }
    RenderViewList const& getRenderViews() const override { return _renderViews; }
    void setAppPlatformInterface(std::shared_ptr<IAppPlatformInterface> const& platformInterface) override {
        _platformInterface = platformInterface;
    }
    std::shared_ptr<IAppPlatformInterface> const& getAppPlatformInterface() const override {
        return _platformInterface;
    }
    Size getViewSize() const override { return _viewSize; }
    void setViewSize(Size const& size) override;
    std::string getEngineState() override;

    bool isStopped() const { return _stopped; }
    bool isPaused() const { return _paused; }
    bool getNeedDrawing() const { return _needDrawing; }
    std::int64_t getEngineId() const { return _engineId; }

    // The process-wide teardown: the last call after every engine is gone.
    static void ReleaseSingltonInstance();

protected:
    // Makes the view with the render-view factory over the back end's device,
    // initialises it, gives it the viewport and enters it. Without a device
    // (a stopped generic engine) it logs and answers an empty pointer.
    RenderViewPtr _createRenderView(std::string const& name, Rectangle const& rectangle,
                                    content::ContentManagerOption const& option) override;
    // Enters an initialised view in the view tables and runs its scene
    // update once; answers the new last view.
    RenderViewPtr const& _addRenderView(RenderViewPtr const& view);

    // The frame pieces, in the order the back end's render calls them.
    bool _preUpdate();
    void _preRender();
    void _postRender();
    void _postUpdate();
    // True when some view manager reports its view built.
    bool _viewCreated() const;

    // Runs one piece of the frame: `step` of `view` (one view's update or
    // drawing), or of the engine when `view` is null (a queue of commands).
    // Outside data that slipped past its reader may make it throw: the
    // exception is dropped with a line naming the view and the step, and
    // false is answered, so that the other views and the later frames go on.
    // The same failure of one step frame after frame is reported once.
    template <class Work>
    bool _frameStep(const char* step, view::IRenderView const* view, Work&& work) {
        try {
            std::forward<Work>(work)();
            return true;
        } catch (std::exception const& error) {
            _reportFrameFailure(step, view, error.what());
        } catch (...) {
            _reportFrameFailure(step, view, "an exception of unknown type");
        }
        return false;
    }

    // Releases the view managers, the views and the touch receiver, and
    // forgets the platform interface.
    void _releaseAllView();
    // Makes the touch event receiver: a new one at every start.
    void _createTouchEventManager();
    // Every touch the receiver holds is forgotten (no receiver: nothing).
    void _resetTouches();

    bool _stopped = false;
    bool _paused = true;
    bool _needDrawing = false;
    // The earliest time a part waiting for time named in this frame (or the
    // last one run).
    std::optional<base::time::TimePoint> _partsWake;
    Size _viewSize;

private:
    // Runs `step` under the guard; an exception is logged with `errorText`
    // and the guard is released in every case.
    template <class Step>
    void _guarded(const char* errorText, Step&& step);
    void _dispatchEngineEvent(base::event::Event const& event);
    void _reportFrameFailure(const char* step, view::IRenderView const* view, const char* what);

    AppInfo _appInfo;
    std::string _remoteFontLocation;
    std::int64_t _engineId = 0;
    base::toolkit::TimerT<std::chrono::milliseconds> _frameTimer;
    std::uint32_t _elapsedMilliseconds = 0;

    base::event::Event _updateEvent;
    base::event::Event _postUpdateEvent;
    base::event::Event _drawFinishedEvent;
    base::event::Event _preRenderEvent;
    base::event::Event _postRenderEvent;
    base::event::Event _inputEvent;

    // Completions of background requests run in a frame after the one that
    // made the request: one whose work ends while that frame still drains
    // the API queue waits here for the next frame.
    struct RequestFrames {
        // Frames that have begun draining; requests may read it off the
        // render thread.
        std::atomic<std::uint64_t> begun{0};
        // Render thread only.
        std::vector<std::shared_ptr<base::command::ICommand>> deferred;
    };
    // Runs the completions still waiting (the engine stops or goes).
    void _runDeferredCompletions();

    std::shared_ptr<RequestFrames> _requestFrames = std::make_shared<RequestFrames>();
    std::shared_ptr<base::invoke::IInvokable> _apiQueue;
    // When this frame's drawing began, by the engine's clock.
    base::time::TimePoint _drawBegan{};
    std::shared_ptr<base::invoke::IInvokable> _backgroundWorker;
    std::shared_ptr<base::invoke::IInvokable> _inputQueue;

    std::shared_ptr<input::touch::ITouchEventReceiver> _touchEventReceiver;
    std::shared_ptr<IAppPlatformInterface> _platformInterface;
    std::shared_ptr<geometry::font::IFontManager> _fontManager;

    RenderViewList _renderViews;
    std::unordered_map<std::string, RenderViewPtr> _renderViewTable;
    std::unordered_map<view::IRenderView*, TouchEventManagerPtr> _touchEventManagers;
    std::map<std::string, ViewManagerPtr> _viewManagers;
    // The last failure reported for each view and step of _frameStep.
    std::unordered_map<std::string, std::string> _frameFailures;
};

}  // namespace varmo::app

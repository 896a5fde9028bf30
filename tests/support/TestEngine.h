/*
 * Provides an engine that a test drives by hand, together with a touch receiver that logs
 * registrations. Listeners subscribe to the engine's update event and run inside runFrame or
 * render, with no loop or thread behind them. Views and their managers are registered by the test
 * and read back through the engine interface, while the public fields let the test choose what
 * several getters return. Most of the remaining interface calls are accepted without effect or
 * answer null.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/ITouchEventListeningUi.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/asset/AssetManager.h"

namespace varmo::geometry::font {
// A forward declaration is enough here, since the engine only stores and returns a shared_ptr to
// the font manager.
class IFontManager;
}

namespace varmo::test {

// A touch receiver that records the listening managers it is given, by view
// name, in order.
class RecordingTouchReceiver : public base::event::EventDispatcherBase<app::input::touch::ITouchEventReceiver> {
public:
    // The clock stands still at 1.0, so code that measures time between touches through it sees a
    // difference of 0.
    double getTimeStampToMS() const override { return 1.0; }
    void pointMoved(int, float, float, double) override {}
    void moveEventOccured() override {}
    void eventOccured(app::input::touch::TouchEventPhase, int, float, float, double) override {}
    // Gives the same point for every id, whatever was passed to pointMoved.
    app::input::touch::TouchPosition getTouchPoint(int) const override { return {-1.0f, -1.0f}; }
    void addRenderView(std::shared_ptr<::varmo::view::IRenderView> const&) override {}
    void removeReceiverInfo(std::string const&) override {}
    void resetAll() override {}
    void addListeningUi(std::string const& viewName,
                        std::shared_ptr<app::api::ITouchEventListeningUi> const& ui) override {
        // Repeated registrations are kept as separate entries, so a test can check both their
        // number and their order.
        listening.emplace_back(viewName, ui);
    }

    // The pointers are weak, so recording a manager does not keep it alive; lock an entry before
    // use and expect null once its owner has let it go.
    std::vector<std::pair<std::string, std::weak_ptr<app::api::ITouchEventListeningUi>>> listening;
};

// An engine for tests: its event 0 (update) runs when the test calls
// runFrame, once per call, on the calling thread. Holds an asset manager
// over an asset root and a caches folder of the test's choice.
class TestEngine : public base::event::EventDispatcherBase<app::IAppEngine> {
public:
    // cacheDirectory serves as both the document directory and the cache directory of the asset
    // manager.
    TestEngine(std::string const& assetRoot, std::string const& cacheDirectory);

    app::AppInfo const& getAppInfo() const override { return appInfo; }
    std::shared_ptr<content::asset::AssetManager> const& getAssetManager() const override { return assetManager; }

    // One frame: dispatches event 0 once.
    void runFrame();
    // Comparing the count before and after an object's lifetime shows whether it removed its
    // update listener.
    std::size_t updateListenerCount();
    std::size_t frameCount() const { return frames; }

    // The reference points into the manager map, or at a shared null pointer for an unknown view;
    // copy the shared_ptr if it must survive a setViewManager call that removes the entry.
    std::shared_ptr<app::config::IViewManager> const& getViewManager(::varmo::view::IRenderView* view) override;
    std::vector<std::shared_ptr<::varmo::view::IRenderView>> const& getRenderViews() const override { return renderViews; }

    // The rest of the engine does nothing here: views come from addRenderView,
    // frames from runFrame.
    RenderViewPtr createRenderView(std::string const&, Rectangle const&, content::ContentManagerOption const&) override {
        // No view is made or registered, so a caller gets null and getRenderViews stays as it was.
        return nullptr;
    }
    std::shared_ptr<app::config::IViewManager> makeView(RenderViewPtr const&,
                                                        std::shared_ptr<app::config::IViewInfo> const&) override {
        return nullptr;
    }
    void resetRenderView(std::string const&) override {}
    void removeRenderView(std::string const&) override {}
    RenderViewPtr getRenderView(std::string const& name) const override;
    void invoke(std::shared_ptr<base::command::ICommand> const&) override {}
    void invokeInputCommand(std::shared_ptr<base::command::ICommand> const&) override {}
    std::shared_ptr<base::command::ICommand> requestProcessing(WorkFunction const&, WorkFunction const&,
                                                              std::string const&) override {
        // Neither work function is run or kept, and there is no command to wait on.
        return nullptr;
    }
    std::shared_ptr<geometry::font::IFontManager> const& getFontManager() const override { return fontManager; }
    void start() override {}
    void stop() override {}
    void initialize() override {}
    void release() override {}
    void pause() override {}
    void resume() override {}
    // Counts the requests.
    void needDrawing() override { ++needDrawingCount; }
    bool render() override {
        // Runs a whole frame, so mixing render and runFrame adds up: one call of each makes
        // frameCount 2 and notifies the listeners twice.
        runFrame();
        return false;
    }
    // The one set in touchEventManager (null unless a test sets it), for
    // every view.
    std::shared_ptr<app::input::touch::ITouchEventManager> getTouchEventManager(::varmo::view::IRenderView*) override {
        return touchEventManager;
    }
    // The recording receiver; null while hasTouchReceiver is false.
    app::input::touch::ITouchEventReceiver* getTouchEventReceiver() const override {
        // The raw pointer is not owned by the caller; it is good as long as touchReceiver still
        // holds that receiver.
        return hasTouchReceiver ? touchReceiver.get() : nullptr;
    }
    // Animations that advance by this value stay where they are, however many frames run.
    std::uint32_t getElapsedTimeForCurrentFrame() const override { return 0; }
    // Stays true after pause or stop, since those calls change no state.
    bool isActive() const override { return true; }
    void setAppPlatformInterface(std::shared_ptr<app::IAppPlatformInterface> const& value) override {
        platformInterface = value;
    }
    std::shared_ptr<app::IAppPlatformInterface> const& getAppPlatformInterface() const override {
        return platformInterface;
    }
    Size getViewSize() const override { return viewSize; }
    // Only stores the size for getViewSize; no event is dispatched and the views are not told.
    void setViewSize(Size const& size) override { viewSize = size; }
    std::string getEngineState() override { return std::string(); }
    ::varmo::graphics::device::IGraphicsDevice* _getGraphicsDevice() const override { return nullptr; }
    // Appends the view to the render views.
    void addRenderView(std::shared_ptr<::varmo::view::IRenderView> const& view) { renderViews.push_back(view); }
    // Makes the manager the view's; an empty manager removes the entry.
    void setViewManager(::varmo::view::IRenderView* view, std::shared_ptr<app::config::IViewManager> const& manager);

    // getAppInfo returns a reference to this field, so a change made by the test also shows
    // through references handed out earlier.
    app::AppInfo appInfo;
    // Null until a test sets it, and getFontManager then passes that null on.
    std::shared_ptr<geometry::font::IFontManager> fontManager;
    std::shared_ptr<RecordingTouchReceiver> touchReceiver = std::make_shared<RecordingTouchReceiver>();
    // Switches getTouchEventReceiver to null without losing the receiver or what it has recorded
    // so far.
    bool hasTouchReceiver = true;
    std::shared_ptr<app::input::touch::ITouchEventManager> touchEventManager;
    // Requests only add up here; a frame neither follows from them nor resets the count.
    int needDrawingCount = 0;

protected:
    RenderViewPtr _createRenderView(std::string const&, Rectangle const&, content::ContentManagerOption const&) override {
        return nullptr;
    }
    void _doInitialize() override {}
    void _doRelease() override {}
    void _doStart() override {}
    void _doStop() override {}
    void _doPause() override {}
    void _doResume() override {}
    void _updateViewSize() override {}

private:
    std::shared_ptr<content::asset::AssetManager> assetManager;
    std::shared_ptr<app::IAppPlatformInterface> platformInterface;
    Size viewSize;
    // Counts frames from runFrame and render alike, starting at 0 for an engine that has run none.
    std::size_t frames = 0;
    // Shares ownership of the views. removeRenderView does nothing, so an added view stays in the
    // list as long as the engine lives.
    std::vector<std::shared_ptr<::varmo::view::IRenderView>> renderViews;
    // Keyed by address without owning the view. Remove the entry before the view goes away, or a
    // new view at the same address would find the old manager.
    std::map<::varmo::view::IRenderView*, std::shared_ptr<app::config::IViewManager>> viewManagers;
};

}  // namespace varmo::test

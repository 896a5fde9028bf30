#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/app/AppInfo.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/time/Clock.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/content/ContentManagerOption.h"

namespace varmo::content::asset {
class AssetManager;
}
namespace varmo::geometry::font {
class IFontManager;
}
namespace varmo::graphics::device {
class IGraphicsDevice;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::app::config {
class IViewInfo;
class IViewManager;
}  // namespace varmo::app::config
namespace varmo::app::input::touch {
class ITouchEventManager;
class ITouchEventReceiver;
}  // namespace varmo::app::input::touch

namespace varmo::app {

class IAppPlatformInterface;

// The engine facade: the one object the host drives. It owns the named render
// views and their view managers, runs the frame loop and hands work to its
// background thread. Engine events are dispatched synchronously on the
// render thread; listeners added or removed during a dispatch take effect
// after it.
class IAppEngine : public base::event::IEventDispatcher {
public:
    using RenderViewPtr = std::shared_ptr<view::IRenderView>;
    using RenderViewList = std::vector<RenderViewPtr>;
    using Rectangle = base::toolkit::RectangleT<int>;
    using Size = base::toolkit::SizeT<unsigned int>;
    using WorkFunction = std::shared_ptr<std::function<void()>>;

    // Engine event ids, in the order a drawn frame raises them: 6, 0, 4, 5, 1.
    static constexpr unsigned int kEventUpdate = 0;
    static constexpr unsigned int kEventPostUpdate = 1;
    // Bound, never raised by the frame loop.
    static constexpr unsigned int kEventDrawFinished = 2;
    static constexpr unsigned int kEventPreRender = 4;
    static constexpr unsigned int kEventPostRender = 5;
    static constexpr unsigned int kEventInput = 6;

    // The view of that name when one exists (rectangle and option ignored).
    virtual RenderViewPtr createRenderView(std::string const& name, Rectangle const& rectangle,
                                           content::ContentManagerOption const& option) = 0;
    // Makes, initialises and registers the view's manager the first time;
    // then has it build the view from the view information.
    virtual std::shared_ptr<config::IViewManager> makeView(RenderViewPtr const& view,
                                                           std::shared_ptr<config::IViewInfo> const& viewInfo) = 0;
    virtual void resetRenderView(std::string const& name) = 0;
    // The view's manager; an empty pointer for a view without one.
    virtual std::shared_ptr<config::IViewManager> const& getViewManager(view::IRenderView* view) = 0;
    virtual void removeRenderView(std::string const& name) = 0;
    virtual RenderViewPtr getRenderView(std::string const& name) const = 0;
    // Queues on the API command queue; runs on the render thread in a later
    // frame. Any thread.
    virtual void invoke(std::shared_ptr<base::command::ICommand> const& command) = 0;
    // Queues on the input command queue. Any thread.
    virtual void invokeInputCommand(std::shared_ptr<base::command::ICommand> const& command) = 0;
    // Runs `work` on the background thread, then `completion` on the render
    // thread inside a later frame. Cancelling the returned command abandons
    // the request.
    virtual std::shared_ptr<base::command::ICommand> requestProcessing(WorkFunction const& work,
                                                                      WorkFunction const& completion,
                                                                      std::string const& name) = 0;
    virtual std::shared_ptr<geometry::font::IFontManager> const& getFontManager() const = 0;
    virtual std::shared_ptr<content::asset::AssetManager> const& getAssetManager() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void initialize() = 0;
    virtual void release() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void needDrawing() = 0;
    // Nothing to draw, animate, load or run: until work arrives (see
    // base::invoke::signalWorkArrived) a frame would do nothing, so the
    // frame loop may wait. Render thread.
    virtual bool isIdle() const { return false; }
    // When an idle engine has work again with nothing arriving (a tile whose
    // transfer timed out is asked again once its back-off ends), on the
    // engine's clock: a frame loop that waits wakes then. Empty when nothing
    // is owed. Render thread.
    virtual std::optional<base::time::TimePoint> nextWake() const { return std::nullopt; }
    // A part that waits for time without asking for a frame meanwhile (a
    // stay time, an animation's next picture, a gesture's interval) names,
    // in each frame it waits, when it next needs one: nextWake answers the
    // earliest named in the last frame, so a map at rest wakes for it.
    // Render thread.
    virtual void wakeAt(base::time::TimePoint /*when*/) {}
    // One frame; whether anything was drawn.
    virtual bool render() = 0;
    // Empty for a null view; throws std::logic_error("invalid render view")
    // for a view the engine does not own.
    virtual std::shared_ptr<input::touch::ITouchEventManager> getTouchEventManager(view::IRenderView* view) = 0;
    // May be null.
    virtual input::touch::ITouchEventReceiver* getTouchEventReceiver() const = 0;
    // Milliseconds between the starts of the previous frame and this one.
    virtual std::uint32_t getElapsedTimeForCurrentFrame() const = 0;
    // Not stopped (a paused engine is active).
    virtual bool isActive() const = 0;
    virtual AppInfo const& getAppInfo() const = 0;
    // In creation order, which is the drawing order.
    virtual RenderViewList const& getRenderViews() const = 0;
    virtual void setAppPlatformInterface(std::shared_ptr<IAppPlatformInterface> const& platformInterface) = 0;
    virtual std::shared_ptr<IAppPlatformInterface> const& getAppPlatformInterface() const = 0;
    virtual Size getViewSize() const = 0;
    virtual void setViewSize(Size const& size) = 0;
    // A multi-line diagnostic text; changes nothing.
    virtual std::string getEngineState() = 0;

protected:
    virtual RenderViewPtr _createRenderView(std::string const& name, Rectangle const& rectangle,
                                            content::ContentManagerOption const& option) = 0;
    virtual void _doInitialize() = 0;
    virtual void _doRelease() = 0;
    virtual void _doStart() = 0;
    virtual void _doStop() = 0;
    virtual void _doPause() = 0;
    virtual void _doResume() = 0;
    virtual void _updateViewSize() = 0;

public:
    // The back end's device; null while it has none.
    virtual graphics::device::IGraphicsDevice* _getGraphicsDevice() const = 0;
};

}  // namespace varmo::app

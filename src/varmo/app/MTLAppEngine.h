#pragma once

#include <memory>
#include <string>

#include "varmo/app/AppEngineBase.h"

namespace varmo::graphics {
class MetalGraphicsDevice;
class MetalRenderingManager;
}  // namespace varmo::graphics

namespace varmo::app {

// The engine of the Metal back end, the default one. Its device lives from
// initialize to destruction on the host's Metal device and layer (carried by
// the application description) and keeps its drawing resources from start
// to stop; each frame it draws the views into the layer's next drawable and
// presents it. Render thread only.
class MTLAppEngine : public AppEngineBase {
public:
    explicit MTLAppEngine(AppInfo const& appInfo, std::string remoteFontLocation = std::string());
    ~MTLAppEngine() override;

    // One display tick. True when a view was drawn or cleared into the
    // frame, which is then presented; false when nothing was drawn (the
    // rendering manager not ready, no view asked for a frame, no view built
    // yet, or every viewport empty), after the post-update step.
    bool render() override;
    graphics::device::IGraphicsDevice* _getGraphicsDevice() const override;

    // Null without a device (before initialize).
    graphics::MetalRenderingManager* getRenderingManager() const;
    bool isDrawingReady() const;
    // Waits a bounded time for the GPU to finish what was committed.
    void waitForIdle();
    bool isStarted() const { return _started; }

protected:
    // The device at the engine's view size, an empty side taken as 2.
    void _doInitialize() override;
    void _doRelease() override;
    void _doStart() override;
    void _doStop() override;
    void _doPause() override {}
    void _doResume() override {}
    // Between start and stop only: a size set otherwise is stored by the
    // base and reaches the device with the first change after start.
    void _updateViewSize() override;
    // Also listens to the new view's viewport, so that its additional render
    // targets follow its size.
    RenderViewPtr _createRenderView(std::string const& name, Rectangle const& rectangle,
                                    content::ContentManagerOption const& option) override;

private:
    std::shared_ptr<graphics::MetalGraphicsDevice> _device;
    bool _started = false;
    // The first frame after start runs in the slot prepare began.
    bool _skipFrameAdvance = false;
};

}  // namespace varmo::app

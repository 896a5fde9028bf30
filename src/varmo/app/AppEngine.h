#pragma once

#include <memory>
#include <string>

#include "varmo/app/AppEngineBase.h"

namespace varmo::app {

// The engine of the generic back ends: it draws with the device the graphics
// factory makes from the device settings (OpenGL ES 2 or Vulkan). The device
// exists only between start and stop; the host presents the frames from its
// own drawing surface, whose context must be current on the render thread.
class AppEngine : public AppEngineBase {
public:
    explicit AppEngine(AppInfo const& appInfo, std::string remoteFontLocation = std::string());
    ~AppEngine() override;

    bool render() override;
    graphics::device::IGraphicsDevice* _getGraphicsDevice() const override { return _device.get(); }

protected:
    void _doInitialize() override {}
    void _doRelease() override {}
    void _doStart() override;
    void _doStop() override;
    void _doPause() override {}
    void _doResume() override {}
    void _updateViewSize() override;

private:
    std::shared_ptr<graphics::device::IGraphicsDevice> _device;
};

}  // namespace varmo::app

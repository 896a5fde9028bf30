#pragma once

#include <memory>
#include <string>

#include "graphics/gles/GlesTestSupport.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/gles/GraphicsDevice.h"

namespace varmo::test::gles {

// An initialised OpenGL ES device drawing off screen on a host of the
// process's display: what tests and benchmarks enable render objects with.
// Released before its host goes.
struct OffscreenDevice {
    std::unique_ptr<platform::egl::EglHost> host;
    // The device keeps a reference to its description.
    ::varmo::graphics::device::GraphicsDeviceInfo info;
    std::shared_ptr<::varmo::graphics::device::GraphicsDevice> device;

    // Empty, with the reason in `why`, where there is no OpenGL ES.
    static std::unique_ptr<OffscreenDevice> Make(std::string& why) {
        auto made = std::make_unique<OffscreenDevice>();
        made->host = tryMakeHost(why);
        if (!made->host) {
            return nullptr;
        }
        made->info = offscreenDeviceInfo();
        made->device = std::make_shared<::varmo::graphics::device::GraphicsDevice>(
            made->info, std::make_shared<content::asset::AssetManager>());
        made->device->setViewSize({64, 64});
        made->device->initialize();
        return made;
    }

    ~OffscreenDevice() {
        if (device) {
            device->release();
        }
    }
};

}  // namespace varmo::test::gles

#pragma once

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "graphics/gles/OffscreenBenchSupport.h"
#include "support/TestRenderView.h"
#include "varmo/graphics/gles/GraphicsDevice.h"

namespace varmo::bench::gui {

// One quiet EGL host with a 512 x 512 offscreen device and a test render
// view on it, made once per process.
struct GuiBenchWorld {
    std::unique_ptr<platform::egl::EglHost> host;
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    std::shared_ptr<graphics::device::IRenderTarget> target;
    std::unique_ptr<test::TestRenderView> view;
};

// The world, or null after skipping the benchmark when the machine has no
// OpenGL ES.
inline GuiBenchWorld* guiBenchWorld(benchmark::State& state) {
    static GuiBenchWorld* made = [] {
        auto* w = new GuiBenchWorld;
        std::string error;
        w->host = gles::StartQuietHost(error);
        if (!w->host) {
            return w;
        }
        w->device = gles::MakeOffscreenDevice<graphics::device::GraphicsDevice>(gles::OffscreenDeviceInfo(), 512,
                                                                                 512, &w->target);
        w->view = std::make_unique<test::TestRenderView>("gui");
        w->view->setGraphicsDevice(w->device.get());
        w->view->setViewport({0, 0, 512, 512});
        return w;
    }();
    if (!made->host) {
        state.SkipWithError("no OpenGL ES on this machine");
        return nullptr;
    }
    return made;
}

}  // namespace varmo::bench::gui

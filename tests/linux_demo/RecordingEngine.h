/*
 * Gives tests a HostEngine that leaves a written trace of what its owner asked for. The overrides
 * append text to one list, with any size written as width x height, and take() hands the list over
 * so that a test can compare a stretch of calls in order. create() and setViewSize() also store
 * their arguments, which render() uses, so both have to come before the first frame.
 */
#pragma once

#include <GLES2/gl2.h>

#include <string>
#include <utility>
#include <vector>

#include "HostEngine.h"

namespace varmo::demo {

// Records the container's calls and, when asked to draw, clears the
// framebuffer it was given to a colour, as the engine's frame would.
class RecordingEngine : public HostEngine {
public:
    std::vector<std::string> calls;
    SurfaceDescription surface;
    // What create() returns. With false the call and its description are still recorded.
    bool makes = true;
    // With false, render() is recorded but leaves the framebuffer untouched and returns false.
    bool draws = true;
    int viewWidth = 0;
    int viewHeight = 0;

    bool create(SurfaceDescription const& description) override {
        calls.push_back("create");
        surface = description;
        return makes;
    }
    void setViewSize(int width, int height) override {
        calls.push_back("setViewSize " + std::to_string(width) + "x" + std::to_string(height));
        viewWidth = width;
        viewHeight = height;
    }
    void start() override { calls.push_back("start"); }
    void createConfigs(PixelExtent drawable) override { calls.push_back("createConfigs " + text(drawable)); }
    void viewResized(PixelExtent drawable) override { calls.push_back("viewResized " + text(drawable)); }
    void resume() override { calls.push_back("resume"); }
    void pause() override { calls.push_back("pause"); }
    void needDrawing() override { calls.push_back("needDrawing"); }
    bool render() override {
        calls.push_back("render");
        if (draws) {
            glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer);
            glViewport(0, 0, viewWidth, viewHeight);
            glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            // glClear takes no notice of the viewport, so the red fills the whole framebuffer even
            // if the view size is wrong.
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
        return draws;
    }
    void stop() override { calls.push_back("stop"); }
    void release() override { calls.push_back("release"); }
    void releaseSingletons() override { calls.push_back("releaseSingletons"); }

    // Leaves the list empty, so the next take() returns just the calls made in between.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

private:
    static std::string text(PixelExtent e) { return std::to_string(e.width) + "x" + std::to_string(e.height); }
};

}  // namespace varmo::demo

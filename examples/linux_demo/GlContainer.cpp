#include "GlContainer.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "varmo/common/Log.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/GlBindings.h"

namespace varmo::demo {

using common::kTagBridge;
using common::log2Error;
using common::log2Info;
using common::log2Warn;

namespace {

unsigned int shortAddress(void const* object) {
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(object));
}

}  // namespace

GlContainer::GlContainer(platform::GlSurface& surface, platform::FrameTimer& timer, HostEngine& engine)
    : surface_(surface), timer_(timer), engine_(engine) {
    timer_.setTickCallback([this](base::time::TimePoint scheduled) { drawView(scheduled); });
}

GlContainer::~GlContainer() {
    releaseEngine();
    timer_.setTickCallback(nullptr);
}

PixelExtent GlContainer::engineViewSize(PixelExtent layer) {
    auto side = [](int value) { return value < 5 ? 4 : value; };
    return {side(layer.width), side(layer.height)};
}

bool GlContainer::initialize() {
    log2Info(kTagBridge, "[MapContainer(%x)] initializeView", shortAddress(this));
    preferredFps_ = platform::Screen::main().maximumFramesPerSecond;
    glContextOK_ = surface_.makeCurrent();
    auto const pixels = surface_.pixelSize();
    layerSize_ = {static_cast<int>(pixels.width), static_cast<int>(pixels.height)};
    if (!glContextOK_) {
        return false;
    }
    if (!surface_.drawsToDefaultFramebuffer()) {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        framebuffer_ = framebuffer;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    makeBuffer();
    if (!engineMade_) {
        SurfaceDescription description;
        description.framebuffer = framebuffer_;
        if (char const* renderer = reinterpret_cast<char const*>(glGetString(GL_RENDERER))) {
            description.rendererName = renderer;
        }
        description.screenScale = platform::Screen::main().scale;
        description.pixelsPerInch = platform::Screen::main().pixelsPerInch;
        engineMade_ = engine_.create(description);
    }
    return engineMade_;
}

bool GlContainer::makeBuffer() {
    if (!surface_.makeCurrent()) {
        glContextOK_ = false;
        needResizeViewport_ = false;
        return false;
    }
    needResizeViewport_ = false;
    if (bufferCreated_ && layerSize_ == bufferSize_) {
        return true;
    }
    platform::egl::GlBindingScope keep;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    log2Info(kTagBridge, "[MapContainer(%x)] Trying to create new buffer: (%f, %f)", shortAddress(this),
             static_cast<double>(layerSize_.width), static_cast<double>(layerSize_.height));
    PixelExtent back{};
    bool stored = true;
    if (surface_.drawsToDefaultFramebuffer()) {
        // The window is the colour, depth and stencil storage.
        back = layerSize_;
    } else {
        renderbuffers_.remake(surface_, true, keep);
        stored = renderbuffers_.stored;
        back = {renderbuffers_.width, renderbuffers_.height};
    }
    GLenum const status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    bool const complete = stored && back.width > 0 && back.height > 0 && status == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        bufferSize_ = back;
    } else {
        log2Error(kTagBridge, "[MapContainer(%x)] failed to make complete framebuffer object %x", shortAddress(this),
                  status);
    }
    bufferCreated_ = complete;
    needResizeViewport_ = complete;
    return complete;
}

void GlContainer::startEngine() {
    if (!engineMade_ || active_) {
        return;
    }
    if (!bufferCreated_ && !makeBuffer()) {
        throw ContainerStartError("Failed to create RenderBuffer");
    }
    log2Info(kTagBridge, "[MapContainer(%x)] initializing engine", shortAddress(this));
    if (!surface_.makeCurrent()) {
        throw ContainerStartError("Failed to create GLContext");
    }
    engine_.setViewSize(layerSize_.width, layerSize_.height);
    engine_.start();
    log2Info(kTagBridge, "[MapContainer(%x)] Engine started", shortAddress(this));
    active_ = true;
}

void GlContainer::startRendering() {
    if (!active_ || isAnimating()) {
        return;
    }
    log2Info(kTagBridge, "[MapContainer(%x)] Resume engine", shortAddress(this));
    if (preResized_) {
        setScreenInfo(true);
        resizeFromLayer();
        preResized_ = false;
    }
    engine_.createConfigs(bufferSize_);
    engine_.resume();
    engine_.needDrawing();
    timer_.start(preferredFps_, preferredFps_);
}

void GlContainer::stopRendering() {
    if (!active_ || !isAnimating()) {
        return;
    }
    log2Info(kTagBridge, "[MapContainer(%x)] Pause engine", shortAddress(this));
    timer_.stop();
    engine_.pause();
}

void GlContainer::layout() {
    auto const pixels = surface_.pixelSize();
    layerSize_ = {static_cast<int>(pixels.width), static_cast<int>(pixels.height)};
    if (active_ && isAnimating()) {
        setScreenInfo(false);
        resizeFromLayer();
    } else {
        preResized_ = true;
    }
}

void GlContainer::setScreenInfo(bool force) {
    if (!active_ && !force) {
        return;
    }
    PixelExtent const size = engineViewSize(layerSize_);
    engine_.setViewSize(size.width, size.height);
}

void GlContainer::resizeFromLayer() {
    if (!surface_.makeCurrent()) {
        // Called only while active or resuming, when the context exists.
        throw std::logic_error("unreachable code");
    }
    makeBuffer();
    if (needResizeViewport_) {
        engine_.viewResized(bufferSize_);
        engine_.needDrawing();
    }
}

void GlContainer::windowEvent(platform::WindowEvent event) {
    auto const before = platform::HostApplication::state();
    auto const after = platform::applicationStateAfter(before, event);
    if (after == before) {
        return;
    }
    platform::HostApplication::setState(after);
    if (after == platform::ApplicationState::Active) {
        startRendering();
    } else {
        stopRendering();
    }
}

void GlContainer::drawView(base::time::TimePoint scheduled) {
    FrameRecord record;
    record.scheduled = scheduled;
    record.began = base::time::steadyNow();
    auto observe = [&] {
        if (frameObserver_) {
            frameObserver_(record);
        }
    };
    if (!surface_.isCurrent() && !surface_.makeCurrent()) {
        log2Error(kTagBridge, "[MapContainer(%x)] Set glContext failed!!", shortAddress(this));
        return observe();
    }
    if (!platform::HostApplication::isActive()) {
        log2Warn(kTagBridge, "[MapContainer(%x)] Skip rendering because the application is not in active state.",
                 shortAddress(this));
        return observe();
    }
    if (!bufferCreated_ && !makeBuffer()) {
        log2Error(kTagBridge, "[MapContainer(%x)] RenderBuffer not created!!!", shortAddress(this));
        return observe();
    }
    record.ran = true;
    record.drawn = engine_.render();
    auto const rendered = base::time::steadyNow();
    record.render = rendered - record.began;
    if (record.drawn) {
        swapBuffers();
        record.present = base::time::steadyNow() - rendered;
    }
    observe();
}

void GlContainer::swapBuffers() {
    platform::egl::GlBindingScope const keep;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    platform::egl::discardDepthStencil(surface_.drawsToDefaultFramebuffer());
    if (renderbuffers_.color != 0) {
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_.color);
    }
    surface_.present();
}

void GlContainer::releaseEngine() {
    if (released_) {
        return;
    }
    released_ = true;
    log2Info(kTagBridge, "[MapContainer(%x)] Release engine", shortAddress(this));
    if (active_) {
        timer_.stop();
        engine_.stop();
        active_ = false;
    }
    if (surface_.makeCurrent()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderbuffers_.remove();
        if (framebuffer_ != 0) {
            GLuint const framebuffer = framebuffer_;
            glDeleteFramebuffers(1, &framebuffer);
            framebuffer_ = 0;
        }
    }
    bufferCreated_ = false;
    if (engineMade_) {
        engine_.release();
    }
}

}  // namespace varmo::demo

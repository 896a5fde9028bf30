#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/Geometry.h"
#include "varmo/platform/HostInput.h"

namespace varmo::app {
class IAppEngine;
}

namespace varmo::bridge {

// Notification names of the containers' lifecycle.
inline constexpr char kEngineStopDrawingOthers[] = "Z4rEngineStopDrawingOthers";
inline constexpr char kEngineStarted[] = "Z4rEngineStarted";
inline constexpr char kEngineCreateConfigs[] = "Z4rEngineCreateConfigs";
inline constexpr char kEngineRenderingStarted[] = "Z4rEngineRenderingStarted";
inline constexpr char kEngineRenderingStopped[] = "Z4rEngineRenderingStopped";
inline constexpr char kEngineWillStop[] = "Z4rEngineWillStop";
inline constexpr char kEngineDidStop[] = "Z4rEngineDidStop";
inline constexpr char kEngineWillDestroy[] = "Z4rEngineWillDestroy";
inline constexpr char kEngineDidDestroy[] = "Z4rEngineDidDestroy";
inline constexpr char kViewResized[] = "Z4rViewResized";
// After each frame the engine was asked for: whether it drew one.
inline constexpr char kFrameDrawn[] = "Z4rFrameDrawn";
inline constexpr char kFrameNotDrawn[] = "Z4rFrameNotDrawn";

// The host's observer of the touches that reach a container. Every method is
// optional: the defaults do nothing. Held weakly by the container.
class MapContainerDelegate {
public:
    virtual ~MapContainerDelegate() = default;

    virtual void touchesBegan(std::vector<platform::HostTouch> const& /*touches*/) {}
    virtual void touchesMoved(std::vector<platform::HostTouch> const& /*touches*/) {}
    virtual void touchesEnded(std::vector<platform::HostTouch> const& /*touches*/) {}
    virtual void touchesCancelled(std::vector<platform::HostTouch> const& /*touches*/) {}
};

// The back end behind a QMViewContainer: it owns the engine, its drawing
// surface, its frame timer and its touches. The outer container reaches it
// only through these operations. Main thread only.
//
// Lifecycle notifications go to platform::NotificationCenter::defaultCenter()
// with notificationObject() as the sender, so an observer interested in one
// container registers with that value.
class IMapContainer {
public:
    virtual ~IMapContainer() = default;

    virtual void initEngine() = 0;
    virtual void startEngine() = 0;
    virtual void stopEngine() = 0;
    virtual void startRendering() = 0;
    virtual void stopRendering() = 0;

    // The engine is started.
    virtual bool isActive() const = 0;
    // The frame timer runs.
    virtual bool isAnimating() const = 0;
    // The running frame timer; null while not animating and for a host that
    // draws each frame itself.
    virtual platform::FrameTimer* frameTimer() const = 0;
    // Reaches the frame timer at its next start.
    virtual void setPreferredFPS(int framesPerSecond) = 0;
    virtual int preferredFramesPerSecond() const = 0;

    // Empty when no engine could be made.
    virtual std::shared_ptr<app::IAppEngine> getEngine() const = 0;
    // What the engine would draw into, with its size in pixels as its keeper
    // reports it ("the layer is 640 x 480 pixels"): the words a refused start
    // is explained with.
    virtual std::string describeDrawable() const = 0;
    virtual void setDelegate(std::weak_ptr<MapContainerDelegate> delegate) = 0;

    // The frame in the parent's points; the host calls layoutSubviews after
    // changing it, as a layout pass would.
    virtual platform::Rect frame() const = 0;
    virtual void setFrame(platform::Rect const& frame) = 0;
    // Why a frame of `points` at `scale` pixels per point cannot be drawn
    // ("the layer would be 40000 x 100 pixels; the driver draws at most
    // 16384 x 16384"); nothing when it can. The rule the engine's start
    // applies: a frame or screen change it would refuse is refused too.
    virtual std::optional<std::string> refusedSize(platform::Size points, double scale) const {
        (void)points;
        (void)scale;
        return std::nullopt;
    }
    virtual void layoutSubviews() = 0;

    // Direct touches (one host touch callback) and indirect input from the
    // host's pan, pinch and rotation recognisers.
    virtual void touchEvent(platform::TouchEvent const& event) = 0;
    virtual void recognizerEvent(platform::RecognizerEvent const& event) = 0;

    // The sender of this container's notifications.
    void const* notificationObject() const { return this; }
};

}  // namespace varmo::bridge

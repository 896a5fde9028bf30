#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/bridge/container/ContainerSupport.h"
#include "varmo/bridge/container/IMapContainer.h"
#include "varmo/platform/Color.h"
#include "varmo/platform/FrameTimer.h"

namespace varmo::app {
class MTLAppEngine;
struct AppInfo;
namespace input::touch {
class TouchEventConverter;
}
}  // namespace varmo::app

namespace varmo::platform::metal {
class CAMetalLayer;
class MTLDevice;
}  // namespace varmo::platform::metal

namespace varmo::bridge {

// The Metal back end of a QMViewContainer: a Metal layer with its device,
// the Metal engine drawing into it, a frame timer calling drawView, the
// touches and recogniser events turned into engine input, and a plain mask
// over the view until every drawable of the layer has held a drawn frame.
// The frame timer and the post-render listener hold the container weakly.
// Frame timers come from the host services the OpenGL ES container reads
// (GLMapContainer::setHostServices). Main thread only.
class MTLMapContainer final : public detail::MapContainerBase, public std::enable_shared_from_this<MTLMapContainer> {
public:
    // Who owns the touch stream: direct touches and recogniser gestures
    // exclude each other until the one in progress ends.
    enum class TouchOwner { Nobody, Direct, Recognizer };

    // The plain cover shown until the first frames are on screen.
    struct MaskLayer {
        platform::Rect path;
        platform::Color strokeColor;
        platform::Color fillColor;
        double lineWidth = 1.0;

        bool operator==(MaskLayer const&) const = default;
    };

    static constexpr std::uint64_t kMaximumDrawableCount = 3;

    // Makes the layer, its device, the application description and the
    // engine, initialised at the frame's pixel size; the mask is up.
    static std::shared_ptr<MTLMapContainer> create(platform::Rect const& frame, std::string resourcePath,
                                                   bool highRefreshDisplay);
    // Stops rendering and the engine, then releases the engine between
    // "Z4rEngineWillDestroy" and "Z4rEngineDidDestroy" (both with no sender).
    ~MTLMapContainer() override;
    MTLMapContainer(MTLMapContainer const&) = delete;
    MTLMapContainer& operator=(MTLMapContainer const&) = delete;

    // IMapContainer
    void initEngine() override;
    void startEngine() override;
    void stopEngine() override;
    void startRendering() override;
    void stopRendering() override;
    std::shared_ptr<app::IAppEngine> getEngine() const override;
    std::string describeDrawable() const override;
    // Renews the mask while masking and gives a started engine the layer's
    // new pixel size.
    void layoutSubviews() override;
    void touchEvent(platform::TouchEvent const& event) override;
    void recognizerEvent(platform::RecognizerEvent const& event) override;

    // One frame, as the frame timer calls it: skipped while the application
    // is not active, and without engine work while the engine is stopped.
    // A frame the engine ran posts "Z4rFrameDrawn" or "Z4rFrameNotDrawn".
    void drawView();

    // A mask over `rect` in the cover colour, line width 1.
    static MaskLayer makeMaskingLayer(platform::Rect const& rect);
    bool isMasked() const { return masking_; }
    // The current mask; none once removed, and none before the first layout.
    std::optional<MaskLayer> const& maskLayer() const { return maskLayer_; }
    // Post-render events counted while the mask was up.
    std::uint64_t renderCount() const { return renderCount_; }
    bool hasPostRenderListener() const { return postRenderListenerAdded_; }

    std::shared_ptr<app::MTLAppEngine> const& engine() const { return engine_; }
    std::shared_ptr<platform::metal::CAMetalLayer> const& layer() const { return layer_; }
    // The screen scale of the layer's contents.
    double contentScale() const { return contentScale_; }
    // The pixel size the engine was last given; (0, 0) before there is one.
    platform::Size surfaceSize() const { return surfaceSize_; }
    bool highRefreshDisplay() const { return highRefreshDisplay_; }
    std::string const& resourcePath() const { return bundlePath_; }
    // The pan, pinch and rotation recognisers exist (the platform has
    // indirect input).
    bool hasRecognizers() const { return recognizersEnabled_; }
    TouchOwner touchOwner() const { return touchOwner_; }

private:
    MTLMapContainer(platform::Rect const& frame, std::string resourcePath, bool highRefreshDisplay);

    void initializeViewWithPath(std::string const& path);
    app::AppInfo makeAppInfo(std::string const& path);
    void addPostRenderListener();
    void removePostRenderListener();
    void onPostRender();
    void removeMask();
    void setScreenInfo(bool starting);
    void doStartEngine();
    void doStopEngine();
    void doStartRendering();
    void doStopRendering();
    void startAnimation();
    void stopAnimation();
    void post(char const* name, void const* sender);
    bool canPassInput() const;
    char const* prefix() const { return logPrefix_.c_str(); }

    std::string bundlePath_;
    bool highRefreshDisplay_ = false;
    bool recognizersEnabled_ = true;
    std::string logPrefix_;

    std::shared_ptr<platform::metal::MTLDevice> device_;
    std::shared_ptr<platform::metal::CAMetalLayer> layer_;
    double contentScale_ = 1.0;
    std::shared_ptr<app::MTLAppEngine> engine_;
    // The last failure of a frame that escaped the engine (reported once).
    std::string lastRenderFailure_;
    std::unique_ptr<app::input::touch::TouchEventConverter> touchEventConverter_;
    base::event::EventListenerPtr postRenderListener_;
    bool postRenderListenerAdded_ = false;

    bool masking_ = true;
    std::optional<MaskLayer> maskLayer_;
    std::uint64_t renderCount_ = 0;
    platform::Size surfaceSize_;
    TouchOwner touchOwner_ = TouchOwner::Nobody;
    std::uint32_t scrollPointID_ = 0;
};

}  // namespace varmo::bridge

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/ITouchEventListeningUi.h"

namespace varmo::app::input::touch {

class GestureRecognizerManager;
class TouchEventManager;

// The gesture recognisers of one view: the engine's touch receiver hands it
// the view's touches, the recognisers write what they recognise into the
// view's touch event manager, where the camera, selection and interaction
// managers read it. Once per frame, on the engine's input event, the
// recognisers' timers advance, so long taps and multi-tap limits conclude
// without new touches. Render thread only.
class GesturesManager : public api::ApiManagerBase<api::ITouchEventListeningUi> {
public:
    // `touches` may be empty: the recognisers then run without publishing.
    GesturesManager(IAppEngine* engine, view::IRenderView* view, std::shared_ptr<TouchEventManager> touches);
    ~GesturesManager() override;

    static std::string const& GetName();
    static std::shared_ptr<GesturesManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Never consumes: later listeners of the view see the event too.
    bool onTouchEvent(TouchEventPhase phase, int id, TouchPointMap const& points) override;
    void resetTouchEvents() override;
    void updateTimer();

    // Rotate, zoom and tilt (6, 7, 8) share one recogniser: switching any of
    // them switches all two-finger recognition.
    void enableGesture(GestureType gesture);
    void disableGesture(GestureType gesture);
    bool isEnabled(GestureType gesture) const;
    // Shared by every view.
    void setTapGestureInterval(std::uint64_t milliseconds);
    std::uint64_t getTapGestureInterval() const;

    std::shared_ptr<GestureRecognizerManager> const& getRecognizerManager() const { return _recognizers; }
    std::shared_ptr<TouchEventManager> const& getTouchEventManager() const { return _touches; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    // Pixels per inch of the view's display.
    double _displayDensity() const;

    std::shared_ptr<GestureRecognizerManager> _recognizers;
    base::event::EventListenerPtr _inputListener;
    std::shared_ptr<TouchEventManager> _touches;
};

}  // namespace varmo::app::input::touch

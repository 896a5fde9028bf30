#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/gui/component/Bitmap.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/TimerT.h"

namespace varmo::app::api::gui::component {

// A bitmap that cycles through frames on the engine's update event by
// uploading each frame into its own packed rectangle. The rectangle is sized
// by the first frame; frames of another size or pixel format are skipped.
// Dispatches type 4 (started), 5 (stopped), 6 (paused) and 7 (resumed or
// restarted) on its own dispatcher.
class AnimationBitmap : public Bitmap {
public:
    static constexpr unsigned int kEventStarted = 4;
    static constexpr unsigned int kEventStopped = 5;
    static constexpr unsigned int kEventPaused = 6;
    static constexpr unsigned int kEventResumed = 7;

    AnimationBitmap(GuiBase* owner, std::string id);

    void release() override;
    // The first frame becomes the image; an empty list keeps the image.
    void setAnimation(std::vector<ImagePtr> const& frames);
    // 0, or a count that is not positive as a signed number, repeats forever.
    void setRepeatCount(unsigned int count);
    void setFrameInterval(unsigned int milliseconds) { _frameInterval = milliseconds; }
    void start();
    void pause();
    void resume();
    void stop();
    bool isStarted() const { return _started; }
    bool isPaused() const { return _paused; }
    void _setFireEvent(bool fire) { _fireEvent = fire; }

    unsigned int getFrameIndex() const { return _frameIndex; }
    unsigned int getFrameCount() const { return _frameCount; }
    unsigned int getLoopCount() const { return _loopCount; }
    bool isListening() const { return _listening; }

    // The listener of engine event 0.
    void onUpdate(base::event::Event const& event);

protected:
    void _initializeEvents() override;

private:
    void _listen(bool on);
    void _fire(event::GuiApplicationEvent const& record);
    // Uploads the frame into the packed rectangle unless it does not fit it.
    void _uploadFrame(ImagePtr const& frame);

    base::toolkit::TimerT<std::chrono::milliseconds> _stopwatch;
    base::event::EventListenerPtr _updateListener;
    std::vector<ImagePtr> _frames;
    std::uint32_t _frameInterval = 33;
    std::int64_t _nextFrameTime = 0;
    std::uint32_t _frameIndex = 0;
    std::uint32_t _frameCount = 0;
    std::uint32_t _repeatCount = 4;
    std::uint32_t _loopCount = 0;
    bool _listening = false;
    bool _started = false;
    bool _paused = false;
    bool _fireEvent = true;
    // One warning per animation for frames that cannot be uploaded.
    bool _warnedFrame = false;
    event::GuiApplicationEvent _startEvent;
    event::GuiApplicationEvent _stopEvent;
    event::GuiApplicationEvent _pauseEvent;
    event::GuiApplicationEvent _resumeEvent;
};

}  // namespace varmo::app::api::gui::component

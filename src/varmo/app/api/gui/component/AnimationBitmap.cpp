/*
 * Plays a list of equally timed frames by overwriting the bitmap's packed texture area on the
 * engine's update event. At least two frames must be set before start, pause, resume or stop has
 * an effect. Starting or resuming registers the update listener and sets when the next frame is
 * due; onUpdate then uploads, advances and counts loops, and stops play once the repeat count is
 * used up. Due times are milliseconds on one stopwatch that runs from construction on.
 */
#include "varmo/app/api/gui/component/AnimationBitmap.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/gui/GuiBase.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/Clock.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"

namespace varmo::app::api::gui::component {

namespace {
constexpr const char* kAnimationTag = "Z4rCore";
constexpr unsigned int kEngineUpdate = 0;
}  // namespace

AnimationBitmap::AnimationBitmap(GuiBase* owner, std::string id) : Bitmap(owner, std::move(id)) {
    _name = "AnimationBitmap";
    _collisionable = true;
    _stopwatch.start();
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
    // Virtual calls made while a base constructor runs cannot reach this override, so the four
    // records are filled here.
    AnimationBitmap::_initializeEvents();
}

void AnimationBitmap::_initializeEvents() {
    Bitmap::_initializeEvents();
    // The types are counted up, so the list order must follow the constants: start 4, stop 5,
    // pause 6, resume 7.
    unsigned int type = kEventStarted;
    for (auto* record : {&_startEvent, &_stopEvent, &_pauseEvent, &_resumeEvent}) {
        *record = _event;
        record->type = type++;
    }
}

void AnimationBitmap::release() {
    Bitmap::release();
    // _listen does nothing without a listener, so this has to come before the reset.
    _listen(false);
    _updateListener.reset();
    _frames.clear();
}

void AnimationBitmap::setAnimation(std::vector<ImagePtr> const& frames) {
    // The old frames may include the current image: both live until the end.
    auto const oldFrames = std::move(_frames);
    auto const oldImage = _image;
    _frames = frames;
    _frameIndex = 0;
    if (!_frames.empty()) {
        setImage(_frames.front());
    }
    _frameCount = static_cast<std::uint32_t>(_frames.size());
    _loopCount = 0;
    _warnedFrame = false;
}

void AnimationBitmap::setRepeatCount(unsigned int count) {
    _repeatCount = static_cast<std::int32_t>(count) > 0 ? count : 0u;
    _loopCount = 0;
}

void AnimationBitmap::_listen(bool on) {
    // The flag prevents a double registration. It stays unchanged when there is no engine, so a
    // later call can try again.
    if (on == _listening || !_updateListener) {
        return;
    }
    auto* engine = _owner != nullptr ? _owner->getEngine() : nullptr;
    if (engine == nullptr) {
        return;
    }
    if (on) {
        engine->addEventListener(kEngineUpdate, _updateListener);
    } else {
        engine->removeEventListener(kEngineUpdate, _updateListener);
    }
    _listening = on;
}

void AnimationBitmap::_fire(event::GuiApplicationEvent const& record) {
    if (_fireEvent) {
        dispatch(record);
    }
}

void AnimationBitmap::start() {
    if (_frameCount < 2) {
        return;
    }
    _listen(true);
    bool const wasStarted = _started;
    // A start during play or after a pause keeps the frame and loop position and goes out as a
    // resume. Only a first start, or one after a stop, begins at frame 0.
    if (!wasStarted) {
        _frameIndex = 0;
        _loopCount = 0;
    }
    _nextFrameTime = _stopwatch.getElapsedTime() + _frameInterval;
    _started = true;
    _paused = false;
    _fire(wasStarted ? _resumeEvent : _startEvent);
}

void AnimationBitmap::pause() {
    if (_frameCount < 2 || !_listening) {
        return;
    }
    _listen(false);
    _paused = true;
    _fire(_pauseEvent);
}

void AnimationBitmap::resume() {
    if (_frameCount < 2 || _listening || !_started || !_paused || _repeatCount - 1u < _loopCount) {
        return;
    }
    _listen(true);
    _paused = false;
    // Counts a full interval from now. With the old due time, the frames missed during the pause
    // would all be overdue and would rush by, one on each update.
    _nextFrameTime = _stopwatch.getElapsedTime() + _frameInterval;
    _fire(_resumeEvent);
}

void AnimationBitmap::stop() {
    if (_frameCount < 2) {
        return;
    }
    _listen(false);
    // Read before the flags are cleared, so that a second stop sends no event.
    bool const wasRunning = _started || _paused;
    _started = false;
    _paused = false;
    if (wasRunning) {
        _fire(_stopEvent);
    }
}

void AnimationBitmap::_uploadFrame(ImagePtr const& frame) {
    if (_owner == nullptr || !frame) {
        return;
    }
    auto* renderable = _owner->getRenderable(_index);
    if (renderable == nullptr || !renderable->getMaterial()) {
        return;
    }
    auto const& texture = renderable->getMaterial()->getTexture(graphics::texture::TextureLayer::Diffuse);
    if (!texture) {
        return;
    }
    // The rectangle was packed for the first frame: anything larger would
    // overwrite the neighbours, and the device refuses other formats.
    ImagePtr const& first = _frames.front();
    if (frame->getSize() != first->getSize() || frame->getPixelFormat() != texture->getPixelFormat()) {
        if (!_warnedFrame) {
            _warnedFrame = true;
            common::log2Warn(kAnimationTag, "animation frame skipped: %ux%u, format %d does not fit %ux%u, format %d",
                             frame->getWidth(), frame->getHeight(), static_cast<int>(frame->getPixelFormat()),
                             first->getWidth(), first->getHeight(), static_cast<int>(texture->getPixelFormat()));
        }
        return;
    }
    texture->uploadPartially(frame, static_cast<unsigned int>(_packedRect.x),
                             static_cast<unsigned int>(_packedRect.y));
}

void AnimationBitmap::onUpdate(base::event::Event const&) {
    if (_owner == nullptr || !_owner->isShow()) {
        common::log2Error(kAnimationTag, "unreachable code.");
        return;
    }
    // setAnimation can install an empty list while the listener is registered, and then even index
    // 0 is out of range.
    if (_frameIndex >= _frames.size()) {
        return;
    }
    auto const elapsed = _stopwatch.getElapsedTime();
    if (elapsed < _nextFrameTime) {
        // The picture does not change until then: a still map rests until
        // the next one is due.
        if (auto* engine = _owner->getEngine()) {
            engine->wakeAt(base::time::steadyNow() + std::chrono::milliseconds(_nextFrameTime - elapsed));
        }
        return;
    }
    _uploadFrame(_frames[_frameIndex]);
    ++_frameIndex;
    _owner->needDrawing();
    if (_frameIndex == _frameCount) {
        _frameIndex = 0;
        ++_loopCount;
        // A count of 4 stops after the fourth loop, when 3 < 4. A count of 0 wraps to 4294967295,
        // which no loop count exceeds, so play goes on.
        if (_repeatCount - 1u < _loopCount) {
            stop();
        }
    }
    // Adding to the due time instead of the current time keeps delays from piling up: at an
    // interval of 33, a frame due at 100 but drawn at 110 is followed by one due at 133, not 143.
    _nextFrameTime += _frameInterval;
}

}  // namespace varmo::app::api::gui::component

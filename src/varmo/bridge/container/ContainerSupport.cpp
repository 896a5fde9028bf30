#include "varmo/bridge/container/ContainerSupport.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/input/touch/TouchEventConverter.h"
#include "varmo/base/invoke/WorkArrival.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/bridge/AssetAccessorHost.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/platform/MainLoop.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/SettingsStore.h"

namespace varmo::bridge::detail {

namespace {

std::chrono::nanoseconds framePeriod(int framesPerSecond) {
    return std::chrono::nanoseconds(1'000'000'000LL / std::clamp(framesPerSecond, 1, 1000));
}

// What is left until `wakeAt` on the engine's clock, none when it passed.
std::chrono::nanoseconds untilWake(base::time::TimePoint wakeAt) {
    return std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(wakeAt - base::time::steadyNow()),
                    std::chrono::nanoseconds::zero());
}

}  // namespace

// What a rest shares with the threads that end it.
struct ContainerFrameTimer::Rest : std::enable_shared_from_this<Rest> {
    std::mutex mutex;
    std::condition_variable woke;
    bool resting = false;
    bool arrived = false;
    bool halted = true;
    base::invoke::ArrivalNotice notice = 0;
    // When the engine has work again without anything arriving (engine's
    // clock): the rest ends then as if work had come.
    std::optional<base::time::TimePoint> wakeAt;
    std::function<void()> frameDue;
    // Main thread: ends the rest of the timer that owns this.
    std::function<void()> endOnMain;

    // Any thread: work came for the resting map.
    void workArrived(platform::MainLoop* loop) {
        std::function<void()> due;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!resting || arrived) {
                return;
            }
            arrived = true;
            due = frameDue;
        }
        woke.notify_all();
        if (loop != nullptr) {
            loop->post([weak = weak_from_this()] {
                if (auto const self = weak.lock(); self && self->endOnMain) {
                    self->endOnMain();
                }
            });
        }
        if (due) {
            due();
        }
    }
};

ContainerFrameTimer::ContainerFrameTimer() : rest_(std::make_shared<Rest>()) {
    rest_->endOnMain = [this] { endRest(); };
}

ContainerFrameTimer::~ContainerFrameTimer() {
    base::invoke::cancelArrivalNotice(rest_->notice);
    rest_->endOnMain = nullptr;
}

bool ContainerFrameTimer::start(std::unique_ptr<platform::FrameTimer> timer, platform::FrameTimer::TickCallback tick,
                                int preferredFps, int minFps) {
    endRest();
    preferredFps_ = preferredFps;
    minFps_ = minFps;
    timer_ = std::move(timer);
    if (!timer_) {
        return false;
    }
    timer_->setTickCallback(std::move(tick));
    timer_->start(preferredFps, minFps);
    return true;
}

void ContainerFrameTimer::stop() {
    endRest(false);
    if (timer_) {
        timer_->stop();
        retired_ = std::move(timer_);
    }
}

void ContainerFrameTimer::frameBegins() {
    // A host drawing a frame while the map rests ends the rest itself.
    endRest();
    // Read before the frame runs the queues: whatever arrives from here on
    // refuses the next rest.
    seen_ = base::invoke::workArrivals();
    lastFrame_ = std::chrono::steady_clock::now();
}

void ContainerFrameTimer::frameEnded(app::IAppEngine const& engine, bool drawn) {
    if (drawn || resting() || base::time::steadyNow() < inputGraceEnds_ || !engine.isIdle()) {
        return;
    }
    platform::MainLoop* const loop = timer_ ? timer_->loop() : nullptr;
    if (timer_ && loop == nullptr) {
        return;
    }
    auto const wakeAt = engine.nextWake();
    {
        std::lock_guard<std::mutex> lock(rest_->mutex);
        rest_->resting = true;
        rest_->arrived = false;
        rest_->wakeAt = wakeAt;
    }
    std::weak_ptr<Rest> const weak = rest_;
    rest_->notice = base::invoke::noticeNextArrival(seen_, [weak, loop] {
        if (auto const rest = weak.lock()) {
            rest->workArrived(loop);
        }
    });
    if (rest_->notice == 0) {
        std::lock_guard<std::mutex> lock(rest_->mutex);
        rest_->resting = false;
        return;
    }
    if (timer_) {
        // Inside the timer's tick: the tick it runs is the last one.
        timer_->stop();
    }
    if (wakeAt && loop != nullptr) {
        wakeLoop_ = loop;
        wakeTimer_ = loop->scheduleAt(*wakeAt, [weak, loop] {
            if (auto const rest = weak.lock()) {
                rest->workArrived(loop);
            }
        });
    }
}

void ContainerFrameTimer::wake(bool input) {
    if (input) {
        inputGraceEnds_ = base::time::steadyNow() + kInputGrace;
    }
    endRest();
}

bool ContainerFrameTimer::resting() const {
    std::lock_guard<std::mutex> lock(rest_->mutex);
    return rest_->resting;
}

void ContainerFrameTimer::endRest(bool restart) {
    {
        std::lock_guard<std::mutex> lock(rest_->mutex);
        if (!rest_->resting) {
            return;
        }
        rest_->resting = false;
        rest_->wakeAt.reset();
    }
    base::invoke::cancelArrivalNotice(std::exchange(rest_->notice, 0));
    if (wakeLoop_ != nullptr) {
        wakeLoop_->cancel(std::exchange(wakeTimer_, 0));
        wakeLoop_ = nullptr;
    }
    if (restart && timer_ && !timer_->isRunning()) {
        timer_->start(preferredFps_, minFps_);
    }
}

void ContainerFrameTimer::setHalted(bool halted) {
    std::function<void()> due;
    {
        std::lock_guard<std::mutex> lock(rest_->mutex);
        if (rest_->halted == halted) {
            return;
        }
        rest_->halted = halted;
        if (!halted) {
            due = rest_->frameDue;
        }
    }
    if (!halted) {
        rest_->woke.notify_all();
        if (due) {
            due();
        }
    }
}

bool ContainerFrameTimer::waitForFrame(std::chrono::nanoseconds longest, int preferredFps) {
    auto const now = std::chrono::steady_clock::now();
    auto const until = now + std::max(longest, std::chrono::nanoseconds::zero());
    std::unique_lock<std::mutex> lock(rest_->mutex);
    if (rest_->halted) {
        // The frame after the halt is due at once.
        return rest_->woke.wait_until(lock, until, [this] { return !rest_->halted; });
    }
    if (rest_->resting) {
        auto const wake = rest_->wakeAt ? std::min(until, now + untilWake(*rest_->wakeAt)) : until;
        bool arrived = rest_->woke.wait_until(lock, wake, [this] { return rest_->arrived; });
        arrived = arrived || (rest_->wakeAt && base::time::steadyNow() >= *rest_->wakeAt);
        lock.unlock();
        if (arrived) {
            endRest();
        }
        return arrived;
    }
    auto const due = lastFrame_ + framePeriod(preferredFps);
    rest_->woke.wait_until(lock, std::min(due, until), [] { return false; });
    return std::chrono::steady_clock::now() >= due;
}

std::chrono::nanoseconds ContainerFrameTimer::frameDueIn(std::chrono::nanoseconds longest,
                                                         int preferredFps) const {
    longest = std::max(longest, std::chrono::nanoseconds::zero());
    std::lock_guard<std::mutex> lock(rest_->mutex);
    if (rest_->halted) {
        return longest;
    }
    if (rest_->resting && !rest_->arrived) {
        return rest_->wakeAt ? std::min(longest, untilWake(*rest_->wakeAt)) : longest;
    }
    if (rest_->resting) {
        return std::chrono::nanoseconds::zero();
    }
    auto const left = lastFrame_ + framePeriod(preferredFps) - std::chrono::steady_clock::now();
    return std::clamp(std::chrono::duration_cast<std::chrono::nanoseconds>(left),
                      std::chrono::nanoseconds::zero(), longest);
}

void ContainerFrameTimer::setFrameDueHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(rest_->mutex);
    rest_->frameDue = std::move(handler);
}

unsigned int shortAddress(void const* object) {
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(object));
}

void reportRenderFailure(char const* className, void const* container, char const* what,
                         std::string& lastFailure) noexcept {
    try {
        if (lastFailure == what) {
            return;
        }
        lastFailure = what;
        common::log2Error(common::kTagBridge, "%sthe frame failed and is dropped: %s",
                          containerLogPrefix(className, container).c_str(), what);
    } catch (...) {
        // Out of memory for the text: the frame is dropped all the same.
    }
}

std::string containerLogPrefix(char const* className, void const* object) {
    char prefix[80];
    std::snprintf(prefix, sizeof prefix, "[%s(%x)] ", className, shortAddress(object));
    return prefix;
}

int sidePixels(double points, double scale) {
    return std::max(0, bridge::truncatedPixels(points, scale));
}

int recognizerPhase(platform::RecognizerState state, bool cancelledEnds) {
    switch (state) {
        case platform::RecognizerState::Began:
            return 0;
        case platform::RecognizerState::Changed:
            return 1;
        case platform::RecognizerState::Ended:
            return 2;
        case platform::RecognizerState::Cancelled:
            return cancelledEnds ? 2 : -1;
    }
    return -1;
}

void dispatchRecognizer(app::input::touch::TouchEventConverter& converter, platform::RecognizerEvent const& event,
                        int phase, platform::Size const& viewSize, std::uint32_t& panId) {
    if (event.kind == platform::RecognizerKind::Pan) {
        double x = viewSize.width * 0.5 + event.translation.x;
        double y = viewSize.height * 0.5 + event.translation.y;
        if (phase == 2) {
            x += event.velocity.x * 0.016;
            y += event.velocity.y * 0.016;
        }
        converter.dispatchPanRecognizerEvent(x, y, panId, phase);
        return;
    }
    auto const scale = static_cast<float>(platform::Screen::main().scale);
    double const x = event.location.x * scale;
    double const y = event.location.y * scale;
    auto const velocity = static_cast<float>(event.velocity.x);
    if (event.kind == platform::RecognizerKind::Pinch) {
        converter.dispatchPinchRecognizerEvent(x, y, static_cast<float>(event.scale), velocity, phase);
    } else {
        converter.dispatchRotationRecognizerEvent(x, y, static_cast<float>(event.rotation), velocity, phase);
    }
}

void notifyDelegate(MapContainerDelegate& delegate, platform::TouchEvent const& event) {
    using platform::TouchPhase;
    switch (event.phase) {
        case TouchPhase::Began:
            delegate.touchesBegan(event.touches);
            break;
        case TouchPhase::Moved:
            delegate.touchesMoved(event.touches);
            break;
        case TouchPhase::Ended:
            delegate.touchesEnded(event.touches);
            break;
        case TouchPhase::Cancelled:
            delegate.touchesCancelled(event.touches);
            break;
        case TouchPhase::Stationary:
            break;
    }
}

app::AppInfo fillContainerAppInfo(ContainerDescription const& description, std::string const& path,
                                  HostValues const& host) {
    platform::SettingsStore settings(host.bundle.appId);
    app::AppInfo info = FillAppInfo(description, path, host, settings);
    info.keepFreedHeapMemory = QMViewContainer::keepsFreedHeapMemory();
    if (path.empty()) {
        info.paths.assetPath.clear();
        info.assetManager->setAssetAccessor(std::make_shared<app::host::AssetAccessorHost>());
    }
    return info;
}

namespace {

std::mutex fontLocationMutex;

std::string& chosenFontLocation() {
    static std::string& location = *new std::string();
    return location;
}

}  // namespace

std::string fontServiceLocation() {
    {
        std::lock_guard<std::mutex> lock(fontLocationMutex);
        if (!chosenFontLocation().empty()) {
            return chosenFontLocation();
        }
    }
    // Ends in "/" whenever it is set.
    std::string const service = app::config::ViewInfoBase::ConfigAddress(false);
    return service.empty() ? std::string() : service + "font";
}

void setFontServiceLocation(std::string location) {
    while (!location.empty() && location.back() == '/') {
        location.pop_back();
    }
    std::lock_guard<std::mutex> lock(fontLocationMutex);
    chosenFontLocation() = std::move(location);
}

}  // namespace varmo::bridge::detail

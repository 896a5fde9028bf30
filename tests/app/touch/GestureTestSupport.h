#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "varmo/app/input/touch/ExclusiveRotateZoomTiltRecognizer.h"
#include "varmo/app/input/touch/GestureRecognizerManager.h"
#include "varmo/app/input/touch/PanGestureRecognizer.h"
#include "varmo/app/input/touch/TapGestureRecognizer.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/base/time/Clock.h"

namespace varmo::test::touch {

using app::input::touch::GestureRecognizerManager;
using app::input::touch::GestureType;
using app::input::touch::RecognizerState;
using app::input::touch::TouchEventManager;
using app::input::touch::TouchEventPhase;
using app::input::touch::TouchPoint;
using app::input::touch::TouchPointMap;
using app::input::touch::TouchPosition;

// 10 pixels per millimetre, so that the thresholds fall on whole pixels.
inline constexpr double kDpi = 254.0;

// One step of a gesture script: a finger goes down, moves or lifts, or the
// frame ticks (the recogniser manager's updateTimer). Times are milliseconds
// after the recogniser manager was made.
struct GestureRow {
    enum Kind { Down, Move, Up, Cancel, Tick };
    double ms = 0.0;
    Kind kind = Tick;
    int id = 0;
    float x = 0.0f;
    float y = 0.0f;
};
inline GestureRow down(double ms, int id, float x, float y) {
    return {ms, GestureRow::Down, id, x, y};
}
inline GestureRow move(double ms, int id, float x, float y) {
    return {ms, GestureRow::Move, id, x, y};
}
inline GestureRow up(double ms, int id, float x, float y) {
    return {ms, GestureRow::Up, id, x, y};
}
inline GestureRow tick(double ms) {
    return {ms, GestureRow::Tick, 0, 0.0f, 0.0f};
}

// Positions built up from float steps, compared to a thousandth of a pixel.
inline ::testing::AssertionResult Near(TouchPosition const& actual, TouchPosition const& expected) {
    if (std::fabs(actual.x - expected.x) <= 1e-3f && std::fabs(actual.y - expected.y) <= 1e-3f) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ") is not (" << expected.x << ", " << expected.y << ")";
}

// A tap as the touch event manager published it: when, and as which gesture.
struct Published {
    double ms;
    int gesture;
    bool operator==(Published const&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, Published const& p) {
    return out << "{" << p.ms << " ms, gesture " << p.gesture << "}";
}

// The recogniser manager of a view without an engine, on the manual clock,
// fed as the touch event receiver feeds its listeners: a touch-down or lift
// with the finger's id and every touch of the view, consecutive moves of one
// time as one batch with id -1.
class GestureScript {
public:
    GestureScript()
        : _origin(base::time::TimePoint{} + std::chrono::hours(2)),
          _touches(std::make_shared<TouchEventManager>(nullptr, nullptr)) {
        base::time::ManualClock::install(_origin);
        manager = std::make_shared<GestureRecognizerManager>(_touches);
    }
    ~GestureScript() { base::time::ManualClock::uninstall(); }
    GestureScript(GestureScript const&) = delete;
    GestureScript& operator=(GestureScript const&) = delete;

    // The recognisers of this view in the gestures manager's order.
    void addStandardRecognizers(double dpi = kDpi) {
        using namespace app::input::touch;
        manager->addRecognizer(std::make_shared<PanGestureRecognizer>(manager, dpi, 1));
        manager->addRecognizer(std::make_shared<ExclusiveRotateZoomTiltRecognizer>(manager, dpi));
        manager->addRecognizer(std::make_shared<TapAndPanGestureRecognizer>(manager, dpi));
        manager->addRecognizer(
            std::make_shared<TapGestureRecognizer>(manager, dpi, TapType::OneFingerDoubleTap, true));
        manager->addRecognizer(
            std::make_shared<TapGestureRecognizer>(manager, dpi, TapType::TwoFingerSingleTap, true));
        manager->addRecognizer(
            std::make_shared<TapGestureRecognizer>(manager, dpi, TapType::OneFingerSingleTap, false));
        manager->addRecognizer(std::make_shared<LongTapGestureRecognizer>(manager, dpi, TapType::LongTap));
        manager->addRecognizer(std::make_shared<LongTapAndDragGestureRecognizer>(manager, dpi));
    }

    void play(std::vector<GestureRow> const& rows) {
        for (std::size_t i = 0; i < rows.size();) {
            GestureRow const& row = rows[i];
            at(row.ms);
            if (row.kind == GestureRow::Move) {
                std::size_t end = i;
                while (end < rows.size() && rows[end].kind == GestureRow::Move && rows[end].ms == row.ms) {
                    _place(rows[end], TouchEventPhase::Moved);
                    ++end;
                }
                _tell(TouchEventPhase::Moved, -1);
                i = end;
                continue;
            }
            switch (row.kind) {
                case GestureRow::Down: {
                    auto point = std::make_shared<TouchPoint>();
                    point->id = row.id;
                    point->beginTime = row.ms;
                    _points[row.id] = point;
                    _place(row, TouchEventPhase::Began);
                    _tell(TouchEventPhase::Began, row.id);
                    break;
                }
                case GestureRow::Up:
                case GestureRow::Cancel: {
                    auto const phase =
                        row.kind == GestureRow::Up ? TouchEventPhase::Ended : TouchEventPhase::Cancelled;
                    if (_points.count(row.id) != 0) {
                        _place(row, phase);
                        _tell(phase, row.id);
                        _points.erase(row.id);
                    }
                    break;
                }
                default:
                    manager->updateTimer();
                    _notePublished();
                    break;
            }
            ++i;
        }
    }
    // Ticks every millisecond from `from` to `to`.
    void tickThrough(double from, double to) {
        for (double ms = from; ms <= to; ms += 1.0) {
            play({tick(ms)});
        }
    }
    void at(double ms) {
        base::time::ManualClock::set(_origin + std::chrono::duration_cast<base::time::SteadyClock::duration>(
                                                   std::chrono::duration<double, std::milli>(ms)));
        _now = ms;
    }

    TouchEventManager& touches() { return *_touches; }
    std::shared_ptr<TouchEventManager> const& touchManager() const { return _touches; }
    int state(GestureType gesture) const { return static_cast<int>(_touches->getState(gesture)); }
    template <class R>
    std::shared_ptr<R> recognizer(GestureType type) const {
        return std::dynamic_pointer_cast<R>(manager->getGestureRecognizer(type));
    }
    std::vector<Published> const& published() const { return _published; }

    std::shared_ptr<GestureRecognizerManager> manager;

private:
    void _place(GestureRow const& row, TouchEventPhase phase) {
        auto const found = _points.find(row.id);
        if (found == _points.end()) {
            return;
        }
        found->second->phase = phase;
        found->second->position = TouchPosition{row.x, row.y};
        found->second->time = row.ms;
    }
    void _tell(TouchEventPhase phase, int id) {
        manager->onTouchEvent(phase, id, _points);
        _notePublished();
    }
    void _notePublished() {
        auto const& info = _touches->getEventInfo();
        if (info.tapCount != _tapCount) {
            _tapCount = info.tapCount;
            _published.push_back({_now, static_cast<int>(_touches->getTapType())});
        }
    }

    base::time::TimePoint _origin;
    std::shared_ptr<TouchEventManager> _touches;
    TouchPointMap _points;
    double _now = 0.0;
    std::int32_t _tapCount = 0;
    std::vector<Published> _published;
};

// The random source of a property test: uniform reals and raw draws.
class ScriptRandom {
public:
    explicit ScriptRandom(unsigned seed) : _engine(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(_engine); }
    std::mt19937::result_type operator()() { return _engine(); }

private:
    std::mt19937 _engine;
};

// Runs `body(random, script)` for seeds 1 to 60, each on a fresh script with
// the full recogniser set at a random display density.
template <class Body>
void forEachRandomScript(Body&& body) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        ScriptRandom random(seed);
        GestureScript script;
        script.addStandardRecognizers(random.uniform(100, 400));
        body(random, script);
    }
}

// Restores the process-wide tap interval that a test changes.
class TapIntervalGuard {
public:
    TapIntervalGuard() : _saved(GestureRecognizerManager::getTapGestureInterval()) {}
    ~TapIntervalGuard() { GestureRecognizerManager::setTapGestureInterval(_saved); }
    TapIntervalGuard(TapIntervalGuard const&) = delete;
    TapIntervalGuard& operator=(TapIntervalGuard const&) = delete;

private:
    std::uint64_t _saved;
};

}  // namespace varmo::test::touch

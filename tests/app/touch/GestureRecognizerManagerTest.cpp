/*
 * Checks how the recogniser manager keeps its touch record, calls the recognisers added to it,
 * finds them by gesture type and uses the tap interval. GestureScript sets the manual clock and
 * feeds scripted fingers to the manager. RecordingRecognizer objects append each call to one
 * shared log, so comparing it with the expected entries checks both who was called and in what
 * order. The log is cleared between stages because adding a recogniser already writes a reset.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/touch/GestureTestSupport.h"
#include "varmo/app/input/touch/GestureRecognizerBase.h"

namespace varmo::test::touch {
namespace {

using app::input::touch::GestureRecognizerBase;

// A recogniser that writes down what the manager asks of it; one of them may
// ask for the event to be replayed to every recogniser.
class RecordingRecognizer : public GestureRecognizerBase {
public:
    RecordingRecognizer(std::shared_ptr<GestureRecognizerManager> const& manager, GestureType type,
                        std::string tag, std::vector<std::string>& log)
        : GestureRecognizerBase(manager, kDpi, tag), _tag(std::move(tag)), _log(log) {
        // The base constructor is not given the type, and the manager looks recognisers up by it,
        // so it has to be set before addRecognizer.
        _type = type;
    }

    void update(TouchEventPhase phase, int, TouchPointMap const&, std::int16_t touchCount) override {
        _log.push_back(_tag + " update " + std::to_string(static_cast<int>(phase)) + " " +
                       std::to_string(touchCount));
        if (replayOnce) {
            // Cleared before asking, because the replay calls update on this recogniser again and
            // would otherwise ask a second time.
            replayOnce = false;
            _manager()->setResetAllOnce(true);
        }
    }
    void setTime(double ms) override {
        GestureRecognizerBase::setTime(ms);
        _log.push_back(_tag + " time");
    }
    void reset() override { _log.push_back(_tag + " reset"); }
    void cancel() override { _log.push_back(_tag + " cancel"); }

    bool replayOnce = false;

private:
    std::string _tag;
    std::vector<std::string>& _log;
};

TEST(GestureRecognizerManagerTest, WithoutRecognizersTouchesStillUpdateTheRecord) {
    GestureScript script;
    auto& t = script.touches();
    EXPECT_EQ(t.getEventInfo().touchCenter, TouchPosition(-1, -1));

    struct Step {
        GestureRow row;
        int count;
        TouchPosition center;
        bool started;
        bool ended;
    };
    // Two fingers give the mean of their positions: (10, 20) and (30, 40) make (20, 30). When
    // finger 2 lifts, only finger 1 counts, at its moved position (50, 50).
    std::vector<Step> const steps = {
        {down(0, 1, 10, 20), 1, {10, 20}, true, false},
        {down(5, 2, 30, 40), 2, {20, 30}, true, false},
        // A move leaves the centre where the last touch-down or lift put it.
        {move(10, 1, 50, 50), 2, {20, 30}, true, false},
        {up(15, 2, 30, 40), 1, {50, 50}, true, false},
        // The last lift leaves no touching point: the centre stays.
        {up(20, 1, 52, 50), 0, {50, 50}, true, true},
    };
    // Taken before the first step, so that each row must add exactly one write, the lifts
    // included.
    int writes = t.getEventInfo().writeCount;
    for (auto const& step : steps) {
        SCOPED_TRACE(step.row.ms);
        script.play({step.row});
        EXPECT_EQ(t.getEventInfo().touchPointCount, step.count);
        EXPECT_EQ(script.manager->getCurrentTouchCount(), step.count);
        EXPECT_EQ(t.getEventInfo().touchCenter, step.center);
        EXPECT_EQ(t.isFirstTouchStarted(), step.started);
        EXPECT_EQ(t.isFirstTouchEnded(), step.ended);
        EXPECT_EQ(t.getEventInfo().writeCount, ++writes);
        EXPECT_DOUBLE_EQ(script.manager->getCurrentTime(), step.row.ms);
    }
    EXPECT_EQ(t.getFirstTouchPoint(), TouchPosition(52, 50)) << "where the first finger lifted";

    t.finishRead();
    script.play({down(30, 3, 1, 1)});
    EXPECT_TRUE(t.isFirstTouchStarted()) << "a new sequence opens with its first finger";
    script.play({down(31, 4, 3, 1)});
    // Finger 4 lifts while finger 3, which opened the sequence, is still down. The true left by
    // the first sequence must be gone as well.
    script.play({up(32, 4, 3, 1)});
    EXPECT_FALSE(t.isFirstTouchEnded()) << "a later finger lifting is not the first touch ending";
}

TEST(GestureRecognizerManagerTest, ResetAllOnceReplaysTheEventToEveryRecognizer) {
    GestureScript script;
    std::vector<std::string> log;
    auto const& m = script.manager;
    auto a = std::make_shared<RecordingRecognizer>(m, GestureType::Pan, "a", log);
    auto b = std::make_shared<RecordingRecognizer>(m, GestureType::TapAndPan, "b", log);
    auto c = std::make_shared<RecordingRecognizer>(m, GestureType::LongTap, "c", log);
    for (auto const& r : {a, b, c}) {
        m->addRecognizer(r);
        EXPECT_TRUE(r->isEnabled());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a reset", "b reset", "c reset"})) << "adding enables";
    log.clear();

    // b sits in the middle to show both sides of a replay: a has already handled the event when b
    // asks, c has not. The manager breaks off, resets all three and updates each again, so a and b
    // are updated twice and c once.
    b->replayOnce = true;
    script.play({down(7, 1, 5, 5)});
    std::vector<std::string> const replayed = {
        "a time",  "a update 0 1", "b time",       "b update 0 1", "a reset",
        "b reset", "c reset",      "a update 0 1", "b update 0 1", "c update 0 1",
    };
    EXPECT_EQ(log, replayed) << "c misses the first pass and every recogniser sees the event once afresh";
    EXPECT_EQ(c->getTimeUpdates(), 0) << "the replay does not set the time";

    log.clear();
    // On a lift the manager passes the number of touches that remain, hence the count 0. Each
    // recogniser gets its time directly before its own update.
    script.play({up(9, 1, 5, 5)});
    std::vector<std::string> const once = {"a time",       "a update 2 0", "b time",
                                           "b update 2 0", "c time",       "c update 2 0"};
    EXPECT_EQ(log, once) << "the flag is cleared after the replay";

    log.clear();
    m->resetAll();
    EXPECT_EQ(log, (std::vector<std::string>{"a reset", "b reset", "c reset"}));
    EXPECT_EQ(m->getCurrentTouchCount(), 0);
}

TEST(GestureRecognizerManagerTest, RecognizersByTypeAndTheSharedRotateZoomTiltOne) {
    GestureScript script;
    std::vector<std::string> log;
    auto const& m = script.manager;
    auto first = std::make_shared<RecordingRecognizer>(m, GestureType::Pan, "first", log);
    auto second = std::make_shared<RecordingRecognizer>(m, GestureType::Pan, "second", log);
    m->addRecognizer(first);
    m->addRecognizer(second);
    EXPECT_EQ(m->getGestureRecognizer(GestureType::Pan), first);
    EXPECT_FALSE(second->isEnabled()) << "a second recogniser of one type is not added";

    for (int gesture : {6, 7, 8, 12}) {
        EXPECT_FALSE(m->isEnabled(static_cast<GestureType>(gesture)))
            << gesture << ": no recogniser of type 12";
    }
    auto shared = std::make_shared<RecordingRecognizer>(m, GestureType::ExclusiveRotateZoomTilt, "rzt", log);
    m->addRecognizer(shared);
    struct Case {
        int ask;
        bool enable;
    };
    // Adding enabled the recogniser, and each case flips the state left by the one before, so a
    // call that did nothing would show up.
    for (auto const& c : std::vector<Case>{{7, false}, {6, true}, {8, false}, {12, true}}) {
        SCOPED_TRACE(c.ask);
        auto const asked = static_cast<GestureType>(c.ask);
        c.enable ? m->enable(asked) : m->disable(asked);
        EXPECT_EQ(shared->isEnabled(), c.enable);
        EXPECT_EQ(m->isEnabled(GestureType::Zoom), c.enable);
        EXPECT_EQ(m->getGestureRecognizer(asked), shared);
    }
    log.clear();
    // Tilt has no recogniser of its own, so the cancel reaches the shared one; the pan recogniser
    // named first is not cancelled.
    m->cancelGesture(GestureType::Pan, GestureType::Tilt);
    EXPECT_EQ(log, (std::vector<std::string>{"rzt cancel"}));

    m->removeRecognizer(GestureType::ExclusiveRotateZoomTilt);
    EXPECT_EQ(m->getGestureRecognizer(GestureType::Rotate), nullptr);
    m->cancelGesture(GestureType::Pan, GestureType::Rotate);
    m->setSkipGestureTime(GestureType::Rotate, 100);
    EXPECT_EQ(log.size(), 1u) << "operations on an absent type do nothing";
}

TEST(GestureRecognizerManagerTest, TapIntervalIsSharedByEveryView) {
    // Declared first and so destroyed last, it puts the interval back however the test ends.
    TapIntervalGuard restore;
    GestureScript one;
    auto other = std::make_shared<GestureRecognizerManager>(one.touchManager());
    EXPECT_EQ(other->getTapGestureInterval(), 450u);
    one.manager->setTapGestureInterval(300);
    EXPECT_EQ(other->getTapGestureInterval(), 300u);

    one.addStandardRecognizers();
    // The interval runs from the touch-down at 0, not from the lift at 50, and must be exceeded:
    // at 300 ms nothing is published, at 301 ms the tap is.
    one.play({down(0, 1, 100, 100), up(50, 1, 100, 100)});
    one.tickThrough(290, 320);
    EXPECT_EQ(one.published(), (std::vector<Published>{{301, 0}}))
        << "the single tap waits the changed interval";
}

}  // namespace
}  // namespace varmo::test::touch

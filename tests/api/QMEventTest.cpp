// The closure events: handler order, weak targets, disposal by identity and
// changes to the list during a raise.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "varmo/api/view/EventParams.h"
#include "varmo/api/view/QMEvent.h"

namespace varmo::sdk {
namespace {

using Log = std::vector<std::string>;
using Handle = std::shared_ptr<DisposableEventHandler>;

// A handler target that writes "<name><parameter>" to a shared log.
class Target {
public:
    // The log is held by reference, so it must outlive each target that writes to it.
    Target(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    void onValue(int const& value) { log_.push_back(name_ + std::to_string(value)); }

private:
    std::string name_;
    Log& log_;
};

// Adds nothing to its base. It exists so that a shared pointer to a derived class can be paired
// with a member function of the base.
class DerivedTarget : public Target {
public:
    using Target::Target;
};

// What one scenario needs: an event (owned here, so a scenario can destroy
// it), targets by name and the log they write.
struct Scene {
    // Declared before the event so that it is destroyed after it; targets keep a reference to this
    // log.
    Log log;
    std::unique_ptr<QMEvent<int>> event = std::make_unique<QMEvent<int>>();

    // The caller gets the only strong reference, so a scenario decides when the target dies by
    // resetting its variable.
    std::shared_ptr<Target> target(std::string const& name) { return std::make_shared<Target>(name, log); }
    // The returned handle may be ignored: a handler stays listed without it, and it is needed only
    // to dispose the handler later.
    Handle add(std::shared_ptr<Target> const& t) { return event->addHandler(t, &Target::onValue); }
    void note(std::string const& text) { log.push_back(text); }
    // Counts the listed records, including those whose target has died, which is why a scenario
    // can log count=2 after only one handler ran.
    void count() { log.push_back("count=" + std::to_string(event->handlerCount())); }
};

// Each case runs on a scene of its own and the whole log is compared, so a missing call, an extra
// call or a wrong order fails alike.
TEST(QMEventTest, HandlerListScenarios) {
    struct Case {
        char const* name;
        std::function<void(Scene&)> run;
        Log expected;
    } const cases[] = {
        {"handlers run in add order",
         [](Scene& s) {
             auto a = s.target("A"), b = s.target("B"), c = s.target("C");
             // B is added first on purpose: the expected B1, A1, C1 follows the order of adding,
             // not the names or the order in which the targets were made.
             s.add(b);
             s.add(a);
             s.add(c);
             s.event->raise(1);
         },
         {"B1", "A1", "C1"}},
        {"the same target and handler twice run twice; disposing one leaves the other",
         [](Scene& s) {
             auto a = s.target("A");
             Handle first = s.add(a);
             Handle second = s.add(a);
             s.event->raise(1);
             // Both records have the same target and the same function, so only the identity of
             // the record tells them apart. One goes, and the second raise logs A2 once.
             first->dispose();
             s.event->raise(2);
             s.count();
         },
         {"A1", "A1", "A2", "count=1"}},
        {"a dead target is skipped and its record stays until disposed",
         [](Scene& s) {
             auto a = s.target("A"), b = s.target("B");
             Handle dead = s.add(a);
             s.add(b);
             // Drops the only strong reference, so the target dies while its record is still
             // listed. The count stays 2 until the handle is disposed.
             a.reset();
             s.event->raise(1);
             s.count();
             dead->dispose();
             s.count();
             s.event->raise(2);
         },
         {"B1", "count=2", "count=1", "B2"}},
        {"a handler added during a raise first runs at the next raise",
         [](Scene& s) {
             auto a = s.target("A"), b = s.target("B");
             std::vector<Handle> added;
             // The check on the vector lets only the first raise add B. That raise logs A1 alone,
             // the second logs A2 and B2; without the check each raise would add one more record.
             // Capturing b by value keeps the target alive in the handler.
             s.event->addHandler(a, [&s, &added, b](Target& self, int const& v) {
                 self.onValue(v);
                 if (added.empty()) {
                     added.push_back(s.add(b));
                 }
             });
             s.event->raise(1);
             s.event->raise(2);
         },
         {"A1", "A2", "B2"}},
        {"a later handler disposed during a raise still runs in it and never again",
         [](Scene& s) {
             auto a = s.target("A"), b = s.target("B");
             Handle later;
             // The handle is captured by reference because it is assigned only after this handler
             // is added. It must be set before the first raise, since the handler dereferences it.
             s.event->addHandler(a, [&later](Target& self, int const& v) {
                 self.onValue(v);
                 later->dispose();
             });
             later = s.add(b);
             s.event->raise(1);
             // A's handler disposes the same handle a second time here, which must have no effect.
             s.event->raise(2);
         },
         {"A1", "B1", "A2"}},
        {"a handler disposing itself runs in that raise only",
         [](Scene& s) {
             auto a = s.target("A"), b = s.target("B");
             Handle self;
             // The handler needs its own handle, which exists only once addHandler has returned,
             // hence the capture by reference. B follows in the list, to show that removing the
             // running record does not skip the next one.
             self = s.event->addHandler(a, [&self](Target& t, int const& v) {
                 t.onValue(v);
                 self->dispose();
             });
             s.add(b);
             s.event->raise(1);
             s.event->raise(2);
         },
         {"A1", "B1", "B2"}},
        {"dispose twice removes one record only",
         [](Scene& s) {
             auto a = s.target("A");
             Handle first = s.add(a);
             s.add(a);
             first->dispose();
             // The repeated call must not take the other record with the same target and handler,
             // so one record is left and the raise logs a single A1.
             first->dispose();
             s.count();
             s.event->raise(1);
         },
         {"count=1", "A1"}},
        {"dispose after the owner is gone does nothing",
         [](Scene& s) {
             auto a = s.target("A");
             Handle handle = s.add(a);
             // Destroys the event while the handle lives on, so the handle has to cope with an
             // owner that no longer exists. The note afterwards shows that the scenario reached
             // its end.
             s.event.reset();
             handle->dispose();
             handle->dispose();
             s.note("disposed");
         },
         {"disposed"}},
        {"destroying the owner calls no handler",
         [](Scene& s) {
             auto a = s.target("A");
             s.add(a);
             s.add(a);
             s.event.reset();
         },
         {}},
        {"a handler destroying the owner ends nothing early and touches nothing freed",
         [](Scene& s) {
             auto a = s.target("A"), b = s.target("B");
             // The event is destroyed while its own raise is still running. B must be called all
             // the same, so the raise cannot depend on the event's storage after the first
             // handler.
             s.event->addHandler(a, [&s](Target& t, int const& v) {
                 t.onValue(v);
                 s.event.reset();
             });
             s.add(b);
             s.event->raise(1);
         },
         {"A1", "B1"}},
        {"a handler dropping the last reference to its own target keeps it for the call",
         [](Scene& s) {
             // A shared pointer to a shared pointer: the handler owns the outer one and can empty
             // the inner one, which holds the target. The target must survive until the handler
             // returns, so A1 is logged; the second raise finds it dead.
             auto a = std::make_shared<std::shared_ptr<Target>>(s.target("A"));
             s.event->addHandler(*a, [a](Target& t, int const& v) {
                 a->reset();  // the only outside reference
                 t.onValue(v);
             });
             s.event->raise(1);
             s.event->raise(2);
         },
         {"A1"}},
        {"clear releases every handler without calling it",
         [](Scene& s) {
             auto a = s.target("A");
             Handle handle = s.add(a);
             s.event->clear();
             s.count();
             s.event->raise(1);
             // The record has already left the list, so disposing it changes nothing. The event
             // stays usable: the handler added next runs and logs A2.
             handle->dispose();
             s.add(a);
             s.event->raise(2);
         },
         {"count=0", "A2"}},
        {"a member of the base class on a derived target",
         [](Scene& s) {
             auto d = std::make_shared<DerivedTarget>("D", s.log);
             s.event->addHandler(d, &Target::onValue);
             s.event->raise(3);
         },
         {"D3"}},
        {"an empty target or handler is never called",
         [](Scene& s) {
             auto a = s.target("A");
             s.event->addHandler(std::shared_ptr<Target>(), &Target::onValue);
             s.event->addHandler(a, std::function<void(Target&, int const&)>());
             // The cast gives the null a member function type, which a bare nullptr lacks. The
             // three empty forms are still listed, so the count is 3, but a raise must pass over
             // them; calling an empty std::function would throw.
             s.event->addHandler(a, static_cast<void (Target::*)(int const&)>(nullptr));
             s.event->raise(1);
             s.count();
         },
         {"count=3"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.run(scene);
        EXPECT_EQ(scene.log, c.expected);
    }
}

TEST(QMEventTest, RecordsHoldTheirTargetsWeaklyAndTheirHandlersOnlyWhileListed) {
    QMEvent<int> event;
    Log log;
    auto target = std::make_shared<Target>("A", log);
    std::weak_ptr<Target> const targetWatch = target;
    auto const captured = std::make_shared<int>(0);
    // The capture is a copy of the shared pointer, so the use count shows whether the handler
    // still exists: 2 is the test's pointer plus the handler's, 1 is the test's alone.
    Handle handle = event.addHandler(target, [captured](Target&, int const&) { ++*captured; });
    // The record is still listed and the handle still held, so an expired watch proves that
    // neither keeps the target alive.
    target.reset();
    EXPECT_TRUE(targetWatch.expired());

    // The handle keeps its record, and so the handler, alive; a record that is
    // neither listed nor held frees what the handler captured.
    handle->dispose();
    EXPECT_EQ(captured.use_count(), 2);
    handle.reset();
    EXPECT_EQ(captured.use_count(), 1);
}

// The parameter records hold the objects of later parts by shared pointer
// to their forward-declared classes, and are handed to handlers as const.
TEST(QMEventTest, ParameterRecordsTravelToHandlersUnchanged) {
    // These checks are made at compile time: a changed field type breaks the build instead of
    // failing the test.
    static_assert(std::is_same_v<decltype(ZoneEnterEventParam::zoneLinkInfos),
                                 std::map<std::string, std::vector<std::shared_ptr<ZoneLinkInfo>>>>);
    static_assert(std::is_same_v<decltype(PoiInteractionEventParam::poiItem), std::shared_ptr<Label>>);
    static_assert(
        std::is_same_v<decltype(GuiAnimationEventParam::guiComponentName), std::optional<std::string>>);

    QMEvent<ZoneEnterEventParam> event;
    auto const target = std::make_shared<int>(0);
    ZoneEnterEventParam seen;
    event.addHandler(target, [&seen](int&, ZoneEnterEventParam const& p) { seen = p; });
    // The braces fill the fields in declaration order. The map gets one key with a list of one
    // null pointer, which is enough because shared pointers compare by address and the class they
    // point to is only forward-declared.
    ZoneEnterEventParam const sent{nullptr, "type", "zone", "detail", {"d1", "d2"}, {{"key", {nullptr}}}};
    event.raise(sent);
    EXPECT_EQ(seen.zoneType, "type");
    EXPECT_EQ(seen.zoneId, "zone");
    EXPECT_EQ(seen.zoneDetailId, "detail");
    EXPECT_EQ(seen.zoneDetails, sent.zoneDetails);
    EXPECT_EQ(seen.zoneLinkInfos, sent.zoneLinkInfos);
}

}  // namespace
}  // namespace varmo::sdk

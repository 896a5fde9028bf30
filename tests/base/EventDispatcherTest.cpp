/*
 * Checks the event dispatcher's rules on who gets called, in what order, and when a change to the
 * listener list takes effect. Listeners built by the fixture append their name to a shared log, so
 * a test fires an event, drains the log and compares it with the expected names. The table-driven
 * part does this twice per case: the first dispatch shows what a change made inside a listener
 * does to the walk in progress, the second what it leaves behind. The single tests after it cover
 * duplicates, inactive dispatch, handed-out lists, exceptions, the two listener kinds and empty
 * delegates.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/base/event/EventDispatcherBase.h"

namespace {

using namespace varmo::base::event;
using varmo::base::functional::MakeDelegate;
using varmo::base::object::IObject;

// Adds nothing to the base template, so what the tests observe is the base's own behaviour.
class Dispatcher : public EventDispatcherBase<IEventDispatcher> {};

// Two distinct types that carry listeners here. Keep them different from 99 and 424242, which the
// tests use as types without a listener.
constexpr unsigned kType = 7;
constexpr unsigned kOther = 8;

// Listeners made here capture the fixture's address, so it must stay in place and outlive every
// dispatch. That is why the setup functions take it by reference.
struct Fixture {
    Dispatcher dispatcher;
    std::vector<std::string> calls;

    // The name is logged before extra runs, so names from a nested dispatch come after the
    // caller's, and a listener that throws is still logged. The delegate keeps its own copy of
    // extra, so flags inside a mutable lambda persist from one dispatch to the next.
    EventListenerPtr make(std::string name, std::function<void()> extra = {}) {
        return MakeDelegate<void(Event const&)>([this, name, extra](Event const&) {
            calls.push_back(name);
            if (extra) {
                extra();
            }
        });
    }
    // Uses the one-argument dispatch, so it reaches only listeners that take just the event.
    void fire(unsigned type = kType) { dispatcher.dispatch(Event(nullptr, type)); }
    // Empties the log as well, so the next expectation sees only what was called since.
    std::vector<std::string> take() {
        auto out = calls;
        calls.clear();
        return out;
    }
};

using Names = std::vector<std::string>;

// Each case builds a dispatcher, dispatches twice and records who was called.
struct DeferralCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the table and use
    // only letters, digits and underscores.
    const char* name;
    std::function<void(Fixture&)> setup;
    // Names in calling order, including those logged by dispatches nested inside the first one.
    Names firstDispatch;
    Names secondDispatch;
};

class DispatcherDeferral : public ::testing::TestWithParam<DeferralCase> {};

TEST_P(DispatcherDeferral, CallsInOrder) {
    Fixture f;
    GetParam().setup(f);
    f.fire();
    EXPECT_EQ(f.take(), GetParam().firstDispatch);
    f.fire();
    EXPECT_EQ(f.take(), GetParam().secondDispatch);
}

// The setup function has returned by the time its listeners run. They may hold the fixture by
// reference, but the function's locals, such as once or depth, must be captured by value.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatcherDeferral,
    ::testing::Values(
        DeferralCase{"added_during_dispatch_runs_next_time",
                     [](Fixture& f) {
                         auto late = f.make("late");
                         bool once = false;
                         f.dispatcher.addEventListener(kType, f.make("a", [&f, late, once]() mutable {
                             if (!once) {
                                 once = true;
                                 f.dispatcher.addEventListener(kType, late);
                             }
                         }));
                     },
                     {"a"},
                     {"a", "late"}},
        DeferralCase{"removes_itself",
                     [](Fixture& f) {
                         // A weak handle: a delegate owning itself would never be freed.
                         auto self = std::make_shared<std::weak_ptr<EventListener>>();
                         auto a = f.make("a", [&f, self] { f.dispatcher.removeEventListener(kType, self->lock()); });
                         *self = a;
                         f.dispatcher.addEventListener(kType, a);
                         f.dispatcher.addEventListener(kType, f.make("b"));
                     },
                     {"a", "b"},
                     {"b"}},
        DeferralCase{"removes_later_sibling_still_reached",
                     [](Fixture& f) {
                         auto b = f.make("b");
                         // The removal waits until the walk is over, so b is still called in the
                         // first dispatch. In the second, a asks again for a listener that is no
                         // longer listed, which changes nothing.
                         f.dispatcher.addEventListener(kType,
                                                       f.make("a", [&f, b] { f.dispatcher.removeEventListener(kType, b); }));
                         f.dispatcher.addEventListener(kType, b);
                     },
                     {"a", "b"},
                     {"a"}},
        DeferralCase{"add_then_remove_leaves_registered",
                     [](Fixture& f) {
                         // The result matches taking the removal first, whatever the calling
                         // order: x is not listed yet, so the removal finds nothing, and the add
                         // then stands.
                         auto x = f.make("x");
                         bool once = false;
                         f.dispatcher.addEventListener(kType, f.make("a", [&f, x, once]() mutable {
                             if (!once) {
                                 once = true;
                                 f.dispatcher.addEventListener(kType, x);
                                 f.dispatcher.removeEventListener(kType, x);
                             }
                         }));
                     },
                     {"a"},
                     {"a", "x"}},
        DeferralCase{"remove_then_add_leaves_once_at_end",
                     [](Fixture& f) {
                         // Starting from x, a, b, the removal leaves a, b and the add appends x,
                         // giving a, b, x. Were the add taken first, the removal would drop both
                         // copies and x would be missing.
                         auto x = f.make("x");
                         bool once = false;
                         f.dispatcher.addEventListener(kType, x);
                         f.dispatcher.addEventListener(kType, f.make("a", [&f, x, once]() mutable {
                             if (!once) {
                                 once = true;
                                 f.dispatcher.removeEventListener(kType, x);
                                 f.dispatcher.addEventListener(kType, x);
                             }
                         }));
                         f.dispatcher.addEventListener(kType, f.make("b"));
                     },
                     {"x", "a", "b"},
                     {"a", "b", "x"}},
        DeferralCase{"same_delegate_twice_called_twice",
                     [](Fixture& f) {
                         // Registrations are not merged: two adds of one pointer give two calls
                         // per dispatch.
                         auto x = f.make("x");
                         f.dispatcher.addEventListener(kType, x);
                         f.dispatcher.addEventListener(kType, x);
                     },
                     {"x", "x"},
                     {"x", "x"}},
        DeferralCase{"other_type_changes_at_once",
                     [](Fixture& f) {
                         // Only the type being walked defers its changes. kOther is not, so its
                         // add works at once and the nested fire reaches the new listener within
                         // the first dispatch.
                         auto other = f.make("other");
                         bool once = false;
                         f.dispatcher.addEventListener(kType, f.make("a", [&f, other, once]() mutable {
                             if (!once) {
                                 once = true;
                                 f.dispatcher.addEventListener(kOther, other);
                                 f.fire(kOther);
                             }
                         }));
                     },
                     {"a", "other"},
                     {"a"}},
        DeferralCase{"nested_same_type_keeps_outer_walk",
                     [](Fixture& f) {
                         // Counts the calls of a: the outer call sees 0, removes b and fires
                         // again, while the nested call sees 1 and only logs. Index 1 is b, which
                         // has been registered by the time the lambda runs. The nested walk must
                         // not apply the pending removal, or b would be missing from it and from
                         // the rest of the outer walk.
                         int depth = 0;
                         f.dispatcher.addEventListener(kType, f.make("a", [&f, depth]() mutable {
                             if (depth++ == 0) {
                                 f.dispatcher.removeEventListener(kType, f.dispatcher.getEventListeners(kType)->at(1));
                                 f.fire();
                             }
                         }));
                         f.dispatcher.addEventListener(kType, f.make("b"));
                     },
                     // outer a, inner a + b, outer b; then b is gone
                     {"a", "a", "b", "b"},
                     {"a"}},
        DeferralCase{"dispatch_of_unlisted_type_inside_walk_keeps_it_valid",
                     [](Fixture& f) {
                         auto late = f.make("late");
                         bool once = false;
                         f.dispatcher.addEventListener(kType, f.make("a", [&f, late, once]() mutable {
                             if (!once) {
                                 once = true;
                                 f.dispatcher.addEventListener(kType, late);
                                 // Nothing listens to this type. Dispatching it must not apply the
                                 // add still pending for kType, so late stays out of the first
                                 // result.
                                 f.fire(424242);
                             }
                         }));
                         f.dispatcher.addEventListener(kType, f.make("b"));
                     },
                     {"a", "b"},
                     {"a", "b", "late"}},
        DeferralCase{"clear_inside_listener_ends_walk",
                     [](Fixture& f) {
                         // Unlike a single removal, clear() is not deferred: b is next in the walk
                         // but is no longer called.
                         f.dispatcher.addEventListener(kType, f.make("a", [&f] { f.dispatcher.clear(); }));
                         f.dispatcher.addEventListener(kType, f.make("b"));
                     },
                     {"a"},
                     {}}),
    [](auto const& info) { return std::string(info.param.name); });

// The counterpart of the duplicate case above: two adds need only one removal.
TEST(EventDispatcher, OneRemoveDropsEveryCopy) {
    Fixture f;
    auto x = f.make("x");
    f.dispatcher.addEventListener(kType, x);
    f.dispatcher.addEventListener(kType, x);
    f.dispatcher.removeEventListener(kType, x);
    f.fire();
    EXPECT_TRUE(f.take().empty());
    // Removing from a type without a list is harmless.
    f.dispatcher.removeEventListener(99, x);
}

// A dispatcher makes its tables with its first listener: every call before
// it, of either kind, answers as an empty dispatcher does.
TEST(EventDispatcher, CallsBeforeTheFirstListenerFindNothing) {
    Fixture f;
    auto x = f.make("x");
    // The second listener kind, which also receives an object. It logs directly because make()
    // builds only the one-argument kind.
    auto object = MakeDelegate<void(Event const&, std::shared_ptr<IObject> const&)>(
        [&f](Event const&, std::shared_ptr<IObject> const&) { f.calls.push_back("object"); });
    f.dispatcher.removeEventListener(kType, x);
    f.dispatcher.removeEventListener(kType, object);
    f.fire();
    f.dispatcher.dispatch(Event(nullptr, kType), nullptr);
    f.dispatcher.clear();
    EXPECT_TRUE(f.take().empty());
    f.dispatcher.addEventListener(kType, object);
    f.fire();
    // A null object still selects the two-argument kind. The plain fire before it finds no
    // listener of its own kind, so "object" is logged once, not twice.
    f.dispatcher.dispatch(Event(nullptr, kType), nullptr);
    EXPECT_EQ(f.take(), Names({"object"}));
    f.dispatcher.addEventListener(kType, x);
    f.fire();
    EXPECT_EQ(f.take(), Names({"x"}));
}

TEST(EventDispatcher, InactiveDispatchCallsNobodyAndKeepsPending) {
    Fixture f;
    auto late = f.make("late");
    bool deactivate = true;
    f.dispatcher.addEventListener(kType, f.make("a", [&] {
        if (deactivate) {
            // Cleared before anything else, so that a only logs itself once dispatching is active
            // again.
            deactivate = false;
            f.dispatcher.addEventListener(kType, late);
            f.dispatcher.deactivateDispatch();
            f.fire();          // inactive: nobody, pending stays
            f.fire(kOther);    // inactive: nothing applied either
        }
    }));
    f.fire();
    EXPECT_EQ(f.take(), Names({"a"}));
    // Still inactive, so even a is not called. The add of late has to survive this dispatch too
    // and shows up only after activateDispatch().
    f.fire();
    EXPECT_TRUE(f.take().empty());
    f.dispatcher.activateDispatch();
    f.fire();
    EXPECT_EQ(f.take(), Names({"a", "late"}));
}

TEST(EventDispatcher, GetListenersOfUnknownTypeRegistersNothing) {
    Fixture f;
    auto list = f.dispatcher.getEventListeners(kType);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
    // The list returned for an unknown type is detached: pushing into it registers nothing, so the
    // fire below calls nobody.
    list->push_back(f.make("ghost"));
    f.fire();
    EXPECT_TRUE(f.take().empty());

    auto x = f.make("x");
    f.dispatcher.addEventListener(kType, x);
    // With a listener registered, the returned list is the dispatcher's own, so the later clear()
    // shows through this pointer.
    auto live = f.dispatcher.getEventListeners(kType);
    EXPECT_EQ(live->size(), 1u);
    f.dispatcher.clear();
    EXPECT_TRUE(live->empty()) << "lists handed out are emptied by clear()";
}

TEST(EventDispatcher, DeferralStillWorksAfterListenerThrows) {
    Fixture f;
    bool thrown = false;
    f.dispatcher.addEventListener(kType, f.make("a", [&] {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("boom");
        }
    }));
    EXPECT_THROW(f.fire(), std::runtime_error);
    // Discards the "a" that was logged before the exception left the listener.
    f.take();
    // The type is no longer "being dispatched": a direct add takes effect now.
    f.dispatcher.addEventListener(kType, f.make("b"));
    f.fire();
    EXPECT_EQ(f.take(), Names({"a", "b"}));
}

// Both kinds are registered under the same type, yet each dispatch overload reaches only its own,
// so both counters end at 1.
TEST(EventDispatcher, KindsAreSeparate) {
    Dispatcher d;
    int one = 0;
    int two = 0;
    std::shared_ptr<IObject> seen;
    d.addEventListener(kType, MakeDelegate<void(Event const&)>([&](Event const&) { ++one; }));
    d.addEventListener(kType, MakeDelegate<void(Event const&, std::shared_ptr<IObject> const&)>(
                                  [&](Event const&, std::shared_ptr<IObject> const& o) {
                                      ++two;
                                      seen = o;
                                  }));
    auto payload = std::make_shared<Event>();
    d.dispatch(Event(nullptr, kType));
    d.dispatch(Event(nullptr, kType), payload);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 1);
    // Compares pointers: the listener must receive the very object passed to dispatch, not a
    // clone.
    EXPECT_EQ(seen, payload);
}

// A null pointer and a delegate without a target differ: the first is tolerated on dispatch, the
// second is called and throws as an empty std::function does.
TEST(EventDispatcher, NullAndEmptyDelegates) {
    Dispatcher d;
    d.addEventListener(kType, EventListenerPtr{});
    EXPECT_NO_THROW(d.dispatch(Event(nullptr, kType)));
    d.addEventListener(kType, std::make_shared<EventListener>());
    EXPECT_THROW(d.dispatch(Event(nullptr, kType)), std::bad_function_call);
}

TEST(EventDispatcher, ObjectDefaultsAndHandles) {
    Event e;
    EXPECT_THROW(e.toString(), std::logic_error);
    EXPECT_EQ(e.memberwiseClone(), nullptr);
    EXPECT_EQ(e.actionType, 0u);
    auto a = MakeDelegate<void(Event const&)>([](Event const&) {});
    auto b = MakeDelegate<void(Event const&)>([](Event const&) {});
    // Handles are numbered in order of creation, so no other delegate may be created between these
    // two.
    EXPECT_EQ(b->getHandle(), a->getHandle() + 1);
}

}  // namespace

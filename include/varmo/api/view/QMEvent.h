#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace varmo::sdk {

/// What adding a closure handler returns: disposing it removes the handler.
class DisposableEventHandler {
public:
    virtual ~DisposableEventHandler() = default;
    /// Removes the handler from its event; does nothing once the event is gone
    /// or the handler was removed already.
    virtual void dispose() = 0;
};

namespace detail {

template <class T>
class QMInvocable {
public:
    virtual ~QMInvocable() = default;
    virtual void invoke(T const& parameter) = 0;
};

template <class T>
using HandlerList = std::vector<std::shared_ptr<QMInvocable<T>>>;

/// What handler records refer to weakly: it dies with its event. The list is
/// replaced, never changed in place, so a raise walks the list it started
/// with while handlers add or dispose.
template <class T>
struct EventState {
    std::shared_ptr<HandlerList<T> const> handlers = std::make_shared<HandlerList<T> const>();
};

}  // namespace detail

/// A member function of the target as a handler: called directly, not
/// through a std::function.
template <class T, class U>
struct QMMemberHandler {
    /// The member function called; none at first.
    void (U::*member)(T const&) = nullptr;

    /// Calls the member function on `target`; there must be one.
    void operator()(U& target, T const& parameter) const { (target.*member)(parameter); }
    /// Whether a member function is set: a record skips a handler without
    /// one.
    explicit operator bool() const { return member != nullptr; }
};

/// One handler record: a weakly held target and the function run on it.
template <class T, class U, class Handler = std::function<void(U&, T const&)>>
class QMEventHandlerWrapper final : public detail::QMInvocable<T>, public DisposableEventHandler {
public:
    /// Made by QMEvent's add operations, which hand it out as the
    /// DisposableEventHandler that removes it.
    QMEventHandlerWrapper(std::weak_ptr<U> target, Handler handler,
                          std::weak_ptr<detail::EventState<T>> event)
        : target_(std::move(target)), handler_(std::move(handler)), event_(std::move(event)) {}

    /// Skipped when the target is gone. The target is held for the call, so a
    /// handler that drops the last outside reference to it stays safe.
    void invoke(T const& parameter) override {
        if (std::shared_ptr<U> const target = target_.lock()) {
            if (handler_) {
                handler_(*target, parameter);
            }
        }
    }

    void dispose() override {
        std::shared_ptr<detail::EventState<T>> const event = event_.lock();
        if (!event) {
            return;
        }
        auto const* self = static_cast<detail::QMInvocable<T> const*>(this);
        auto remaining = std::make_shared<detail::HandlerList<T>>();
        remaining->reserve(event->handlers->size());
        for (auto const& record : *event->handlers) {
            if (record.get() != self) {
                remaining->push_back(record);
            }
        }
        event->handlers = std::move(remaining);
        event_.reset();
    }

private:
    std::weak_ptr<U> target_;
    Handler handler_;
    std::weak_ptr<detail::EventState<T>> event_;
};

/// A closure event with parameter type T: one object per event and owner.
/// Handlers run in add order; a handler added during a raise first runs at the
/// next raise, and a later handler disposed during a raise still runs in it.
/// Destroying the event releases its handlers without calling any.
template <class T>
class QMEvent {
public:
    QMEvent() = default;
    QMEvent(QMEvent const&) = delete;
    QMEvent& operator=(QMEvent const&) = delete;

    /// Adds a handler run on `target`, held weakly. Each add makes its own
    /// record, also for the same target and handler.
    template <class U>
    std::shared_ptr<DisposableEventHandler> addHandler(
        std::shared_ptr<U> const& target, std::type_identity_t<std::function<void(U&, T const&)>> handler) {
        return append<U>(target, std::move(handler));
    }

    /// The same with a member function of the target.
    template <class U>
    std::shared_ptr<DisposableEventHandler> addHandler(std::shared_ptr<U> const& target,
                                                       void (std::type_identity_t<U>::*member)(T const&)) {
        return append<U>(target, QMMemberHandler<T, U>{member});
    }

    /// Runs the handlers of the list as it is now, in add order.
    void raise(T const& parameter) const {
        if (!state_) {
            return;
        }
        std::shared_ptr<detail::HandlerList<T> const> const handlers = state_->handlers;
        for (auto const& record : *handlers) {
            record->invoke(parameter);
        }
    }

    /// Releases every handler without calling it.
    void clear() {
        if (state_) {
            state_->handlers = std::make_shared<detail::HandlerList<T> const>();
        }
    }

    /// The records in the list, dead targets included.
    std::size_t handlerCount() const { return state_ ? state_->handlers->size() : 0; }

private:
    template <class U, class Handler>
    std::shared_ptr<DisposableEventHandler> append(std::shared_ptr<U> const& target, Handler handler) {
        if (!state_) {
            state_ = std::make_shared<detail::EventState<T>>();
        }
        auto record = std::make_shared<QMEventHandlerWrapper<T, U, Handler>>(std::weak_ptr<U>(target),
                                                                             std::move(handler), state_);
        auto grown = std::make_shared<detail::HandlerList<T>>(*state_->handlers);
        grown->push_back(record);
        state_->handlers = std::move(grown);
        return record;
    }

    // Made with the first handler: most objects' events never get one, and
    // an object of many events would pay two allocations for each.
    std::shared_ptr<detail::EventState<T>> state_;
};

}  // namespace varmo::sdk

// Declares an owner's two add operations `Name` for its event member `field`
// of parameter type Param: a closure on the target, or a member function of
// it. Both return the handle that removes the handler again.
#define VARMO_QM_EVENT_ADDER(Name, field, Param)                                                          \
    template <class U>                                                                                    \
    std::shared_ptr<::varmo::sdk::DisposableEventHandler> Name(                                           \
        std::shared_ptr<U> const& target,                                                                 \
        std::type_identity_t<std::function<void(U&, Param const&)>> handler) {                            \
        return field.addHandler<U>(target, std::move(handler));                                           \
    }                                                                                                     \
    template <class U>                                                                                    \
    std::shared_ptr<::varmo::sdk::DisposableEventHandler> Name(                                           \
        std::shared_ptr<U> const& target, void (std::type_identity_t<U>::*member)(Param const&)) {        \
        return field.addHandler<U>(target, member);                                                       \
    }

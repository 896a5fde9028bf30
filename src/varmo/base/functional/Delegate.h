#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace varmo::base::functional {

struct DelegateHandle {
    // Delegates are created on several threads, so the counter is atomic; the
    // first delegate still gets 1.
    static std::atomic<std::uint64_t> _Handle;
    static std::uint64_t next() { return _Handle.fetch_add(1, std::memory_order_relaxed) + 1; }
};

template <class Signature>
class Delegate;

// One listener. Identity is the shared object, never the wrapped function.
template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    using Callable = std::function<R(Args...)>;

    Delegate() : handle(DelegateHandle::next()) {}
    explicit Delegate(Callable fn) : callable(std::move(fn)), handle(DelegateHandle::next()) {}

    template <class... A>
    R operator()(A&&... args) const {
        return callable(std::forward<A>(args)...);
    }

    std::uint64_t getHandle() const { return handle; }

    Callable callable;
    std::uint64_t handle;
};

template <class Signature, class F>
std::shared_ptr<Delegate<Signature>> MakeDelegate(F&& fn) {
    return std::make_shared<Delegate<Signature>>(typename Delegate<Signature>::Callable(std::forward<F>(fn)));
}

}  // namespace varmo::base::functional

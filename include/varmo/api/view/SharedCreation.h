#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace varmo::sdk::detail {

/// Makes a T whose constructor is closed to hosts in one allocation, the
/// object beside its shared count as make_shared places it. T befriends
/// Creation<T> (so its allocator may construct and destroy a T) and
/// Creation<T> befriends T (so only T's own members may ask for one): the
/// constructor stays as closed as it was.
template <class T>
class Creation {
    friend T;

    /// Constructs and destroys in place with the access T granted; the
    /// memory is the default allocator's.
    template <class U>
    struct Allocator {
        using value_type = U;

        template <class V>
        struct rebind {
            using other = Allocator<V>;
        };

        Allocator() = default;
        template <class V>
        Allocator(Allocator<V> const&) noexcept {}

        U* allocate(std::size_t n) { return std::allocator<U>{}.allocate(n); }
        void deallocate(U* p, std::size_t n) noexcept { std::allocator<U>{}.deallocate(p, n); }

        template <class... Args>
        void construct(T* p, Args&&... args) {
            ::new (static_cast<void*>(p)) T(std::forward<Args>(args)...);
        }
        void destroy(T* p) noexcept { p->~T(); }

        template <class V>
        bool operator==(Allocator<V> const&) const noexcept {
            return true;
        }
    };

    template <class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::allocate_shared<T>(Allocator<T>{}, std::forward<Args>(args)...);
    }
};

}  // namespace varmo::sdk::detail

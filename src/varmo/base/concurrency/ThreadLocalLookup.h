#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace varmo::base::concurrency {

// The version of a table that threads read through ThreadLocalLookup. The
// table bumps it, under its own lock, after every change. Thread caches keep
// the counter alive, so they can tell their entries are stale even after the
// table itself is gone.
class LookupVersion {
public:
    LookupVersion() : _value(std::make_shared<std::atomic<std::uint64_t>>(next())) {}
    ~LookupVersion() { bump(); }
    LookupVersion(LookupVersion const&) = delete;
    LookupVersion& operator=(LookupVersion const&) = delete;

    void bump() { _value->store(next(), std::memory_order_release); }
    std::uint64_t current() const { return _value->load(std::memory_order_acquire); }
    std::atomic<std::uint64_t> const* raw() const { return _value.get(); }
    std::shared_ptr<std::atomic<std::uint64_t> const> counter() const { return _value; }

private:
    static std::uint64_t next() {
        static std::atomic<std::uint64_t> values{1};
        return values.fetch_add(1, std::memory_order_relaxed);
    }

    std::shared_ptr<std::atomic<std::uint64_t>> _value;
};

// Name lookups in a table shared by many threads, answered from a small cache
// of the calling thread while the table's version is unchanged. What a thread
// gets is a shared pointer whose reference count lives with that thread (it
// owns a copy of the table's pointer), so that threads looking the same name
// up at once never write to one cache line. A thread's cached pointers keep
// their objects alive until that thread next misses its cache, or ends: at
// most kEntries objects per thread and pointer type.
template <class T>
class ThreadLocalLookup {
public:
    static constexpr std::size_t kEntries = 32;

    // `find(stamp)` looks the name up under the table's lock and sets
    // `*stamp` to the table's version read under that same lock.
    template <class Find>
    static std::shared_ptr<T> get(LookupVersion const& version, std::string const& name, Find&& find) {
        std::vector<Entry>* const kept = entries();
        if (kept == nullptr) {
            // The thread is ending and its cache is gone (a static object torn
            // down at exit after the main thread's thread-locals, stopping an
            // engine): answer from the table itself.
            std::uint64_t stamp = 0;
            return find(&stamp);
        }
        std::vector<Entry>& cache = *kept;
        std::uint64_t const now = version.current();
        auto const* source = version.raw();
        for (Entry& entry : cache) {
            if (entry.source.get() == source && entry.stamp == now && entry.name == name) return entry.local;
        }
        std::uint64_t stamp = 0;
        std::shared_ptr<T> found = find(&stamp);
        _sweep(cache);
        if (cache.size() >= kEntries) cache.erase(cache.begin());
        Entry made;
        made.source = version.counter();
        made.stamp = stamp;
        made.name = name;
        if (found) {
            auto holder = std::make_shared<std::shared_ptr<T>>(std::move(found));
            T* raw = holder->get();
            made.local = std::shared_ptr<T>(std::move(holder), raw);
        }
        cache.push_back(std::move(made));
        return cache.back().local;
    }

private:
    struct Entry {
        std::shared_ptr<std::atomic<std::uint64_t> const> source;
        std::uint64_t stamp = 0;
        std::string name;
        std::shared_ptr<T> local;
    };

    // Trivially destructible, so it can still be read once the cache is gone.
    static bool& retired() {
        thread_local bool value = false;
        return value;
    }

    struct Cache {
        std::vector<Entry> entries;
        ~Cache() { retired() = true; }
    };

    // Null once the thread's cache has been destroyed.
    static std::vector<Entry>* entries() {
        if (retired()) {
            return nullptr;
        }
        thread_local Cache cache;
        return &cache.entries;
    }

    // Entries of tables changed or gone since they were made.
    static void _sweep(std::vector<Entry>& cache) {
        std::erase_if(cache, [](Entry const& entry) {
            return entry.stamp != entry.source->load(std::memory_order_acquire);
        });
    }
};

}  // namespace varmo::base::concurrency

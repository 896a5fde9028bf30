#include "varmo/base/invoke/WorkArrival.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace varmo::base::invoke {

namespace {

struct Arrivals {
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> waiting{0};
    std::mutex mutex;
    std::condition_variable settled;
    std::map<ArrivalNotice, std::function<void()>> notices;
    ArrivalNotice next = 1;
    int running = 0;
};

// Never destroyed: engine threads signal until they are joined, which may
// be after the exit's static destructors began.
Arrivals& arrivals() {
    static Arrivals* const state = new Arrivals;
    return *state;
}

}  // namespace

std::uint64_t workArrivals() noexcept {
    return arrivals().count.load();
}

void signalWorkArrived() noexcept {
    Arrivals& state = arrivals();
    // Both sequentially consistent: a notice registered after this load saw
    // 0 reads the bumped count and is refused.
    state.count.fetch_add(1);
    if (state.waiting.load() == 0) {
        return;
    }
    std::map<ArrivalNotice, std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        due.swap(state.notices);
        state.waiting.store(0);
        ++state.running;
    }
    for (auto& [id, notice] : due) {
        try {
            notice();
        } catch (...) {
            // A notice only wakes a loop; one that fails leaves it to the
            // next arrival.
        }
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    --state.running;
    state.settled.notify_all();
}

ArrivalNotice noticeNextArrival(std::uint64_t seen, std::function<void()> notice) {
    Arrivals& state = arrivals();
    std::lock_guard<std::mutex> lock(state.mutex);
    ArrivalNotice const id = state.next++;
    state.notices.emplace(id, std::move(notice));
    state.waiting.fetch_add(1);
    if (state.count.load() != seen) {
        state.notices.erase(id);
        state.waiting.fetch_sub(1);
        return 0;
    }
    return id;
}

void cancelArrivalNotice(ArrivalNotice notice) {
    if (notice == 0) {
        return;
    }
    Arrivals& state = arrivals();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (state.notices.erase(notice) != 0) {
        state.waiting.fetch_sub(1);
    }
    state.settled.wait(lock, [&] { return state.running == 0; });
}

}  // namespace varmo::base::invoke

#pragma once

#include <cstdint>
#include <functional>

namespace varmo::base::invoke {

// Work for the render thread arrived (a command queued, a download answered,
// a drawing asked for), so a frame loop that stopped ticking while the map
// was idle must tick again. Any thread.
//
// A loop that is about to stop reads workArrivals() before its frame runs
// the queues, then asks to be told of the next arrival with that count:
// work that came in between (the frame's own included) refuses the notice,
// so nothing that arrived is ever left unrun while the loop waits.
std::uint64_t workArrivals() noexcept;
void signalWorkArrived() noexcept;

// Runs `notice` once, on the thread that signals the next arrival. Answers
// 0 (no notice kept) when arrivals passed `seen` already.
using ArrivalNotice = std::uint64_t;
ArrivalNotice noticeNextArrival(std::uint64_t seen, std::function<void()> notice);
// The notice does not run after this returns (one running now is waited
// for); 0 and a notice that ran already are ignored. Must not be called
// from a notice.
void cancelArrivalNotice(ArrivalNotice notice);

}  // namespace varmo::base::invoke

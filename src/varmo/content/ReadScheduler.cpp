#include "varmo/content/ReadScheduler.h"

#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include "varmo/base/command/Command.h"
#include "varmo/base/toolkit/HeapTuning.h"
#include "varmo/common/Log.h"

namespace varmo::content {

using base::command::TaskPtr;
using common::kTagCore;

namespace {

// Finished items waiting for the render thread, per processing slot.
constexpr std::size_t kTransitPerSlot = 4;

}  // namespace

// Processing work waits here, by the group of the request being read when
// it was asked for, and a bounded number of items at a time go to the
// workers: a layer's heavy documents then take their turn beside the other
// layers' tiles instead of filling the workers' queues first. Finished items
// whose completion the render thread has not run yet are bounded too.
struct ReadScheduler::Feed {
    // The body read when a work was asked for, counted in the backlog of
    // its layer since it was handed over and until the work ran or was
    // skipped, whichever comes first (under the lock).
    struct Claim {
        std::string group;
        std::size_t bytes = 0;
        bool settled = false;
    };
    struct Item {
        CommandPtr command;
        base::invoke::Priority priority;
        std::string group;
        std::shared_ptr<Claim> claim;
    };
    std::mutex lock;
    TakenInTurn<Item> waiting;
    // By group: the bytes of the bodies behind items not finished yet.
    std::map<std::string, std::size_t> backlog;
    std::vector<std::shared_ptr<base::invoke::IInvokable>> workers;
    std::shared_ptr<std::function<void()>> handBack;
    // The bytes of the documents whose work ran since the last hand-back.
    std::size_t documentBytes = 0;
    unsigned int turn = 0;
    // Items handed to the workers and not finished yet.
    std::size_t running = 0;
    // Enough to keep each worker busy while the next is chosen.
    std::size_t limit = 0;
    // Items whose work has run and whose completion waits for the render
    // thread: their decoded results exist only there, so while frames do not
    // take them up, no more work starts beyond transitLimit.
    std::size_t undelivered = 0;
    std::size_t transitLimit = 0;

    // Under the lock.
    void feed() {
        while (running < limit && running + undelivered < transitLimit && !workers.empty()) {
            auto next = waiting.pop();
            if (!next) {
                return;
            }
            if (next->command->isCancelled()) {
                settle(*next->claim);
                continue;
            }
            ++running;
            // The item runs inside a command that is never cancelled, so
            // its slot is given back whether or not it ran. That command
            // holds the item alone: the worker may run it before this loop
            // lets go of `next`.
            auto inner = std::move(next->command);
            std::weak_ptr<Feed> const self = weak;
            std::size_t const bytes = next->claim->bytes;
            auto large = bytes >= kHandBackBytes ? handBack : nullptr;
            workers[turn++ % workers.size()]->invoke(
                base::command::MakeCommand([inner = std::move(inner), self, claim = std::move(next->claim), bytes,
                                            large = std::move(large)]() mutable {
                    inner->execute();
                    // The slot, and the backlog of a work that was skipped
                    // (one that ran settled it before its completion went).
                    if (auto const feed = self.lock()) {
                        feed->finished(*claim);
                    }
                    // A skipped work freed nothing worth the heap's walk.
                    if (large && *large && !inner->isCancelled()) {
                        // The work's own hold on the body goes first.
                        inner.reset();
                        if (auto const feed = self.lock(); feed && feed->handBackDue(bytes)) {
                            (*large)();
                        }
                    }
                }),
                next->priority);
        }
    }
    // Under the lock.
    void push(Item item) {
        std::string const group = item.group;
        waiting.push(group, std::move(item));
    }
    // A body handed over for its read.
    void count(std::string const& group, std::size_t bytes) {
        std::lock_guard<std::mutex> guard(lock);
        if (bytes > 0) {
            backlog[group] += bytes;
        }
    }
    // A body whose read asked for no work, or was skipped.
    void release(std::string const& group, std::size_t bytes) {
        std::lock_guard<std::mutex> guard(lock);
        settle(group, bytes);
    }
    // Under the lock.
    void settle(Claim& claim) {
        if (!std::exchange(claim.settled, true)) {
            settle(claim.group, claim.bytes);
        }
    }
    // Under the lock.
    void settle(std::string const& group, std::size_t bytes) {
        if (bytes == 0) {
            return;
        }
        auto const found = backlog.find(group);
        if (found == backlog.end()) {
            return;
        }
        found->second = found->second > bytes ? found->second - bytes : 0;
        if (found->second == 0) {
            backlog.erase(found);
        }
    }
    std::size_t backlogOf(std::string const& group) {
        std::lock_guard<std::mutex> guard(lock);
        auto const found = backlog.find(group);
        return found == backlog.end() ? 0 : found->second;
    }
    // A document's work has run: whether the documents since the last
    // hand-back add up to kHandBackEvery.
    bool handBackDue(std::size_t bytes) {
        std::lock_guard<std::mutex> guard(lock);
        documentBytes += bytes;
        if (documentBytes < kHandBackEvery) {
            return false;
        }
        documentBytes = 0;
        return true;
    }
    void finished(Claim& claim) {
        std::lock_guard<std::mutex> guard(lock);
        running = running > 0 ? running - 1 : 0;
        settle(claim);
        feed();
    }
    // Before the completion is queued, so that its delivery never comes
    // first, and whoever it reaches finds the body off the backlog.
    void queued(Claim& claim) {
        std::lock_guard<std::mutex> guard(lock);
        settle(claim);
        ++undelivered;
    }
    void delivered() {
        std::lock_guard<std::mutex> guard(lock);
        undelivered = undelivered > 0 ? undelivered - 1 : 0;
        feed();
    }

    std::weak_ptr<Feed> weak;
};

ReadScheduler::ReadScheduler() : _feed(std::make_shared<Feed>()) {
    _feed->weak = _feed;
    _feed->handBack = std::make_shared<std::function<void()>>([] {
        if (base::toolkit::KeepsFreedHeapMemory()) {
            base::toolkit::HandBackFreedHeapMemory();
        }
    });
}

void ReadScheduler::setHandBack(std::function<void()> handBack) {
    std::lock_guard<std::mutex> guard(_feed->lock);
    _feed->handBack = handBack ? std::make_shared<std::function<void()>>(std::move(handBack)) : nullptr;
}

ReadScheduler::~ReadScheduler() { release(); }

void ReadScheduler::start(std::vector<std::shared_ptr<base::invoke::IInvokable>> workers,
                          std::shared_ptr<base::invoke::IInvokable> completions) {
    std::lock_guard<std::mutex> guard(_feed->lock);
    _feed->workers = std::move(workers);
    _feed->limit = 2 * _feed->workers.size();
    _feed->transitLimit = kTransitPerSlot * _feed->limit;
    _completions = std::move(completions);
}

void ReadScheduler::release() {
    while (auto const read = _reads.pop()) {
        (*read)->cancel();
    }
    std::lock_guard<std::mutex> guard(_feed->lock);
    while (auto const waiting = _feed->waiting.pop()) {
        waiting->command->cancel();
    }
    _feed->backlog.clear();
    _feed->workers.clear();
}

void ReadScheduler::queueRead(std::string const& group, std::size_t bytes, TaskPtr read) {
    // Counted from here, not from the work its read asks for: bodies that
    // wait for their turn to be read hold their memory as much.
    _feed->count(group, bytes);
    _reads.push(group, base::command::MakeCommand([this, group, bytes, read = std::move(read)] {
                    _claimGroup = group;
                    _claimBytes = bytes;
                    (*read)();
                    // The read asked for no work (it ran on this thread, or
                    // ended early): the body is done with.
                    if (std::size_t const left = std::exchange(_claimBytes, 0); left > 0) {
                        _feed->release(group, left);
                    }
                    _claimGroup.clear();
                }));
}

bool ReadScheduler::runReads(std::function<bool()> const& more) {
    while (auto const command = _reads.pop()) {
        (*command)->execute();
        if (!more()) {
            return false;
        }
    }
    return true;
}

ReadScheduler::Reading::Reading(ReadScheduler& scheduler, std::string const& group) : _scheduler(scheduler) {
    _scheduler._readingGroup = group;
}

ReadScheduler::Reading::~Reading() { _scheduler._readingGroup.clear(); }

ReadScheduler::CommandPtr ReadScheduler::requestProcessing(std::shared_ptr<Work> const& work,
                                                           std::shared_ptr<Work> const& completion,
                                                           base::invoke::Priority priority) {
    auto const completions = _completions;
    if (!completions) {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(_feed->lock);
        if (_feed->workers.empty()) {
            return nullptr;
        }
    }
    std::weak_ptr<Feed> const feed = _feed;
    // The body stays counted until the first work its read asks for has run.
    auto claim = std::make_shared<Feed::Claim>(Feed::Claim{_claimGroup, std::exchange(_claimBytes, 0), false});
    auto command = base::command::MakeCommand([work, completion, priority, completions, feed, claim] {
        try {
            if (work && *work) {
                (*work)();
            }
        } catch (std::exception const& e) {
            common::log2Error(kTagCore, "processing work failed: %s", e.what());
        } catch (...) {
            common::log2Error(kTagCore, "processing work failed");
        }
        if (auto const held = feed.lock()) {
            held->queued(*claim);
        }
        completions->invoke(base::command::MakeCommand([completion, feed] {
                                if (auto const held = feed.lock()) {
                                    held->delivered();
                                }
                                if (completion && *completion) {
                                    (*completion)();
                                }
                            }),
                            priority);
    });
    std::lock_guard<std::mutex> guard(_feed->lock);
    _feed->push({command, priority, _readingGroup, std::move(claim)});
    _feed->feed();
    return command;
}

std::function<std::size_t(std::string const&)> ReadScheduler::backlog() const {
    return [feed = std::weak_ptr<Feed>(_feed)](std::string const& group) {
        auto const held = feed.lock();
        return held ? held->backlogOf(group) : std::size_t{0};
    };
}

}  // namespace varmo::content

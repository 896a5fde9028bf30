#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/invoke/IInvokable.h"
#include "varmo/content/TakenInTurn.h"

namespace varmo::content {

// Where a view's bodies wait from their hand-over until their decoding has
// run: the read queue (run on the render thread within the frame's budget,
// layer by layer), the work the readers ask for (fed to the processing
// workers a bounded number at a time, layer by layer), and the backlog of
// each layer, the bytes of its bodies in either, which the downloader holds
// the layer's next transfers and disk-cache reads back by.
//
// Threads: the render thread, except the worker feed and the backlog, which
// are under a lock of their own (work ends on the workers).
class ReadScheduler {
public:
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using Work = std::function<void()>;

    // A body at least this large is a document, not a tile (the largest
    // tiles are some hundred kilobytes, a POI document may be megabytes).
    static constexpr std::size_t kHandBackBytes = std::size_t{4} << 20;
    // The documents whose work runs between two hand-backs add up to this:
    // each hand-back walks the whole heap (milliseconds), and one after every
    // document would hold the documents' decoding back by as much.
    static constexpr std::size_t kHandBackEvery = std::size_t{16} << 20;

    ReadScheduler();
    ~ReadScheduler();
    ReadScheduler(ReadScheduler const&) = delete;
    ReadScheduler& operator=(ReadScheduler const&) = delete;

    // Run on the worker once the first work asked for by the read of a body
    // of kHandBackBytes or more has run and let the body go, when such
    // bodies add up to kHandBackEvery since the last call. The default
    // hands the process's freed heap memory back to the system while it is
    // kept for tiles (base/toolkit/HeapTuning.h): what such work freed is
    // the body and its parse, megabytes in the arena of each worker and
    // transfer thread it passed through, which no tile of those threads
    // reuses soon, so a view of many documents would otherwise hold the sum
    // of every arena's busiest moment. Set before start.
    void setHandBack(std::function<void()> handBack);

    // Feeds work to `workers`; its completions go to `completions` (the
    // render thread's main worker).
    void start(std::vector<std::shared_ptr<base::invoke::IInvokable>> workers,
               std::shared_ptr<base::invoke::IInvokable> completions);
    // Cancels every queued read and waiting work and forgets the backlog.
    void release();

    // Queues the read of a body of `bytes` handed over for `group`: counted
    // in the group's backlog from now until the first work the read asks
    // for has run, or, when it asks for none, until the read ends.
    void queueRead(std::string const& group, std::size_t bytes, base::command::TaskPtr read);
    // Runs queued reads, the groups in turn, while `more` says there is
    // budget left after each; false when it stopped for the budget.
    bool runReads(std::function<bool()> const& more);
    bool hasQueuedReads() const { return !_reads.empty(); }
    std::size_t queuedReads() const { return _reads.size(); }

    // While it lives, work asked for waits in the turn of `group` (the
    // group of the request whose reader runs).
    class Reading {
    public:
        Reading(ReadScheduler& scheduler, std::string const& group);
        ~Reading();
        Reading(Reading const&) = delete;
        Reading& operator=(Reading const&) = delete;

    private:
        ReadScheduler& _scheduler;
    };

    // Runs `work` on a processing worker in its turn, then `completion` on
    // the completions' worker; null when there are no workers.
    CommandPtr requestProcessing(std::shared_ptr<Work> const& work, std::shared_ptr<Work> const& completion,
                                 base::invoke::Priority priority);

    // The bytes of the group's bodies handed over whose work has not run:
    // any thread, and the function keeps working (answering 0) after the
    // scheduler is gone.
    std::function<std::size_t(std::string const&)> backlog() const;

private:
    struct Feed;
    std::shared_ptr<Feed> _feed;
    std::shared_ptr<base::invoke::IInvokable> _completions;
    TakenInTurn<CommandPtr> _reads;
    // The group of the request whose reader runs now (empty outside reads).
    std::string _readingGroup;
    // The body the read under way was queued with, counted in the backlog
    // of its group until the first work the read asks for takes it over.
    std::string _claimGroup;
    std::size_t _claimBytes = 0;
};

}  // namespace varmo::content

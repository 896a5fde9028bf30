#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "varmo/base/command/ICommand.h"
#include "varmo/content/DecodedRegistry.h"
#include "varmo/content/FailureLog.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/IDownloaderManager.h"
#include "varmo/content/ReadScheduler.h"
#include "varmo/content/SharedTransfers.h"
#include "varmo/content/TakenInTurn.h"
#include "varmo/content/reader/ITypeReader.h"

namespace varmo::base::cache {
class DiskCache;
}

namespace varmo::content {

// The walk of a view's requests from `load` to the caller, one state after
// the other:
//   memory     the decoded result is in the memory cache or still shown by a
//              layer that decodes the address alike: delivered at once;
//   shared     a read of the same decoding is under way: wait for its result;
//   transfer   join the transfer of the address in flight, or start one (the
//              downloader tries its disk cache, then the network);
//   read       the body waits in the read scheduler for its layer's turn,
//              then goes to the reader (one read per decoding);
//   deliver    the result waits in the delivery queue, layer by layer;
//   revalidate a stale copy was delivered: the address is asked again with
//              the stale record as the prior data, and a changed body walks
//              the read and deliver states once more for every layer that
//              shows the copy, answered through their updators.
// Every request holds an entry in the pending table, with the command its
// caller keeps, from its first state to its last.
//
// Render thread only.
class RequestRoad {
public:
    using OptionPtr = std::shared_ptr<LoadingOption>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using UpdatorPtr = std::shared_ptr<ILazyCacheUpdator>;
    using CallbackPtr = std::shared_ptr<IContentManager::Completion>;
    using ReaderPtr = std::shared_ptr<reader::ITypeReader>;
    using ObjectPtr = std::shared_ptr<base::object::IObject>;
    using BytesPtr = std::shared_ptr<base::container::ByteArray>;

    // What the road borrows from the view's content manager.
    class Host {
    public:
        virtual ~Host() = default;
        // False once the manager was released: an answer then says nothing.
        virtual bool live() const = 0;
        virtual ReaderPtr reader(ContentType const& type) const = 0;
        virtual bool memoryHas(std::string const& key, ObjectPtr* found) = 0;
        virtual void memoryAdd(std::string const& key, ObjectPtr const& object) = 0;
        // Only where the memory cache holds the key already.
        virtual void memoryReplace(std::string const& key, ObjectPtr const& object) = 0;
        virtual IDownloaderManager* downloader() const = 0;
        virtual base::cache::DiskCache* diskCache() const = 0;
        // The host application is to hear that the request's layer fails.
        virtual void tellFailure(LoadingOption const& option, std::string const& what) = 0;
    };

    RequestRoad(Host& host, ReadScheduler& reads);
    RequestRoad(RequestRoad const&) = delete;
    RequestRoad& operator=(RequestRoad const&) = delete;

    CommandPtr load(LoadingOption const& option, UpdatorPtr const& updator, CallbackPtr const& callback);
    // Starts the revalidation of a stale copy that was just delivered.
    void revalidate(LoadingOption const& option, UpdatorPtr const& updator);

    // Cancels every request; their entries end in the next steps.
    void cancelAll();
    // Drops every request and what it waits for, without answering.
    void release();
    // Looks over the transfers when some request was cancelled since.
    void takeUpCancels();
    // Delivers every memory answer; true when there was any.
    bool deliverAnswers();
    // Delivers finished reads in their layers' turn while `more` says there
    // is budget; true when there was any.
    bool deliver(std::function<bool()> const& more);
    bool hasDeliveries() const { return !_hitQueue.empty() || !_doneQueue.empty(); }
    std::size_t queuedDeliveries() const { return _hitQueue.size() + _doneQueue.size(); }
    std::size_t pendingCount() const { return _pending.size(); }

    // Where a request's decoded result is kept and shared: its address, its
    // tile and what the decoding depends on (the reader's shared decoding,
    // else the reader itself), so two readers of one address that decode it
    // differently never get each other's result.
    std::string decodedKey(LoadingOption const& option) const;
    // What a layer still shows of the key.
    ObjectPtr held(std::string const& key) { return _registry.held(key); }
    // What was decoded before (a font that has come since, say) is not for
    // later askers: shared results still shown and reads under way.
    void forgetDecoded();
    void refreshOnNextRead(std::string const& address) { _registry.forget(address); }
    bool timedOut(std::string const& address) const;
    std::size_t readCount(ContentType const& type) const;
    void summariseFailures() { _failures.summarise(); }
    std::size_t revalidating() const { return _refreshes.size(); }
    std::size_t currentAddresses() const { return _registry.currentAddresses(); }

private:
    // How a shared read ended for its waiters.
    enum class SharedOutcome {
        // A result: every waiter gets it.
        Good,
        // The reader answered its null data for the bytes: so would every
        // waiter's, each its own way, and at once.
        Refused,
        // Dropped or cancelled before the reader could answer for the
        // bytes: the next waiter reads them.
        Dropped,
    };

    // ---- transfer ----
    // Puts a request into the transfer of its key, starting one when none is
    // in flight. Its command is already pending.
    void _join(Asker const& asker);
    std::shared_ptr<DownloadCallback> _onTransferComplete(std::shared_ptr<Transfer> const& transfer);
    // Hands an arrived body to one more asker's reader.
    void _handOver(std::shared_ptr<Transfer> const& transfer, Asker const& asker);
    // Cancels the transfers whose every asker was cancelled.
    void _dropAbandonedTransfers();
    // The reader of `option` said whether the bytes are good: the disk cache
    // is told once every reader of its transfer did.
    void _confirm(OptionPtr const& option, bool keep);

    // ---- read ----
    // Queues the read of an asker, or lets it wait for the read of its
    // decoding already under way.
    void _queueRead(Asker const& asker, BytesPtr const& bytes);
    void _pushRead(Asker const& asker, BytesPtr const& bytes);
    base::command::TaskPtr _onReadingComplete(Asker const& asker, BytesPtr const& bytes);
    // Hands the bytes to the reader; a reader that throws answers with its
    // null data instead.
    void _read(ReaderPtr const& reader, OptionPtr const& option, BytesPtr const& bytes, CommandPtr const& command,
               std::shared_ptr<reader::ITypeReader::Callback> const& callback);
    std::shared_ptr<reader::ITypeReader::Callback> _onProcessingComplete(Asker const& asker,
                                                                        ReaderPtr const& reader);
    // Ends the shared read that `option` leads and answers its waiters as
    // the outcome says. False when the result must not be kept: the memory
    // cache was cleared while it was read.
    bool _finishSharedRead(OptionPtr const& option, ObjectPtr const& result, SharedOutcome outcome);
    // A read's result for one asker (its reader's null data when `isNull`):
    // kept where later askers find it, the disk cache told, and queued for
    // delivery. `keep` is false when the memory cache was cleared while it
    // was read.
    void _took(Asker const& asker, ObjectPtr const& result, bool keep, bool isNull);
    // Whether a read ended before its reader could answer for the bytes: the
    // manager released, the request dropped or cancelled, or its reader
    // removed. Such a read leaves the disk cache as it was.
    bool _abandoned(OptionPtr const& option, ReaderPtr const& reader) const;
    // Whether the request's bytes are a copy from the disk cache.
    bool _cachedCopy(LoadingOption const& option) const;
    // A reader refused the bytes of a request: when they came from the disk
    // cache, the entry goes (true).
    bool _forgetRefused(OptionPtr const& option);
    // Downloads a request again whose cached bytes were refused, delivering
    // to the same callback.
    void _downloadAgain(Asker const& asker);

    // ---- deliver ----
    base::command::TaskPtr _onDoneComplete(Asker const& asker, ObjectPtr const& result);
    // The request ends without a result: its entry goes, and a revalidation
    // asker keeps what it shows.
    void _end(Asker const& asker);

    // ---- revalidate ----
    // Adds an asker to the revalidation of its address under way; false
    // when none is.
    bool _joinRefresh(LoadingOption const& option, UpdatorPtr const& updator);
    std::shared_ptr<DownloadCallback> _onRefreshComplete(std::shared_ptr<Transfer> const& refresh);
    // The revalidation brought nothing to read: every asker keeps what it
    // shows. Given the stale record (the asker it was started for left
    // before it answered), it starts again for those still asking.
    void _endRefresh(std::shared_ptr<Transfer> const& refresh,
                     std::shared_ptr<base::io::net::DownloaderInfo> const& stale);
    // The revalidation is no longer joined once each of its readers has
    // answered.
    void _forgetRefresh(std::shared_ptr<Transfer> const& refresh);

    // ---- failures ----
    // A request that got no body because its transfer failed.
    void _noteFailure(LoadingOption const& option);
    // A request's reader took a body from the network: its layer's failure
    // spell is over.
    void _noteLoaded(LoadingOption const& option);

    // The reader's shared decoding for the request; empty when its result is
    // the reader's own.
    std::string _sharedDecoding(LoadingOption const& option) const;
    // Whether a request of an address is still being answered, for the
    // registry's pruning: gathered once per call of what it returns.
    std::function<bool(std::string const&)> _reading() const;

    Host& _host;
    ReadScheduler& _reads;
    std::unordered_map<OptionPtr, CommandPtr> _pending;
    SharedTransfers _transfers;
    SharedReads _sharedReads;
    // Revalidations under way by address: a transfer whose askers are the
    // layers that show the stale copy, the first the one it was started for.
    std::unordered_map<std::string, std::shared_ptr<Transfer>> _refreshes;
    // Shared results by decoded key and the current addresses, held by
    // whoever shows them and not here.
    DecodedRegistry _registry;
    // What failed requests were told of already.
    FailureLog _failures;
    // Deliveries of memory-cache and held results, outside the budget.
    std::deque<CommandPtr> _hitQueue;
    // Results waiting for delivery on the render thread, taken by layer in
    // turn: a layer whose results cost much to take up (large documents)
    // does not hold back the others' tiles frame after frame.
    TakenInTurn<CommandPtr> _doneQueue;
    std::map<ContentType, std::size_t> _readCounts;
    // Cancellations of the commands load returned since the last step.
    std::shared_ptr<std::atomic<std::size_t>> _cancels = std::make_shared<std::atomic<std::size_t>>(0);
    // The request whose callback runs now: timedOut answers for it.
    LoadingOption const* _delivering = nullptr;
};

}  // namespace varmo::content

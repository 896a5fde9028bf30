#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/base/cache/CacheTable.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/invoke/InvokableWorker.h"
#include "varmo/base/toolkit/TimerT.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/content/DecodedRegistry.h"
#include "varmo/content/FailureLog.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/ReadScheduler.h"
#include "varmo/content/TakenInTurn.h"
#include "varmo/content/reader/ITypeReader.h"

namespace varmo::base::cache {
class DiskCache;
}

namespace varmo::content {

namespace asset {
class AssetManager;
}

// The content pipeline of one view: memory cache, disk cache and downloader,
// then the reader of the content type, then the caller's callback, all
// delivered on the render thread inside execute within the per-frame budget.
//
// Threads: everything runs on the render thread except the work functions of
// requestProcessing (processing workers) and loadSyncFromDiskCache (the
// caller's thread); the memory cache is locked for the latter.
class AsyncContentManager : public base::event::EventDispatcherBase<IContentManager> {
public:
    using OptionPtr = std::shared_ptr<LoadingOption>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using UpdatorPtr = std::shared_ptr<ILazyCacheUpdator>;
    using CallbackPtr = std::shared_ptr<Completion>;
    using ReaderPtr = std::shared_ptr<reader::ITypeReader>;
    using ObjectPtr = std::shared_ptr<base::object::IObject>;
    using BytesPtr = std::shared_ptr<base::container::ByteArray>;
    using DownloaderFactory = std::function<std::shared_ptr<IDownloaderManager>(
        std::shared_ptr<base::cache::DiskCache> const& diskCache, int maxDownloads, int downloadThreads)>;

    AsyncContentManager(ContentManagerOption const& option, std::shared_ptr<asset::AssetManager> assetManager);
    ~AsyncContentManager() override;
    AsyncContentManager(AsyncContentManager const&) = delete;
    AsyncContentManager& operator=(AsyncContentManager const&) = delete;

    CommandPtr load(LoadingOption const& option, UpdatorPtr const& updator, CallbackPtr const& callback) override;
    ObjectPtr loadSyncFromDiskCache(LoadingOption const& option) override;
    ObjectPtr findDecoded(LoadingOption const& option) override;
    CommandPtr requestProcessing(std::shared_ptr<Work> const& work, std::shared_ptr<Work> const& completion,
                                 base::invoke::Priority priority) override;
    void execute() override;
    void advance() override;
    void setExcutionTime(unsigned int milliseconds) override;
    void reset() override;
    void clearMemoryCache() override;
    void clearDiskCache() override;
    void initialize() override;
    void release() override;
    void addTypeReader(ReaderPtr const& reader) override;
    ReaderPtr const& getTypeReader(ContentType const& type) const override;
    void removeTypeReader(ContentType const& type) override;
    std::shared_ptr<IDownloaderManager> const& getDownloadManager() const override { return _downloader; }
    int getDiskCacheCount() const override;
    std::size_t getPendingCount() const override { return _pending.size(); }
    bool hasQueuedWork() const override;
    bool timedOut(std::string const& address) const override;
    void refreshOnNextRead(std::string const& address) override;
    int getDiskCacheSize() const override;

    // How many bodies a reader of the type was handed to decode (an empty
    // body decodes nothing): a read served to other askers of the same
    // decoding counts once, for the reader that ran.
    std::size_t getReadCount(ContentType const& type) const;

    // Seam: makes the downloader in initialize (default: the asynchronous
    // downloader). Set before initialize.
    void setDownloaderFactory(DownloaderFactory factory) { _downloaderFactory = std::move(factory); }

    // Starts the refresh of a stale copy that was just delivered.
    void updateDiskCache(LoadingOption const& option, UpdatorPtr const& updator);

protected:
    // One transfer answers every request for its address made while it is
    // in flight: each asker keeps its own command, option, updator and
    // callback, and reads the bytes with the reader of its own content type.
    struct Transfer;
    std::shared_ptr<DownloadCallback> onTransferComplete(std::shared_ptr<Transfer> const& transfer);
    base::command::TaskPtr onReadingComplete(OptionPtr const& option, BytesPtr const& bytes,
                                             UpdatorPtr const& updator, CallbackPtr const& callback);
    std::shared_ptr<reader::ITypeReader::Callback> onProcessingComplete(OptionPtr const& option,
                                                                        ReaderPtr const& reader,
                                                                        UpdatorPtr const& updator,
                                                                        CallbackPtr const& callback);
    base::command::TaskPtr onDoneComplete(OptionPtr const& option, ObjectPtr const& result,
                                          UpdatorPtr const& updator, CallbackPtr const& callback);

    std::shared_ptr<DownloadCallback> onCacheLoadingComplete(OptionPtr const& option, UpdatorPtr const& updator,
                                                             CallbackPtr const& callback);
    base::command::TaskPtr onCacheReadingComplete(OptionPtr const& option, BytesPtr const& bytes,
                                                  UpdatorPtr const& updator, CallbackPtr const& callback);
    std::shared_ptr<reader::ITypeReader::Callback> onCacheProcessingComplete(OptionPtr const& option,
                                                                             ReaderPtr const& reader,
                                                                             UpdatorPtr const& updator,
                                                                             CallbackPtr const& callback);
    base::command::TaskPtr onCacheDoneComplete(OptionPtr const& option, ObjectPtr const& result,
                                               UpdatorPtr const& updator, CallbackPtr const& callback);
    void _cancelCacheUpdate(UpdatorPtr const& updator, OptionPtr const& option);

    // Hands the bytes to the reader; a reader that throws answers with its
    // null data instead.
    void _read(ReaderPtr const& reader, OptionPtr const& option, BytesPtr const& bytes, CommandPtr const& command,
               std::shared_ptr<reader::ITypeReader::Callback> const& callback);
    ReaderPtr _findReader(ContentType const& type) const;
    void _confirm(OptionPtr const& option, bool keep);
    // Whether a read ended before its reader could answer for the bytes: the
    // manager released, the request dropped or cancelled, or its reader
    // removed. Such a read leaves the disk cache as it was.
    bool _abandoned(OptionPtr const& option, ReaderPtr const& reader) const;
    // A request that got no body because its transfer failed: told of once
    // per layer, level and kind, or per document (_failures).
    void _noteFailure(LoadingOption const& option);
    // A request's reader took a body from the network: its layer's failure
    // spell is over.
    void _noteLoaded(LoadingOption const& option);
    // A reader refused the bytes of a request: when they came from the disk
    // cache, the entry goes (true).
    bool _forgetRefused(OptionPtr const& option);
    // Whether the request's bytes are a copy from the disk cache.
    bool _cachedCopy(LoadingOption const& option) const;
    // Downloads a request again whose cached bytes were refused, delivering
    // to the same callback.
    void _downloadAgain(OptionPtr const& option, UpdatorPtr const& updator, CallbackPtr const& callback);

    // Requests that share a transfer: the same address, disk-cache kind,
    // lazy update and body cap.
    static std::string _transferKey(LoadingOption const& option);
    // Puts a request into the transfer of its key, starting one when none is
    // in flight. Its command is already in _pending.
    void _join(OptionPtr const& option, UpdatorPtr const& updator, CallbackPtr const& callback);
    // Hands an arrived transfer's body to one more asker's reader.
    void _handOver(std::shared_ptr<Transfer> const& transfer, OptionPtr const& option,
                   UpdatorPtr const& updator, CallbackPtr const& callback);
    // No request joins the transfer any more.
    void _forgetTransfer(std::shared_ptr<Transfer> const& transfer);
    // Cancels the transfers whose every asker was cancelled.
    void _dropAbandonedTransfers();

    // Where a request's decoded result is kept and shared: its address, its
    // tile and what the decoding depends on (the reader's shared decoding,
    // else the reader itself), so two readers of one address that decode it
    // differently never get each other's result.
    std::string _decodedKey(LoadingOption const& option) const;
    // The reader's shared decoding for the request; empty when its result is
    // the reader's own.
    std::string _sharedDecoding(LoadingOption const& option) const;

    // One read whose result every asker of the same decoding gets: the
    // first asker's reader runs, the others wait for its result.
    struct SharedRead;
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
    // Queues the read of an asker, or lets it wait for the read of its
    // decoding already under way.
    void _queueRead(OptionPtr const& option, BytesPtr const& bytes, UpdatorPtr const& updator,
                    CallbackPtr const& callback);
    // Ends the shared read that `option` leads and answers its waiters as
    // the outcome says. False when the result must not be kept: the memory
    // cache was cleared while it was read (a font came since, say).
    bool _finishSharedRead(OptionPtr const& option, ObjectPtr const& result, SharedOutcome outcome);
    // Puts a refreshed result in place of the one kept under `key`: in the
    // memory cache when it holds one, and for later askers of a shared
    // decoding.
    void _replaceDecoded(OptionPtr const& option, std::string const& key, ObjectPtr const& result);

    // Another asker that shows a stale copy of an address whose refresh is
    // under way: it gets the refreshed result through its own updator.
    struct RefreshAsker {
        OptionPtr option;
        UpdatorPtr updator;
        CallbackPtr callback;
        CommandPtr command;
        // Its reader decodes unlike the refresh's own: read on its own.
        bool readApart = false;
        // The asker the refresh was started for, answered by the stages.
        bool first = false;
    };
    // Adds an asker to the refresh of its address under way; false when
    // none is.
    bool _joinRefresh(LoadingOption const& option, UpdatorPtr const& updator);
    // Reads the refreshed bytes for the askers whose decoding differs from
    // the refresh's own, one read per decoding.
    void _readRefreshApart(OptionPtr const& option, BytesPtr const& bytes);
    // Hands a refreshed result to one asker, in the delivery queue.
    void _deliverRefresh(RefreshAsker const& asker, ObjectPtr const& result);
    // Ends the other askers of the refresh of `address`: those that decode
    // under `key` get `result` (when there is one), the rest keep what they
    // show. Given the stale answer (the refresh was cancelled for the asker
    // it was started for), the refresh starts again for those still asking.
    void _endRefreshAskers(std::string const& address, std::string const& key, ObjectPtr const& result,
                           std::shared_ptr<base::io::net::DownloaderInfo> const& stale);

    // Whether a request of an address is still being answered, for the
    // registry's pruning: gathered once per call of what it returns.
    std::function<bool(std::string const&)> _reading() const;

    // Memory cache, under its lock.
    bool _memoryHas(std::string const& key, ObjectPtr* found);
    void _memoryAdd(std::string const& key, ObjectPtr const& object);

    // Queues the read of a body, counted in the backlog of `group` until the
    // work the read asks for has run (or, when it asks for none, until it
    // ends).
    void _pushRead(std::string const& group, BytesPtr const& bytes, base::command::TaskPtr const& read);
    // Starts what the downloader has waiting and runs its answers; false
    // when that spent the workers' share of the budget.
    bool _takeUpDownloads();
    // Hands finished downloads to their readers; false when the budget ran
    // out first.
    bool _runReads();

    // The read queue, the processing workers' feed and the per-layer
    // backlog.
    ReadScheduler _reads;

    unsigned int _executionTime = 6;
    // The workers' share of _executionTime.
    unsigned int _workerTime = 5;
    std::shared_ptr<base::cache::CacheTable> _memoryCache;
    std::vector<std::shared_ptr<base::invoke::IInvokable>> _workers;
    ContentManagerOption _option;
    base::toolkit::TimerT<std::chrono::milliseconds> _stopwatch;
    // What the downloader answers (finished transfers, disk-cache hits) has
    // a queue of its own, apart from the processing completions of
    // _mainWorker: advance takes it up without delivering anything.
    std::shared_ptr<base::invoke::InvokableWorker> _downloadWorker;
    std::shared_ptr<base::invoke::InvokableWorker> _mainWorker;
    std::unordered_map<OptionPtr, CommandPtr> _pending;
    // Transfers in flight by _transferKey.
    std::unordered_map<std::string, std::shared_ptr<Transfer>> _transfers;
    // The transfer an asker's bytes came from, while its reader decides
    // whether the disk cache keeps them.
    std::unordered_map<OptionPtr, std::shared_ptr<Transfer>> _readingFrom;
    std::map<ContentType, ReaderPtr> _readers;
    std::shared_ptr<asset::AssetManager> _assetManager;
    std::shared_ptr<IDownloaderManager> _downloader;
    // Deliveries of memory-cache and held results, outside the budget.
    std::deque<CommandPtr> _hitQueue;
    // Results waiting for delivery on the render thread, taken by layer in
    // turn: a layer whose results cost much to take up (large documents)
    // does not hold back the others' tiles frame after frame.
    TakenInTurn<CommandPtr> _doneQueue;
    std::set<std::string> _refreshing;
    // The askers of a refresh under way other than the one it was started
    // for, by address.
    std::unordered_map<std::string, std::vector<RefreshAsker>> _refreshAskers;
    // Shared reads under way by decoded key, and the read each leader's
    // request reads for (a read the memory cache was cleared under is no
    // longer found by its key).
    std::unordered_map<std::string, std::shared_ptr<SharedRead>> _sharedReads;
    std::unordered_map<OptionPtr, std::shared_ptr<SharedRead>> _leading;
    // Shared results by decoded key and the current addresses, held by
    // whoever shows them and not here.
    DecodedRegistry _registry;
    std::map<ContentType, std::size_t> _readCounts;
    // Cancellations of the commands load returned since the last step.
    std::shared_ptr<std::atomic<std::size_t>> _cancels = std::make_shared<std::atomic<std::size_t>>(0);
    // What failed requests were told of already.
    FailureLog _failures;
    bool _initialized = false;
    // The request whose callback runs now: timedOut answers for it.
    LoadingOption const* _delivering = nullptr;
    base::event::Event _deliveryEvent;
    std::shared_ptr<base::cache::DiskCache> _diskCache;

    mutable std::mutex _memoryCacheLock;
    DownloaderFactory _downloaderFactory;
};

namespace factory {

std::shared_ptr<IContentManager> CreateAsyncContentManager(ContentManagerOption const& option,
                                                           std::shared_ptr<asset::AssetManager> assetManager);

}  // namespace factory

}  // namespace varmo::content

#pragma once

#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "varmo/base/cache/DiskCacheItem.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/invoke/InvokableBase.h"
#include "varmo/base/io/net/DownloaderInfo.h"
#include "varmo/base/io/net/IConnector.h"
#include "varmo/base/io/net/IStream.h"
#include "varmo/content/IDownloaderManager.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/content/TakenInTurn.h"

namespace varmo::base::cache {
class DiskCache;
}

namespace varmo::content {

// What travels between the steps of one request.
struct DownloadParam {
    std::shared_ptr<LoadingOption> option;
    std::shared_ptr<base::cache::DiskCacheItem> item;
    std::shared_ptr<DownloadCallback> callback;
    std::shared_ptr<base::command::ICommand> command;
};

// The outcome of one disk-cache check, filled on the disk-cache worker and
// applied on the render thread.
struct DiskCacheParam : DownloadParam {
    std::shared_ptr<base::container::ByteArray> data;  // inflated, position 0
    bool stale = true;
};

// The downloader of one content manager. Requests with a disk-cache type are
// first looked up in the disk cache on a worker thread; the rest, and copies
// that may not be served, wait in three priority queues, taken layer by
// layer within each, and run through one connector per host while fewer than
// the maximum are running; a layer holds at most half of them while another
// layer's requests wait. Results come
// back as commands posted to the invoker.
//
// Threads: every table belongs to the render thread (the public operations
// and execute). The disk-cache worker and the transfer threads only push
// commands into the spin-locked own queues and post to the invoker.
//
// Must be owned by a shared pointer: its queued tasks refer back to it
// weakly. Transfer completions reach it through a gate that stop closes, so
// none arrives after stop.
class AsyncDownloaderManager : public base::invoke::InvokableBase<IDownloaderManager>,
                               public std::enable_shared_from_this<AsyncDownloaderManager> {
public:
    using Connector = std::shared_ptr<base::io::net::IConnector>;
    using Stream = std::shared_ptr<base::io::net::IStream>;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using OptionPtr = std::shared_ptr<LoadingOption>;
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;
    // Makes the (not yet initialised) connector of a host. The default makes
    // the HTTP/2 connector on the downloader's io context.
    using ConnectorFactory = std::function<Connector(std::string const& host)>;
    // Whole seconds since 1970-01-01 UTC: the time a request is made.
    using RequestClock = std::function<std::int64_t()>;

    AsyncDownloaderManager(std::shared_ptr<base::cache::DiskCache> diskCache, int maxDownloads,
                           int downloadThreads);
    ~AsyncDownloaderManager() override;
    AsyncDownloaderManager(AsyncDownloaderManager const&) = delete;
    AsyncDownloaderManager& operator=(AsyncDownloaderManager const&) = delete;

    void setInvoker(base::invoke::IInvokable* invoker) override;
    void start() override;
    void stop() override;
    void release() override { stop(); }
    void execute() override;

    CommandPtr download(OptionPtr const& option, std::shared_ptr<DownloadCallback> const& callback) override;
    CommandPtr updateDiskCache(OptionPtr const& option, std::shared_ptr<DownloadCallback> const& callback) override;
    void confirmDiskCache(OptionPtr const& option, bool confirm) override;
    void reset() override;
    void setBacklog(Backlog backlog) override { _backlog = std::move(backlog); }

    // What one layer may hold in bodies not yet decoded plus transfers under
    // way (each counted at the largest body the layer has brought of late)
    // before its next transfer waits.
    static constexpr std::size_t kBacklogBytes = std::size_t{16} << 20;
    // Disk-cache checks of one layer under way at once: one worker reads
    // them one after the other, so more would only hold more bodies.
    static constexpr int kChecksPerGroup = 2;
    // The same for a layer whose last checks found nothing (a cold cache):
    // a miss brings no body, so holding it to two would only make every
    // transfer of a first start wait a step behind the one before.
    static constexpr int kChecksPerGroupMissing = 32;

    // Seams; set before start.
    void setConnectorFactory(ConnectorFactory factory);
    void setRequestClock(RequestClock clock);

    bool isStarted() const { return _started.load(std::memory_order_acquire); }

protected:
    void _makeDownloadCommand(DownloadParam* param);
    void _makeUpdateCacheCommand(DownloadParam* param);
    void _doExcuteCommand(CommandPtr const& command, OptionPtr const& option);
    Connector _getConnector(std::string const& host);
    void _doDownload(OptionPtr const& option, std::shared_ptr<base::cache::DiskCacheItem> const& item,
                     std::shared_ptr<DownloadCallback> const& callback);
    std::shared_ptr<base::io::net::DownloadCallback> onLoadingComplete(OptionPtr const& option,
                                                                       std::shared_ptr<DownloadCallback> const& callback);
    void _cancelDownload(CommandPtr const& command, Stream const& stream);
    void _checkDiskCache(DownloadParam const& param);
    base::command::TaskPtr onDiskCacheComplete(std::shared_ptr<DiskCacheParam> const& result);

    // The read and inflate of one check; any exception leaves the copy stale.
    void _readDiskCache(DiskCacheParam& result);
    void _bookCompletion(OptionPtr const& option, int status);
    // Whether a transfer of the group may start now, as far as its backlog
    // goes; with `heldCopies`, whether a check may, counting the stale copies
    // held for their revalidation too. A transfer is not held back by those:
    // it is what lets them go.
    bool _backlogRoom(std::string const& group, bool heldCopies = false) const;
    void _serve(std::shared_ptr<DiskCacheParam> const& result, int status);
    // Sends the waiting disk-cache checks to the worker while their layers
    // have room: one check is a whole body read and inflated.
    void _startChecks();
    void _startCheck(DownloadParam const& param);
    bool _checkRoom(std::string const& group) const;
    // A check of the group was answered: downloaded instead, or its body
    // handed over.
    void _checkEnded(std::string const& group);
    // A body of the group was handed over.
    void _noteBody(std::string const& group, std::size_t bytes);
    static int _queueIndex(LoadingPriority priority);

    std::atomic<base::invoke::IInvokable*> _invoker{nullptr};
    std::map<std::string, Connector> _connectors;
    // By priority, and within one by the group (the layer) of the request:
    // a layer's backlog of large documents, asked for first, never holds
    // back another layer's tiles asked for after it. Render thread only.
    std::array<TakenInTurn<CommandPtr>, 3> _downloadQueues;
    std::unordered_map<OptionPtr, CommandPtr> _optionToCommand;
    std::unordered_map<CommandPtr, OptionPtr> _commandToOption;
    std::unordered_map<CommandPtr, Stream> _commandToStream;
    std::unordered_map<CommandPtr, Connector> _commandToConnector;
    std::unordered_map<CommandPtr, std::shared_ptr<DownloadCallback>> _commandToCallback;
    int _maxDownloads;
    int _runningCount = 0;
    // Of _runningCount, by the group (the layer) of the request.
    std::map<std::string, int> _runningByGroup;
    Backlog _backlog;
    // Transfers booked as ended whose body has not been handed over yet: the
    // content manager counts a body in its backlog once it has it, so until
    // then the transfer still counts as under way.
    std::unordered_set<OptionPtr> _undelivered;
    // The largest body each group has brought of late, what a transfer of it
    // under way is counted at.
    std::map<std::string, std::size_t> _largestBody;
    std::shared_ptr<base::container::ByteArray> _emptyData;
    std::unordered_set<CommandPtr> _cancelled;
    // Requests with a disk-cache type waiting for their check, by layer.
    TakenInTurn<DownloadParam> _checksWaiting;
    // Checks sent to the worker whose body is not handed over yet, by layer:
    // they count as under way in the layer's backlog.
    std::map<std::string, int> _checkingByGroup;
    // Requests waiting for a transfer that revalidates their stale cached
    // copy, which they hold in full meanwhile (a 304 serves it).
    std::unordered_set<OptionPtr> _holdingCopies;
    // Checks of the layer that found nothing since the last that found a body.
    std::map<std::string, int> _checkMissesByGroup;
    // Cancellations of the requests' commands since the last step.
    std::shared_ptr<std::atomic<std::size_t>> _cancels = std::make_shared<std::atomic<std::size_t>>(0);
    int _threadCount;
    std::shared_ptr<asio::io_context> _ioContext;
    std::shared_ptr<WorkGuard> _workGuard;
    std::shared_ptr<base::invoke::IInvokable> _diskCacheWorker;
    std::vector<std::shared_ptr<std::thread>> _threads;
    std::vector<std::shared_ptr<std::function<void()>>> _threadBodies;
    std::shared_ptr<base::cache::DiskCache> _diskCache;
    std::unordered_set<OptionPtr> _pendingConfirmation;
    std::atomic<bool> _started{false};
    bool _curlInitialised = false;

    struct CompletionGate;
    std::shared_ptr<CompletionGate> _gate;

    ConnectorFactory _connectorFactory;
    RequestClock _requestClock;
};

}  // namespace varmo::content

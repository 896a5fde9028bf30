#include "varmo/content/AsyncDownloaderManager.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <mutex>
#include <utility>

#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/compression/Zip.h"
#include "varmo/base/invoke/AsyncInvokableWorker.h"
#include "varmo/base/io/net/Http2Connector.h"
#include "varmo/common/Log.h"
#include "varmo/content/CountedCancelCommand.h"

namespace varmo::content {

using base::cache::DiskCacheItem;
using base::command::Command;
using base::command::ICommand;
using base::command::Task;
using base::command::TaskPtr;
using base::container::ByteArray;
using base::io::net::DownloaderInfo;
using base::invoke::PriorityNormal;

namespace {

std::int64_t wallClockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::shared_ptr<DownloaderInfo> makeInfo(int status, char const* message) {
    auto info = std::make_shared<DownloaderInfo>();
    info->code = status;
    info->message = message;
    return info;
}

std::shared_ptr<ICommand> commandWith(TaskPtr task) {
    auto command = std::make_shared<Command>();
    command->setTask(task);
    return command;
}

// The record a served copy's answer carries: everything its revalidation
// asks against, but not the bytes. Those went to the reader; kept here they
// would live as long as anything holds the answer (a tile's refresh waiting
// for a slot), a whole document per tile.
std::shared_ptr<DiskCacheItem> servedRecord(std::shared_ptr<DiskCacheItem> const& item) {
    if (!item) {
        return nullptr;
    }
    auto record = std::make_shared<DiskCacheItem>(*item);
    record->data.reset();
    return record;
}

// What the transfer that revalidates a served copy asks against. The
// conditional request and its 304 need a copy to stand for, but a refresh
// reads nothing but a changed body: an unchanged copy stays what its layer
// shows, decoded already. So one byte stands in for the bytes on disk.
std::shared_ptr<DiskCacheItem> revalidationRecord(std::shared_ptr<DiskCacheItem> const& record) {
    if (!record) {
        return nullptr;
    }
    auto request = std::make_shared<DiskCacheItem>(*record);
    request->data = std::make_shared<ByteArray>(1u);
    request->data->getBegin()[0] = 0;
    request->data->setLength(1);
    return request;
}

}  // namespace

// Completions arrive on transfer threads and may outlive the downloader, so
// they reach it only through this gate, which stop closes under its lock:
// once stop has passed it, no completion touches the downloader again.
struct AsyncDownloaderManager::CompletionGate {
    std::mutex lock;
    AsyncDownloaderManager* owner = nullptr;
};

AsyncDownloaderManager::AsyncDownloaderManager(std::shared_ptr<base::cache::DiskCache> diskCache, int maxDownloads,
                                               int downloadThreads)
    : base::invoke::InvokableBase<IDownloaderManager>(true),
      _maxDownloads(maxDownloads),
      _emptyData(std::make_shared<ByteArray>(0u)),
      _threadCount(downloadThreads),
      _diskCache(std::move(diskCache)),
      _gate(std::make_shared<CompletionGate>()),
      _requestClock(&wallClockSeconds) {
    _connectorFactory = [this](std::string const&) -> Connector {
        return std::make_shared<base::io::net::Http2Connector>(_ioContext, _workGuard, _diskCache);
    };
}

AsyncDownloaderManager::~AsyncDownloaderManager() {
    stop();
}

void AsyncDownloaderManager::setInvoker(base::invoke::IInvokable* invoker) {
    std::lock_guard<std::mutex> guard(_gate->lock);
    _invoker = invoker;
}

void AsyncDownloaderManager::setConnectorFactory(ConnectorFactory factory) {
    _connectorFactory = std::move(factory);
}

void AsyncDownloaderManager::setRequestClock(RequestClock clock) {
    _requestClock = clock ? std::move(clock) : RequestClock(&wallClockSeconds);
}

int AsyncDownloaderManager::_queueIndex(LoadingPriority priority) {
    return std::clamp(priority, kLoadingPriorityHigh, kLoadingPriorityLow);
}

// ---- lifecycle ----

void AsyncDownloaderManager::start() {
    if (_started) {
        return;
    }
    _diskCacheWorker = std::make_shared<base::invoke::AsyncInvokableWorker>(true);
    _diskCacheWorker->start();
    _ioContext = std::make_shared<asio::io_context>();
    _workGuard = std::make_shared<WorkGuard>(_ioContext->get_executor());
    for (int i = 0; i < _threadCount; ++i) {
        auto body = std::make_shared<std::function<void()>>([io = _ioContext] {
            // A handler that throws ends run(); the loop goes on until stop.
            while (!io->stopped()) {
                try {
                    io->run();
                } catch (std::exception const& e) {
                    common::log2Error(common::kTagCore, "transfer thread: %s", e.what());
                } catch (...) {
                    common::log2Error(common::kTagCore, "transfer thread: unknown exception");
                }
            }
        });
        _threadBodies.push_back(body);
        _threads.push_back(std::make_shared<std::thread>([body] { (*body)(); }));
    }
    if (!_curlInitialised) {
        curl_global_init(CURL_GLOBAL_SSL);
        _curlInitialised = true;
    }
    _runningCount = 0;
    _runningByGroup.clear();
    {
        std::lock_guard<std::mutex> guard(_gate->lock);
        _gate->owner = this;
    }
    _started = true;
}

void AsyncDownloaderManager::stop() {
    if (!_started) {
        return;
    }
    _started = false;
    {
        // Waits for a completion that is passing the gate right now.
        std::lock_guard<std::mutex> guard(_gate->lock);
        _gate->owner = nullptr;
    }
    // Checks still queued run to the end; their results are cancelled below.
    _diskCacheWorker->stop();
    for (auto& queue : _queues) {
        while (CommandPtr command = queue.pop()) {
            command->cancel();
        }
    }
    for (auto& queue : _downloadQueues) {
        while (auto const command = queue.pop()) {
            (*command)->cancel();
        }
    }
    _checksWaiting.clear();
    _checkingByGroup.clear();
    _holdingCopies.clear();
    reset();
    _undelivered.clear();
    _optionToCommand.clear();
    _commandToOption.clear();
    _commandToCallback.clear();
    _cancelled.clear();

    _ioContext->stop();
    for (auto const& thread : _threads) {
        if (thread->joinable()) {
            thread->join();
        }
    }
    _workGuard.reset();
    for (auto const& [host, connector] : _connectors) {
        connector->release();
    }
    // Released connectors are of no further use; a restart makes new ones.
    _connectors.clear();
    _diskCacheWorker->release();
    _diskCacheWorker.reset();
    _ioContext.reset();
    _threads.clear();
    _threadBodies.clear();
    if (_curlInitialised) {
        curl_global_cleanup();
        _curlInitialised = false;
    }
}

// ---- requests ----

AsyncDownloaderManager::CommandPtr AsyncDownloaderManager::download(
    OptionPtr const& option, std::shared_ptr<DownloadCallback> const& callback) {
    auto command = std::make_shared<CountedCancelCommand>(_cancels);
    auto item = std::make_shared<DiskCacheItem>();
    item->requestTime = _requestClock();
    DownloadParam param{option, item, callback, command};
    if (!option) {
        common::log2Error(common::kTagCore, "download without a loading option");
        command->cancel();
        return command;
    }
    if (option->cacheType == -1) {
        _makeDownloadCommand(&param);
    } else {
        _checkDiskCache(param);
    }
    return command;
}

AsyncDownloaderManager::CommandPtr AsyncDownloaderManager::updateDiskCache(
    OptionPtr const& option, std::shared_ptr<DownloadCallback> const& callback) {
    auto command = std::make_shared<CountedCancelCommand>(_cancels);
    if (!option || !option->downloaderInfo) {
        // Only a served stale copy may be refreshed; without its record there
        // is nothing to refresh against.
        common::log2Error(common::kTagCore, "updateDiskCache without a disk-cache result: %s",
                          option ? option->uri.getUri().c_str() : "(no option)");
        command->cancel();
        return command;
    }
    DownloadParam param{option, option->downloaderInfo->diskCacheItem, callback, command};
    _makeUpdateCacheCommand(&param);
    return command;
}

void AsyncDownloaderManager::_makeDownloadCommand(DownloadParam* param) {
    std::weak_ptr<AsyncDownloaderManager> weak = weak_from_this();
    param->command->setTask(std::make_shared<Task>(
        [weak, option = param->option, item = param->item, callback = param->callback] {
            if (auto self = weak.lock()) {
                self->_doDownload(option, item, callback);
            }
        }));
    _optionToCommand.emplace(param->option, param->command);
    _commandToOption.emplace(param->command, param->option);
    _commandToCallback.emplace(param->command, param->callback);
    auto& queue = _downloadQueues[static_cast<std::size_t>(_queueIndex(param->option->priority))];
    queue.push(param->option->group, param->command);
}

void AsyncDownloaderManager::_makeUpdateCacheCommand(DownloadParam* param) {
    std::weak_ptr<AsyncDownloaderManager> weak = weak_from_this();
    param->command->setTask(std::make_shared<Task>(
        [weak, option = param->option, item = param->item, callback = param->callback] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // The record may have been replaced since the refresh was queued.
            auto const& info = option->downloaderInfo;
            self->_doDownload(option, revalidationRecord(info && info->diskCacheItem ? info->diskCacheItem : item),
                              callback);
        }));
    _optionToCommand.emplace(param->option, param->command);
    _commandToOption.emplace(param->command, param->option);
    _commandToCallback.emplace(param->command, param->callback);
    auto& queue = _downloadQueues[static_cast<std::size_t>(_queueIndex(param->option->priority))];
    queue.push(param->option->group, param->command);
}

void AsyncDownloaderManager::confirmDiskCache(OptionPtr const& option, bool confirm) {
    auto found = _pendingConfirmation.find(option);
    if (found == _pendingConfirmation.end()) {
        return;
    }
    if (_diskCache) {
        _diskCache->confirmCache(option->uri.getKey(), confirm);
    }
    _pendingConfirmation.erase(found);
}

// ---- the per-frame step ----

void AsyncDownloaderManager::execute() {
    _drainQueues([](CommandPtr const& command) { command->execute(); });

    for (auto const& [command, connector] : _commandToConnector) {
        if (!command->isCancelled()) {
            continue;
        }
        auto stream = _commandToStream.find(command);
        if (stream != _commandToStream.end()) {
            _cancelDownload(command, stream->second);
        } else {
            _cancelled.insert(command);
        }
    }

    // A layer takes more than its share of the slots only while no other
    // layer waits: a layer of large documents then leaves slots to the
    // others' tiles even when its priority is higher.
    int const share = std::max(1, (_maxDownloads + 1) / 2);
    auto const admits = [this, share](std::string const& group) {
        if (!_backlogRoom(group)) {
            return false;
        }
        auto const running = _runningByGroup.find(group);
        if (running == _runningByGroup.end() || running->second < share) {
            return true;
        }
        // A layer held back by its backlog is not waiting for a slot.
        auto const wantsSlot = [this](std::string const& other) { return _backlogRoom(other); };
        return std::none_of(_downloadQueues.begin(), _downloadQueues.end(), [&](auto const& queue) {
            return queue.holdsOtherThan(group, wantsSlot);
        });
    };
    // A request cancelled while it waits is answered now, whatever holds
    // its layer back: its asker would otherwise wait for the layer's turn.
    // Looked for only when some request was cancelled since the last step.
    if (CountedCancelCommand::TakeUp(_cancels)) {
        auto const cancelled = [](auto const& waiting) { return waiting->isCancelled(); };
        for (auto& queue : _downloadQueues) {
            for (auto const& command : queue.extractIf(cancelled)) {
                if (auto const option = _commandToOption.find(command); option != _commandToOption.end()) {
                    OptionPtr const held = option->second;
                    _doExcuteCommand(command, held);
                }
            }
        }
        // A cancelled request's check still runs and is served: it waits
        // for no room, as its body is let go as soon as it is handed over.
        for (auto const& check :
             _checksWaiting.extractIf([](DownloadParam const& waiting) { return waiting.command->isCancelled(); })) {
            _startCheck(check);
        }
    }
    _startChecks();
    for (auto& queue : _downloadQueues) {
        while (_runningCount < _maxDownloads) {
            auto const command = queue.pop(admits);
            if (!command) {
                break;
            }
            auto option = _commandToOption.find(*command);
            if (option == _commandToOption.end()) {
                continue;
            }
            _doExcuteCommand(*command, option->second);
        }
    }
}

bool AsyncDownloaderManager::_backlogRoom(std::string const& group, bool heldCopies) const {
    if (!_backlog) {
        return true;
    }
    auto const largest = _largestBody.find(group);
    auto const running = _runningByGroup.find(group);
    // Few: only what ended since the last deliveries were taken up.
    auto const undelivered = std::count_if(_undelivered.begin(), _undelivered.end(),
                                           [&group](OptionPtr const& option) { return option->group == group; });
    auto const checking = _checkingByGroup.find(group);
    auto const held =
        heldCopies ? std::count_if(_holdingCopies.begin(), _holdingCopies.end(),
                                   [&group](OptionPtr const& option) { return option->group == group; })
                   : 0;
    std::size_t const count =
        static_cast<std::size_t>(running == _runningByGroup.end() ? 0 : running->second) +
        static_cast<std::size_t>(undelivered) + static_cast<std::size_t>(held) +
        static_cast<std::size_t>(checking == _checkingByGroup.end() ? 0 : checking->second);
    std::size_t const underWay = largest == _largestBody.end() ? 0 : count * largest->second;
    // Below the bound, one more starts even when its body would cross it:
    // a layer whose every body is larger than the bound still loads, one
    // body at a time.
    return _backlog(group) + underWay < kBacklogBytes;
}

void AsyncDownloaderManager::_noteBody(std::string const& group, std::size_t bytes) {
    // Halved with each body that is not larger: a layer that once brought a
    // large document is not held to its size for good.
    auto& largest = _largestBody[group];
    largest = std::max<std::size_t>(largest / 2, bytes);
}

void AsyncDownloaderManager::_doExcuteCommand(CommandPtr const& command, OptionPtr const& option) {
    // Running, its copy counts with the transfers; cancelled, it goes.
    _holdingCopies.erase(option);
    if (command->isCancelled()) {
        _optionToCommand.erase(option);
        _commandToOption.erase(command);
        _commandToConnector.erase(command);
        auto callback = _commandToCallback.find(command);
        if (callback != _commandToCallback.end()) {
            auto const held = callback->second;
            _commandToCallback.erase(callback);
            if (held && *held) {
                (*held)(_emptyData, makeInfo(0, "canceled _doExcuteCommand"));
            }
        }
        return;
    }
    _commandToConnector[command] = _getConnector(option->uri.getHost());
    ++_runningCount;
    ++_runningByGroup[option->group];
    command->execute();
}

AsyncDownloaderManager::Connector AsyncDownloaderManager::_getConnector(std::string const& host) {
    auto found = _connectors.find(host);
    if (found != _connectors.end()) {
        return found->second;
    }
    Connector connector = _connectorFactory(host);
    connector->initialize();
    _connectors.emplace(host, connector);
    return connector;
}

void AsyncDownloaderManager::_doDownload(OptionPtr const& option, std::shared_ptr<DiskCacheItem> const& item,
                                         std::shared_ptr<DownloadCallback> const& callback) {
    auto registered = _optionToCommand.find(option);
    if (registered == _optionToCommand.end()) {
        (*onLoadingComplete(option, callback))(_emptyData, makeInfo(0, "error _doDownload"));
        return;
    }
    CommandPtr const command = registered->second;
    try {
        Connector const& connector = _commandToConnector.at(command);
        base::io::net::RequestParam request;
        request.uri = option->uri;
        request.callback = onLoadingComplete(option, callback);
        request.cacheType = option->cacheType;
        request.diskCacheItem = item ? item : std::make_shared<DiskCacheItem>();
        request.requestTimeout = option->timeout;
        request.retryKey = option->retryMode == 1 ? 2 : 4;
        request.maxBodyBytes = option->bodyLimit;
        _commandToStream[command] = connector->connect(request);
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "cannot start %s: %s", option->uri.getUri().c_str(), e.what());
        (*onLoadingComplete(option, callback))(_emptyData, makeInfo(0, "exception _doDownload"));
    } catch (...) {
        (*onLoadingComplete(option, callback))(_emptyData, makeInfo(0, "exception _doDownload"));
    }
}

std::shared_ptr<base::io::net::DownloadCallback> AsyncDownloaderManager::onLoadingComplete(
    OptionPtr const& option, std::shared_ptr<DownloadCallback> const& callback) {
    return std::make_shared<base::io::net::DownloadCallback>(
        [gate = _gate, option, callback](std::shared_ptr<ByteArray> data, std::shared_ptr<DownloaderInfo> info) {
            int const status = info ? info->code : 0;
            // Both commands run on the render thread, the only thread that
            // writes the gate's owner (start, stop): there they read it
            // without the lock, so a delivery never waits for this thread,
            // which holds the lock while it posts. They are made before the
            // lock is taken, to keep that short.
            // The invoker may run before this frame's queue is drained again:
            // the delivery books the completion itself, or a confirmation
            // made while handling it would find nothing pending and the body
            // would never be committed. Booking is idempotent, so the queued
            // copy then does nothing.
            auto delivery = commandWith(std::make_shared<Task>([gate, option, status, callback, data, info] {
                if (AsyncDownloaderManager* const owner = gate->owner) {
                    owner->_bookCompletion(option, status);
                    owner->_undelivered.erase(option);
                    // Only a body this transfer brought tells what the
                    // layer's bodies weigh: a 304 answers with the one byte
                    // its refresh stood for the copy with, a failure with
                    // nothing or with a copy counted when it was read.
                    if (data && status == 200) {
                        owner->_noteBody(option->group, data->getLength());
                    }
                }
                if (callback && *callback) {
                    (*callback)(data, info);
                }
            }));
            auto booking = commandWith(std::make_shared<Task>([gate, option, status] {
                if (AsyncDownloaderManager* const owner = gate->owner) {
                    owner->_bookCompletion(option, status);
                }
            }));
            std::lock_guard<std::mutex> guard(gate->lock);
            AsyncDownloaderManager* const self = gate->owner;
            if (self == nullptr) {
                return;
            }
            // The bookkeeping goes first, so that whoever sees the callback
            // posted finds the slot's release already queued.
            self->_queues[PriorityNormal].push(std::move(booking));
            base::invoke::IInvokable* const invoker = self->_invoker;
            if (invoker != nullptr) {
                invoker->invoke(delivery, PriorityNormal);
            }
        });
}

void AsyncDownloaderManager::_bookCompletion(OptionPtr const& option, int status) {
    auto registered = _optionToCommand.find(option);
    if (registered == _optionToCommand.end()) {
        return;
    }
    CommandPtr const command = registered->second;
    _cancelled.erase(command);
    _runningCount = std::max(0, _runningCount - 1);
    if (auto const group = _runningByGroup.find(option->group);
        group != _runningByGroup.end() && --group->second <= 0) {
        _runningByGroup.erase(group);
    }
    _undelivered.insert(option);
    auto stream = _commandToStream.find(command);
    if (stream != _commandToStream.end()) {
        if (status == 200 && option->cacheType != -1) {
            _pendingConfirmation.insert(option);
        }
        _commandToStream.erase(stream);
    }
    // Also when the transfer never started: the entry would otherwise stay
    // until reset, one per failed start.
    _commandToConnector.erase(command);
    _commandToCallback.erase(command);
    _commandToOption.erase(command);
    _optionToCommand.erase(registered);
}

void AsyncDownloaderManager::_cancelDownload(CommandPtr const& command, Stream const& stream) {
    if (!_cancelled.insert(command).second) {
        return;
    }
    auto connector = _commandToConnector.find(command);
    if (connector != _commandToConnector.end()) {
        connector->second->disconnect(stream);
    }
}

void AsyncDownloaderManager::reset() {
    for (auto const& [command, stream] : _commandToStream) {
        if (command->isCancelled()) {
            _cancelDownload(command, stream);
        }
    }
    _commandToStream.clear();
    _commandToConnector.clear();
}

// ---- the disk-cache road ----

void AsyncDownloaderManager::_checkDiskCache(DownloadParam const& param) {
    if (!_diskCacheWorker) {
        // Not started: nothing would ever answer the check.
        DownloadParam copy = param;
        _makeDownloadCommand(&copy);
        return;
    }
    // A cached body is read and inflated in full before it is handed over:
    // it waits for room in its layer's backlog as a transfer does.
    _checksWaiting.push(param.option->group, param);
    _startChecks();
}

bool AsyncDownloaderManager::_checkRoom(std::string const& group) const {
    auto const checking = _checkingByGroup.find(group);
    auto const misses = _checkMissesByGroup.find(group);
    int const most = misses != _checkMissesByGroup.end() && misses->second >= kChecksPerGroup ? kChecksPerGroupMissing
                                                                                              : kChecksPerGroup;
    return (checking == _checkingByGroup.end() || checking->second < most) && _backlogRoom(group, true);
}

void AsyncDownloaderManager::_startChecks() {
    if (!_diskCacheWorker) {
        return;
    }
    while (auto const param = _checksWaiting.pop([this](std::string const& group) { return _checkRoom(group); })) {
        _startCheck(*param);
    }
}

void AsyncDownloaderManager::_startCheck(DownloadParam const& param) {
    ++_checkingByGroup[param.option->group];
    // The worker is stopped before the downloader goes, so it may hold this.
    _diskCacheWorker->invoke(commandWith(std::make_shared<Task>([this, param] {
                                 auto result = std::make_shared<DiskCacheParam>();
                                 static_cast<DownloadParam&>(*result) = param;
                                 _readDiskCache(*result);
                                 _queues[PriorityNormal].push(commandWith(onDiskCacheComplete(result)));
                             })),
                             PriorityNormal);
}

void AsyncDownloaderManager::_checkEnded(std::string const& group) {
    if (auto const checking = _checkingByGroup.find(group);
        checking != _checkingByGroup.end() && --checking->second <= 0) {
        _checkingByGroup.erase(checking);
    }
}

void AsyncDownloaderManager::_readDiskCache(DiskCacheParam& result) {
    try {
        DiskCacheItem& item = *result.item;
        std::int64_t const requestTime = item.requestTime;
        if (_diskCache) {
            item = _diskCache->getCache(result.option->uri.getKey());
        }
        item.requestTime = requestTime;
        if (item.data && item.data->getLength() > 0) {
            result.stale = (requestTime - item.atime) >= item.maxage;
            auto inflated = base::compression::Zip::CheckAndUncompress(item.data, result.option->bodyLimit);
            if (inflated != item.data && inflated->getLength() == 0) {
                // Corrupt (or over its cap) compressed copy: as good as none.
                // It leaves the cache, and the download asks for the whole
                // body rather than whether this one is still current.
                common::log2Warn(common::kTagCore, "cached copy cannot be inflated, removed: %s",
                                 result.option->uri.getUri().c_str());
                if (_diskCache) {
                    _diskCache->removeCache(result.option->uri.getKey());
                }
                item = DiskCacheItem();
                item.requestTime = requestTime;
                result.stale = true;
                return;
            }
            inflated->setPosition(0);
            result.data = std::move(inflated);
        }
    } catch (std::exception const& e) {
        common::log2Warn(common::kTagCore, "cached copy unreadable (%s): %s", e.what(),
                         result.option->uri.getUri().c_str());
        result.stale = true;
    } catch (...) {
        result.stale = true;
    }
}

TaskPtr AsyncDownloaderManager::onDiskCacheComplete(std::shared_ptr<DiskCacheParam> const& result) {
    std::weak_ptr<AsyncDownloaderManager> weak = weak_from_this();
    return std::make_shared<Task>([weak, result] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto& misses = self->_checkMissesByGroup[result->option->group];
        if (result->data && (!result->stale || result->option->lazyUpdate)) {
            misses = 0;
            // Still under way for its layer's backlog until it is handed over.
            self->_serve(result, result->stale ? 11 : 2);
            return;
        }
        self->_checkEnded(result->option->group);
        if (result->item && result->item->data && result->item->data->getLength() > 0) {
            // Read in full to be revalidated: until its transfer starts, no
            // check of the layer reads more than the backlog's room, or a
            // warm start holds every stale copy of the view at once.
            misses = 0;
            self->_noteBody(result->option->group, result->item->data->getLength());
            self->_holdingCopies.insert(result->option);
        } else {
            ++misses;
        }
        self->_makeDownloadCommand(result.get());
        self->_startChecks();
    });
}

void AsyncDownloaderManager::_serve(std::shared_ptr<DiskCacheParam> const& result, int status) {
    auto info = makeInfo(status, "disk cache");
    info->diskCacheItem = servedRecord(result->item);
    info->cached = true;
    result->command->execute();
    base::invoke::IInvokable* const invoker = _invoker;
    if (invoker == nullptr) {
        _checkEnded(result->option->group);
        return;
    }
    invoker->invoke(commandWith(std::make_shared<Task>([gate = _gate, result, info] {
                        // Handed over: from now on the content manager counts
                        // the body in the layer's backlog.
                        if (AsyncDownloaderManager* const owner = gate->owner) {
                            owner->_checkEnded(result->option->group);
                            owner->_noteBody(result->option->group, result->data->getLength());
                        }
                        if (result->callback && *result->callback) {
                            (*result->callback)(result->data, info);
                        }
                    })),
                    PriorityNormal);
}

}  // namespace varmo::content

#include "varmo/content/AsyncContentManager.h"

#include "varmo/content/reader/IRefusalReason.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <exception>
#include <stdexcept>
#include <utility>

#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/compression/Zip.h"
#include "varmo/base/invoke/AsyncInvokableWorker.h"
#include "varmo/base/io/net/DownloaderInfo.h"
#include "varmo/common/Log.h"
#include "varmo/content/AsyncDownloaderManager.h"
#include "varmo/content/ContentManagerInfo.h"
#include "varmo/content/CountedCancelCommand.h"
#include "varmo/content/LayerFailureEvent.h"
#include "varmo/content/asset/AssetManager.h"

namespace varmo::content {

using base::command::Command;
using base::command::ICommand;
using base::command::Task;
using base::command::TaskPtr;
using base::container::ByteArray;
using base::io::net::DownloaderInfo;
using common::kTagCore;

namespace {

std::shared_ptr<ICommand> commandWith(TaskPtr task) {
    auto command = std::make_shared<Command>();
    command->setTask(task);
    return command;
}

std::shared_ptr<ICommand> cancelledCommand() {
    auto command = std::make_shared<Command>();
    command->cancel();
    return command;
}

// The body of a shared transfer as one more asker's reader sees it: a
// position of its own over the one buffer, which it keeps alive.
class SharedBytes : public ByteArray {
public:
    explicit SharedBytes(std::shared_ptr<ByteArray> source)
        : ByteArray(source->getBegin(), source->getLength(), true), _source(std::move(source)) {}

private:
    std::shared_ptr<ByteArray> _source;
};

}  // namespace

struct AsyncContentManager::Transfer {
    struct Asker {
        OptionPtr option;
        UpdatorPtr updator;
        CallbackPtr callback;
    };
    std::string key;
    // The downloader's request and command. The downloader keeps the
    // command while the transfer runs, and the command keeps the answer that
    // keeps this transfer: held strongly here, the three would keep each
    // other for good whenever the answer never comes (a teardown mid-way).
    OptionPtr option;
    std::weak_ptr<base::command::ICommand> command;
    // Until the bytes arrive.
    std::vector<Asker> askers;
    // Once they have arrived: an asker that comes while they are read reads
    // them too.
    bool arrived = false;
    bool handedOut = false;
    BytesPtr bytes;
    std::shared_ptr<DownloaderInfo> info;
    // Askers whose reader has not yet said whether the bytes are good, and
    // whether the disk cache was told.
    std::size_t undecided = 0;
    bool settled = false;
};

struct AsyncContentManager::SharedRead {
    struct Waiter {
        OptionPtr option;
        UpdatorPtr updator;
        CallbackPtr callback;
    };
    std::string key;
    // The body the leader reads, kept for waiters that must read it on
    // their own after all.
    BytesPtr bytes;
    std::vector<Waiter> waiting;
    // The memory cache was cleared while it was read: its result is not
    // kept for later askers.
    bool detached = false;
};

AsyncContentManager::AsyncContentManager(ContentManagerOption const& option,
                                         std::shared_ptr<asset::AssetManager> assetManager)
    : _option(option),
      _downloadWorker(std::make_shared<base::invoke::InvokableWorker>(true)),
      _mainWorker(std::make_shared<base::invoke::InvokableWorker>(true)),
      _assetManager(std::move(assetManager)) {
    _downloaderFactory = [](std::shared_ptr<base::cache::DiskCache> const& diskCache, int maxDownloads,
                            int downloadThreads) -> std::shared_ptr<IDownloaderManager> {
        return std::make_shared<AsyncDownloaderManager>(diskCache, maxDownloads, downloadThreads);
    };
}

AsyncContentManager::~AsyncContentManager() {
    release();
    _readers.clear();
}

// ---- lifecycle ----

void AsyncContentManager::initialize() {
    _initialized = true;
    std::string const document = _assetManager ? _assetManager->getDocumentDirectoryPath() : std::string();
    std::string const cache = _assetManager ? _assetManager->getCacheDirectoryPath() : std::string();
    std::string const root = _assetManager ? _assetManager->getRootPath() : std::string();
    _diskCache = std::make_shared<base::cache::DiskCache>(
        document, cache, root, static_cast<base::cache::DiskCacheSpec>(_option.diskCacheSpec));
    _diskCache->setCacheSaveFrequency(_option.cacheSaveFrequency);
    _downloader = _downloaderFactory(_diskCache, _option.maxDownloadCount, _option.downloadThreadCount);
    _downloader->setInvoker(_downloadWorker.get());
    _downloader->start();
    ContentManagerInfo::GetInstance();
    {
        std::lock_guard<std::mutex> guard(_memoryCacheLock);
        _memoryCache = std::make_shared<base::cache::CacheTable>(
            static_cast<std::uint32_t>(std::max(0, _option.memoryCacheCapacity)));
    }
    for (int i = 0; i < _option.workerCount; ++i) {
        auto worker = std::make_shared<base::invoke::AsyncInvokableWorker>(true);
        worker->start();
        _workers.push_back(worker);
    }
    _reads.start(_workers, _mainWorker);
    _downloader->setBacklog(_reads.backlog());
    common::log2Info(kTagCore, "DownloadManager initialized");
    _deliveryEvent = base::event::Event(this, 2);
    setExcutionTime(6);
}

void AsyncContentManager::setExcutionTime(unsigned int milliseconds) {
    _executionTime = milliseconds;
    int const worker = static_cast<int>(milliseconds) - 1;
    _workerTime = worker < 2 ? 1u : static_cast<unsigned int>(worker);
    _downloadWorker->setExcutionTime(_workerTime);
    _mainWorker->setExcutionTime(_workerTime);
}

void AsyncContentManager::release() {
    if (!_initialized) {
        return;
    }
    _initialized = false;
    _failures.summarise();
    if (_downloader) {
        _downloader->release();
    }
    _reads.release();
    while (!_hitQueue.empty()) {
        _hitQueue.front()->cancel();
        _hitQueue.pop_front();
    }
    while (auto const done = _doneQueue.pop()) {
        (*done)->cancel();
    }
    _downloadWorker->release();
    _mainWorker->release();
    for (auto const& worker : _workers) {
        worker->release();
    }
    _workers.clear();
    for (auto const& [type, reader] : _readers) {
        reader->release();
    }
    _readers.clear();
    _pending.clear();
    // A transfer in flight is kept by its answer until that runs, which it no
    // longer does once the downloader is released: what it holds of its
    // askers goes now.
    for (auto const& [key, transfer] : _transfers) {
        transfer->askers.clear();
    }
    _transfers.clear();
    _readingFrom.clear();
    _sharedReads.clear();
    _leading.clear();
    _registry.clear();
    _refreshAskers.clear();
    if (_diskCache) {
        _diskCache->flush();
        _diskCache->release();
    }
    std::lock_guard<std::mutex> guard(_memoryCacheLock);
    if (_memoryCache) {
        _memoryCache->reset();
    }
}

void AsyncContentManager::reset() {
    for (auto const& [option, command] : _pending) {
        command->cancel();
    }
    _dropAbandonedTransfers();
    if (_downloader) {
        _downloader->reset();
    }
}

// ---- memory cache ----

bool AsyncContentManager::_memoryHas(std::string const& key, ObjectPtr* found) {
    std::lock_guard<std::mutex> guard(_memoryCacheLock);
    if (!_memoryCache || !_memoryCache->existItem(key)) {
        return false;
    }
    *found = _memoryCache->acquireItem(key);
    return true;
}

AsyncContentManager::ObjectPtr AsyncContentManager::findDecoded(LoadingOption const& option) {
    if (!_initialized) {
        return nullptr;
    }
    std::string const key = _decodedKey(option);
    {
        std::lock_guard<std::mutex> guard(_memoryCacheLock);
        if (_memoryCache) {
            if (auto const& found = _memoryCache->peekItem(key)) {
                return found;
            }
        }
    }
    return _registry.held(key);
}

void AsyncContentManager::_memoryAdd(std::string const& key, ObjectPtr const& object) {
    std::lock_guard<std::mutex> guard(_memoryCacheLock);
    if (_memoryCache) {
        _memoryCache->addItem(key, object);
    }
}

void AsyncContentManager::clearMemoryCache() {
    // Results other layers still show, and reads under way, were decoded
    // with what was current before (a font that has come since, say): later
    // askers read again.
    _registry.clear();
    for (auto const& [key, read] : _sharedReads) {
        read->detached = true;
    }
    _sharedReads.clear();
    std::lock_guard<std::mutex> guard(_memoryCacheLock);
    if (_memoryCache) {
        _memoryCache->reset();
    }
}

void AsyncContentManager::clearDiskCache() {
    if (_diskCache) {
        _diskCache->clear();
    }
}

int AsyncContentManager::getDiskCacheCount() const {
    return _diskCache ? _diskCache->getCacheEntitiesCount(base::cache::DiskCacheType::Normal) : 0;
}

int AsyncContentManager::getDiskCacheSize() const {
    return _diskCache ? _diskCache->getCacheSize(base::cache::DiskCacheType::Normal) : 0;
}

// ---- readers ----

void AsyncContentManager::addTypeReader(ReaderPtr const& reader) {
    if (!reader) {
        return;
    }
    _readers.emplace(reader->getContentType(), reader);
    reader->setContentManager(this);
}

AsyncContentManager::ReaderPtr const& AsyncContentManager::getTypeReader(ContentType const& type) const {
    auto found = _readers.find(type);
    if (found == _readers.end()) {
        throw std::runtime_error("can't find a type");
    }
    return found->second;
}

void AsyncContentManager::removeTypeReader(ContentType const& type) {
    _readers.erase(type);
}

AsyncContentManager::ReaderPtr AsyncContentManager::_findReader(ContentType const& type) const {
    auto found = _readers.find(type);
    return found == _readers.end() ? nullptr : found->second;
}

void AsyncContentManager::_confirm(OptionPtr const& option, bool keep) {
    if (!_downloader) {
        return;
    }
    auto const reading = _readingFrom.find(option);
    if (reading == _readingFrom.end()) {
        _downloader->confirmDiskCache(option, keep);
        return;
    }
    // One reader that takes the bytes keeps them for every asker; they go
    // only once every reader has refused them.
    auto const transfer = reading->second;
    _readingFrom.erase(reading);
    transfer->undecided = transfer->undecided > 0 ? transfer->undecided - 1 : 0;
    if (!transfer->settled && (keep || transfer->undecided == 0)) {
        transfer->settled = true;
        _downloader->confirmDiskCache(transfer->option, keep);
    }
    if (transfer->undecided == 0) {
        _forgetTransfer(transfer);
    }
}

void AsyncContentManager::_forgetTransfer(std::shared_ptr<Transfer> const& transfer) {
    if (auto const found = _transfers.find(transfer->key);
        found != _transfers.end() && found->second == transfer) {
        _transfers.erase(found);
    }
    transfer->bytes.reset();
}

void AsyncContentManager::_handOver(std::shared_ptr<Transfer> const& transfer, OptionPtr const& option,
                                    UpdatorPtr const& updator, CallbackPtr const& callback) {
    if (transfer->bytes->getLength() == 0) {
        _noteFailure(*option);
    }
    option->downloaderInfo = transfer->info;
    if (option->cacheType != -1) {
        _readingFrom[option] = transfer;
        ++transfer->undecided;
    }
    // The first reader gets the body itself (a pass-through reader answers
    // with it); each other one a position of its own over it.
    BytesPtr const own =
        transfer->handedOut ? std::make_shared<SharedBytes>(transfer->bytes) : transfer->bytes;
    transfer->handedOut = true;
    _queueRead(option, own, updator, callback);
}

std::string AsyncContentManager::_sharedDecoding(LoadingOption const& option) const {
    ReaderPtr const reader = _findReader(option.contentType);
    return reader ? reader->getSharedDecoding() : std::string();
}

std::string AsyncContentManager::_decodedKey(LoadingOption const& option) const {
    std::string const shared = _sharedDecoding(option);
    auto const& [level, row, column] = option.tileKey;
    return option.uri.getUri() + "\n" + std::to_string(level) + "/" + std::to_string(row) + "/" +
           std::to_string(column) + "\n" +
           (shared.empty() ? "reader " + option.contentType.getName() : "shared " + shared);
}

void AsyncContentManager::_replaceDecoded(OptionPtr const& option, std::string const& key,
                                          ObjectPtr const& result) {
    {
        std::lock_guard<std::mutex> guard(_memoryCacheLock);
        if (_memoryCache) {
            _memoryCache->replaceItem(key, result);
        }
    }
    if (!_sharedDecoding(*option).empty()) {
        _registry.keep(key, result);
    }
}

std::function<bool(std::string const&)> AsyncContentManager::_reading() const {
    // The addresses of the requests not answered yet, gathered once, when
    // first asked.
    return [this, addresses = std::make_shared<std::optional<std::set<std::string>>>()](
               std::string const& address) {
        if (!*addresses) {
            addresses->emplace();
            for (auto const& [option, command] : _pending) {
                (*addresses)->insert(option->uri.getUri());
            }
        }
        return (*addresses)->count(address) != 0;
    };
}

void AsyncContentManager::_queueRead(OptionPtr const& option, BytesPtr const& bytes,
                                     UpdatorPtr const& updator, CallbackPtr const& callback) {
    // An empty body is no decoding: each reader answers it its own way.
    std::string const shared = bytes && bytes->getLength() > 0 ? _sharedDecoding(*option) : std::string();
    if (!shared.empty()) {
        std::string key = _decodedKey(*option);
        if (auto const found = _sharedReads.find(key); found != _sharedReads.end()) {
            found->second->waiting.push_back({option, updator, callback});
            return;
        }
        auto read = std::make_shared<SharedRead>();
        read->key = key;
        read->bytes = bytes;
        _sharedReads.emplace(std::move(key), read);
        _leading.emplace(option, std::move(read));
    }
    _pushRead(option->group, bytes, onReadingComplete(option, bytes, updator, callback));
}

void AsyncContentManager::_pushRead(std::string const& group, BytesPtr const& bytes, TaskPtr const& read) {
    _reads.queueRead(group, bytes ? bytes->getLength() : 0, read);
}

bool AsyncContentManager::_finishSharedRead(OptionPtr const& option, ObjectPtr const& result,
                                           SharedOutcome outcome) {
    auto const leading = _leading.find(option);
    if (leading == _leading.end()) {
        return true;
    }
    auto const read = std::move(leading->second);
    _leading.erase(leading);
    if (auto const found = _sharedReads.find(read->key); found != _sharedReads.end() && found->second == read) {
        _sharedReads.erase(found);
    }
    std::string const& key = read->key;
    bool const good = outcome == SharedOutcome::Good;
    if (good && !read->detached) {
        _registry.keep(key, result);
    }
    // Empty, so that each waiter's reader answers it its own way (a layer's
    // empty tile has the layer's own colour) without decoding anything.
    BytesPtr const nothing = outcome == SharedOutcome::Refused ? std::make_shared<ByteArray>(0u) : nullptr;
    for (auto const& waiter : read->waiting) {
        // One that joined while the bytes were read has the leader's answer.
        if (!waiter.option->downloaderInfo) {
            waiter.option->downloaderInfo = option->downloaderInfo;
        }
        auto const entry = _pending.find(waiter.option);
        if (entry == _pending.end() || entry->second->isCancelled()) {
            _confirm(waiter.option, false);
            if (entry != _pending.end()) {
                _pending.erase(entry);
            }
            continue;
        }
        if (outcome == SharedOutcome::Refused && _cachedCopy(*waiter.option)) {
            // The copy left the disk cache when the leader's reader refused
            // it: one download answers them all.
            _downloadAgain(waiter.option, waiter.updator, waiter.callback);
            continue;
        }
        if (outcome == SharedOutcome::Refused) {
            // All of them in the read queue at once: one waiter a frame
            // would take as many frames as there are layers.
            _pushRead(waiter.option->group, nothing,
                      onReadingComplete(waiter.option, nothing, waiter.updator, waiter.callback));
            continue;
        }
        if (outcome == SharedOutcome::Dropped) {
            // The first one still waiting leads the next read, the others
            // wait for it.
            _queueRead(waiter.option, std::make_shared<SharedBytes>(read->bytes), waiter.updator,
                       waiter.callback);
            continue;
        }
        if (waiter.option->memoryCache && !read->detached) {
            _memoryAdd(key, result);
        }
        if (waiter.option->cacheType != -1) {
            _confirm(waiter.option, true);
        }
        _registry.noteCurrent(*waiter.option, result);
        _noteLoaded(*waiter.option);
        _doneQueue.push(waiter.option->group,
                        commandWith(onDoneComplete(waiter.option, result, waiter.updator, waiter.callback)));
    }
    return !read->detached;
}

std::size_t AsyncContentManager::getReadCount(ContentType const& type) const {
    auto const found = _readCounts.find(type);
    return found == _readCounts.end() ? 0 : found->second;
}

void AsyncContentManager::_noteFailure(LoadingOption const& option) {
    if (auto const told = _failures.transferFailed(option)) {
        dispatch(LayerFailureEvent(this, option.group, option.uri.getUri(), *told));
    }
}

void AsyncContentManager::_noteLoaded(LoadingOption const& option) {
    auto const& info = option.downloaderInfo;
    if (info && !info->cached && info->code == 200) {
        _failures.loaded(option);
    }
}

bool AsyncContentManager::timedOut(std::string const& address) const {
    // Only the answer being delivered knows: an earlier transfer of the
    // address that timed out (in this view or another) says nothing about
    // content served since, from the network or a cache.
    if (_delivering == nullptr || _delivering->uri.getUri() != address) {
        return false;
    }
    auto const& info = _delivering->downloaderInfo;
    return info && !info->cached && info->timedOut;
}

bool AsyncContentManager::_abandoned(OptionPtr const& option, ReaderPtr const& reader) const {
    // A reader answers its null data for a request cancelled before the
    // result was built, and a released reader for any: such an answer says
    // nothing about the bytes.
    auto const entry = _pending.find(option);
    return !_initialized || entry == _pending.end() || entry->second->isCancelled() ||
           _findReader(option->contentType) != reader;
}

bool AsyncContentManager::_cachedCopy(LoadingOption const& option) const {
    auto const& info = option.downloaderInfo;
    return option.cacheType != -1 && info && info->cached && _diskCache;
}

bool AsyncContentManager::_forgetRefused(OptionPtr const& option) {
    if (!_cachedCopy(*option)) {
        return false;
    }
    // Bytes from the disk cache that the reader refused would be served
    // again at every start, and renewed by every revalidation: they leave the
    // cache, and the request downloads a new copy.
    common::log2Warn(kTagCore, "cached copy of %s refused by its reader: removed from the disk cache",
                     option->uri.getUri().c_str());
    _diskCache->removeCache(option->uri.getKey());
    return true;
}

void AsyncContentManager::_downloadAgain(OptionPtr const& option, UpdatorPtr const& updator,
                                         CallbackPtr const& callback) {
    auto const entry = _pending.find(option);
    if (entry == _pending.end()) {
        return;
    }
    CommandPtr const command = entry->second;
    _pending.erase(entry);
    // Nobody joins the refused body's transfer any more.
    if (auto const reading = _readingFrom.find(option); reading != _readingFrom.end()) {
        _forgetTransfer(reading->second);
    }
    _confirm(option, false);
    if (command->isCancelled()) {
        return;
    }
    // The caller holds the first command: its cancellation is seen when the
    // new download completes. The copy finds nothing in the disk cache (the
    // refused entry is gone) and goes to the network.
    auto copy = std::make_shared<LoadingOption>(*option);
    copy->downloaderInfo.reset();
    _pending.emplace(copy, command);
    _join(copy, updator, callback);
}

std::string AsyncContentManager::_transferKey(LoadingOption const& option) {
    return std::to_string(option.cacheType) + (option.lazyUpdate ? " lazy " : " ") +
           std::to_string(option.bodyLimit) + " " + option.uri.getUri();
}

void AsyncContentManager::_join(OptionPtr const& option, UpdatorPtr const& updator,
                                CallbackPtr const& callback) {
    std::string const key = _transferKey(*option);
    if (auto const found = _transfers.find(key); found != _transfers.end()) {
        auto const transfer = found->second;
        if (!transfer->arrived) {
            transfer->askers.push_back({option, updator, callback});
            return;
        }
        if (auto const entry = _pending.find(option); entry != _pending.end()) {
            entry->second->execute();
        }
        _handOver(transfer, option, updator, callback);
        return;
    }
    auto const transfer = std::make_shared<Transfer>();
    transfer->key = key;
    // The first asker's request is the downloader's: the result record
    // lands where that asker reads it.
    transfer->option = option;
    transfer->askers.push_back({option, updator, callback});
    _transfers.emplace(key, transfer);
    transfer->command = _downloader->download(transfer->option, onTransferComplete(transfer));
}

void AsyncContentManager::_dropAbandonedTransfers() {
    for (auto it = _transfers.begin(); it != _transfers.end();) {
        if (it->second->arrived) {
            ++it;
            continue;
        }
        auto const& askers = it->second->askers;
        bool const wanted = std::any_of(askers.begin(), askers.end(), [this](Transfer::Asker const& asker) {
            auto const entry = _pending.find(asker.option);
            return entry != _pending.end() && !entry->second->isCancelled();
        });
        if (wanted) {
            ++it;
            continue;
        }
        // Its answer still comes (as cancelled) and ends the askers' entries;
        // a request made from now on starts a transfer of its own.
        if (auto const command = it->second->command.lock()) {
            command->cancel();
        }
        it = _transfers.erase(it);
    }
}

void AsyncContentManager::_read(ReaderPtr const& reader, OptionPtr const& option, BytesPtr const& bytes,
                                CommandPtr const& command,
                                std::shared_ptr<reader::ITypeReader::Callback> const& callback) {
    // The reader's answer is taken once: a reader that answered and then
    // threw must not be answered for a second time.
    auto answered = std::make_shared<bool>(false);
    auto once = std::make_shared<reader::ITypeReader::Callback>([answered, callback](ObjectPtr result) {
        if (*answered) {
            return;
        }
        *answered = true;
        (*callback)(std::move(result));
    });
    // Work the reader asks for now waits in the turn of its request's group.
    ReadScheduler::Reading const reading(_reads, option->group);
    try {
        reader->setOption(option);
        reader->read(bytes, command, once);
    } catch (std::exception const& e) {
        common::log2Error(kTagCore, "reader of %s failed on %s: %s", reader->getContentType().getName().c_str(),
                          option->uri.getUri().c_str(), e.what());
        (*once)(reader->getNullData());
    } catch (...) {
        common::log2Error(kTagCore, "reader of %s failed on %s", reader->getContentType().getName().c_str(),
                          option->uri.getUri().c_str());
        (*once)(reader->getNullData());
    }
}

// ---- the main road ----

AsyncContentManager::CommandPtr AsyncContentManager::load(LoadingOption const& option, UpdatorPtr const& updator,
                                                          CallbackPtr const& callback) {
    if (!callback || !*callback) {
        common::log2Error(kTagCore, "load without a callback refused: %s", option.uri.getUri().c_str());
        return cancelledCommand();
    }
    if (!_initialized) {
        common::log2Error(kTagCore, "load before initialize refused: %s", option.uri.getUri().c_str());
        return cancelledCommand();
    }
    auto copy = std::make_shared<LoadingOption>(option);
    copy->lazyUpdate = updator != nullptr;
    std::string const key = _decodedKey(*copy);
    ObjectPtr cached;
    if (_memoryHas(key, &cached) || (cached = _registry.held(key))) {
        // What it shows now is refreshed for it too.
        _joinRefresh(*copy, updator);
        CommandPtr command = std::make_shared<base::command::ImmediatelyCommand>();
        _pending.emplace(copy, command);
        _hitQueue.push_back(commandWith(onDoneComplete(copy, cached, updator, callback)));
        return command;
    }
    CommandPtr command = std::make_shared<CountedCancelCommand>(_cancels);
    _pending.emplace(copy, command);
    if (auto const reading = _sharedReads.find(key); reading != _sharedReads.end()) {
        // Its decoding is being read for another asker: it gets that result,
        // as if it had joined the transfer.
        command->execute();
        reading->second->waiting.push_back({copy, updator, callback});
        return command;
    }
    _join(copy, updator, callback);
    return command;
}

std::shared_ptr<DownloadCallback> AsyncContentManager::onTransferComplete(
    std::shared_ptr<Transfer> const& transfer) {
    return std::make_shared<DownloadCallback>(
        [this, transfer](BytesPtr bytes, std::shared_ptr<DownloaderInfo> info) {
            // Nothing is left to cancel.
            transfer->command.reset();
            if (!bytes) {
                bytes = std::make_shared<ByteArray>(0u);
            }
            bytes->setPosition(0);
            transfer->arrived = true;
            transfer->bytes = bytes;
            transfer->info = info;
            transfer->option->downloaderInfo = info;
            if (info && info->code == 200) {
                // Just downloaded: as current as a refresh would make it.
                _registry.markCurrent(transfer->option->uri.getUri(), _reading());
            }
            auto const askers = std::move(transfer->askers);
            transfer->askers.clear();
            bool read = false;
            for (auto const& asker : askers) {
                auto const entry = _pending.find(asker.option);
                if (entry == _pending.end()) {
                    continue;
                }
                if (entry->second->isCancelled()) {
                    _pending.erase(entry);
                    continue;
                }
                // Ran as the transfer ran: a layer tells a download from a
                // memory-cache answer by it.
                entry->second->execute();
                _handOver(transfer, asker.option, asker.updator, asker.callback);
                read = true;
            }
            if (!read) {
                transfer->settled = true;
                _confirm(transfer->option, false);
            }
            if (transfer->undecided == 0) {
                _forgetTransfer(transfer);
            }
        });
}

TaskPtr AsyncContentManager::onReadingComplete(OptionPtr const& option, BytesPtr const& bytes,
                                               UpdatorPtr const& updator, CallbackPtr const& callback) {
    return std::make_shared<Task>([this, option, bytes, updator, callback] {
        auto entry = _pending.find(option);
        if (entry == _pending.end()) {
            _finishSharedRead(option, nullptr, SharedOutcome::Dropped);
            return;
        }
        if (entry->second->isCancelled()) {
            _finishSharedRead(option, nullptr, SharedOutcome::Dropped);
            _confirm(option, false);
            _pending.erase(entry);
            return;
        }
        ReaderPtr const reader = _findReader(option->contentType);
        if (!reader) {
            _finishSharedRead(option, nullptr, SharedOutcome::Dropped);
            _confirm(option, false);
            (*callback)(std::make_shared<ByteArray>(0u));
            _pending.erase(option);
            return;
        }
        CommandPtr const command = entry->second;
        if (bytes && bytes->getLength() > 0) {
            ++_readCounts[option->contentType];
        }
        _read(reader, option, bytes, command, onProcessingComplete(option, reader, updator, callback));
    });
}

std::shared_ptr<reader::ITypeReader::Callback> AsyncContentManager::onProcessingComplete(
    OptionPtr const& option, ReaderPtr const& reader, UpdatorPtr const& updator, CallbackPtr const& callback) {
    return std::make_shared<reader::ITypeReader::Callback>([this, option, reader, updator,
                                                            callback](ObjectPtr result) {
        bool const isNull = result == reader->getNullData();
        SharedOutcome outcome = SharedOutcome::Good;
        if (isNull) {
            outcome = _abandoned(option, reader) ? SharedOutcome::Dropped : SharedOutcome::Refused;
        } else if (!result) {
            outcome = SharedOutcome::Dropped;
        }
        // Before the waiters are answered: those that read the same cached
        // copy download again with this request, once the copy is gone.
        bool const downloadAgain = outcome == SharedOutcome::Refused && _forgetRefused(option);
        bool const keep = _finishSharedRead(option, result, outcome);
        auto entry = _pending.find(option);
        if (downloadAgain) {
            _downloadAgain(option, updator, callback);
            return;
        }
        // A failed transfer's empty body was told of when it arrived.
        if (outcome == SharedOutcome::Refused) {
            auto const& info = option->downloaderInfo;
            auto const* explains =
                dynamic_cast<::varmo::content::reader::IRefusalReason const*>(reader.get());
            if (info && !info->cached && info->code == 200 &&
                _failures.bodyRefused(*option,
                                      explains != nullptr ? explains->getRefusal() : std::string())) {
                dispatch(LayerFailureEvent(this, option->group, option->uri.getUri(),
                                           "its reader refused the body"));
            }
        }
        if (!result) {
            if (entry != _pending.end()) {
                _pending.erase(entry);
                _confirm(option, false);
            }
            return;
        }
        if (option->memoryCache && !isNull && keep) {
            _memoryAdd(_decodedKey(*option), result);
        }
        if (option->cacheType != -1) {
            _confirm(option, !isNull);
        }
        if (!isNull) {
            _registry.noteCurrent(*option, result);
            _noteLoaded(*option);
        }
        if (entry == _pending.end()) {
            return;
        }
        if (entry->second->isCancelled()) {
            _pending.erase(entry);
            return;
        }
        _doneQueue.push(option->group, commandWith(onDoneComplete(option, result, updator, callback)));
    });
}

TaskPtr AsyncContentManager::onDoneComplete(OptionPtr const& option, ObjectPtr const& result,
                                            UpdatorPtr const& updator, CallbackPtr const& callback) {
    return std::make_shared<Task>([this, option, result, updator, callback] {
        auto entry = _pending.find(option);
        if (entry == _pending.end()) {
            return;
        }
        if (!entry->second->isCancelled()) {
            struct Delivering {
                LoadingOption const*& now;
                ~Delivering() { now = nullptr; }
            } const delivering{_delivering = option.get()};
            (*callback)(result);
            if (option->downloaderInfo && option->downloaderInfo->code == 11 && updator) {
                updateDiskCache(*option, updator);
            }
        }
        _pending.erase(option);
    });
}

AsyncContentManager::CommandPtr AsyncContentManager::requestProcessing(std::shared_ptr<Work> const& work,
                                                                       std::shared_ptr<Work> const& completion,
                                                                       base::invoke::Priority priority) {
    if (auto command = _reads.requestProcessing(work, completion, priority)) {
        return command;
    }
    common::log2Error(kTagCore, "requestProcessing without a processing worker");
    return cancelledCommand();
}

bool AsyncContentManager::_takeUpDownloads() {
    // Transfers are looked over only when some request was cancelled.
    if (CountedCancelCommand::TakeUp(_cancels)) {
        _dropAbandonedTransfers();
    }
    if (_downloader) {
        _downloader->execute();
    }
    _stopwatch.start();
    _downloadWorker->execute();
    return _stopwatch.getElapsedTime() < static_cast<long long>(_workerTime);
}

bool AsyncContentManager::_runReads() {
    return _reads.runReads(
        [this] { return _stopwatch.getElapsedTime() < static_cast<long long>(_executionTime); });
}

void AsyncContentManager::advance() {
    if (!_initialized) {
        return;
    }
    if (_takeUpDownloads()) {
        _runReads();
    }
}

bool AsyncContentManager::hasQueuedWork() const {
    return _reads.hasQueuedReads() || !_hitQueue.empty() || !_doneQueue.empty() || !_downloadWorker->isIdle() ||
           !_mainWorker->isIdle();
}

void AsyncContentManager::execute() {
    // What the memory answers costs no decoding: all of it is delivered in
    // the frame whose scene update asked for it, ahead of the budgeted work,
    // so ground shown before comes back in the first frame that needs it.
    bool const answered = !_hitQueue.empty();
    while (!_hitQueue.empty()) {
        CommandPtr command = _hitQueue.front();
        _hitQueue.pop_front();
        command->execute();
    }
    // The two workers share one budget: the processing completions get what
    // the downloader's answers left of it.
    if (_takeUpDownloads()) {
        _mainWorker->setExcutionTime(
            static_cast<unsigned int>(static_cast<long long>(_workerTime) - _stopwatch.getElapsedTime()));
        _mainWorker->execute();
        _mainWorker->setExcutionTime(_workerTime);
    }
    if (!_runReads()) {
        if (answered) {
            dispatch(_deliveryEvent);
        }
        return;
    }
    bool const delivering = !_doneQueue.empty();
    while (auto const command = _doneQueue.pop()) {
        (*command)->execute();
        if (_stopwatch.getElapsedTime() >= static_cast<long long>(_executionTime)) {
            break;
        }
    }
    if (delivering || answered) {
        dispatch(_deliveryEvent);
    }
    if (_pending.empty()) {
        _failures.summarise();
    }
}

AsyncContentManager::ObjectPtr AsyncContentManager::loadSyncFromDiskCache(LoadingOption const& option) {
    ReaderPtr const reader = _findReader(option.contentType);
    if (!reader) {
        return std::make_shared<ByteArray>(0u);
    }
    auto answer = std::make_shared<ObjectPtr>(reader->getNullData());
    std::string const key = option.uri.getKey();
    ObjectPtr cached;
    if (_memoryHas(_decodedKey(option), &cached)) {
        return cached;
    }
    if (!_diskCache) {
        return *answer;
    }
    try {
        base::cache::DiskCacheItem item = _diskCache->getCache(key);
        if (!item.data) {
            return *answer;
        }
        BytesPtr data = item.data;
        data = base::compression::Zip::CheckAndUncompress(data, option.bodyLimit);
        // A reader that answers later, on whatever thread, finds the answer
        // already returned and keeps its result; the marker and the result
        // are shared with that thread, so both are read and written under
        // the answer's own lock.
        struct Answer {
            std::mutex lock;
            bool returned = false;
            ObjectPtr result;
        };
        auto shared = std::make_shared<Answer>();
        reader->read(data, std::make_shared<Command>(),
                     std::make_shared<reader::ITypeReader::Callback>([shared](ObjectPtr result) {
                         std::lock_guard<std::mutex> guard(shared->lock);
                         if (!shared->returned) {
                             shared->result = std::move(result);
                         }
                     }));
        ObjectPtr delivered;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->returned = true;
            delivered = std::move(shared->result);
        }
        if (delivered && delivered != reader->getNullData()) {
            return delivered;
        }
        if (delivered) {
            common::log2Warn(kTagCore, "cached copy of %s refused by its reader: removed from the disk cache",
                             option.uri.getUri().c_str());
            _diskCache->removeCache(key);
        }
    } catch (std::exception const& e) {
        common::log2Error(kTagCore, "reading %s from the disk cache failed: %s", option.uri.getUri().c_str(),
                          e.what());
    }
    return *answer;
}

// ---- the refresh road ----

void AsyncContentManager::refreshOnNextRead(std::string const& address) {
    _registry.forget(address);
}

void AsyncContentManager::updateDiskCache(LoadingOption const& option, UpdatorPtr const& updator) {
    std::string const& address = option.uri.getUri();
    // One refresh per address: every layer that shows the stale copy gets
    // what it brings.
    if (_joinRefresh(option, updator)) {
        return;
    }
    if (!_registry.startRefresh(address, _reading())) {
        return;
    }
    auto copy = std::make_shared<LoadingOption>(option);
    copy->retryMode = 1;
    auto updatorCallback = updator->onLoadingComplete(copy->tileKey);
    CommandPtr command = _downloader->updateDiskCache(copy, onCacheLoadingComplete(copy, updator, updatorCallback));
    updator->checkCache(copy->tileKey, command);
    _pending.emplace(copy, command);
    _refreshing.insert(address);
    _refreshAskers[address] = {RefreshAsker{copy, updator, updatorCallback, command, false, true}};
}

bool AsyncContentManager::_joinRefresh(LoadingOption const& option, UpdatorPtr const& updator) {
    auto const askers = _refreshAskers.find(option.uri.getUri());
    if (!updator || askers == _refreshAskers.end()) {
        return false;
    }
    for (auto const& asker : askers->second) {
        if (asker.updator == updator && asker.option->tileKey == option.tileKey) {
            return true;
        }
    }
    auto copy = std::make_shared<LoadingOption>(option);
    copy->retryMode = 1;
    // Its own command: its tile leaving ends its share, not the refresh.
    CommandPtr const command = std::make_shared<Command>();
    updator->checkCache(copy->tileKey, command);
    askers->second.push_back(RefreshAsker{copy, updator, updator->onLoadingComplete(copy->tileKey), command});
    return true;
}

void AsyncContentManager::_readRefreshApart(OptionPtr const& option, BytesPtr const& bytes) {
    auto const askers = _refreshAskers.find(option->uri.getUri());
    if (askers == _refreshAskers.end()) {
        return;
    }
    std::string const own = _decodedKey(*option);
    std::map<std::string, std::vector<RefreshAsker>> apart;
    for (auto& asker : askers->second) {
        if (asker.first || asker.command->isCancelled()) {
            continue;
        }
        std::string key = _decodedKey(*asker.option);
        if (key != own) {
            asker.readApart = true;
            apart[std::move(key)].push_back(asker);
        }
    }
    for (auto& [key, group] : apart) {
        auto const& leader = group.front();
        ReaderPtr const reader = _findReader(leader.option->contentType);
        if (!reader) {
            for (auto const& asker : group) {
                asker.updator->removeTile(asker.option->tileKey);
            }
            continue;
        }
        leader.option->downloaderInfo = option->downloaderInfo;
        auto const answer = std::make_shared<reader::ITypeReader::Callback>(
            [this, key = key, group = group, reader](ObjectPtr result) {
                if (!result || result == reader->getNullData()) {
                    for (auto const& asker : group) {
                        asker.updator->removeTile(asker.option->tileKey);
                    }
                    return;
                }
                _replaceDecoded(group.front().option, key, result);
                _registry.noteCurrent(*group.front().option, result);
                for (auto const& asker : group) {
                    _deliverRefresh(asker, result);
                }
            });
        _read(reader, leader.option, std::make_shared<SharedBytes>(bytes), leader.command, answer);
    }
}

void AsyncContentManager::_deliverRefresh(RefreshAsker const& asker, ObjectPtr const& result) {
    _doneQueue.push(asker.option->group, commandWith(std::make_shared<Task>([asker, result] {
        if (!asker.command->isCancelled() && asker.callback && *asker.callback) {
            (*asker.callback)(result);
        }
        asker.updator->removeTile(asker.option->tileKey);
    })));
}

void AsyncContentManager::_endRefreshAskers(std::string const& address, std::string const& key,
                                            ObjectPtr const& result,
                                            std::shared_ptr<DownloaderInfo> const& stale) {
    bool const handOver = stale != nullptr;
    auto const found = _refreshAskers.find(address);
    if (found == _refreshAskers.end()) {
        return;
    }
    auto const askers = std::move(found->second);
    _refreshAskers.erase(found);
    std::vector<RefreshAsker> waiting;
    for (auto const& asker : askers) {
        if (asker.first || asker.readApart) {
            continue;
        }
        if (result && _decodedKey(*asker.option) == key) {
            _deliverRefresh(asker, result);
        } else if (handOver && !asker.command->isCancelled()) {
            waiting.push_back(asker);
        } else {
            asker.updator->removeTile(asker.option->tileKey);
        }
    }
    if (waiting.empty()) {
        return;
    }
    // The refresh ended for the layer it was started for (its tile left)
    // before it brought anything: it goes on for the others.
    _registry.forget(address);
    waiting.front().option->downloaderInfo = stale;
    updateDiskCache(*waiting.front().option, waiting.front().updator);
    for (auto const& asker : waiting) {
        _joinRefresh(*asker.option, asker.updator);
    }
}

void AsyncContentManager::_cancelCacheUpdate(UpdatorPtr const& updator, OptionPtr const& option) {
    updator->removeTile(option->tileKey);
    _refreshing.erase(option->uri.getUri());
    auto const entry = _pending.find(option);
    bool const cancelled = entry != _pending.end() && entry->second->isCancelled();
    _confirm(option, false);
    _endRefreshAskers(option->uri.getUri(), std::string(), nullptr, cancelled ? option->downloaderInfo : nullptr);
}

std::shared_ptr<DownloadCallback> AsyncContentManager::onCacheLoadingComplete(OptionPtr const& option,
                                                                              UpdatorPtr const& updator,
                                                                              CallbackPtr const& callback) {
    return std::make_shared<DownloadCallback>(
        [this, option, updator, callback](BytesPtr bytes, std::shared_ptr<DownloaderInfo> info) {
            if (bytes) {
                bytes->setPosition(0);
            }
            auto entry = _pending.find(option);
            if (entry != _pending.end() && bytes && bytes->getLength() > 0 && info && info->code == 200 &&
                !entry->second->isCancelled()) {
                option->downloaderInfo = std::move(info);
                _pushRead(option->group, bytes, onCacheReadingComplete(option, bytes, updator, callback));
                return;
            }
            _cancelCacheUpdate(updator, option);
            _pending.erase(option);
        });
}

TaskPtr AsyncContentManager::onCacheReadingComplete(OptionPtr const& option, BytesPtr const& bytes,
                                                    UpdatorPtr const& updator, CallbackPtr const& callback) {
    return std::make_shared<Task>([this, option, bytes, updator, callback] {
        auto entry = _pending.find(option);
        if (entry == _pending.end() || entry->second->isCancelled()) {
            _cancelCacheUpdate(updator, option);
            _pending.erase(option);
            return;
        }
        ReaderPtr const reader = _findReader(option->contentType);
        if (!reader) {
            _cancelCacheUpdate(updator, option);
            _pending.erase(option);
            return;
        }
        CommandPtr const command = entry->second;
        _readRefreshApart(option, bytes);
        _read(reader, option, bytes, command, onCacheProcessingComplete(option, reader, updator, callback));
    });
}

std::shared_ptr<reader::ITypeReader::Callback> AsyncContentManager::onCacheProcessingComplete(
    OptionPtr const& option, ReaderPtr const& reader, UpdatorPtr const& updator, CallbackPtr const& callback) {
    return std::make_shared<reader::ITypeReader::Callback>([this, option, reader, updator,
                                                            callback](ObjectPtr result) {
        auto entry = _pending.find(option);
        if (!result || result == reader->getNullData() || entry == _pending.end()) {
            _cancelCacheUpdate(updator, option);
            _pending.erase(option);
            return;
        }
        _confirm(option, true);
        // Later askers get the current result, not the stale one.
        std::string const key = _decodedKey(*option);
        _replaceDecoded(option, key, result);
        _registry.noteCurrent(*option, result);
        if (entry->second->isCancelled()) {
            _pending.erase(entry);
            _refreshing.erase(option->uri.getUri());
            _endRefreshAskers(option->uri.getUri(), key, result, nullptr);
            updator->removeTile(option->tileKey);
            return;
        }
        _doneQueue.push(option->group, commandWith(onCacheDoneComplete(option, result, updator, callback)));
    });
}

TaskPtr AsyncContentManager::onCacheDoneComplete(OptionPtr const& option, ObjectPtr const& result,
                                                 UpdatorPtr const& updator, CallbackPtr const& callback) {
    return std::make_shared<Task>([this, option, result, updator, callback] {
        auto entry = _pending.find(option);
        if (entry != _pending.end() && !entry->second->isCancelled() && callback && *callback) {
            (*callback)(result);
        }
        _endRefreshAskers(option->uri.getUri(), _decodedKey(*option), result, nullptr);
        _refreshing.erase(option->uri.getUri());
        updator->removeTile(option->tileKey);
        _pending.erase(option);
    });
}

namespace factory {

std::shared_ptr<IContentManager> CreateAsyncContentManager(ContentManagerOption const& option,
                                                           std::shared_ptr<asset::AssetManager> assetManager) {
    return std::make_shared<AsyncContentManager>(option, std::move(assetManager));
}

}  // namespace factory

}  // namespace varmo::content

#include "varmo/content/AsyncContentManager.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/compression/Zip.h"
#include "varmo/base/invoke/AsyncInvokableWorker.h"
#include "varmo/base/io/net/DownloaderInfo.h"
#include "varmo/base/io/net/TransferFailures.h"
#include "varmo/common/Log.h"
#include "varmo/content/AsyncDownloaderManager.h"
#include "varmo/content/ContentManagerInfo.h"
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

}  // namespace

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
    _turn = 0;
    for (int i = 0; i < _option.workerCount; ++i) {
        auto worker = std::make_shared<base::invoke::AsyncInvokableWorker>(true);
        worker->start();
        _workers.push_back(worker);
    }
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
    if (_downloader) {
        _downloader->release();
    }
    for (auto* queue : {&_readQueue, &_doneQueue}) {
        while (!queue->empty()) {
            queue->front()->cancel();
            queue->pop_front();
        }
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

void AsyncContentManager::_memoryAdd(std::string const& key, ObjectPtr const& object) {
    std::lock_guard<std::mutex> guard(_memoryCacheLock);
    if (_memoryCache) {
        _memoryCache->addItem(key, object);
    }
}

void AsyncContentManager::clearMemoryCache() {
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
    if (_downloader) {
        _downloader->confirmDiskCache(option, keep);
    }
}

void AsyncContentManager::_noteMissing(LoadingOption const& option) {
    std::string const& address = option.uri.getUri();
    auto const failure = base::io::net::TransferFailures::find(address);
    if (!failure || failure->kind != base::io::net::TransferFailureKind::HttpStatus ||
        failure->httpStatus != 404) {
        return;
    }
    // Layers put their id in the group; anything else is one document.
    bool const tile = option.group != LoadingOption().group;
    int const level = std::get<0>(option.tileKey);
    std::string const key = tile ? option.group + "\n" + std::to_string(level) : address;
    if (!_missingReported.insert(key).second) {
        return;
    }
    if (tile) {
        common::log2Warn(
            kTagCore,
            "layer %s, level %d: the server has no tile at %s (HTTP status 404); further missing "
            "tiles of this layer and level are not logged",
            option.group.c_str(), level, address.c_str());
    } else {
        common::log2Warn(kTagCore, "the server has no document at %s (HTTP status 404)", address.c_str());
    }
}

bool AsyncContentManager::_abandoned(OptionPtr const& option, ReaderPtr const& reader) const {
    // A reader answers its null data for a request cancelled before the
    // result was built, and a released reader for any: such an answer says
    // nothing about the bytes.
    auto const entry = _pending.find(option);
    return !_initialized || entry == _pending.end() || entry->second->isCancelled() ||
           _findReader(option->contentType) != reader;
}

bool AsyncContentManager::_forgetRefused(OptionPtr const& option) {
    auto const& info = option->downloaderInfo;
    if (option->cacheType == -1 || !info || !info->cached || !_diskCache) {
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
    if (command->isCancelled()) {
        return;
    }
    // The caller holds the first command: its cancellation is seen when the
    // new download completes. The copy finds nothing in the disk cache (the
    // refused entry is gone) and goes to the network.
    auto copy = std::make_shared<LoadingOption>(*option);
    copy->downloaderInfo.reset();
    _downloader->download(copy, onLoadingComplete(copy, updator, callback));
    _pending.emplace(copy, command);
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
    ObjectPtr cached;
    if (_memoryHas(copy->uri.getUri(), &cached)) {
        CommandPtr command = std::make_shared<base::command::ImmediatelyCommand>();
        _pending.emplace(copy, command);
        _doneQueue.push_back(commandWith(onDoneComplete(copy, cached, updator, callback)));
        return command;
    }
    CommandPtr command = _downloader->download(copy, onLoadingComplete(copy, updator, callback));
    _pending.emplace(copy, command);
    return command;
}

std::shared_ptr<DownloadCallback> AsyncContentManager::onLoadingComplete(OptionPtr const& option,
                                                                         UpdatorPtr const& updator,
                                                                         CallbackPtr const& callback) {
    return std::make_shared<DownloadCallback>(
        [this, option, updator, callback](BytesPtr bytes, std::shared_ptr<DownloaderInfo> info) {
            if (!bytes) {
                bytes = std::make_shared<ByteArray>(0u);
            }
            bytes->setPosition(0);
            auto entry = _pending.find(option);
            if (entry == _pending.end()) {
                return;
            }
            if (entry->second->isCancelled()) {
                _pending.erase(entry);
                _confirm(option, false);
                return;
            }
            if (bytes->getLength() == 0) {
                _noteMissing(*option);
            }
            option->downloaderInfo = std::move(info);
            _readQueue.push_back(commandWith(onReadingComplete(option, bytes, updator, callback)));
        });
}

TaskPtr AsyncContentManager::onReadingComplete(OptionPtr const& option, BytesPtr const& bytes,
                                               UpdatorPtr const& updator, CallbackPtr const& callback) {
    return std::make_shared<Task>([this, option, bytes, updator, callback] {
        auto entry = _pending.find(option);
        if (entry == _pending.end()) {
            return;
        }
        if (entry->second->isCancelled()) {
            _confirm(option, false);
            _pending.erase(entry);
            return;
        }
        ReaderPtr const reader = _findReader(option->contentType);
        if (!reader) {
            _confirm(option, false);
            (*callback)(std::make_shared<ByteArray>(0u));
            _pending.erase(option);
            return;
        }
        CommandPtr const command = entry->second;
        _read(reader, option, bytes, command, onProcessingComplete(option, reader, updator, callback));
    });
}

std::shared_ptr<reader::ITypeReader::Callback> AsyncContentManager::onProcessingComplete(
    OptionPtr const& option, ReaderPtr const& reader, UpdatorPtr const& updator, CallbackPtr const& callback) {
    return std::make_shared<reader::ITypeReader::Callback>([this, option, reader, updator,
                                                            callback](ObjectPtr result) {
        bool const isNull = result == reader->getNullData();
        auto entry = _pending.find(option);
        if (isNull && !_abandoned(option, reader) && _forgetRefused(option)) {
            _downloadAgain(option, updator, callback);
            return;
        }
        if (!result) {
            if (entry != _pending.end()) {
                _pending.erase(entry);
                _confirm(option, false);
            }
            return;
        }
        if (option->memoryCache && !isNull) {
            _memoryAdd(option->uri.getUri(), result);
        }
        if (option->cacheType != -1) {
            _confirm(option, !isNull);
        }
        if (entry == _pending.end()) {
            return;
        }
        if (entry->second->isCancelled()) {
            _pending.erase(entry);
            return;
        }
        _doneQueue.push_back(commandWith(onDoneComplete(option, result, updator, callback)));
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
    if (_workers.empty()) {
        common::log2Error(kTagCore, "requestProcessing without a processing worker");
        return cancelledCommand();
    }
    auto mainWorker = _mainWorker;
    auto command = commandWith(std::make_shared<Task>([work, completion, priority, mainWorker] {
        try {
            if (work && *work) {
                (*work)();
            }
        } catch (std::exception const& e) {
            common::log2Error(kTagCore, "processing work failed: %s", e.what());
        } catch (...) {
            common::log2Error(kTagCore, "processing work failed");
        }
        mainWorker->invoke(commandWith(std::make_shared<Task>([completion] {
                               if (completion && *completion) {
                                   (*completion)();
                               }
                           })),
                           priority);
    }));
    _workers[_turn % _workers.size()]->invoke(command, priority);
    ++_turn;
    return command;
}

bool AsyncContentManager::_takeUpDownloads() {
    if (_downloader) {
        _downloader->execute();
    }
    _stopwatch.start();
    _downloadWorker->execute();
    return _stopwatch.getElapsedTime() < static_cast<long long>(_workerTime);
}

bool AsyncContentManager::_runReads() {
    while (!_readQueue.empty()) {
        CommandPtr command = _readQueue.front();
        _readQueue.pop_front();
        command->execute();
        if (_stopwatch.getElapsedTime() >= static_cast<long long>(_executionTime)) {
            return false;
        }
    }
    return true;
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
    return !_readQueue.empty() || !_doneQueue.empty() || !_downloadWorker->isIdle() || !_mainWorker->isIdle();
}

void AsyncContentManager::execute() {
    // The two workers share one budget: the processing completions get what
    // the downloader's answers left of it.
    if (_takeUpDownloads()) {
        _mainWorker->setExcutionTime(
            static_cast<unsigned int>(static_cast<long long>(_workerTime) - _stopwatch.getElapsedTime()));
        _mainWorker->execute();
        _mainWorker->setExcutionTime(_workerTime);
    }
    if (!_runReads()) {
        return;
    }
    bool const delivering = !_doneQueue.empty();
    while (!_doneQueue.empty()) {
        CommandPtr command = _doneQueue.front();
        _doneQueue.pop_front();
        command->execute();
        if (_stopwatch.getElapsedTime() >= static_cast<long long>(_executionTime)) {
            break;
        }
    }
    if (delivering) {
        dispatch(_deliveryEvent);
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
    if (_memoryHas(key, &cached)) {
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
        // A reader that answers later finds the answer already returned: it
        // writes into a copy nobody reads any more.
        auto delivered = std::make_shared<ObjectPtr>();
        auto returned = std::make_shared<bool>(false);
        reader->read(data, std::make_shared<Command>(),
                     std::make_shared<reader::ITypeReader::Callback>([delivered, returned](ObjectPtr result) {
                         if (!*returned) {
                             *delivered = std::move(result);
                         }
                     }));
        *returned = true;
        if (*delivered && *delivered != reader->getNullData()) {
            return *delivered;
        }
        if (*delivered) {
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

void AsyncContentManager::updateDiskCache(LoadingOption const& option, UpdatorPtr const& updator) {
    std::string const& address = option.uri.getUri();
    if (_refreshing.count(address) > 0) {
        return;
    }
    auto copy = std::make_shared<LoadingOption>(option);
    copy->retryMode = 1;
    auto updatorCallback = updator->onLoadingComplete(copy->tileKey);
    CommandPtr command = _downloader->updateDiskCache(copy, onCacheLoadingComplete(copy, updator, updatorCallback));
    updator->checkCache(copy->tileKey, command);
    _pending.emplace(copy, command);
    _refreshing.insert(address);
}

void AsyncContentManager::_cancelCacheUpdate(UpdatorPtr const& updator, OptionPtr const& option) {
    updator->removeTile(option->tileKey);
    _refreshing.erase(option->uri.getUri());
    _confirm(option, false);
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
                _readQueue.push_back(commandWith(onCacheReadingComplete(option, bytes, updator, callback)));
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
        if (entry->second->isCancelled()) {
            _pending.erase(entry);
            _refreshing.erase(option->uri.getUri());
            updator->removeTile(option->tileKey);
            return;
        }
        _doneQueue.push_back(commandWith(onCacheDoneComplete(option, result, updator, callback)));
    });
}

TaskPtr AsyncContentManager::onCacheDoneComplete(OptionPtr const& option, ObjectPtr const& result,
                                                 UpdatorPtr const& updator, CallbackPtr const& callback) {
    return std::make_shared<Task>([this, option, result, updator, callback] {
        auto entry = _pending.find(option);
        if (entry != _pending.end() && !entry->second->isCancelled() && callback && *callback) {
            (*callback)(result);
        }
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

/*
 * Runs the content pipeline of one view frame by frame. load checks a request and hands it to the
 * request road, which borrows the memory cache, readers, disk cache and downloader from here. Each
 * execute first gives out ready answers, then takes up downloads, processing completions, reads
 * and deliveries, in that order, against one stopwatch; advance does only the downloads and reads.
 * loadSyncFromDiskCache goes round the road and answers at once from the memory or disk cache.
 * initialize has to come before load, and release undoes it, stopping the downloader before the
 * workers it posts to.
 */
#include "varmo/content/AsyncContentManager.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/compression/Zip.h"
#include "varmo/base/invoke/AsyncInvokableWorker.h"
#include "varmo/common/Log.h"
#include "varmo/content/AsyncDownloaderManager.h"
#include "varmo/content/ContentManagerInfo.h"
#include "varmo/content/LayerFailureEvent.h"
#include "varmo/content/asset/AssetManager.h"

namespace varmo::content {

using base::command::Command;
using base::container::ByteArray;
using common::kTagCore;

namespace {

// A refused request still gets a command, already cancelled, so callers can use the result without
// a null check.
std::shared_ptr<base::command::ICommand> cancelledCommand() {
    auto command = std::make_shared<Command>();
    command->cancel();
    return command;
}

}  // namespace

// Only stores options and makes the two queues. The disk cache, downloader, memory cache and
// processing workers come with initialize.
AsyncContentManager::AsyncContentManager(ContentManagerOption const& option,
                                         std::shared_ptr<asset::AssetManager> assetManager)
    : _option(option),
      _downloadWorker(std::make_shared<base::invoke::InvokableWorker>(true)),
      _mainWorker(std::make_shared<base::invoke::InvokableWorker>(true)),
      _assetManager(std::move(assetManager)) {
    // The default is only stored here and called in initialize, which leaves the owner time to
    // replace it.
    _downloaderFactory = [](std::shared_ptr<base::cache::DiskCache> const& diskCache, int maxDownloads,
                            int downloadThreads) -> std::shared_ptr<IDownloaderManager> {
        return std::make_shared<AsyncDownloaderManager>(diskCache, maxDownloads, downloadThreads);
    };
}

AsyncContentManager::~AsyncContentManager() {
    // Does nothing when initialize never ran or release was already called; the readers registered
    // meanwhile are dropped by the next line.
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
    // The downloader keeps this as a raw pointer and posts its answers there, so the worker has to
    // outlive the downloader's activity.
    _downloader->setInvoker(_downloadWorker.get());
    _downloader->start();
    ContentManagerInfo::GetInstance();
    {
        std::lock_guard<std::mutex> guard(_memoryCacheLock);
        // The clamp comes before the cast: a capacity of -1 would otherwise turn into 4294967295.
        _memoryCache = std::make_shared<base::cache::CacheTable>(
            static_cast<std::uint32_t>(std::max(0, _option.memoryCacheCapacity)));
    }
    for (int i = 0; i < _option.workerCount; ++i) {
        auto worker = std::make_shared<base::invoke::AsyncInvokableWorker>(true);
        worker->start();
        _workers.push_back(worker);
    }
    _reads.start(_workers, _mainWorker);
    // The downloader asks this for the bytes a layer already has waiting, and holds back further
    // transfers of a layer that has too many.
    _downloader->setBacklog(_reads.backlog());
    common::log2Info(kTagCore, "DownloadManager initialized");
    _deliveryEvent = base::event::Event(this, 2);
    // Sets the budget to 6 ms and the workers' share to 5 ms, replacing whatever was set before
    // initialize.
    setExcutionTime(6);
}

void AsyncContentManager::setExcutionTime(unsigned int milliseconds) {
    _executionTime = milliseconds;
    // The workers get one millisecond less than the frame, so reads and deliveries keep some time:
    // 6 gives 5. The share never falls below 1: budgets of 2, 1 and 0 all give 1. The subtraction
    // is signed so that 0 gives -1 and not a huge number.
    int const worker = static_cast<int>(milliseconds) - 1;
    _workerTime = worker < 2 ? 1u : static_cast<unsigned int>(worker);
    _downloadWorker->setExcutionTime(_workerTime);
    _mainWorker->setExcutionTime(_workerTime);
}

void AsyncContentManager::release() {
    if (!_initialized) {
        return;
    }
    // Cleared first, so that load refuses and live answers false while the parts below are taken
    // down, and a second release returns at once.
    _initialized = false;
    _road.summariseFailures();
    // Goes before the workers: the downloader holds a raw pointer to _downloadWorker and its
    // transfer threads may still be posting to it.
    if (_downloader) {
        _downloader->release();
    }
    _reads.release();
    _road.release();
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
    if (_diskCache) {
        _diskCache->flush();
        _diskCache->release();
    }
    std::lock_guard<std::mutex> guard(_memoryCacheLock);
    if (_memoryCache) {
        // This is the table's own reset, not the pointer's: the table object stays in place.
        _memoryCache->reset();
    }
}

void AsyncContentManager::reset() {
    // The requests are cancelled first because the default downloader's reset disconnects only
    // those transfers whose command is already cancelled.
    _road.cancelAll();
    if (_downloader) {
        _downloader->reset();
    }
}

// ---- memory cache ----

bool AsyncContentManager::memoryHas(std::string const& key, ObjectPtr* found) {
    // The test and the fetch share one lock, so the entry cannot go between them. On a miss, found
    // is left as it was.
    std::lock_guard<std::mutex> guard(_memoryCacheLock);
    if (!_memoryCache || !_memoryCache->existItem(key)) {
        return false;
    }
    *found = _memoryCache->acquireItem(key);
    return true;
}

// Before initialize there is no table, and the object is simply not kept.
void AsyncContentManager::memoryAdd(std::string const& key, ObjectPtr const& object) {
    std::lock_guard<std::mutex> guard(_memoryCacheLock);
    if (_memoryCache) {
        _memoryCache->addItem(key, object);
    }
}

void AsyncContentManager::memoryReplace(std::string const& key, ObjectPtr const& object) {
    std::lock_guard<std::mutex> guard(_memoryCacheLock);
    if (_memoryCache) {
        _memoryCache->replaceItem(key, object);
    }
}

// Looks in the memory cache first, then among the results the road still holds; it starts no load,
// and null means neither has it.
AsyncContentManager::ObjectPtr AsyncContentManager::findDecoded(LoadingOption const& option) {
    if (!_initialized) {
        return nullptr;
    }
    std::string const key = _road.decodedKey(option);
    {
        std::lock_guard<std::mutex> guard(_memoryCacheLock);
        if (_memoryCache) {
            // found may refer into the table; the return copies the pointer before the guard lets
            // go of the lock.
            if (auto const& found = _memoryCache->peekItem(key)) {
                return found;
            }
        }
    }
    return _road.held(key);
}

void AsyncContentManager::clearMemoryCache() {
    // Results other layers still show, and reads under way, were decoded
    // with what was current before (a font that has come since, say): later
    // askers read again.
    _road.forgetDecoded();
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
    // emplace keeps a reader already registered for the type; to put another in its place, call
    // removeTypeReader first.
    _readers.emplace(reader->getContentType(), reader);
    reader->setContentManager(this);
}

// Throws for an unknown type, where reader answers null. The reference points into the map and is
// good only until the type is removed or release clears the readers.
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

AsyncContentManager::ReaderPtr AsyncContentManager::reader(ContentType const& type) const {
    auto found = _readers.find(type);
    return found == _readers.end() ? nullptr : found->second;
}

void AsyncContentManager::tellFailure(LoadingOption const& option, std::string const& what) {
    dispatch(LayerFailureEvent(this, option.group, option.uri.getUri(), what));
}

// ---- requests ----

AsyncContentManager::CommandPtr AsyncContentManager::load(LoadingOption const& option, UpdatorPtr const& updator,
                                                          CallbackPtr const& callback) {
    // Both the pointer and the function inside it are checked. A refused load reports only through
    // the log and the cancelled command, as there may be nothing to call.
    if (!callback || !*callback) {
        common::log2Error(kTagCore, "load without a callback refused: %s", option.uri.getUri().c_str());
        return cancelledCommand();
    }
    if (!_initialized) {
        common::log2Error(kTagCore, "load before initialize refused: %s", option.uri.getUri().c_str());
        return cancelledCommand();
    }
    return _road.load(option, updator, callback);
}

bool AsyncContentManager::timedOut(std::string const& address) const {
    return _road.timedOut(address);
}

void AsyncContentManager::refreshOnNextRead(std::string const& address) {
    _road.refreshOnNextRead(address);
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

// ---- the frame's budget ----

bool AsyncContentManager::_takeUpDownloads() {
    // Cancels come before the downloader's step, since that step is where the default downloader
    // looks for cancelled commands and disconnects their transfers.
    _road.takeUpCancels();
    if (_downloader) {
        _downloader->execute();
    }
    // Starts the frame's clock, which the later budget checks of the same frame read too. The
    // downloader's own step above is not counted.
    _stopwatch.start();
    _downloadWorker->execute();
    return _stopwatch.getElapsedTime() < static_cast<long long>(_workerTime);
}

bool AsyncContentManager::_runReads() {
    // Measured against the whole budget, not the workers' share: with 6 and 5, reads may still
    // start after the workers have used up their 5 ms.
    return _reads.runReads(
        [this] { return _stopwatch.getElapsedTime() < static_cast<long long>(_executionTime); });
}

// Leaves the processing completions and the deliveries to execute. Reads are skipped when the
// downloader's answers used up the workers' share.
void AsyncContentManager::advance() {
    if (!_initialized) {
        return;
    }
    if (_takeUpDownloads()) {
        _runReads();
    }
}

// The downloader itself is not asked, so a transfer still on its way does not count by itself;
// getPendingCount tells about requests.
bool AsyncContentManager::hasQueuedWork() const {
    return _reads.hasQueuedReads() || _road.hasDeliveries() || !_downloadWorker->isIdle() ||
           !_mainWorker->isIdle();
}

void AsyncContentManager::execute() {
    // Runs before the stopwatch starts, so these answers are not charged to the budget.
    bool const answered = _road.deliverAnswers();
    // The two workers share one budget: the processing completions get what
    // the downloader's answers left of it.
    if (_takeUpDownloads()) {
        // With a share of 5 ms and 2 ms gone, the completions get 3 ms. The limit stays on the
        // worker until changed, hence the full share is put back after the run.
        _mainWorker->setExcutionTime(
            static_cast<unsigned int>(static_cast<long long>(_workerTime) - _stopwatch.getElapsedTime()));
        _mainWorker->execute();
        _mainWorker->setExcutionTime(_workerTime);
    }
    // Unfinished reads have used up the budget, so delivery waits for a later frame; the event
    // still goes out if answers were given above.
    if (!_runReads()) {
        if (answered) {
            dispatch(_deliveryEvent);
        }
        return;
    }
    bool const delivering = _road.deliver(
        [this] { return _stopwatch.getElapsedTime() < static_cast<long long>(_executionTime); });
    if (delivering || answered) {
        dispatch(_deliveryEvent);
    }
    // Failures are gathered while requests are pending and summed up once none is left.
    if (_road.pendingCount() == 0) {
        _road.summariseFailures();
    }
}

// Asks the memory cache, then the disk, and never the downloader. What it decodes is not put into
// the memory cache.
AsyncContentManager::ObjectPtr AsyncContentManager::loadSyncFromDiskCache(LoadingOption const& option) {
    ReaderPtr const reader = this->reader(option.contentType);
    if (!reader) {
        // Without a reader there is no null data to give, so an empty byte array stands for no
        // result.
        return std::make_shared<ByteArray>(0u);
    }
    auto answer = std::make_shared<ObjectPtr>(reader->getNullData());
    std::string const key = option.uri.getKey();
    ObjectPtr cached;
    // Two keys are in play: decoded objects are looked up by the road's key for the whole option,
    // raw bytes on disk by the address key alone.
    if (memoryHas(_road.decodedKey(option), &cached)) {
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
        // Only a reader that calls back before read returns can have its result used here; nothing
        // waits for a later one.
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
            // The marker is set and the result taken under one lock, so a callback either comes
            // before and is used, or comes after and is ignored.
            shared->returned = true;
            delivered = std::move(shared->result);
        }
        if (delivered && delivered != reader->getNullData()) {
            return delivered;
        }
        // The reader answered with its null data, which means it refused the bytes; removing the
        // copy keeps later calls from meeting it again. When nothing was delivered, the reader may
        // still be at work and the copy stays.
        if (delivered) {
            common::log2Warn(kTagCore, "cached copy of %s refused by its reader: removed from the disk cache",
                             option.uri.getUri().c_str());
            _diskCache->removeCache(key);
        }
    } catch (std::exception const& e) {
        // An exception leaves the copy on disk and the caller gets the reader's null data.
        common::log2Error(kTagCore, "reading %s from the disk cache failed: %s", option.uri.getUri().c_str(),
                          e.what());
    }
    return *answer;
}

namespace factory {

// The manager comes back uninitialized: load refuses requests until initialize is called.
std::shared_ptr<IContentManager> CreateAsyncContentManager(ContentManagerOption const& option,
                                                           std::shared_ptr<asset::AssetManager> assetManager) {
    return std::make_shared<AsyncContentManager>(option, std::move(assetManager));
}

}  // namespace factory

}  // namespace varmo::content

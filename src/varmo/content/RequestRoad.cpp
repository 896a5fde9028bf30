#include "varmo/content/RequestRoad.h"

#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/command/Command.h"
#include "varmo/common/Log.h"
#include "varmo/content/CountedCancelCommand.h"
#include "varmo/content/reader/IRefusalReason.h"

namespace varmo::content {

using base::command::Command;
using base::command::Task;
using base::command::TaskPtr;
using base::container::ByteArray;
using base::io::net::DownloaderInfo;
using common::kTagCore;

namespace {

// Answers take their turns by layer. Those no layer asked for (the view's
// documents, the layers' styles) take theirs by address: one style fanned
// out to the 250 layers that asked for it held another layer's style back
// behind all of them, and that layer's tiles were asked a second late.
std::string deliveryTurn(LoadingOption const& option) {
    if (option.ofLayer()) {
        return option.group;
    }
    return option.group + ' ' + option.uri.getUri();
}

std::shared_ptr<base::command::ICommand> commandWith(TaskPtr task) {
    auto command = std::make_shared<Command>();
    command->setTask(std::move(task));
    return command;
}

// A revalidation's body is read apart from the loads of its address: one of
// those may be reading the stale copy under the same decoding.
std::string const kRefreshRead = "refresh\n";

}  // namespace

RequestRoad::RequestRoad(Host& host, ReadScheduler& reads) : _host(host), _reads(reads) {}

// ---- memory ----

RequestRoad::CommandPtr RequestRoad::load(LoadingOption const& option, UpdatorPtr const& updator,
                                          CallbackPtr const& callback) {
    auto copy = std::make_shared<LoadingOption>(option);
    copy->lazyUpdate = updator != nullptr;
    std::string const key = decodedKey(*copy);
    Asker const asker{copy, updator, callback, nullptr};
    ObjectPtr cached;
    if (_host.memoryHas(key, &cached) || (cached = _registry.held(key))) {
        // What it shows now is revalidated for it too.
        _joinRefresh(*copy, updator);
        CommandPtr command = std::make_shared<base::command::ImmediatelyCommand>();
        _pending.emplace(copy, command);
        _hitQueue.push_back(commandWith(_onDoneComplete(asker, cached)));
        return command;
    }
    CommandPtr command = std::make_shared<CountedCancelCommand>(_cancels);
    _pending.emplace(copy, command);
    // ---- shared ----
    if (auto const reading = _sharedReads.find(key)) {
        // Its decoding is being read for another asker: it gets that result,
        // as if it had joined the transfer.
        command->execute();
        reading->waiting.push_back(asker);
        return command;
    }
    _join(asker);
    return command;
}

// ---- transfer ----

void RequestRoad::_join(Asker const& asker) {
    std::string key = SharedTransfers::key(*asker.option);
    if (auto const transfer = _transfers.find(key)) {
        if (!transfer->arrived) {
            transfer->askers.push_back(asker);
            return;
        }
        if (auto const entry = _pending.find(asker.option); entry != _pending.end()) {
            entry->second->execute();
        }
        _handOver(transfer, asker);
        return;
    }
    auto const transfer = _transfers.start(std::move(key), asker);
    transfer->command = _host.downloader()->download(transfer->option, _onTransferComplete(transfer));
}

std::shared_ptr<DownloadCallback> RequestRoad::_onTransferComplete(std::shared_ptr<Transfer> const& transfer) {
    return std::make_shared<DownloadCallback>([this, transfer](BytesPtr bytes, std::shared_ptr<DownloaderInfo> info) {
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
            // Just downloaded: as current as a revalidation would make it.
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
            _handOver(transfer, asker);
            read = true;
        }
        if (!read) {
            transfer->settled = true;
            _confirm(transfer->option, false);
        }
        if (transfer->undecided == 0) {
            _transfers.forget(transfer);
        }
    });
}

void RequestRoad::_handOver(std::shared_ptr<Transfer> const& transfer, Asker const& asker) {
    if (transfer->bytes->getLength() == 0) {
        _noteFailure(*asker.option);
    }
    asker.option->downloaderInfo = transfer->info;
    if (asker.option->cacheType != -1) {
        _transfers.reading(asker.option, transfer);
    }
    // The first reader gets the body itself (a pass-through reader answers
    // with it); each other one a position of its own over it.
    BytesPtr const own = transfer->handedOut ? std::make_shared<SharedBytes>(transfer->bytes) : transfer->bytes;
    transfer->handedOut = true;
    _queueRead(asker, own);
}

void RequestRoad::_confirm(OptionPtr const& option, bool keep) {
    IDownloaderManager* const downloader = _host.downloader();
    if (!downloader) {
        return;
    }
    auto const from = _transfers.readingFrom(option);
    if (auto const decision = _transfers.decide(option, keep)) {
        downloader->confirmDiskCache(decision->option, decision->keep);
    }
    if (from && from->undecided == 0) {
        _forgetRefresh(from);
    }
}

void RequestRoad::_dropAbandonedTransfers() {
    _transfers.dropUnwanted([this](Asker const& asker) {
        auto const entry = _pending.find(asker.option);
        return entry != _pending.end() && !entry->second->isCancelled();
    });
}

void RequestRoad::takeUpCancels() {
    // Transfers are looked over only when some request was cancelled.
    if (CountedCancelCommand::TakeUp(_cancels)) {
        _dropAbandonedTransfers();
    }
}

// ---- read ----

void RequestRoad::_queueRead(Asker const& asker, BytesPtr const& bytes) {
    // An empty body is no decoding: each reader answers it its own way.
    std::string const shared = bytes && bytes->getLength() > 0 ? _sharedDecoding(*asker.option) : std::string();
    if (!shared.empty()) {
        std::string key = (asker.refresh ? kRefreshRead : std::string()) + decodedKey(*asker.option);
        if (auto const found = _sharedReads.find(key)) {
            found->waiting.push_back(asker);
            return;
        }
        _sharedReads.lead(asker.option, std::move(key), bytes);
    }
    _pushRead(asker, bytes);
}

void RequestRoad::_pushRead(Asker const& asker, BytesPtr const& bytes) {
    _reads.queueRead(asker.option->group, bytes ? bytes->getLength() : 0, _onReadingComplete(asker, bytes));
}

TaskPtr RequestRoad::_onReadingComplete(Asker const& asker, BytesPtr const& bytes) {
    return std::make_shared<Task>([this, asker, bytes] {
        auto const& option = asker.option;
        auto const entry = _pending.find(option);
        if (entry == _pending.end()) {
            _finishSharedRead(option, nullptr, SharedOutcome::Dropped);
            return;
        }
        if (entry->second->isCancelled()) {
            _finishSharedRead(option, nullptr, SharedOutcome::Dropped);
            _confirm(option, false);
            _end(asker);
            return;
        }
        ReaderPtr const reader = _host.reader(option->contentType);
        if (!reader) {
            _finishSharedRead(option, nullptr, SharedOutcome::Dropped);
            _confirm(option, false);
            if (!asker.refresh) {
                (*asker.callback)(std::make_shared<ByteArray>(0u));
            }
            _end(asker);
            return;
        }
        CommandPtr const command = entry->second;
        if (bytes && bytes->getLength() > 0) {
            ++_readCounts[option->contentType];
        }
        _read(reader, option, bytes, command, _onProcessingComplete(asker, reader));
    });
}

void RequestRoad::_read(ReaderPtr const& reader, OptionPtr const& option, BytesPtr const& bytes,
                        CommandPtr const& command, std::shared_ptr<reader::ITypeReader::Callback> const& callback) {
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

std::shared_ptr<reader::ITypeReader::Callback> RequestRoad::_onProcessingComplete(Asker const& asker,
                                                                                 ReaderPtr const& reader) {
    return std::make_shared<reader::ITypeReader::Callback>([this, asker, reader](ObjectPtr result) {
        auto const& option = asker.option;
        bool const isNull = result == reader->getNullData();
        SharedOutcome outcome = SharedOutcome::Good;
        if (isNull) {
            outcome = _abandoned(option, reader) ? SharedOutcome::Dropped : SharedOutcome::Refused;
        } else if (!result) {
            outcome = SharedOutcome::Dropped;
        }
        // Before the waiters are answered: those that read the same cached
        // copy download again with this request, once the copy is gone.
        bool const downloadAgain = outcome == SharedOutcome::Refused && !asker.refresh && _forgetRefused(option);
        bool const keep = _finishSharedRead(option, result, outcome);
        if (downloadAgain) {
            _downloadAgain(asker);
            return;
        }
        if (asker.refresh && outcome != SharedOutcome::Good) {
            // A revalidation that brings nothing usable leaves the stale copy
            // shown.
            if (_pending.count(option) != 0) {
                _confirm(option, false);
                _end(asker);
            }
            return;
        }
        // A failed transfer's empty body was told of when it arrived.
        if (outcome == SharedOutcome::Refused) {
            auto const& info = option->downloaderInfo;
            auto const* explains = dynamic_cast<reader::IRefusalReason const*>(reader.get());
            if (info && !info->cached && info->code == 200 &&
                _failures.bodyRefused(*option, explains != nullptr ? explains->getRefusal() : std::string())) {
                _host.tellFailure(*option, "its reader refused the body");
            }
        }
        if (!result) {
            if (_pending.count(option) != 0) {
                _end(asker);
                _confirm(option, false);
            }
            return;
        }
        _took(asker, result, keep, isNull);
    });
}

void RequestRoad::_took(Asker const& asker, ObjectPtr const& result, bool keep, bool isNull) {
    auto const& option = asker.option;
    if (!isNull && keep) {
        if (asker.refresh) {
            // Later askers get the current result, not the stale one; the
            // memory cache takes it only where it held the stale one.
            _host.memoryReplace(decodedKey(*option), result);
        } else if (option->memoryCache) {
            _host.memoryAdd(decodedKey(*option), result);
        }
    }
    if (option->cacheType != -1) {
        _confirm(option, !isNull);
    }
    if (!isNull) {
        _registry.noteCurrent(*option, result);
        _noteLoaded(*option);
    }
    auto const entry = _pending.find(option);
    if (entry == _pending.end()) {
        return;
    }
    if (entry->second->isCancelled()) {
        _end(asker);
        return;
    }
    _doneQueue.push(deliveryTurn(*option), commandWith(_onDoneComplete(asker, result)));
}

bool RequestRoad::_finishSharedRead(OptionPtr const& option, ObjectPtr const& result, SharedOutcome outcome) {
    auto const read = _sharedReads.finish(option);
    if (!read) {
        return true;
    }
    if (outcome == SharedOutcome::Good && !read->detached) {
        _registry.keep(decodedKey(*option), result);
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
            _end(waiter);
            continue;
        }
        if (outcome == SharedOutcome::Dropped) {
            // The first one still waiting leads the next read, the others
            // wait for it.
            _queueRead(waiter, std::make_shared<SharedBytes>(read->bytes));
            continue;
        }
        if (outcome == SharedOutcome::Refused && waiter.refresh) {
            _confirm(waiter.option, false);
            _end(waiter);
            continue;
        }
        if (outcome == SharedOutcome::Refused && _cachedCopy(*waiter.option)) {
            // The copy left the disk cache when the leader's reader refused
            // it: one download answers them all.
            _downloadAgain(waiter);
            continue;
        }
        if (outcome == SharedOutcome::Refused) {
            // All of them in the read queue at once: one waiter a frame
            // would take as many frames as there are layers.
            _pushRead(waiter, nothing);
            continue;
        }
        _took(waiter, result, !read->detached, false);
    }
    return !read->detached;
}

bool RequestRoad::_abandoned(OptionPtr const& option, ReaderPtr const& reader) const {
    // A reader answers its null data for a request cancelled before the
    // result was built, and a released reader for any: such an answer says
    // nothing about the bytes.
    auto const entry = _pending.find(option);
    return !_host.live() || entry == _pending.end() || entry->second->isCancelled() ||
           _host.reader(option->contentType) != reader;
}

bool RequestRoad::_cachedCopy(LoadingOption const& option) const {
    auto const& info = option.downloaderInfo;
    return option.cacheType != -1 && info && info->cached && _host.diskCache();
}

bool RequestRoad::_forgetRefused(OptionPtr const& option) {
    if (!_cachedCopy(*option)) {
        return false;
    }
    // Bytes from the disk cache that the reader refused would be served
    // again at every start, and renewed by every revalidation: they leave the
    // cache, and the request downloads a new copy.
    common::log2Warn(kTagCore, "cached copy of %s refused by its reader: removed from the disk cache",
                     option->uri.getUri().c_str());
    _host.diskCache()->removeCache(option->uri.getKey());
    return true;
}

void RequestRoad::_downloadAgain(Asker const& asker) {
    auto const entry = _pending.find(asker.option);
    if (entry == _pending.end()) {
        return;
    }
    CommandPtr const command = entry->second;
    _pending.erase(entry);
    // Nobody joins the refused body's transfer any more.
    if (auto const from = _transfers.readingFrom(asker.option)) {
        _transfers.forget(from);
    }
    _confirm(asker.option, false);
    if (command->isCancelled()) {
        return;
    }
    // The caller holds the first command: its cancellation is seen when the
    // new download completes. The copy finds nothing in the disk cache (the
    // refused entry is gone) and goes to the network.
    auto copy = std::make_shared<LoadingOption>(*asker.option);
    copy->downloaderInfo.reset();
    _pending.emplace(copy, command);
    _join(Asker{copy, asker.updator, asker.callback, nullptr});
}

// ---- deliver ----

TaskPtr RequestRoad::_onDoneComplete(Asker const& asker, ObjectPtr const& result) {
    return std::make_shared<Task>([this, asker, result] {
        auto const& option = asker.option;
        auto const entry = _pending.find(option);
        if (entry == _pending.end()) {
            return;
        }
        if (!entry->second->isCancelled()) {
            struct Delivering {
                LoadingOption const*& now;
                ~Delivering() { now = nullptr; }
            } const delivering{_delivering = option.get()};
            if (asker.callback && *asker.callback) {
                (*asker.callback)(result);
            }
            if (!asker.refresh && option->downloaderInfo && option->downloaderInfo->code == 11 && asker.updator) {
                revalidate(*option, asker.updator);
            }
        }
        _end(asker);
    });
}

void RequestRoad::_end(Asker const& asker) {
    auto const entry = _pending.find(asker.option);
    if (entry == _pending.end()) {
        return;
    }
    _pending.erase(entry);
    if (asker.refresh) {
        asker.updator->removeTile(asker.option->tileKey);
    }
}

bool RequestRoad::deliverAnswers() {
    // What the memory answers costs no decoding: all of it is delivered in
    // the frame whose scene update asked for it, ahead of the budgeted work,
    // so ground shown before comes back in the first frame that needs it.
    bool const answered = !_hitQueue.empty();
    while (!_hitQueue.empty()) {
        CommandPtr const command = _hitQueue.front();
        _hitQueue.pop_front();
        command->execute();
    }
    return answered;
}

bool RequestRoad::deliver(std::function<bool()> const& more) {
    bool const delivering = !_doneQueue.empty();
    while (auto const command = _doneQueue.pop()) {
        (*command)->execute();
        if (!more()) {
            break;
        }
    }
    return delivering;
}

bool RequestRoad::timedOut(std::string const& address) const {
    // Only the answer being delivered knows: an earlier transfer of the
    // address that timed out (in this view or another) says nothing about
    // content served since, from the network or a cache.
    if (_delivering == nullptr || _delivering->uri.getUri() != address) {
        return false;
    }
    auto const& info = _delivering->downloaderInfo;
    return info && !info->cached && info->timedOut;
}

// ---- revalidate ----

void RequestRoad::revalidate(LoadingOption const& option, UpdatorPtr const& updator) {
    std::string const& address = option.uri.getUri();
    // One revalidation per address: every layer that shows the stale copy
    // gets what it brings.
    if (_joinRefresh(option, updator)) {
        return;
    }
    if (!_registry.startRefresh(address, _reading())) {
        return;
    }
    // The stale record goes with it as the prior data the server is asked
    // against.
    auto copy = std::make_shared<LoadingOption>(option);
    copy->retryMode = 1;
    auto const refresh = std::make_shared<Transfer>();
    refresh->key = address;
    refresh->option = copy;
    CommandPtr const command = _host.downloader()->updateDiskCache(copy, _onRefreshComplete(refresh));
    refresh->command = command;
    refresh->askers.push_back(Asker{copy, updator, updator->onLoadingComplete(copy->tileKey), command});
    updator->checkCache(copy->tileKey, command);
    _pending.emplace(copy, command);
    _refreshes[address] = refresh;
}

bool RequestRoad::_joinRefresh(LoadingOption const& option, UpdatorPtr const& updator) {
    auto const found = _refreshes.find(option.uri.getUri());
    if (!updator || found == _refreshes.end()) {
        return false;
    }
    auto const refresh = found->second;
    for (auto const& asker : refresh->askers) {
        if (asker.updator == updator && asker.option->tileKey == option.tileKey) {
            return true;
        }
    }
    auto copy = std::make_shared<LoadingOption>(option);
    copy->retryMode = 1;
    CommandPtr const command = std::make_shared<Command>();
    updator->checkCache(copy->tileKey, command);
    Asker const asker{copy, updator, updator->onLoadingComplete(copy->tileKey), command};
    refresh->askers.push_back(asker);
    if (refresh->arrived) {
        // The changed body is being read for the others: it is read for this
        // one too.
        _pending.emplace(copy, command);
        _handOver(refresh, asker);
    }
    return true;
}

std::shared_ptr<DownloadCallback> RequestRoad::_onRefreshComplete(std::shared_ptr<Transfer> const& refresh) {
    return std::make_shared<DownloadCallback>([this, refresh](BytesPtr bytes, std::shared_ptr<DownloaderInfo> info) {
        refresh->command.reset();
        auto const& first = refresh->option;
        auto const entry = _pending.find(first);
        bool const left = entry == _pending.end() || entry->second->isCancelled();
        if (!bytes || bytes->getLength() == 0 || !info || info->code != 200) {
            _confirm(first, false);
            _endRefresh(refresh, left ? first->downloaderInfo : nullptr);
            return;
        }
        bytes->setPosition(0);
        refresh->arrived = true;
        refresh->bytes = bytes;
        refresh->info = std::move(info);
        // Those that left before it came keep nothing; the others read it,
        // even when the layer it was started for has left.
        auto const askers = refresh->askers;
        bool read = false;
        for (auto const& asker : askers) {
            bool const isFirst = asker.option == first;
            if (asker.refresh->isCancelled() || (isFirst && left)) {
                if (isFirst) {
                    _end(asker);
                } else {
                    asker.updator->removeTile(asker.option->tileKey);
                }
                continue;
            }
            if (!isFirst) {
                _pending.emplace(asker.option, asker.refresh);
            }
            _handOver(refresh, asker);
            read = true;
        }
        if (!read) {
            refresh->settled = true;
            _confirm(first, false);
        }
        if (refresh->undecided == 0) {
            _transfers.forget(refresh);
            _forgetRefresh(refresh);
        }
    });
}

void RequestRoad::_endRefresh(std::shared_ptr<Transfer> const& refresh, std::shared_ptr<DownloaderInfo> const& stale) {
    _forgetRefresh(refresh);
    std::vector<Asker> waiting;
    for (auto const& asker : refresh->askers) {
        if (asker.option == refresh->option) {
            _end(asker);
        } else if (stale && !asker.refresh->isCancelled()) {
            waiting.push_back(asker);
        } else {
            asker.updator->removeTile(asker.option->tileKey);
        }
    }
    refresh->askers.clear();
    if (waiting.empty()) {
        return;
    }
    // It ended for the layer it was started for (its tile left) before it
    // brought anything: it goes on for the others.
    _registry.forget(refresh->option->uri.getUri());
    waiting.front().option->downloaderInfo = stale;
    revalidate(*waiting.front().option, waiting.front().updator);
    for (auto const& asker : waiting) {
        _joinRefresh(*asker.option, asker.updator);
    }
}

void RequestRoad::_forgetRefresh(std::shared_ptr<Transfer> const& refresh) {
    auto const found = _refreshes.find(refresh->option->uri.getUri());
    if (found != _refreshes.end() && found->second == refresh) {
        _refreshes.erase(found);
    }
}

// ---- failures ----

void RequestRoad::_noteFailure(LoadingOption const& option) {
    if (auto const told = _failures.transferFailed(option)) {
        _host.tellFailure(option, *told);
    }
}

void RequestRoad::_noteLoaded(LoadingOption const& option) {
    auto const& info = option.downloaderInfo;
    if (info && !info->cached && info->code == 200) {
        _failures.loaded(option);
    }
}

// ---- the whole road ----

std::string RequestRoad::_sharedDecoding(LoadingOption const& option) const {
    ReaderPtr const reader = _host.reader(option.contentType);
    return reader ? reader->getSharedDecoding() : std::string();
}

std::string RequestRoad::decodedKey(LoadingOption const& option) const {
    std::string const shared = _sharedDecoding(option);
    auto const& [level, row, column] = option.tileKey;
    return option.uri.getUri() + "\n" + std::to_string(level) + "/" + std::to_string(row) + "/" +
           std::to_string(column) + "\n" +
           (shared.empty() ? "reader " + option.contentType.getName() : "shared " + shared);
}

std::function<bool(std::string const&)> RequestRoad::_reading() const {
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

void RequestRoad::forgetDecoded() {
    _registry.clear();
    _sharedReads.detachAll();
}

std::size_t RequestRoad::readCount(ContentType const& type) const {
    auto const found = _readCounts.find(type);
    return found == _readCounts.end() ? 0 : found->second;
}

void RequestRoad::cancelAll() {
    for (auto const& [option, command] : _pending) {
        command->cancel();
    }
    _dropAbandonedTransfers();
}

void RequestRoad::release() {
    while (!_hitQueue.empty()) {
        _hitQueue.front()->cancel();
        _hitQueue.pop_front();
    }
    while (auto const done = _doneQueue.pop()) {
        (*done)->cancel();
    }
    _pending.clear();
    _transfers.clear();
    _sharedReads.clear();
    _registry.clear();
    for (auto const& [address, refresh] : _refreshes) {
        refresh->askers.clear();
    }
    _refreshes.clear();
}

}  // namespace varmo::content

/*
 * Keeps track of requests that can be answered together, first while their bytes are on the way
 * and then while they are decoded. A request is looked up by key, and start() or lead() enters a
 * new transfer or read. Once bytes arrive, reading() ties each reader to its transfer, and
 * decide() gathers their answers until the disk cache can be told.
 */
#include "varmo/content/SharedTransfers.h"

namespace varmo::content {

// The address comes last, so spaces in it cannot blur the other fields: cache type 1, lazy, with a
// limit of 500 gives "1 lazy 500 " and then the address.
std::string SharedTransfers::key(LoadingOption const& option) {
    return std::to_string(option.cacheType) + (option.lazyUpdate ? " lazy " : " ") +
           std::to_string(option.bodyLimit) + " " + option.uri.getUri();
}

SharedTransfers::TransferPtr SharedTransfers::find(std::string const& key) const {
    auto const found = _transfers.find(key);
    return found == _transfers.end() ? nullptr : found->second;
}

SharedTransfers::TransferPtr SharedTransfers::start(std::string key, Asker asker) {
    auto const transfer = std::make_shared<Transfer>();
    transfer->key = key;
    // The first asker's request is the downloader's: the result record
    // lands where that asker reads it.
    transfer->option = asker.option;
    transfer->askers.push_back(std::move(asker));
    // emplace leaves an entry already under this key in place, so callers look with find() first.
    _transfers.emplace(std::move(key), transfer);
    return transfer;
}

void SharedTransfers::forget(TransferPtr const& transfer) {
    // After dropUnwanted() a newer transfer can stand under the same key; comparing pointers
    // leaves that one alone.
    if (auto const found = _transfers.find(transfer->key);
        found != _transfers.end() && found->second == transfer) {
        _transfers.erase(found);
    }
    transfer->bytes.reset();
}

void SharedTransfers::reading(OptionPtr const& option, TransferPtr const& transfer) {
    _readingFrom[option] = transfer;
    // Call once per request: decide() counts a request down once, so a second count would never be
    // taken off.
    ++transfer->undecided;
}

SharedTransfers::TransferPtr SharedTransfers::readingFrom(OptionPtr const& option) const {
    auto const found = _readingFrom.find(option);
    return found == _readingFrom.end() ? nullptr : found->second;
}

// With three readers, a first refusal leaves two undecided and returns nothing; a second that
// keeps settles the transfer and returns keep; the third only brings the count to 0, which forgets
// the transfer. A request that reads from no transfer decides for itself.
std::optional<SharedTransfers::Decision> SharedTransfers::decide(OptionPtr const& option, bool keep) {
    auto const reading = _readingFrom.find(option);
    if (reading == _readingFrom.end()) {
        return Decision{option, keep};
    }
    auto const transfer = reading->second;
    _readingFrom.erase(reading);
    transfer->undecided = transfer->undecided > 0 ? transfer->undecided - 1 : 0;
    std::optional<Decision> decision;
    if (!transfer->settled && (keep || transfer->undecided == 0)) {
        transfer->settled = true;
        decision = Decision{transfer->option, keep};
    }
    if (transfer->undecided == 0) {
        forget(transfer);
    }
    return decision;
}

void SharedTransfers::dropUnwanted(std::function<bool(Asker const&)> const& wants) {
    for (auto it = _transfers.begin(); it != _transfers.end();) {
        auto const& transfer = it->second;
        // Once the bytes have arrived there is nothing left to cancel, and readers may still have
        // to decide.
        bool wanted = transfer->arrived;
        for (auto const& asker : transfer->askers) {
            if (wanted) {
                break;
            }
            wanted = wants(asker);
        }
        if (wanted) {
            ++it;
            continue;
        }
        if (auto const command = transfer->command.lock()) {
            command->cancel();
        }
        it = _transfers.erase(it);
    }
}

void SharedTransfers::clear() {
    // A transfer in flight is kept by its answer until that runs, which it no
    // longer does once the downloader is released: what it holds of its
    // askers goes now.
    for (auto const& [key, transfer] : _transfers) {
        transfer->askers.clear();
    }
    _transfers.clear();
    _readingFrom.clear();
}

SharedReads::ReadPtr SharedReads::find(std::string const& key) const {
    auto const found = _reads.find(key);
    return found == _reads.end() ? nullptr : found->second;
}

void SharedReads::lead(OptionPtr const& leader, std::string key, std::shared_ptr<base::container::ByteArray> bytes) {
    auto read = std::make_shared<SharedRead>();
    read->key = key;
    read->bytes = std::move(bytes);
    _reads.emplace(std::move(key), read);
    _leading.emplace(leader, std::move(read));
}

SharedReads::ReadPtr SharedReads::finish(OptionPtr const& leader) {
    auto const leading = _leading.find(leader);
    if (leading == _leading.end()) {
        return nullptr;
    }
    auto read = std::move(leading->second);
    _leading.erase(leading);
    // A detached read is no longer listed, and a newer read may hold its key.
    if (auto const found = _reads.find(read->key); found != _reads.end() && found->second == read) {
        _reads.erase(found);
    }
    return read;
}

// _leading stays as it is, so finish() still hands each leader its read and the askers waiting on
// it.
void SharedReads::detachAll() {
    for (auto const& [key, read] : _reads) {
        read->detached = true;
    }
    _reads.clear();
}

void SharedReads::clear() {
    _reads.clear();
    _leading.clear();
}

}  // namespace varmo::content

#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/io/net/DownloaderInfo.h"
#include "varmo/content/ILazyCacheUpdator.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/LoadingOption.h"

namespace varmo::content {

// The body of a shared transfer as one more asker's reader sees it: a
// position of its own over the one buffer, which it keeps alive.
class SharedBytes : public base::container::ByteArray {
public:
    explicit SharedBytes(std::shared_ptr<base::container::ByteArray> source)
        : ByteArray(source->getBegin(), source->getLength(), true), _source(std::move(source)) {}

private:
    std::shared_ptr<base::container::ByteArray> _source;
};

// One request waiting for a body or a result it shares with others: each
// keeps its own request, lazy updator and callback.
struct Asker {
    std::shared_ptr<LoadingOption> option;
    std::shared_ptr<ILazyCacheUpdator> updator;
    std::shared_ptr<IContentManager::Completion> callback;
    // Set for an asker that shows a stale copy and waits for its refresh:
    // its own command (its tile leaving ends its share, not the refresh),
    // and it is answered through its updator, not its caller.
    std::shared_ptr<base::command::ICommand> refresh;
};

// One transfer answers every request for its address made while it is in
// flight: each asker reads the bytes with the reader of its own content
// type.
struct Transfer {
    std::string key;
    // The downloader's request and command. The downloader keeps the
    // command while the transfer runs, and the command keeps the answer that
    // keeps this transfer: held strongly here, the three would keep each
    // other for good whenever the answer never comes (a teardown mid-way).
    std::shared_ptr<LoadingOption> option;
    std::weak_ptr<base::command::ICommand> command;
    // Until the bytes arrive.
    std::vector<Asker> askers;
    // Once they have arrived: an asker that comes while they are read reads
    // them too.
    bool arrived = false;
    bool handedOut = false;
    std::shared_ptr<base::container::ByteArray> bytes;
    std::shared_ptr<base::io::net::DownloaderInfo> info;
    // Askers whose reader has not yet said whether the bytes are good, and
    // whether the disk cache was told.
    std::size_t undecided = 0;
    bool settled = false;
};

// The transfers of one view in flight, and which asker's bytes came from
// which, until every reader of a transfer has said whether the disk cache
// keeps its body. Render thread only.
class SharedTransfers {
public:
    using OptionPtr = std::shared_ptr<LoadingOption>;
    using TransferPtr = std::shared_ptr<Transfer>;

    // Requests that share a transfer: the same address, disk-cache kind,
    // lazy update and body cap.
    static std::string key(LoadingOption const& option);

    TransferPtr find(std::string const& key) const;
    // A new transfer of `key`: its first asker's request is the one the
    // downloader answers into.
    TransferPtr start(std::string key, Asker asker);
    // No request joins the transfer any more.
    void forget(TransferPtr const& transfer);

    // The body the asker reads is the transfer's: its reader has to say
    // whether the disk cache keeps it.
    void reading(OptionPtr const& option, TransferPtr const& transfer);
    // The transfer an asker reads from, if any.
    TransferPtr readingFrom(OptionPtr const& option) const;

    // What the downloader is to be told once the reader of `option` said
    // whether the bytes are good: one reader that takes them keeps them for
    // every asker of the transfer; they go only once every reader refused
    // them. Nothing while other readers of the transfer have not decided.
    struct Decision {
        OptionPtr option;
        bool keep;
    };
    std::optional<Decision> decide(OptionPtr const& option, bool keep);

    // Cancels the transfers in flight that no asker `wants` any more: their
    // answers still come (as cancelled) and end the askers' entries, and a
    // request made from now on starts a transfer of its own.
    void dropUnwanted(std::function<bool(Asker const&)> const& wants);
    // Forgets every transfer and what its askers hold.
    void clear();

private:
    std::unordered_map<std::string, TransferPtr> _transfers;
    std::unordered_map<OptionPtr, TransferPtr> _readingFrom;
};

// One read whose result every asker of the same decoding gets: the first
// asker's reader runs, the others wait for its result.
struct SharedRead {
    std::string key;
    // The body the leader reads, kept for waiters that must read it on
    // their own after all.
    std::shared_ptr<base::container::ByteArray> bytes;
    std::vector<Asker> waiting;
    // The memory cache was cleared while it was read: its result is not
    // kept for later askers.
    bool detached = false;
};

// The shared reads of one view under way by decoded key, and the read each
// leader's request reads for (a read the memory cache was cleared under is
// no longer found by its key). Render thread only.
class SharedReads {
public:
    using OptionPtr = std::shared_ptr<LoadingOption>;
    using ReadPtr = std::shared_ptr<SharedRead>;

    ReadPtr find(std::string const& key) const;
    // `leader` reads `bytes` for everyone of `key`.
    void lead(OptionPtr const& leader, std::string key, std::shared_ptr<base::container::ByteArray> bytes);
    // Ends the read that `leader` leads; null when it leads none.
    ReadPtr finish(OptionPtr const& leader);
    // The reads under way were decoded with what was current before: their
    // results are not kept, and later askers read again.
    void detachAll();
    void clear();

private:
    std::unordered_map<std::string, ReadPtr> _reads;
    std::unordered_map<OptionPtr, ReadPtr> _leading;
};

}  // namespace varmo::content

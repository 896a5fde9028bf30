/*
 * Keeps a process-wide table of the most recent failed transfers, keyed by address, and turns a
 * failure into one line of text. A failing transfer is entered through record, a later success
 * removes it through forget, and find hands out a copy in between. The table is guarded by one
 * mutex, while an atomic count beside it lets forget return early without locking.
 * kindOfClientCode sorts libcurl result codes into the kinds that describe then words.
 */
#include "varmo/base/io/net/TransferFailures.h"

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

namespace varmo::base::io::net {

namespace {

// Enough for every document and tile address a view asks for at once.
constexpr std::size_t kKept = 256;

struct Entry {
    std::string address;
    TransferFailure failure;
};

// How many entries the table holds: a transfer that succeeds while nothing
// failed takes no lock.
std::atomic<std::size_t> gEntries{0};

std::mutex& tableMutex() {
    static std::mutex mutex;
    return mutex;
}

// Oldest first; a few hundred entries, so a scan is cheap next to a transfer.
// Never destroyed: transfer threads may still record into it while the exit
// runs the static destructors.
std::deque<Entry>& table() {
    static std::deque<Entry>& entries = *new std::deque<Entry>();
    return entries;
}

// The caller holds tableMutex. Stopping at the first match is enough, because record removes an
// address before adding it again, so no address is in the table twice.
void eraseLocked(std::string const& address) {
    auto& entries = table();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->address == address) {
            entries.erase(it);
            return;
        }
    }
}

}  // namespace

std::string describe(TransferFailure const& failure) {
    switch (failure.kind) {
        case TransferFailureKind::HttpStatus:
            return "HTTP status " + std::to_string(failure.httpStatus);
        case TransferFailureKind::Timeout:
            // Silence is tested first: a silentMs of 0 or more means the request had gone out.
            // With silentMs 5000 and receivedBytes 0 the text is just "no data for 5000 ms"; the
            // byte part needs a count above 0.
            if (failure.silentMs >= 0) {
                return "no data for " + std::to_string(failure.silentMs) + " ms" +
                       (failure.receivedBytes > 0 ? " after " + std::to_string(failure.receivedBytes) + " bytes"
                                                  : std::string());
            }
            return failure.waitedMs >= 0 ? "no connection within " + std::to_string(failure.waitedMs) + " ms"
                                         : "no answer in time";
        case TransferFailureKind::Tls:
            return "TLS handshake failed: " + failure.detail;
        case TransferFailureKind::BodyTooLarge:
            return failure.detail;
        case TransferFailureKind::Network:
            break;
    }
    return "no connection: " + failure.detail;
}

void TransferFailures::record(std::string const& address, TransferFailure failure) {
    std::lock_guard<std::mutex> lock(tableMutex());
    // Erasing before the size check moves a repeated address to the young end, and in a full table
    // it frees a place, so no other address is dropped for it.
    eraseLocked(address);
    auto& entries = table();
    if (entries.size() >= kKept) {
        entries.pop_front();
    }
    entries.push_back({address, std::move(failure)});
    // Stored while the lock is held, so the count follows the table's changes in order.
    gEntries.store(entries.size(), std::memory_order_release);
}

void TransferFailures::forget(std::string const& address) {
    if (gEntries.load(std::memory_order_acquire) == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(tableMutex());
    eraseLocked(address);
    gEntries.store(table().size(), std::memory_order_release);
}

// Returns a copy, which stays valid after the lock is released and the entry is erased.
std::optional<TransferFailure> TransferFailures::find(std::string const& address) {
    std::lock_guard<std::mutex> lock(tableMutex());
    for (auto const& entry : table()) {
        if (entry.address == address) {
            return entry.failure;
        }
    }
    return std::nullopt;
}

// Never yields HttpStatus or BodyTooLarge, so those must be set by whoever records the failure.
// Codes not listed, CURLE_OK among them, come out as Network, so pass only the code of a failed
// transfer.
TransferFailureKind TransferFailures::kindOfClientCode(int code) {
    switch (static_cast<CURLcode>(code)) {
        case CURLE_OPERATION_TIMEDOUT:
            return TransferFailureKind::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return TransferFailureKind::Tls;
        default:
            return TransferFailureKind::Network;
    }
}

}  // namespace varmo::base::io::net

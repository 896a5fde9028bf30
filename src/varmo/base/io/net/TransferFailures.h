#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varmo::base::io::net {

// Why the last transfer of an address did not bring a body.
enum class TransferFailureKind {
    // No connection: refused, unreachable, name not resolved, reset.
    Network,
    // The TLS handshake failed: an untrusted or invalid peer certificate.
    Tls,
    // The server answered with a status outside 200 to 299.
    HttpStatus,
    // No connection within its limit, or nothing arrived for as long as the
    // request allows.
    Timeout,
    // The response body passed the request's size cap and was refused
    // (`detail` says so with the cap).
    BodyTooLarge,
};

struct TransferFailure {
    TransferFailureKind kind = TransferFailureKind::Network;
    // The HTTP status for HttpStatus, else 0.
    int httpStatus = 0;
    // The client library's words for it ("Couldn't connect to server").
    std::string detail;
    // How long the transfer ran before it ended, in milliseconds; -1 when not
    // known.
    std::int64_t waitedMs = -1;
    // For a time-out after the request went out: how long nothing arrived
    // before it was given up, and the body bytes that had arrived. -1 for a
    // connection that was never made, or when not known.
    std::int64_t silentMs = -1;
    std::int64_t receivedBytes = -1;
};

// One line for a person: what happened, without the address ("HTTP status
// 404", "no connection: Couldn't connect to server", "TLS handshake failed:
// ...", "no connection within 500 ms", "no data for 5000 ms after 11264
// bytes").
std::string describe(TransferFailure const& failure);

// The outcome of the latest transfer of each address that failed, for the
// layers above the content manager, which see only "no body": they ask here
// why. A transfer that brings a body forgets its address. Keeps the latest
// few hundred addresses. Any thread.
class TransferFailures {
public:
    TransferFailures() = delete;

    static void record(std::string const& address, TransferFailure failure);
    static void forget(std::string const& address);
    // Empty when the address's latest transfer succeeded or none was made.
    static std::optional<TransferFailure> find(std::string const& address);
    // The client library's result code as a kind.
    static TransferFailureKind kindOfClientCode(int code);
};

}  // namespace varmo::base::io::net

#pragma once

#include <cstdint>
#include <string>

namespace varmo::sdk {

/// Why a host's request failed: the first thing to look at when it did.
enum class FailureCode : std::int64_t {
    /// No connection to the server: refused, unreachable, a name that does
    /// not resolve, a connection reset.
    Network = 1,
    /// The TLS handshake failed, most often a server certificate no trusted
    /// CA signed (see QMController::setTrustedCaFile).
    Tls = 2,
    /// The server answered with a status outside 200 to 299
    /// (Failure::httpStatus).
    HttpStatus = 3,
    /// Connecting or the whole transfer took longer than the request allows.
    Timeout = 4,
    /// A body arrived but is not a document the engine can use.
    UnreadableDocument = 5,
    /// The host passed a value the API refuses (not finite, out of range,
    /// empty, a name already taken); the message names it.
    RefusedValue = 6,
    /// No view-information service address is set
    /// (QMController::setServiceAddress).
    NoServiceAddress = 7,
};

/// The code's name as the messages write it: "network", "tls",
/// "http status", "timeout", "unreadable document", "refused value",
/// "no service address"; "unknown" for a value without a name.
char const* failureCodeName(FailureCode code);

/// A failure as a host hears it: a code to act on and a message for a person
/// that names the address or the value concerned.
struct Failure {
    /// What went wrong, to act on.
    FailureCode code = FailureCode::UnreadableDocument;
    /// For example "https://maps.example/v1/view/Z4Rv2/varmomap/map: HTTP
    /// status 404".
    std::string message;
    /// The address of the document or content concerned; empty when none was
    /// asked for.
    std::string address;
    /// The server's status for FailureCode::HttpStatus, else 0.
    std::int64_t httpStatus = 0;

    /// Exact comparison, member by member.
    bool operator==(Failure const&) const = default;
};

}  // namespace varmo::sdk

#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace varmo::sdk {

/// The level of an engine log line.
enum class LogLevel : std::int64_t {
    Info = 0,
    Warning = 1,
    Error = 2,
};

/// Receives one engine log line: its level, its tag (the part of the engine
/// that wrote it, such as "Z4rCore" or "VAVEV") and the message without a
/// line end. Called on the thread that wrote the line (the main thread, the
/// render thread or a worker), possibly on several at once; it must not
/// block for long. What it throws is caught and dropped.
using LogHandler = std::function<void(LogLevel level, std::string const& tag, std::string const& message)>;

/// Where the engine's log lines go. Without a handler they go to the
/// system log (syslog, ident "Z4r"); when no syslog daemon is reachable,
/// warnings and errors go to standard error and information is dropped.
/// A host may set, replace or remove its handler at any time, before or
/// after any container exists; nothing else replaces it.
class EngineLog {
public:
    EngineLog() = delete;

    /// Sends every line at `minimum` or above to `handler` from now on, in
    /// place of the system log; replaces the handler set before. An empty
    /// handler is the same as removeHandler().
    static void setHandler(LogHandler handler, LogLevel minimum = LogLevel::Info);
    /// Lines go where they went before the first setHandler again.
    static void removeHandler();
    /// Whether a handler set by setHandler receives the lines now.
    static bool hasHandler();
};

}  // namespace varmo::sdk

#pragma once

#include <memory>
#include <string>

namespace varmo::common {

enum class LogLevel { Info, Warning, Error };

// Where the engine's log lines go unless the debug console is on: the
// platform's system log by default, the host's handler or a test's capture
// while one is installed.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual bool isEnabled(LogLevel level) const = 0;
    // `line` is the finished line without a trailing newline, e.g. "[E][Z4rCore] msg".
    virtual void write(LogLevel level, std::string const& tag, std::string const& line) = 0;

    // The installed sink, else the default one; null before the platform
    // registered its default (lines then go to the standard error stream).
    static std::shared_ptr<SystemLog> current();
    // Installs a sink; nullptr restores the default. Returns the sink
    // installed before (nullptr when that was the default).
    static std::shared_ptr<SystemLog> install(std::shared_ptr<SystemLog> sink);
    // The sink used while none is installed. The platform sets its system
    // log here at start-up.
    static void setDefault(std::shared_ptr<SystemLog> sink);
};

}  // namespace varmo::common

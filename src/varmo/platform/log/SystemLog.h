#pragma once

#include <memory>
#include <string>

namespace varmo::platform::log {

enum class LogLevel { Info, Warning, Error };

// Stand-in for the phone's system log: the engine's log lines go here unless
// the debug console is on.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual bool isEnabled(LogLevel level) const = 0;
    // `line` is the finished line without a trailing newline, e.g. "[E][Z4rCore] msg".
    virtual void write(LogLevel level, std::string const& tag, std::string const& line) = 0;

    // The process-wide sink; defaults to syslog(3).
    static std::shared_ptr<SystemLog> current();
    // Installs a sink; nullptr restores the syslog sink. Returns the previous one.
    static std::shared_ptr<SystemLog> install(std::shared_ptr<SystemLog> sink);
};

// syslog(3) with ident "Z4r": info at LOG_INFO, warnings and errors at LOG_ERR.
class SyslogSink final : public SystemLog {
public:
    SyslogSink();
    ~SyslogSink() override;
    bool isEnabled(LogLevel level) const override;
    void write(LogLevel level, std::string const& tag, std::string const& line) override;
};

}  // namespace varmo::platform::log

#pragma once

#include <string>

#include "varmo/common/SystemLog.h"

namespace varmo::platform::log {

// syslog(3) with ident "Z4r": info at LOG_INFO, warnings and errors at LOG_ERR.
// When no syslog daemon listens on the socket (a container, a build
// machine), syslog(3) would drop every line: warnings and errors then go to
// the file descriptor `fallbackFd` (standard error) as "Z4r: <line>", and
// information is dropped. The socket is probed once, at construction.
class SyslogSink final : public common::SystemLog {
public:
    explicit SyslogSink(std::string socketPath = "/dev/log", int fallbackFd = 2);
    ~SyslogSink() override;
    bool isEnabled(common::LogLevel level) const override;
    void write(common::LogLevel level, std::string const& tag, std::string const& line) override;
    bool reachesSyslog() const { return reachable_; }

private:
    bool reachable_;
    int fallbackFd_;
};

// Makes the system log (a SyslogSink on "/dev/log") the engine's default
// log sink. A host calls it once at start-up, before the engine's first
// line; later calls keep the sink of the first.
void registerSystemLog();

}  // namespace varmo::platform::log

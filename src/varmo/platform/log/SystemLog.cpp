#include "varmo/platform/log/SystemLog.h"

#include <syslog.h>

#include <atomic>

namespace varmo::platform::log {

namespace {

int priorityOf(LogLevel level) { return level == LogLevel::Info ? LOG_INFO : LOG_ERR; }

std::shared_ptr<SystemLog> defaultSink() {
    static std::shared_ptr<SystemLog> sink = std::make_shared<SyslogSink>();
    return sink;
}

std::atomic<std::shared_ptr<SystemLog>>& slot() {
    static std::atomic<std::shared_ptr<SystemLog>> current{defaultSink()};
    return current;
}

}  // namespace

std::shared_ptr<SystemLog> SystemLog::current() { return slot().load(std::memory_order_acquire); }

std::shared_ptr<SystemLog> SystemLog::install(std::shared_ptr<SystemLog> sink) {
    if (!sink) {
        sink = defaultSink();
    }
    return slot().exchange(std::move(sink), std::memory_order_acq_rel);
}

SyslogSink::SyslogSink() { openlog("Z4r", LOG_PID | LOG_NDELAY, LOG_USER); }

SyslogSink::~SyslogSink() { closelog(); }

bool SyslogSink::isEnabled(LogLevel level) const {
    int const mask = setlogmask(0);
    return (mask & LOG_MASK(priorityOf(level))) != 0;
}

void SyslogSink::write(LogLevel level, std::string const&, std::string const& line) {
    syslog(priorityOf(level), "%s", line.c_str());
}

}  // namespace varmo::platform::log

#include "varmo/api/view/EngineLog.h"

#include <memory>
#include <mutex>
#include <utility>

#include "varmo/common/SystemLog.h"

namespace varmo::sdk {

namespace {

using common::SystemLog;

LogLevel publicLevel(common::LogLevel level) {
    switch (level) {
        case common::LogLevel::Info:
            return LogLevel::Info;
        case common::LogLevel::Warning:
            return LogLevel::Warning;
        case common::LogLevel::Error:
            return LogLevel::Error;
    }
    return LogLevel::Error;
}

class HostSink final : public SystemLog {
public:
    HostSink(LogHandler handler, LogLevel minimum) : handler_(std::move(handler)), minimum_(minimum) {}

    bool isEnabled(common::LogLevel level) const override {
        return static_cast<std::int64_t>(publicLevel(level)) >= static_cast<std::int64_t>(minimum_);
    }

    void write(common::LogLevel level, std::string const& tag, std::string const& line) override {
        if (!isEnabled(level)) {
            return;
        }
        // The line starts "[<level letter>][<tag>] ": the host has both apart.
        std::string const prefix = "][" + tag + "] ";
        std::string message = line;
        if (line.size() >= 3 + prefix.size() && line[0] == '[' && line.compare(2, prefix.size(), prefix) == 0) {
            message = line.substr(2 + prefix.size());
        }
        try {
            handler_(publicLevel(level), tag, message);
        } catch (...) {
            // A host's exception must not end an engine thread.
        }
    }

private:
    LogHandler handler_;
    LogLevel minimum_;
};

std::mutex gMutex;
// The sink in place before the host's first handler, restored by
// removeHandler; null while no handler is set.
std::shared_ptr<SystemLog> gBefore;
std::shared_ptr<SystemLog> gHostSink;

}  // namespace

void EngineLog::setHandler(LogHandler handler, LogLevel minimum) {
    if (!handler) {
        removeHandler();
        return;
    }
    auto sink = std::make_shared<HostSink>(std::move(handler), minimum);
    std::lock_guard<std::mutex> lock(gMutex);
    auto previous = SystemLog::install(sink);
    if (!gHostSink) {
        gBefore = std::move(previous);
    }
    gHostSink = std::move(sink);
}

void EngineLog::removeHandler() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gHostSink) {
        return;
    }
    // Only the host's own sink is taken away: a sink installed over it since
    // stays.
    if (SystemLog::current() == gHostSink) {
        SystemLog::install(gBefore);
    }
    gHostSink.reset();
    gBefore.reset();
}

bool EngineLog::hasHandler() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gHostSink != nullptr;
}

}  // namespace varmo::sdk

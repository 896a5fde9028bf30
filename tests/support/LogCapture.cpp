#include "support/LogCapture.h"

#include "varmo/common/Log.h"

namespace varmo::test {

class LogCapture::Sink final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return true; }
    void write(common::LogLevel level, std::string const& tag, std::string const& line) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back({level, tag, line});
    }
    mutable std::mutex mutex;
    std::vector<Line> lines;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    previousConsole_ = common::isUsingDebugConsole();
    common::setUseDebugConsole(false);
    previous_ = common::SystemLog::install(sink_);
}

LogCapture::~LogCapture() {
    common::SystemLog::install(previous_);
    common::setUseDebugConsole(previousConsole_);
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(sink_->mutex);
    return sink_->lines;
}

bool LogCapture::contains(std::string const& needle) const { return count(needle) > 0; }

std::size_t LogCapture::count(std::string const& needle) const {
    std::lock_guard<std::mutex> lock(sink_->mutex);
    std::size_t n = 0;
    for (auto const& line : sink_->lines) {
        if (line.text.find(needle) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(sink_->mutex);
    sink_->lines.clear();
}

}  // namespace varmo::test

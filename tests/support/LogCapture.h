#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "varmo/common/SystemLog.h"

namespace varmo::test {

// Records every system-log line while alive; restores the previous sink after.
class LogCapture {
public:
    struct Line {
        common::LogLevel level;
        std::string tag;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    std::vector<Line> lines() const;
    // True when some recorded line contains `needle`.
    bool contains(std::string const& needle) const;
    std::size_t count(std::string const& needle) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<common::SystemLog> previous_;
    bool previousConsole_;
};

}  // namespace varmo::test

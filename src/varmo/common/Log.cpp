#include "varmo/common/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "varmo/common/SystemLog.h"

namespace varmo::common {

namespace {

constexpr std::size_t kBufferSize = 2000;

std::atomic<bool> gDebugConsole{false};
std::atomic<int> gLogLevel{300};

void writeLine(LogLevel level, const char* tag, const char* format, va_list args) {
    char buffer[kBufferSize];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    char const mark = level == LogLevel::Info ? 'I' : level == LogLevel::Warning ? 'W' : 'E';
    if (gDebugConsole.load(std::memory_order_relaxed)) {
        std::printf("[%c][%s] %s\n", mark, tag, buffer);
        return;
    }
    auto sink = SystemLog::current();
    if (!sink) {
        // No platform sink registered (a tool or a test that made no
        // container): the line goes where the system log falls back to
        // without a daemon, rather than nowhere.
        std::fprintf(stderr, "[%c][%s] %s\n", mark, tag, buffer);
        return;
    }
    if (sink->isEnabled(level)) {
        std::string line;
        line.reserve(kBufferSize + 32);
        line.append("[").append(1, mark).append("][").append(tag).append("] ").append(buffer);
        sink->write(level, tag, line);
    }
}

}  // namespace

void log2Info(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(LogLevel::Info, tag, format, args);
    va_end(args);
}

void log2Warn(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(LogLevel::Warning, tag, format, args);
    va_end(args);
}

void log2Error(const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(LogLevel::Error, tag, format, args);
    va_end(args);
}

void setUseDebugConsole(bool on) { gDebugConsole.store(on, std::memory_order_relaxed); }

bool isUsingDebugConsole() { return gDebugConsole.load(std::memory_order_relaxed); }

void logErrorOnce(const char* message) {
    if (message == nullptr) {
        return;
    }
    // Called from worker threads as well as the render thread; never
    // destroyed, as they may still log while the exit runs the static
    // destructors.
    static std::mutex mutex;
    static std::vector<std::string>& reported = *new std::vector<std::string>();
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& text : reported) {
            if (text == message) {
                return;
            }
        }
        reported.emplace_back(message);
    }
    // The text is data, never a format.
    log2Error(kTagCore, "%s", message);
}

void LogUtils::SetLogLevel(int level) { gLogLevel.store(level, std::memory_order_relaxed); }

int LogUtils::GetLogLevel() { return gLogLevel.load(std::memory_order_relaxed); }

bool LogUtils::IsEnabled(int level) { return level >= GetLogLevel(); }

}  // namespace varmo::common

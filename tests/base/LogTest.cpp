/*
 * Checks that each log line reaches the right output with the right text: standard output while
 * the debug console is on, otherwise the current SystemLog sink. Most tests put a LogCapture in
 * place, log, then compare the collected lines. The console switch, the sinks, the level store and
 * the once-list are shared by the whole process, so tests put back what they change or use fresh
 * texts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "support/StdoutCapture.h"
#include "varmo/common/Log.h"
#include "varmo/common/SystemLog.h"

namespace {

using namespace varmo::common;
using varmo::test::LogCapture;
using varmo::test::StdoutCapture;

// The host turns the console on when the variable exists, whatever its value.
void applyEnvironment() { setUseDebugConsole(std::getenv("DEBUG_CONSOLE") != nullptr); }

class LogTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs after a failed ASSERT too. A console left on would send later tests' lines to
        // standard output, and their LogCapture would stay empty.
        unsetenv("DEBUG_CONSOLE");
        setUseDebugConsole(false);
    }
};

TEST_F(LogTest, DebugConsoleWritesExactLines) {
    LogCapture sink;
    // The empty value matters: getenv returns a non-null pointer for it, so the console still goes
    // on.
    setenv("DEBUG_CONSOLE", "", 1);
    applyEnvironment();
    StdoutCapture out;
    log2Error("Z4rCore", "msg");
    log2Warn("VAVEV", "w %d", 2);
    log2Info("DiskCache", "%s", "i");
    log2Debug("Z4rCore", "never");
    log2Trace("Z4rCore", "never");
    log2Profile("Z4rCore", "never");
    EXPECT_EQ(out.stop(), "[E][Z4rCore] msg\n[W][VAVEV] w 2\n[I][DiskCache] i\n");
    // The console replaces the sink; a line is not written to both.
    EXPECT_TRUE(sink.lines().empty());
}

TEST_F(LogTest, WithoutConsoleLinesGoToSystemLogAtTheirLevel) {
    applyEnvironment();
    LogCapture sink;
    StdoutCapture out;
    log2Info("Z4rCore", "a");
    log2Warn("Z4rCore", "b");
    log2Error("VAVEV", "c %s", "d");
    log2Debug("Z4rCore", "never");
    EXPECT_EQ(out.stop(), "");
    auto lines = sink.lines();
    // Fatal on purpose, because the indexing below needs three entries.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    EXPECT_EQ(lines[0].text, "[I][Z4rCore] a");
    EXPECT_EQ(lines[1].level, LogLevel::Warning);
    EXPECT_EQ(lines[1].text, "[W][Z4rCore] b");
    EXPECT_EQ(lines[2].level, LogLevel::Error);
    EXPECT_EQ(lines[2].tag, "VAVEV");
    EXPECT_EQ(lines[2].text, "[E][VAVEV] c d");
}

TEST_F(LogTest, LongMessageIsCutTo1999Bytes) {
    LogCapture sink;
    std::string const message(2100, 'x');
    log2Error("Z4rCore", "%s", message.c_str());
    auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The limit covers the message alone: the 13-character prefix comes on top, giving 2012
    // characters.
    EXPECT_EQ(lines[0].text, "[E][Z4rCore] " + std::string(1999, 'x'));
}

TEST_F(LogTest, ErrorOnceReportsEachTextOnceAndNeverAsFormat) {
    static int run = 0;
    // Used as a format, this text would make %s and %d read arguments that were not passed and %n
    // write through one. It has to come out verbatim.
    std::string const a = "unique-once-a" + std::to_string(run) + " %s %n %d";
    std::string const b = "unique-once-b" + std::to_string(run++);
    LogCapture sink;
    logErrorOnce(a.c_str());
    logErrorOnce(a.c_str());
    logErrorOnce(b.c_str());
    EXPECT_EQ(sink.count("[E][Z4rCore] " + a), 1u);
    EXPECT_EQ(sink.count(b), 1u);
}

// Keeps the text of every line.
class TextSink final : public SystemLog {
public:
    bool isEnabled(LogLevel) const override { return true; }
    void write(LogLevel, std::string const&, std::string const& line) override {
        // Lines may arrive from several threads, so writing and copying both hold the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(line);
    }
    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// The platform's sink is only the default: an installed sink (the host's
// handler, a capture) takes the lines while it is there, and removing it
// hands them back to the default.
TEST_F(LogTest, InstalledSinkOverridesTheDefaultUntilRemoved) {
    // Removing the installed sink first makes current() return the default, so the two are saved
    // separately and can be restored separately.
    auto const before = SystemLog::install(nullptr);
    auto const previousDefault = SystemLog::current();
    auto fallback = std::make_shared<TextSink>();
    SystemLog::setDefault(fallback);
    log2Error("Z4rCore", "to the default");
    {
        // The inner scope ends the capture, so the next warning reaches the fallback again.
        LogCapture installed;
        log2Error("Z4rCore", "to the installed");
        EXPECT_EQ(installed.count("to the installed"), 1u);
        EXPECT_EQ(installed.count("to the default"), 0u);
    }
    log2Warn("Z4rCore", "back to the default");
    SystemLog::setDefault(nullptr);
    // Without a default (before the platform registered one) a line is not
    // lost: it goes to the standard error stream.
    testing::internal::CaptureStderr();
    log2Error("Z4rCore", "without a sink");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[E][Z4rCore] without a sink\n");
    SystemLog::setDefault(previousDefault);
    SystemLog::install(before);
    EXPECT_EQ(fallback->texts(), (std::vector<std::string>{"[E][Z4rCore] to the default",
                                                           "[W][Z4rCore] back to the default"}));
}

TEST_F(LogTest, LevelStore) {
    EXPECT_EQ(LogUtils::GetLogLevel(), 300);
    EXPECT_TRUE(LogUtils::IsEnabled(300));
    EXPECT_FALSE(LogUtils::IsEnabled(299));
    LogUtils::SetLogLevel(10);
    EXPECT_TRUE(LogUtils::IsEnabled(10));
    // Puts back the level that the first expectation relies on when the test is repeated.
    LogUtils::SetLogLevel(300);
}

TEST(LogConcurrency, ErrorOnceFromManyThreads) {
    // The once-list lives for the process: a repeated run needs fresh texts.
    static int run = 0;
    std::string const prefix = "concurrent-" + std::to_string(run++) + "-";
    LogCapture sink;
    std::vector<std::thread> threads;
    // Each of the 20 texts is offered 40 times, ten by each of four threads, yet may appear once.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &prefix] {
            for (int i = 0; i < 200; ++i) {
                logErrorOnce((prefix + std::to_string(i % 20)).c_str());
                log2Info("Z4rCore", "thread %d line %d", t, i);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (int i = 0; i < 20; ++i) {
        std::string const expected = "[E][Z4rCore] " + prefix + std::to_string(i);
        int n = 0;
        for (auto const& line : sink.lines()) {
            // Whole lines are compared because text 1 is also the beginning of texts 10 to 19.
            n += line.text == expected ? 1 : 0;
        }
        EXPECT_EQ(n, 1) << expected;
    }
}

}  // namespace

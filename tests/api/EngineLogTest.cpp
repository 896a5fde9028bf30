// The host's view of the engine's log: its own handler at the level it
// chooses, and where lines go without one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "support/StdoutCapture.h"
#include "varmo/api/view/EngineLog.h"
#include "varmo/common/Log.h"
#include "varmo/common/SystemLog.h"
#include "varmo/platform/log/SyslogSink.h"

namespace varmo::test {
namespace {

using sdk::EngineLog;
using sdk::LogLevel;

// The defaulted comparison lets whole lists of received lines be compared, which checks their
// order and number as well as their content.
struct Received {
    LogLevel level;
    std::string tag;
    std::string message;
    bool operator==(Received const&) const = default;
};

class EngineLogTest : public ::testing::Test {
protected:
    // The handler is set through static functions and outlives a test, while recorder() captures
    // the fixture. Removing it here keeps later log lines from reaching a destroyed object.
    void TearDown() override { EngineLog::removeHandler(); }

    sdk::LogHandler recorder() {
        return [this](LogLevel level, std::string const& tag, std::string const& message) {
            received.push_back({level, tag, message});
        };
    }

    std::vector<Received> received;
};

TEST_F(EngineLogTest, TheHandlerGetsLinesAtItsLevelAndAboveWithTagAndMessageApart) {
    struct Case {
        LogLevel minimum;
        std::vector<Received> expected;
    };
    // The lines in the order they are logged below. Each case expects the tail of this list: all
    // three from Info, the last two from Warning, and the last one from Error.
    std::vector<Received> const all = {{LogLevel::Info, "DiskCache", "i 1"},
                                       {LogLevel::Warning, "VAVEV", "w [2]"},
                                       {LogLevel::Error, "Z4rCore", "e 100%"}};
    for (auto const& c : std::vector<Case>{{LogLevel::Info, all},
                                           {LogLevel::Warning, {all[1], all[2]}},
                                           {LogLevel::Error, {all[2]}}}) {
        SCOPED_TRACE(static_cast<int>(c.minimum));
        received.clear();
        // Each round sets a new handler over the old one without removing it first, so a new
        // minimum level must take effect at once.
        EngineLog::setHandler(recorder(), c.minimum);
        StdoutCapture out;
        common::log2Info("DiskCache", "i %d", 1);
        common::log2Warn("VAVEV", "w [%d]", 2);
        // The percent sign arrives as an argument and has to come out unchanged. Formatting the
        // finished text a second time would damage it.
        common::log2Error("Z4rCore", "%s", "e 100%");
        // Lines taken or filtered out by the handler must not show up on standard output as well.
        EXPECT_EQ(out.stop(), "");
        EXPECT_EQ(received, c.expected);
    }
}

TEST_F(EngineLogTest, RemovingTheHandlerGivesLinesBackToWhereTheyWentAndAThrowingHandlerIsContained) {
    // Installed before any handler, so this is the sink that removal has to bring back.
    LogCapture before;
    EngineLog::setHandler([](LogLevel, std::string const&, std::string const&) {
        throw std::runtime_error("the host's handler failed");
    });
    EXPECT_TRUE(EngineLog::hasHandler());
    EXPECT_NO_THROW(common::log2Error("Z4rCore", "swallowed"));
    // A second handler replaces the first; the sink from before stays the one
    // to go back to.
    EngineLog::setHandler(recorder(), LogLevel::Info);
    common::log2Warn("Z4rCore", "to the host");
    // A line goes to the handler instead of the earlier sink, not to both.
    EXPECT_FALSE(before.contains("to the host"));
    EngineLog::removeHandler();
    EXPECT_FALSE(EngineLog::hasHandler());
    common::log2Warn("Z4rCore", "back again");
    EXPECT_TRUE(before.contains("back again"));
    // Only the line logged while the recorder was set is here. "swallowed" went to the first
    // handler and "back again" to the restored sink.
    EXPECT_EQ(received, (std::vector<Received>{{LogLevel::Warning, "Z4rCore", "to the host"}}));
    // An empty handler is a removal.
    EngineLog::setHandler(recorder());
    EngineLog::setHandler(nullptr);
    EXPECT_FALSE(EngineLog::hasHandler());
}

TEST(SyslogSink, RegisteringMakesItTheDefaultOnce) {
    // Installing null empties the slot and hands back the sink that was there, so registration
    // starts with no default and the old sink can be restored at the end.
    auto const installed = common::SystemLog::install(nullptr);
    platform::log::registerSystemLog();
    auto const first = common::SystemLog::current();
    EXPECT_NE(dynamic_cast<platform::log::SyslogSink*>(first.get()), nullptr);
    platform::log::registerSystemLog();
    // The second registration keeps the existing object. A new sink would have a different
    // address.
    EXPECT_EQ(common::SystemLog::current(), first);
    common::SystemLog::install(installed);
}

// Without a syslog daemon, syslog(3) drops every line: warnings and errors go
// to standard error instead, information nowhere.
TEST(SyslogSink, WithoutADaemonWarningsAndErrorsGoToTheFallbackDescriptor) {
    ScopedTempDir dir("varmo-syslog");
    std::string const file = dir.path() + "/stderr";
    // Opened for reading too, so the test can read back through the same stream what the sink
    // writes to its descriptor.
    std::FILE* const stream = std::fopen(file.c_str(), "w+");
    ASSERT_NE(stream, nullptr);
    {
        // The path lies in a new temporary directory where nothing listens, so the sink cannot
        // connect. The inner scope destroys the sink before the file is read.
        platform::log::SyslogSink sink(dir.path() + "/no-daemon-here", ::fileno(stream));
        EXPECT_FALSE(sink.reachesSyslog());
        // With no daemon an information line has nowhere to go, so the sink reports the level as
        // off.
        EXPECT_FALSE(sink.isEnabled(common::LogLevel::Info));
        EXPECT_TRUE(sink.isEnabled(common::LogLevel::Warning));
        EXPECT_TRUE(sink.isEnabled(common::LogLevel::Error));
        sink.write(common::LogLevel::Info, "Z4rCore", "[I][Z4rCore] dropped");
        sink.write(common::LogLevel::Warning, "VAVEV", "[W][VAVEV] one");
        sink.write(common::LogLevel::Error, "Z4rCore", "[E][Z4rCore] two");
    }
    std::string written(256, '\0');
    std::rewind(stream);
    // The buffer is larger than the expected text and is cut to the number of bytes read, so the
    // comparison sees no padding.
    written.resize(std::fread(written.data(), 1, written.size(), stream));
    std::fclose(stream);
    // The fallback puts a prefix before each line and ends it with a newline. The information line
    // is missing although it was written first.
    EXPECT_EQ(written, "Z4r: [W][VAVEV] one\nZ4r: [E][Z4rCore] two\n");
}

}  // namespace
}  // namespace varmo::test

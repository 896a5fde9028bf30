/*
 * Checks how the Vulkan instance wrapper filters layers, creates and destroys the instance, and
 * routes debug reports. The callback function is first called directly with chosen flags, then
 * registered on a real instance and triggered by a deliberate misuse. Most tests capture the log
 * and standard output side by side, since messages belong in the engine log and must not leak to
 * the host's output. The call order is layer filtering, instance creation, callback creation, then
 * destruction in reverse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VulkanTestSupport.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"
#include "varmo/graphics/vulkan/VulkanInstance.h"

namespace {

using varmo::graphics::VulkanInstance;
using varmo::common::LogLevel;
using varmo::test::LogCapture;
using varmo::test::StdoutCapture;
using namespace varmo::test::vulkan;

// One row of the flag table: the flags go in, the rest is expected. When logged is false, level
// and line are placeholders that are not compared.
struct DebugCase {
    VkDebugReportFlagsEXT flags;
    bool logged;
    LogLevel level;
    const char* line;
    VkBool32 answer;
};

// Only an error may ask the layer to skip the call; reports below warning
// level describe valid calls that must still run. Every report goes to the
// engine's log and none to the host's standard output.
TEST(VulkanDebugFunctionTest, FlagsDecideLogLineAndAnswer) {
    // With several bits set, the most severe one decides: error plus warning logs as an error and
    // answers VK_TRUE, and warning plus information logs as a warning. A performance warning is
    // logged at info level only. No bits at all gives no line and VK_FALSE.
    const DebugCase cases[] = {
        {VK_DEBUG_REPORT_ERROR_BIT_EXT, true, LogLevel::Error, "[E][Z4rCore] [VK_DEBUG_REPORT] ERROR: [Val] Code(7):msg",
         VK_TRUE},
        {VK_DEBUG_REPORT_WARNING_BIT_EXT, true, LogLevel::Warning,
         "[W][Z4rCore] [VK_DEBUG_REPORT] WARNING: [Val] Code(7):msg", VK_FALSE},
        {VK_DEBUG_REPORT_INFORMATION_BIT_EXT, true, LogLevel::Info,
         "[I][Z4rCore] [VK_DEBUG_REPORT] INFORMATION: [Val] Code(7):msg", VK_FALSE},
        {VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, true, LogLevel::Info,
         "[I][Z4rCore] [VK_DEBUG_REPORT] PERFORMANCE: [Val] Code(7):msg", VK_FALSE},
        // Debug lines are compiled out of the log.
        {VK_DEBUG_REPORT_DEBUG_BIT_EXT, false, LogLevel::Info, "", VK_FALSE},
        {VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT, true, LogLevel::Error,
         "[E][Z4rCore] [VK_DEBUG_REPORT] ERROR: [Val] Code(7):msg", VK_TRUE},
        {VK_DEBUG_REPORT_WARNING_BIT_EXT | VK_DEBUG_REPORT_INFORMATION_BIT_EXT, true, LogLevel::Warning,
         "[W][Z4rCore] [VK_DEBUG_REPORT] WARNING: [Val] Code(7):msg", VK_FALSE},
        {0, false, LogLevel::Info, "", VK_FALSE},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.flags);
        // Both captures are made anew per row, so exactly one line can be demanded each time.
        LogCapture log;
        StdoutCapture out;
        // The arguments reappear in the expected text: "Val" becomes [Val], 7 becomes Code(7), and
        // "msg" ends the line. The two zeros before the 7 do not show up in it.
        VkBool32 const answer = VulkanInstance::debugFunction(c.flags, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, 7,
                                                              "Val", "msg", nullptr);
        // Ends the capture before the remaining checks, because gtest prints its failures to
        // standard output too.
        EXPECT_EQ(out.stop(), "");
        EXPECT_EQ(answer, c.answer);
        auto const lines = log.lines();
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, c.level);
            EXPECT_EQ(lines[0].text, c.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// The name list is edited in place: two names go in and only the installed layer remains. The
// answer is true even though one was missing, so callers must go on with the shortened list, not
// the one they started with.
TEST(VulkanInstanceIntegration, AbsentLayersAreLoggedAndDroppedPresentOnesKept) {
    VulkanInstance instance;
    const char* absent = "VK_LAYER_VARMO_does_not_exist";
    std::vector<const char*> names{absent, kValidationLayer};
    LogCapture log;
    StdoutCapture out;
    EXPECT_TRUE(instance.areLayersSupported(names));
    EXPECT_EQ(out.stop(), "");
    auto const lines = log.lines();
    // One line per requested name, in list order: a warning for the dropped one, then an info line
    // for the kept one.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LogLevel::Warning);
    EXPECT_EQ(lines[0].text, std::string("[W][Z4rCore] No Layer support found, removed from layer: ") + absent);
    EXPECT_EQ(lines[1].level, LogLevel::Info);
    EXPECT_EQ(lines[1].text, std::string("[I][Z4rCore] Layer supported: ") + kValidationLayer);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0], kValidationLayer);

    std::vector<const char*> extensions;
    ASSERT_EQ(instance.createInstance(names, extensions, "Test"), VK_SUCCESS);
    // Both sides hold C-string pointers, so this compares addresses, not text.
    EXPECT_EQ(instance.getLayerNames(), names);
    instance.destroyInstance();
}

TEST(VulkanInstanceIntegration, EmptyLayerListSaysNothingAndCreatesWithoutLayers) {
    VulkanInstance instance;
    std::vector<const char*> names;
    LogCapture log;
    StdoutCapture out;
    EXPECT_TRUE(instance.areLayersSupported(names));
    std::vector<const char*> extensions;
    EXPECT_EQ(instance.createInstance(names, extensions, "Test"), VK_SUCCESS);
    EXPECT_EQ(out.stop(), "");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(names.empty());
    // With nothing else requested, the wrapper reports API version 1.0.0, variant 0.
    EXPECT_EQ(instance.getApiVersion(), VK_MAKE_API_VERSION(0, 1, 0, 0));
    instance.destroyInstance();
}

// The layers reject a callback record that is chained while still all zero;
// before any callback exists nothing may be chained.
TEST(VulkanInstanceIntegration, InstanceCreationBeforeTheCallbackPassesValidation) {
    VulkanInstance instance;
    std::vector<const char*> layers{kValidationLayer};
    std::vector<const char*> extensions{VK_EXT_DEBUG_REPORT_EXTENSION_NAME};
    // Captures start before creation, because any complaint about the chained structures would
    // arise during that very call.
    LogCapture log;
    StdoutCapture out;
    ASSERT_EQ(instance.createInstance(layers, extensions, "Test"), VK_SUCCESS);
    EXPECT_EQ(out.stop(), "");
    EXPECT_EQ(log.count("VUID-VkInstanceCreateInfo-pNext"), 0u);
    EXPECT_EQ(log.count("[VK_DEBUG_REPORT] ERROR"), 0u);
    instance.destroyInstance();
}

TEST(VulkanInstanceIntegration, DebugReportCallbackLogsItsCreationAndReceivesValidationErrors) {
    VulkanInstance instance;
    std::vector<const char*> layers{kValidationLayer};
    std::vector<const char*> extensions{VK_EXT_DEBUG_REPORT_EXTENSION_NAME};
    ASSERT_EQ(instance.createInstance(layers, extensions, "Test"), VK_SUCCESS);
    // Starts after instance creation, so the log holds only what the callback's creation and its
    // reports produce.
    LogCapture log;
    {
        StdoutCapture out;
        ASSERT_EQ(instance.createDebugReportCallback(), VK_SUCCESS);
        EXPECT_EQ(out.stop(), "");
        EXPECT_EQ(log.count("[I][Z4rCore] Debug report callback created"), 1u);
    }
    // A misuse the layer catches: the report must reach the engine log, and
    // only the log.
    {
        StdoutCapture out;
        uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance.getInstance(), &count, nullptr);
        std::vector<VkPhysicalDevice> gpus(count);
        vkEnumeratePhysicalDevices(instance.getInstance(), &count, gpus.data());
        ASSERT_GE(count, 1u);
        // The count pointer must not be null, so the validation layer reports an error. The
        // callback answers VK_TRUE to errors, which asks the layer to drop the call before the
        // null pointer reaches the driver.
        vkGetPhysicalDeviceQueueFamilyProperties(gpus[0], nullptr, nullptr);
        EXPECT_EQ(out.stop(), "");
    }
    // At least one, not exactly one, since a single misuse may raise several reports.
    EXPECT_GE(log.count("[VK_DEBUG_REPORT] ERROR: [Validation]"), 1u);
    // The callback is a child of the instance and has to be destroyed first.
    instance.destroyDebugReportCallback();
    instance.destroyInstance();
}

// The debug report extension is not enabled here, so its entry point cannot be found. The wrapper
// must turn that into an error code and one log line instead of calling through a null pointer.
TEST(VulkanInstanceIntegration, DebugReportCallbackWithoutTheExtensionAnswersInitializationFailed) {
    VulkanInstance instance;
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    ASSERT_EQ(instance.createInstance(layers, extensions, "Test"), VK_SUCCESS);
    LogCapture log;
    StdoutCapture out;
    EXPECT_EQ(instance.createDebugReportCallback(), VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_EQ(static_cast<int>(VK_ERROR_INITIALIZATION_FAILED), -3);
    EXPECT_EQ(out.stop(), "");
    auto const lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_EQ(lines[0].text, "[E][Z4rCore] GetInstanceProcAddr unable to locate vkCreateDebugReportCallbackEXT");
    // The instance stays usable, and the unmade callback is not destroyed.
    uint32_t count = 0;
    EXPECT_EQ(vkEnumeratePhysicalDevices(instance.getInstance(), &count, nullptr), VK_SUCCESS);
    instance.destroyDebugReportCallback();
    instance.destroyInstance();
}

TEST(VulkanInstanceIntegration, WithoutADriverCreationReportsIncompatibleDriver) {
    // Points the loader at a driver file that does not exist, and must be in place before
    // createInstance() runs.
    ScopedEnv noDriver("VK_ICD_FILENAMES", "/nonexistent/varmo_icd.json");
    VulkanInstance instance;
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    EXPECT_EQ(instance.createInstance(layers, extensions, "Test"), VK_ERROR_INCOMPATIBLE_DRIVER);
    // A failed creation leaves the handle null, and destroyInstance() has to cope with that state.
    EXPECT_EQ(instance.getInstance(), VK_NULL_HANDLE);
    instance.destroyInstance();
}

}  // namespace

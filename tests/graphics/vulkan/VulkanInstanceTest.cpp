#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VulkanTestSupport.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"
#include "varmo/graphics/vulkan/VulkanInstance.h"

namespace {

using varmo::graphics::VulkanInstance;
using varmo::platform::log::LogLevel;
using varmo::test::LogCapture;
using varmo::test::StdoutCapture;
using namespace varmo::test::vulkan;

struct DebugCase {
    VkDebugReportFlagsEXT flags;
    bool logged;
    LogLevel level;
    const char* line;
    const char* printed;
    VkBool32 answer;
};

// Only an error may ask the layer to skip the call; reports below warning
// level describe valid calls that must still run.
TEST(VulkanDebugFunctionTest, FlagsDecideLogLineAndAnswer) {
    const DebugCase cases[] = {
        {VK_DEBUG_REPORT_ERROR_BIT_EXT, true, LogLevel::Error, "[E][Z4rCore] [VK_DEBUG_REPORT] ERROR: [Val] Code(7):msg",
         "[VK_DEBUG_REPORT] ERROR: [Val] Code7:msg\n", VK_TRUE},
        {VK_DEBUG_REPORT_WARNING_BIT_EXT, true, LogLevel::Warning,
         "[W][Z4rCore] [VK_DEBUG_REPORT] WARNING: [Val] Code(7):msg", "[VK_DEBUG_REPORT] WARNING: [Val] Code7:msg\n",
         VK_FALSE},
        {VK_DEBUG_REPORT_INFORMATION_BIT_EXT, true, LogLevel::Info,
         "[I][Z4rCore] [VK_DEBUG_REPORT] INFORMATION: [Val] Code(7):msg",
         "[VK_DEBUG_REPORT] INFORMATION: [Val] Code7:msg\n", VK_FALSE},
        {VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, true, LogLevel::Info,
         "[I][Z4rCore] [VK_DEBUG_REPORT] PERFORMANCE: [Val] Code(7):msg",
         "[VK_DEBUG_REPORT] PERFORMANCE: [Val] Code7:msg\n", VK_FALSE},
        // Debug lines are compiled out of the log; the console still shows them.
        {VK_DEBUG_REPORT_DEBUG_BIT_EXT, false, LogLevel::Info, "", "[VK_DEBUG_REPORT] DEBUG: [Val] Code7:msg\n",
         VK_FALSE},
        {VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT, true, LogLevel::Error,
         "[E][Z4rCore] [VK_DEBUG_REPORT] ERROR: [Val] Code(7):msg", "[VK_DEBUG_REPORT] ERROR: [Val] Code7:msg\n",
         VK_TRUE},
        {VK_DEBUG_REPORT_WARNING_BIT_EXT | VK_DEBUG_REPORT_INFORMATION_BIT_EXT, true, LogLevel::Warning,
         "[W][Z4rCore] [VK_DEBUG_REPORT] WARNING: [Val] Code(7):msg", "[VK_DEBUG_REPORT] WARNING: [Val] Code7:msg\n",
         VK_FALSE},
        {0, false, LogLevel::Info, "", "", VK_FALSE},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.flags);
        LogCapture log;
        StdoutCapture out;
        VkBool32 const answer = VulkanInstance::debugFunction(c.flags, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, 7,
                                                              "Val", "msg", nullptr);
        EXPECT_EQ(out.stop(), c.printed);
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

TEST(VulkanInstanceIntegration, AbsentLayersArePrintedAndDroppedPresentOnesKept) {
    VulkanInstance instance;
    const char* absent = "VK_LAYER_VARMO_does_not_exist";
    std::vector<const char*> names{absent, kValidationLayer};
    StdoutCapture out;
    EXPECT_TRUE(instance.areLayersSupported(names));
    EXPECT_EQ(out.stop(), std::string("No Layer support found, removed from layer: ") + absent +
                              "\nLayer supported: " + kValidationLayer + "\n");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0], kValidationLayer);

    std::vector<const char*> extensions;
    ASSERT_EQ(instance.createInstance(names, extensions, "Test"), VK_SUCCESS);
    EXPECT_EQ(instance.getLayerNames(), names);
    instance.destroyInstance();
}

TEST(VulkanInstanceIntegration, EmptyLayerListPrintsNothingAndCreatesWithoutLayers) {
    VulkanInstance instance;
    std::vector<const char*> names;
    StdoutCapture out;
    EXPECT_TRUE(instance.areLayersSupported(names));
    std::vector<const char*> extensions;
    EXPECT_EQ(instance.createInstance(names, extensions, "Test"), VK_SUCCESS);
    EXPECT_EQ(out.stop(), "");
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(instance.getApiVersion(), VK_MAKE_API_VERSION(0, 1, 0, 0));
    instance.destroyInstance();
}

// The layers reject a callback record that is chained while still all zero;
// before any callback exists nothing may be chained.
TEST(VulkanInstanceIntegration, InstanceCreationBeforeTheCallbackPassesValidation) {
    VulkanInstance instance;
    std::vector<const char*> layers{kValidationLayer};
    std::vector<const char*> extensions{VK_EXT_DEBUG_REPORT_EXTENSION_NAME};
    StdoutCapture out;
    ASSERT_EQ(instance.createInstance(layers, extensions, "Test"), VK_SUCCESS);
    std::string const printed = out.stop();
    EXPECT_EQ(printed.find("VUID-VkInstanceCreateInfo-pNext"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Validation Error"), std::string::npos) << printed;
    instance.destroyInstance();
}

TEST(VulkanInstanceIntegration, DebugReportCallbackPrintsItsStepsAndReceivesValidationErrors) {
    VulkanInstance instance;
    std::vector<const char*> layers{kValidationLayer};
    std::vector<const char*> extensions{VK_EXT_DEBUG_REPORT_EXTENSION_NAME};
    ASSERT_EQ(instance.createInstance(layers, extensions, "Test"), VK_SUCCESS);
    LogCapture log;
    {
        StdoutCapture out;
        ASSERT_EQ(instance.createDebugReportCallback(), VK_SUCCESS);
        EXPECT_EQ(out.stop(),
                  "GetInstanceProcAddr loaded dbgCreateDebugReportCallback function\n"
                  "GetInstanceProcAddr loaded dbgDestroyDebugReportCallback function\n"
                  "Debug report callback object created successfully\n");
    }
    // A misuse the layer catches: the report must reach the engine log.
    {
        StdoutCapture out;
        uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance.getInstance(), &count, nullptr);
        std::vector<VkPhysicalDevice> gpus(count);
        vkEnumeratePhysicalDevices(instance.getInstance(), &count, gpus.data());
        ASSERT_GE(count, 1u);
        vkGetPhysicalDeviceQueueFamilyProperties(gpus[0], nullptr, nullptr);
    }
    EXPECT_GE(log.count("[VK_DEBUG_REPORT] ERROR: [Validation]"), 1u);
    instance.destroyDebugReportCallback();
    instance.destroyInstance();
}

TEST(VulkanInstanceIntegration, DebugReportCallbackWithoutTheExtensionAnswersInitializationFailed) {
    VulkanInstance instance;
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    ASSERT_EQ(instance.createInstance(layers, extensions, "Test"), VK_SUCCESS);
    StdoutCapture out;
    EXPECT_EQ(instance.createDebugReportCallback(), VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_EQ(static_cast<int>(VK_ERROR_INITIALIZATION_FAILED), -3);
    EXPECT_EQ(out.stop(), "Error: GetInstanceProcAddr unable to locate vkCreateDebugReportCallbackEXT function.\n");
    // The instance stays usable, and the unmade callback is not destroyed.
    uint32_t count = 0;
    EXPECT_EQ(vkEnumeratePhysicalDevices(instance.getInstance(), &count, nullptr), VK_SUCCESS);
    instance.destroyDebugReportCallback();
    instance.destroyInstance();
}

TEST(VulkanInstanceIntegration, WithoutADriverCreationReportsIncompatibleDriver) {
    ScopedEnv noDriver("VK_ICD_FILENAMES", "/nonexistent/varmo_icd.json");
    VulkanInstance instance;
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    EXPECT_EQ(instance.createInstance(layers, extensions, "Test"), VK_ERROR_INCOMPATIBLE_DRIVER);
    EXPECT_EQ(instance.getInstance(), VK_NULL_HANDLE);
    instance.destroyInstance();
}

}  // namespace

/*
 * Runs Vulkan tests on the lavapipe driver with the validation layer on, and supplies the small
 * helpers they need. The driver is pinned by a global test environment before the first test.
 * VulkanFixture then builds instance, device, queues and command pool in that order, takes them
 * down in reverse, and at the end turns validation errors and leaked memory found in the log into
 * test failures. PresentEverywhere replaces one Vulkan lookup, so that a queue able to present is
 * found without a window surface.
 */
#include "VulkanTestSupport.h"

#include <dlfcn.h>
#include <glob.h>

#include <cstdlib>

#include "varmo/graphics/vulkan/VulkanShaderUtil.h"
#include "varmo/platform/vulkan/SurfaceProc.h"

namespace varmo::test::vulkan {

namespace {

VKAPI_ATTR VkResult VKAPI_CALL presentEverywhere(VkPhysicalDevice, uint32_t, VkSurfaceKHR, VkBool32* supported);

// Shared by all PresentEverywhere objects, and set back to zero whenever one is constructed.
int gPresentCalls = 0;

// Compares the text of the name, not the pointer. Every other function still comes from the Vulkan
// loader.
PFN_vkVoidFunction standInResolver(VkInstance instance, const char* name) {
    if (std::string(name) == "vkGetPhysicalDeviceSurfaceSupportKHR") {
        return reinterpret_cast<PFN_vkVoidFunction>(&presentEverywhere);
    }
    return vkGetInstanceProcAddr(instance, name);
}

// Never looks at the surface, which is why SetUp can pass VK_NULL_HANDLE for it.
VKAPI_ATTR VkResult VKAPI_CALL presentEverywhere(VkPhysicalDevice, uint32_t, VkSurfaceKHR, VkBool32* supported) {
    ++gPresentCalls;
    *supported = VK_TRUE;
    return VK_SUCCESS;
}

// Pins the driver before the first test, for direct runs as well as ctest.
class PinEnvironment : public ::testing::Environment {
public:
    void SetUp() override { pinLavapipe(); }
};

// Registered while statics are initialised, thus before the tests run. GoogleTest takes ownership
// of the object; the variable exists only for its initialiser.
[[maybe_unused]] ::testing::Environment* const gPin = ::testing::AddGlobalTestEnvironment(new PinEnvironment);

}  // namespace

// Returns an empty string if no driver file matches; of several, the first in glob's sorted order.
// The path is copied before globfree releases the list.
std::string lavapipeIcdPath() {
    glob_t found{};
    std::string path;
    if (::glob("/usr/share/vulkan/icd.d/lvp_icd*.json", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
        path = found.gl_pathv[0];
    }
    ::globfree(&found);
    return path;
}

// Must run before an instance is created, since the loader reads the variable then. A driver file
// that is found replaces the caller's choice, while a thread count already set is kept. The static
// makes the library load once however often this is called.
void pinLavapipe() {
    std::string const icd = lavapipeIcdPath();
    if (!icd.empty()) {
        ::setenv("VK_ICD_FILENAMES", icd.c_str(), 1);
    }
    ::setenv("LP_NUM_THREADS", "2", 0);
    // The loader unloads the driver before the leak check runs at exit, so
    // what the driver keeps for its lifetime would be reported as leaked
    // from an unknown module. Kept loaded, it is the driver's again.
    static void* const pinned = ::dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
}

std::vector<std::uint32_t> compileGlsl(VkShaderStageFlagBits stage, std::string const& source) {
    graphics::effect::VulkanShaderUtil::Initialize();
    std::vector<std::uint32_t> words;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. On failure
    // the source is printed and the caller still gets the vector.
    EXPECT_TRUE(graphics::effect::VulkanShaderUtil::GLSLtoSPV(stage, source.c_str(), words)) << source;
    return words;
}

// A null value removes the variable. had_ tells a variable that was unset from one that was empty,
// so the destructor can restore either state. The old text is copied because setenv may invalidate
// the pointer from getenv.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) {
        old_ = old;
    }
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

PresentEverywhere::PresentEverywhere() {
    gPresentCalls = 0;
    // The resolver is set for the whole process, so only one of these objects should be alive at a
    // time: destroying either would remove it for both.
    platform::vulkan::setSurfaceProcResolver(&standInResolver);
}

PresentEverywhere::~PresentEverywhere() { platform::vulkan::setSurfaceProcResolver(nullptr); }

int PresentEverywhere::calls() { return gPresentCalls; }

void VulkanFixture::SetUp() {
    ASSERT_FALSE(lavapipeIcdPath().empty()) << "lavapipe (mesa-vulkan-drivers) is not installed";
    log_ = std::make_unique<LogCapture>();
    instance_ = std::make_shared<graphics::VulkanInstance>();
    std::vector<const char*> layers{kValidationLayer};
    // Unsupported names are taken out of the vector, so one remaining entry means the layer is
    // installed.
    instance_->areLayersSupported(layers);
    ASSERT_EQ(layers.size(), 1u) << "the validation layer (vulkan-validationlayers) is not installed";
    std::vector<const char*> extensions{VK_KHR_SURFACE_EXTENSION_NAME, VK_EXT_DEBUG_REPORT_EXTENSION_NAME};
    ASSERT_EQ(instance_->createInstance(layers, extensions, "Test"), VK_SUCCESS);
    ASSERT_EQ(instance_->createDebugReportCallback(), VK_SUCCESS);

    uint32_t count = 0;
    // Asked twice, first for the number of devices and then for their handles.
    ASSERT_EQ(vkEnumeratePhysicalDevices(instance_->getInstance(), &count, nullptr), VK_SUCCESS);
    ASSERT_GE(count, 1u);
    std::vector<VkPhysicalDevice> gpus(count);
    ASSERT_EQ(vkEnumeratePhysicalDevices(instance_->getInstance(), &count, gpus.data()), VK_SUCCESS);

    device_ = std::make_shared<graphics::VulkanDevice>(gpus[0], instance_);
    device_->getPhysicalDeviceQueuesAndProperties();
    std::vector<const char*> noLayers;
    std::vector<const char*> noExtensions;
    ASSERT_EQ(device_->createDevice(noLayers, noExtensions), VK_SUCCESS);

    // Has to be in place before the queue search below, which asks for presentation support.
    present_ = std::make_unique<PresentEverywhere>();
    ASSERT_TRUE(device_->findGraphicsQueueWithPresentationSupport(VK_NULL_HANDLE));
    ASSERT_TRUE(device_->findTransferQueue());

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = device_->getGraphicsQueue()->getFamilyIndex();
    ASSERT_EQ(vkCreateCommandPool(device_->getDevice(), &poolInfo, nullptr, &pool_), VK_SUCCESS);
}

void VulkanFixture::TearDown() {
    // GoogleTest calls TearDown even when an ASSERT in SetUp failed, so each object may be absent
    // and is checked first.
    if (device_) {
        if (device_->getDevice() != VK_NULL_HANDLE) {
            // Command buffers of the pool may still be in use until the device is idle.
            vkDeviceWaitIdle(device_->getDevice());
            vkDestroyCommandPool(device_->getDevice(), pool_, nullptr);
            device_->destroyDevice();
        }
        device_.reset();
    }
    present_.reset();
    if (instance_) {
        instance_->destroyDebugReportCallback();
        instance_->destroyInstance();
        instance_.reset();
    }
    // Read last, so that messages from destroying the device and the instance count too.
    if (log_) {
        for (auto const& line : log_->lines()) {
            bool const validationError = line.text.find("[VK_DEBUG_REPORT] ERROR") != std::string::npos;
            bool const leak = line.text.find("Unfreed Vulkan memory") != std::string::npos;
            EXPECT_FALSE(validationError || leak) << line.text;
        }
        log_.reset();
    }
}

void VulkanFixture::waitIdle() { ASSERT_EQ(device_->getGraphicsQueue()->waitIdle(), VK_SUCCESS); }

}  // namespace varmo::test::vulkan

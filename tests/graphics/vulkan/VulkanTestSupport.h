#pragma once

#include <vulkan/vulkan.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanInstance.h"

namespace varmo::test::vulkan {

inline constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// The lavapipe ICD file of mesa-vulkan-drivers; empty when not installed.
std::string lavapipeIcdPath();

// Points the loader at lavapipe alone (and keeps llvmpipe to two threads).
// Every test binary of the Vulkan back end does this before its first test.
void pinLavapipe();

// GLSL compiled by the engine's own compiler (set up on first use); a failed
// compile fails the calling test and gives no words.
std::vector<std::uint32_t> compileGlsl(VkShaderStageFlagBits stage, std::string const& source);

// Sets an environment variable for one scope and restores the old value.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_;
};

// Answers surface support for the offscreen stand-in surface the way the
// Linux offscreen surface will: every family can present to it.
class PresentEverywhere {
public:
    PresentEverywhere();
    ~PresentEverywhere();
    PresentEverywhere(PresentEverywhere const&) = delete;
    PresentEverywhere& operator=(PresentEverywhere const&) = delete;

    static int calls();
};

// A lavapipe instance with the validation layer and the debug-report
// callback, its logical device with queues, and one command pool (flags 3)
// on the graphics family. A test fails when the log received a validation
// error or a memory leak report, including the reports of objects left
// alive when the device is destroyed.
class VulkanFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits for everything submitted to the graphics queue.
    void waitIdle();

    std::unique_ptr<LogCapture> log_;
    std::shared_ptr<graphics::VulkanInstance> instance_;
    std::shared_ptr<graphics::VulkanDevice> device_;
    VkCommandPool pool_ = VK_NULL_HANDLE;

private:
    std::unique_ptr<PresentEverywhere> present_;
};

}  // namespace varmo::test::vulkan

/*
 * Checks how a Vulkan device picks its queues and memory types, and that the resulting device
 * really runs commands. The choice functions are static and take plain property tables, so the
 * first tests feed them hand-built families and memory types without a GPU. The later tests create
 * real instances and devices, covering a missing surface entry point, the shared queue on lavapipe
 * and a buffer fill submitted through the graphics queue. Log captures are part of the checks,
 * since sharing a queue and failing to find one are both reported there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "VulkanTestSupport.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/platform/vulkan/SurfaceProc.h"

namespace {

using varmo::graphics::CommandBufferUtil;
using varmo::graphics::VulkanDevice;
using varmo::graphics::VulkanInstance;
using varmo::test::LogCapture;
using varmo::test::StdoutCapture;
using namespace varmo::test::vulkan;

// Short names keep the family tables below readable on one row each.
constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT;
constexpr VkQueueFlags T = VK_QUEUE_TRANSFER_BIT;
constexpr VkQueueFlags C = VK_QUEUE_COMPUTE_BIT;

VkQueueFamilyProperties family(VkQueueFlags flags, uint32_t count) {
    VkQueueFamilyProperties f{};
    f.queueFlags = flags;
    f.queueCount = count;
    return f;
}

// One row of the queue table. families and present run in parallel, indexed by queue family;
// transfer is the expected family and queue index, and shared tells whether the sharing message
// must be logged.
struct QueueCase {
    const char* name;
    std::vector<VkQueueFamilyProperties> families;
    std::vector<VkBool32> present;
    uint32_t graphicsFamily;
    VulkanDevice::QueueSlot transfer;
    bool shared;
};

TEST(VulkanQueueChoiceTest, GraphicsAndTransferQueuesOverFamilyTables) {
    // The rows pin these rules: graphics takes the first graphics family that can present, or else
    // the first graphics family; transfer takes the last family with the transfer bit, using queue
    // 1 if it has more than one queue and queue 0 otherwise. In the first row family 1 has four
    // queues, giving {1, 1}. Where that lands on the graphics queue itself, or no family has the
    // transfer bit, the queue is shared, as in the last row despite its spare second queue.
    const QueueCase cases[] = {
        {"graphics+present 1 queue, transfer-only 4", {family(G, 1), family(T, 4)}, {VK_TRUE, VK_FALSE}, 0, {1, 1}, false},
        {"one family, 1 queue", {family(G | T | C, 1)}, {VK_TRUE}, 0, {0, 0}, true},
        {"one family, 4 queues", {family(G | T | C, 4)}, {VK_TRUE}, 0, {0, 1}, false},
        {"present only on the second graphics family", {family(G | T, 1), family(G | T, 1)}, {VK_FALSE, VK_TRUE}, 1,
         {1, 0}, true},
        {"no family presents: first graphics family", {family(C, 1), family(G, 1), family(G, 1)},
         {VK_FALSE, VK_FALSE, VK_FALSE}, 1, {1, 0}, true},
        {"highest transfer family wins", {family(G | T, 2), family(T, 1), family(C, 3)}, {VK_TRUE, VK_FALSE, VK_FALSE},
         0, {1, 0}, false},
        {"no transfer bit anywhere", {family(G, 2), family(C, 1)}, {VK_TRUE, VK_FALSE}, 0, {0, 0}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row keeps the message count from including earlier rows.
        LogCapture log;
        auto const graphics = VulkanDevice::chooseGraphicsQueueFamily(c.families, c.present);
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(graphics.has_value());
        EXPECT_EQ(*graphics, c.graphicsFamily);
        // The graphics queue is passed as queue 0 of its family, which is the slot a transfer
        // choice has to match to count as shared.
        auto const transfer = VulkanDevice::chooseTransferQueue(c.families, {*graphics, 0});
        EXPECT_EQ(transfer.family, c.transfer.family);
        EXPECT_EQ(transfer.index, c.transfer.index);
        EXPECT_EQ(log.count("[I][Z4rCore] Share graphics queue."), c.shared ? 1u : 0u);
    }
}

TEST(VulkanQueueChoiceTest, NoGraphicsFamilyFailsWithALogLine) {
    // Covers an empty list and a list whose families lack the graphics bit. Presentation is
    // allowed everywhere, so only the missing graphics bit can cause the failure.
    for (auto const& families : {std::vector<VkQueueFamilyProperties>{},
                                 std::vector<VkQueueFamilyProperties>{family(T, 2), family(C, 1)}}) {
        LogCapture log;
        EXPECT_FALSE(VulkanDevice::chooseGraphicsQueueFamily(families, std::vector<VkBool32>(families.size(), VK_TRUE))
                         .has_value());
        EXPECT_EQ(log.count("No queue family supports graphics"), 1u);
    }
}

TEST(VulkanQueueChoiceTest, DeviceAsksAtMostTwoQueuesPerFamily) {
    auto const infos = VulkanDevice::makeQueueCreateInfos({family(G, 1), family(T, 4), family(C, 2)});
    ASSERT_EQ(infos.size(), 3u);
    // The smaller of the family's queue count and two: 1 stays 1, 4 becomes 2, 2 stays 2.
    uint32_t const expected[] = {1, 2, 2};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(infos[i].sType, VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        EXPECT_EQ(infos[i].queueFamilyIndex, i);
        EXPECT_EQ(infos[i].queueCount, expected[i]);
        // The create infos hold raw pointers, so the priorities must live longer than the call
        // that made the infos; the loop below reads them after it has returned.
        ASSERT_NE(infos[i].pQueuePriorities, nullptr);
        for (uint32_t q = 0; q < infos[i].queueCount; ++q) {
            EXPECT_EQ(infos[i].pQueuePriorities[q], 0.0f);
        }
    }
}

// Builds a memory table whose types all belong to heap 0, since the other fields stay zero.
// memoryTypes is a fixed array of VK_MAX_MEMORY_TYPES entries, so the list must not be longer than
// that.
VkPhysicalDeviceMemoryProperties memoryTable(std::vector<VkMemoryPropertyFlags> const& types) {
    VkPhysicalDeviceMemoryProperties memory{};
    memory.memoryTypeCount = static_cast<uint32_t>(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        memory.memoryTypes[i].propertyFlags = types[i];
    }
    memory.memoryHeapCount = 1;
    return memory;
}

TEST(VulkanMemoryTypeTest, FirstAllowedTypeWithAllRequiredFlags) {
    constexpr VkMemoryPropertyFlags L = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    constexpr VkMemoryPropertyFlags H = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    constexpr VkMemoryPropertyFlags K = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Bit i of typeBits allows memory type i, so 0b1010 allows types 1 and 3 only. An index of 99
    // marks rows where nothing is found.
    struct Case {
        std::vector<VkMemoryPropertyFlags> types;
        unsigned typeBits;
        unsigned required;
        bool found;
        unsigned index;
    };
    const Case cases[] = {
        {{H, H | K, L, H}, 0b1010, H, true, 1},      // type 1 host-visible
        {{H, L, L, H | K}, 0b1010, H, true, 3},      // type 1 is not: type 3
        {{H, L, H, L}, 0b1010, H, false, 99},        // neither allowed type is
        {{L, H, L, H | K}, 0b1010, H | K, true, 3},  // all flags must be present
        {{L, L}, 0b0001, 0, true, 0},                // no requirement: first allowed type
        {{H}, 0b0110, H, false, 99},                 // allowed bits past the table
    };
    for (auto const& c : cases) {
        auto const memory = memoryTable(c.types);
        // 99 lies beyond any real memory type, so finding it unchanged shows that a failed search
        // leaves the output alone.
        unsigned index = 99;
        EXPECT_EQ(VulkanDevice::memoryTypeFromProperties(memory, c.typeBits, c.required, &index), c.found);
        EXPECT_EQ(index, c.index);
    }
}

// An instance without the surface extension has no surface-support entry
// point: making the device must fail without ending the process.
TEST(VulkanDeviceSurfaceIntegration, MissingSurfaceSupportThrowsInsteadOfExiting) {
    auto instance = std::make_shared<VulkanInstance>();
    // Both lists stay empty, so the surface extension is not enabled on this instance.
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    ASSERT_EQ(instance->createInstance(layers, extensions, "Test"), VK_SUCCESS);
    // Room for one device only: on a machine with several, Vulkan fills it and returns
    // VK_INCOMPLETE, which is why both results are accepted below.
    uint32_t count = 1;
    VkPhysicalDevice gpu = VK_NULL_HANDLE;
    VkResult const enumerated = vkEnumeratePhysicalDevices(instance->getInstance(), &count, &gpu);
    ASSERT_TRUE(enumerated == VK_SUCCESS || enumerated == VK_INCOMPLETE);
    ASSERT_NE(gpu, VK_NULL_HANDLE);
    {
        LogCapture log;
        StdoutCapture out;
        EXPECT_THROW(VulkanDevice(gpu, instance), std::runtime_error);
        // Nothing may go to standard output; the failure is to be seen in the exception and the
        // log line only.
        EXPECT_EQ(out.stop(), "");
        EXPECT_EQ(log.count("[E][Z4rCore] Unable to locate the vkGetInstanceProcAddr: "
                            "vkGetPhysicalDeviceSurfaceSupportKHR"),
                  1u);
    }
    // The look-up goes through the project's resolver: a platform that
    // answers it makes the device possible on the same instance.
    {
        // Declared before the device, so it is destroyed after it and stays in place for the
        // device's whole life.
        PresentEverywhere present;
        VulkanDevice device(gpu, instance);
        EXPECT_EQ(device.getPhysicalDevice(), gpu);
    }
    // The device has gone out of scope by now; Vulkan requires an instance's devices to be
    // destroyed before the instance.
    instance->destroyInstance();
}

class VulkanDeviceIntegration : public VulkanFixture {};

TEST_F(VulkanDeviceIntegration, DeviceOnLavapipeSharesItsOneQueue) {
    // lavapipe has one family with one graphics, compute and transfer queue.
    ASSERT_EQ(device_->getQueueFamilyCount(), 1u);
    EXPECT_EQ(device_->getQueueFamilyProperties()[0].queueCount, 1u);
    EXPECT_GE(PresentEverywhere::calls(), 1);
    EXPECT_EQ(log_->count("[I][Z4rCore] Share graphics queue."), 1u);
    ASSERT_NE(device_->getGraphicsQueue(), nullptr);
    // Both getters must return the same queue object, not two wrappers around one handle.
    EXPECT_EQ(device_->getTransferQueue(), device_->getGraphicsQueue());
    EXPECT_EQ(device_->getGraphicsQueue()->getFamilyIndex(), 0u);
    EXPECT_NE(device_->getGraphicsQueue()->getQueue(), VK_NULL_HANDLE);

    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(device_->getPhysicalDevice(), &properties);
    EXPECT_EQ(device_->getMaxPerStageDescriptorSampledImages(), properties.limits.maxPerStageDescriptorSampledImages);
    EXPECT_EQ(device_->getUniformBufferOffsetAlignment(), properties.limits.minUniformBufferOffsetAlignment);
    // The validation layer brings device extensions of its own.
    bool validationListed = false;
    for (auto const& layer : device_->getLayerExtensions()) {
        validationListed |= std::strcmp(layer.properties.layerName, kValidationLayer) == 0;
    }
    EXPECT_TRUE(validationListed);

    unsigned typeIndex = 99;
    // With all type bits set only the property flag limits the search, and the returned index is
    // then checked against the device's own table.
    EXPECT_TRUE(device_->memoryTypeFromProperties(0xFFFFFFFFu, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, &typeIndex));
    EXPECT_TRUE(device_->getPhysicalDeviceMemoryProperties().memoryTypes[typeIndex].propertyFlags &
                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);

    // The pool belongs to the device, so it has to go first; clearing pool_ keeps the dead handle
    // from being used again.
    vkDestroyCommandPool(device_->getDevice(), pool_, nullptr);
    pool_ = VK_NULL_HANDLE;
    device_->destroyDevice();
    EXPECT_EQ(device_->getDevice(), VK_NULL_HANDLE);
    EXPECT_EQ(device_->getGraphicsQueue(), nullptr);
    EXPECT_EQ(device_->getTransferQueue(), nullptr);
}

// A default command buffer records, ends and runs when submitted without a
// submit record: the fill it carries lands in host memory.
TEST_F(VulkanDeviceIntegration, DefaultCommandBufferRunsWhenSubmittedWithoutARecord) {
    VkDevice const device = device_->getDevice();
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    // 256 bytes hold the 64 words of 32 bits that are checked after the fill.
    bufferInfo.size = 256;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateBuffer(device, &bufferInfo, nullptr, &buffer), VK_SUCCESS);
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, buffer, &requirements);
    unsigned typeIndex = 0;
    ASSERT_TRUE(device_->memoryTypeFromProperties(
        requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
        &typeIndex));
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The required size may exceed the 256 bytes asked for, so the allocation follows the
    // requirements and not the buffer size.
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = typeIndex;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateMemory(device, &allocate, nullptr, &memory), VK_SUCCESS);
    ASSERT_EQ(vkBindBufferMemory(device, buffer, memory, 0), VK_SUCCESS);

    VkCommandBuffer cmd = VK_NULL_HANDLE;
    ASSERT_EQ(CommandBufferUtil::AllocCommandBuffer(device, pool_, &cmd), VK_SUCCESS);
    ASSERT_EQ(CommandBufferUtil::BeginCommandBuffer(cmd), VK_SUCCESS);
    // Fills in whole 32-bit words, so offset and size must be multiples of four.
    vkCmdFillBuffer(cmd, buffer, 0, 256, 0xA5C3E1F0u);
    ASSERT_EQ(CommandBufferUtil::EndCommandBuffer(cmd), VK_SUCCESS);

    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateFence(device, &fenceInfo, nullptr, &fence), VK_SUCCESS);
    // With no record the queue has to build its own submission around cmd; the fence starts
    // unsignalled and reports when that work is done.
    ASSERT_EQ(device_->getGraphicsQueue()->submitCommandBuffer(&cmd, nullptr, fence), VK_SUCCESS);
    ASSERT_EQ(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX), VK_SUCCESS);

    void* mapped = nullptr;
    // Mapped only after the fence has signalled, so the GPU has finished writing.
    ASSERT_EQ(vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped), VK_SUCCESS);
    auto const* words = static_cast<uint32_t const*>(mapped);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(words[i], 0xA5C3E1F0u) << i;
    }
    vkUnmapMemory(device, memory);

    // An explicit record is submitted as given: an empty submission signals too.
    ASSERT_EQ(vkResetFences(device, 1, &fence), VK_SUCCESS);
    // The zeroed record names no command buffers, so it takes precedence over the cmd passed
    // beside it, and the fence still has to signal.
    VkSubmitInfo empty{};
    empty.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    ASSERT_EQ(device_->getGraphicsQueue()->submitCommandBuffer(&cmd, &empty, fence), VK_SUCCESS);
    ASSERT_EQ(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX), VK_SUCCESS);

    // The last wait has finished the submitted work, so the objects can be destroyed; the buffer
    // goes before the memory bound to it.
    vkDestroyFence(device, fence, nullptr);
    vkFreeCommandBuffers(device, pool_, 1, &cmd);
    vkDestroyBuffer(device, buffer, nullptr);
    vkFreeMemory(device, memory, nullptr);
}

}  // namespace

// Device memory on lavapipe: the allocator against one device allocation per
// buffer, and one compaction run against a plain copy of the same bytes.

#include <benchmark/benchmark.h>
#include <glob.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanInstance.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"
#include "varmo/common/SystemLog.h"

namespace {

using namespace varmo::graphics;

// Times 10,000 buffer creations and deletions through VulkanResourceManager against the same work
// in raw Vulkan calls, and a defragmentation run against memcpy. The Vulkan benchmarks share one
// Gpu, built by the first call of gpu(), and pass its device, queue and pool to managers of their
// own. Both buffer benchmarks take their sizes from randomSizes(), so they allocate the same
// sequence. The defragmentation figure travels through the log: the manager writes a line,
// QuietLog keeps it, and bytesMovedIn() reads the count back out.
constexpr VkDeviceSize kMinSize = 64;
constexpr VkDeviceSize kMaxSize = 1024 * 1024;
constexpr int kBufferCount = 10000;

// Keeps the defragmentation figures out of the system log, and remembers them.
class QuietLog final : public varmo::common::SystemLog {
public:
    // Stays true so that a caller asking first still sends its figures to write(), where the
    // benchmark picks them up.
    bool isEnabled(varmo::common::LogLevel) const override { return true; }
    void write(varmo::common::LogLevel, std::string const&, std::string const& line) override {
        // Each line replaces the one before, so the figures must be read before anything else is
        // logged.
        last = line;
    }
    std::string last;
};

// One lavapipe device, made once for the whole run.
struct Gpu {
    std::shared_ptr<VulkanInstance> instance;
    std::shared_ptr<VulkanDevice> device;
    std::shared_ptr<VulkanCommandQueue> queue;
    VkCommandPool pool = VK_NULL_HANDLE;
    std::shared_ptr<QuietLog> log = std::make_shared<QuietLog>();

    Gpu() {
        glob_t found{};
        // The Vulkan loader reads this variable when an instance is created, so it has to be set
        // before createInstance(). Without a match it stays as it was. setenv copies the path,
        // which lets globfree follow at once.
        if (::glob("/usr/share/vulkan/icd.d/lvp_icd*.json", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
            ::setenv("VK_ICD_FILENAMES", found.gl_pathv[0], 1);
        }
        ::globfree(&found);
        ::setenv("LP_NUM_THREADS", "2", 0);
        varmo::common::setUseDebugConsole(false);
        varmo::common::SystemLog::install(log);

        instance = std::make_shared<VulkanInstance>();
        std::vector<const char*> layers;
        std::vector<const char*> extensions{VK_KHR_SURFACE_EXTENSION_NAME};
        if (instance->createInstance(layers, extensions, "Bench") != VK_SUCCESS) {
            throw std::runtime_error("no Vulkan instance");
        }
        uint32_t count = 1;
        VkPhysicalDevice gpu = VK_NULL_HANDLE;
        vkEnumeratePhysicalDevices(instance->getInstance(), &count, &gpu);
        device = std::make_shared<VulkanDevice>(gpu, instance);
        device->getPhysicalDeviceQueuesAndProperties();
        if (device->createDevice(layers, layers) != VK_SUCCESS) {
            throw std::runtime_error("no Vulkan device");
        }
        // No surface to present to offscreen: take the first queue directly.
        VkQueue raw = VK_NULL_HANDLE;
        // Family 0 must agree in three places: here, in the VulkanCommandQueue and in poolInfo,
        // whose zeroed queueFamilyIndex means the same. Command buffers may only be submitted to a
        // queue of their pool's family.
        vkGetDeviceQueue(device->getDevice(), 0, 0, &raw);
        queue = std::make_shared<VulkanCommandQueue>(raw, 0);
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.flags = 3;
        vkCreateCommandPool(device->getDevice(), &poolInfo, nullptr, &pool);
    }

    // Tears down children before parents: pool and queue, then the device, then the instance. The
    // log goes last, so messages from the teardown still land in QuietLog.
    ~Gpu() {
        vkDestroyCommandPool(device->getDevice(), pool, nullptr);
        queue.reset();
        device->destroyDevice();
        instance->destroyInstance();
        varmo::common::SystemLog::install(nullptr);
    }
};

Gpu& gpu() {
    static Gpu instance;
    return instance;
}

// Sizes spread evenly over the orders of magnitude from 64 B to 1 MiB, so
// the total (about 1 GiB) stays inside lavapipe's heap.
std::vector<VkDeviceSize> randomSizes() {
    std::mt19937 random(1234);
    // The exponent runs from log2(64) = 6 to log2(1048576) = 20, so each doubling of the size is
    // equally likely. An exponent of 10 gives 1024 bytes, and one of 6.5 gives 90.5, cut to 90.
    std::uniform_real_distribution<double> exponent(std::log2(double(kMinSize)), std::log2(double(kMaxSize)));
    std::vector<VkDeviceSize> sizes(kBufferCount);
    for (auto& size : sizes) {
        size = static_cast<VkDeviceSize>(std::exp2(exponent(random)));
    }
    return sizes;
}

VkBufferCreateInfo bufferInfo(VkDeviceSize size) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    return info;
}

void BM_AllocatorBuffers10k(benchmark::State& state) {
    Gpu& g = gpu();
    auto const sizes = randomSizes();
    VulkanResourceManager manager(g.device.get(), g.queue, g.pool);
    std::vector<VkBuffer> buffers(sizes.size());
    std::vector<VmaAllocation> allocations(sizes.size());
    VmaAllocationCreateInfo allocation{};
    allocation.usage = VMA_MEMORY_USAGE_GPU_ONLY;
    for (auto _ : state) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            VkBufferCreateInfo const info = bufferInfo(sizes[i]);
            if (manager.createBuffer(&info, &allocation, &buffers[i], &allocations[i]) != VK_SUCCESS) {
                state.SkipWithError("allocation failed");
                return;
            }
        }
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            manager.immediateDeleteBuffer(buffers[i], allocations[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBufferCount);
}
BENCHMARK(BM_AllocatorBuffers10k)->Unit(benchmark::kMillisecond);

void BM_DeviceAllocationPerBuffer10k(benchmark::State& state) {
    Gpu& g = gpu();
    VkDevice const device = g.device->getDevice();
    auto const sizes = randomSizes();
    std::vector<VkBuffer> buffers(sizes.size());
    // All 10,000 allocations are alive at once, so the device's maxMemoryAllocationCount must
    // allow that many.
    std::vector<VkDeviceMemory> memories(sizes.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            VkBufferCreateInfo const info = bufferInfo(sizes[i]);
            vkCreateBuffer(device, &info, nullptr, &buffers[i]);
            VkMemoryRequirements requirements{};
            vkGetBufferMemoryRequirements(device, buffers[i], &requirements);
            unsigned type = 0;
            // Bit n of memoryTypeBits says that memory type n may back this buffer; the call looks
            // for one of those that is also device-local.
            g.device->memoryTypeFromProperties(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &type);
            VkMemoryAllocateInfo allocate{};
            allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
            // The size reported by the driver can exceed the size asked for, and binding needs all
            // of it.
            allocate.allocationSize = requirements.size;
            allocate.memoryTypeIndex = type;
            if (vkAllocateMemory(device, &allocate, nullptr, &memories[i]) != VK_SUCCESS) {
                state.SkipWithError("allocation failed");
                return;
            }
            vkBindBufferMemory(device, buffers[i], memories[i], 0);
        }
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            vkDestroyBuffer(device, buffers[i], nullptr);
            vkFreeMemory(device, memories[i], nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBufferCount);
}
BENCHMARK(BM_DeviceAllocationPerBuffer10k)->Unit(benchmark::kMillisecond);

// Stands in for the user of a buffer. When defragmentation() rebuilds a buffer it hands the new
// handles to updateBufferInfo(), so the cleanup deletes the live buffer and not the old one.
struct Owner final : buffer::IDefraggableBuffer {
    void updateBufferInfo(unsigned, VkBuffer newBuffer, VmaAllocation newAllocation) override {
        buffer = newBuffer;
        allocation = newAllocation;
    }
    VkBuffer buffer = VK_NULL_HANDLE;
    VmaAllocation allocation = VK_NULL_HANDLE;
};

// Skips the 14 characters of the label and parses the digits after it: "Bytes moved : 7340032"
// gives 7340032. A line without the label gives -1.
long bytesMovedIn(std::string const& line) {
    auto const at = line.find("Bytes moved : ");
    return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + 14, nullptr, 10);
}

// The first memory block (8 MiB) filled and then emptied but for four
// buffers, 28 more in the second block: one run moves those 28 (7 MiB, the
// most one run moves) down and rebuilds every owned buffer.
void BM_DefragmentationRun7MiB(benchmark::State& state) {
    Gpu& g = gpu();
    constexpr VkDeviceSize kSize = 256 * 1024;
    constexpr int kFirstBlock = 32;
    constexpr int kMoving = 28;
    long moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new manager for each iteration, since a run leaves the memory compacted and the next
        // needs the holes back.
        auto manager = std::make_unique<VulkanResourceManager>(g.device.get(), g.queue, g.pool);
        // Sized once and not resized: the manager is given the address of each element.
        std::vector<Owner> owners(kFirstBlock + kMoving);
        VmaAllocationCreateInfo allocation{};
        allocation.usage = VMA_MEMORY_USAGE_CPU_TO_GPU;
        allocation.requiredFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        for (unsigned i = 0; i < owners.size(); ++i) {
            VkBufferCreateInfo const info = bufferInfo(kSize);
            manager->createBuffer(&info, &allocation, &owners[i].buffer, &owners[i].allocation, &owners[i], i);
            void* data = nullptr;
            manager->mapMemory(owners[i].allocation, &data);
            std::memset(data, static_cast<int>(i), kSize);
            manager->unmapMemory(owners[i].allocation);
        }
        // Frees buffers 0 to 27 and keeps 28 to 31, which leaves 28 x 256 KiB = 7 MiB free in the
        // first block, just the room the 28 later buffers need.
        for (int i = 0; i < kMoving; ++i) {
            manager->immediateDeleteBuffer(owners[i].buffer, owners[i].allocation);
            // Null marks the owner as empty, and the cleanup loop skips it.
            owners[i].buffer = VK_NULL_HANDLE;
        }
        state.ResumeTiming();

        benchmark::DoNotOptimize(manager->defragmentation());

        state.PauseTiming();
        moved = bytesMovedIn(g.log->last);
        for (auto& owner : owners) {
            if (owner.buffer != VK_NULL_HANDLE) {
                manager->immediateDeleteBuffer(owner.buffer, owner.allocation);
            }
        }
        // Ends the manager while the clock is stopped and the owners it points to still exist; at
        // the end of the scope owners would go first.
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_moved"] = static_cast<double>(moved);
    state.SetBytesProcessed(state.iterations() * moved);
}
BENCHMARK(BM_DefragmentationRun7MiB)->Unit(benchmark::kMicrosecond);

void BM_Memcpy7MiB(benchmark::State& state) {
    // Equals kMoving x kSize above, 28 x 262144 = 7340032 bytes, so the two rates compare
    // directly.
    constexpr std::size_t kBytes = 7 * 1024 * 1024;
    std::vector<char> from(kBytes, 1);
    std::vector<char> to(kBytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.counters["bytes_moved"] = static_cast<double>(kBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy7MiB)->Unit(benchmark::kMicrosecond);

}  // namespace

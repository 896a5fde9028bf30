/*
 * Exercises the manager that creates, releases and compacts Vulkan buffers and images and hands
 * out command buffers. The decision to compact is first tested on plain heap figures, without a
 * device. The integration tests then share a fixture that builds the manager on the device, queue
 * and command pool of its base and destroys it before them. Buffers created with an owner may be
 * moved by compaction, which tells the owner its new handle and allocation; buffers without one
 * stay where they are.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VulkanTestSupport.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"

namespace {

using varmo::graphics::BufferAllocationInfo;
using varmo::graphics::CommandBufferUtil;
using varmo::graphics::VulkanResourceManager;
using varmo::graphics::buffer::IDefraggableBuffer;
using varmo::common::LogLevel;
using namespace varmo::test::vulkan;

constexpr uint64_t MiB = 1024 * 1024;

VmaBudget budget(uint64_t blockBytes, uint64_t allocationBytes) {
    // Fields other than the two set here stay zero.
    VmaBudget b{};
    b.statistics.blockBytes = blockBytes;
    b.statistics.allocationBytes = allocationBytes;
    return b;
}

// A heap asks for compaction when three things hold together: its blocks exceed 64 MiB, at least
// 64 MiB of them are unused, and its allocated bytes differ from those noted at the last run. One
// such heap is enough: in the row with two, the first has 56 MiB unused and fails, the second has
// 127 MiB and decides.
TEST(VulkanDefragmentNeedTest, HeapQualifiesWithEnoughUnusedBlockBytesThatChanged) {
    struct Case {
        const char* name;
        std::vector<VmaBudget> heaps;
        std::vector<uint64_t> lastAllocationBytes;
        bool needed;
    };
    // The noted bytes matter in each row. Where the blocks are exactly 64 MiB, all 64 are unused
    // and 0 differs from 5, so only the block size can refuse the heap.
    const Case cases[] = {
        {"96 MiB of blocks, 40 allocated: 56 unused", {budget(96 * MiB, 40 * MiB)}, {0}, false},
        {"96 MiB of blocks, 20 allocated: 76 unused", {budget(96 * MiB, 20 * MiB)}, {0}, true},
        {"right after a run: bytes unchanged", {budget(96 * MiB, 20 * MiB)}, {20 * MiB}, false},
        {"after a run the bytes changed", {budget(96 * MiB, 21 * MiB)}, {20 * MiB}, true},
        {"exactly 64 MiB of blocks is not more", {budget(64 * MiB, 0)}, {5}, false},
        {"exactly 64 MiB unused is enough", {budget(96 * MiB, 32 * MiB)}, {0}, true},
        {"one qualifying heap of two", {budget(96 * MiB, 40 * MiB), budget(128 * MiB, 1 * MiB)}, {0, 0}, true},
        {"no heaps", {}, {}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VulkanResourceManager::heapsNeedDefragment(c.heaps, c.lastAllocationBytes), c.needed);
    }
}

// A buffer owner as the vertex and index buffers are: it keeps the handle it
// was last given.
struct Owner final : IDefraggableBuffer {
    void updateBufferInfo(unsigned index, VkBuffer newBuffer, VmaAllocation newAllocation) override {
        // The old handle is saved before it is overwritten, so replaced lists the former handles
        // in order and its length is the number of updates received.
        replaced.push_back(buffer);
        indices.push_back(index);
        buffer = newBuffer;
        allocation = newAllocation;
    }
    VkBuffer buffer = VK_NULL_HANDLE;
    VmaAllocation allocation = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    // The index given at registration, kept apart from indices, which collects what the updates
    // pass back.
    unsigned index = 0;
    std::vector<VkBuffer> replaced;
    std::vector<unsigned> indices;
};

class VulkanResourceManagerIntegration : public VulkanFixture {
protected:
    void SetUp() override {
        VulkanFixture::SetUp();
        // Without a working base there is no device to build on; manager_ then stays null, and
        // resetting it in TearDown does nothing.
        if (HasFatalFailure()) {
            return;
        }
        manager_ = std::make_unique<VulkanResourceManager>(device_.get(), device_->getGraphicsQueue(), pool_);
    }

    void TearDown() override {
        // The manager uses the device and the pool of the base fixture, so it has to go first.
        manager_.reset();
        VulkanFixture::TearDown();
    }

    // A buffer through the manager; host-visible memory is required when asked.
    VkBuffer makeBuffer(VkDeviceSize size, VmaAllocation* allocation, VkMemoryPropertyFlags required,
                        IDefraggableBuffer* owner = nullptr, unsigned index = 0, VmaAllocationInfo* result = nullptr) {
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = size;
        // The transfer flags are needed because tests copy out of these buffers, copy into the
        // readback buffer and fill one with vkCmdFillBuffer.
        info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                     VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VmaAllocationCreateInfo allocationInfo{};
        allocationInfo.usage = VMA_MEMORY_USAGE_CPU_TO_GPU;
        // Narrows the choice to memory types that have all these flags; 0 adds no demand beyond
        // the usage above.
        allocationInfo.requiredFlags = required;
        VkBuffer buffer = VK_NULL_HANDLE;
        // Non-fatal, since a function that returns a value cannot use ASSERT. With the default
        // null owner the buffer takes no part in compaction.
        EXPECT_EQ(manager_->createBuffer(&info, &allocationInfo, &buffer, allocation, owner, index, result),
                  VK_SUCCESS);
        return buffer;
    }

    // The owner's address is handed to the manager and called back during compaction, so the owner
    // must stay in place while its buffer is registered.
    void makeOwned(Owner& owner, VkDeviceSize size, unsigned index, VkMemoryPropertyFlags required) {
        owner.size = size;
        owner.index = index;
        owner.buffer = makeBuffer(size, &owner.allocation, required, &owner, index);
    }

    // Distinct words per buffer, so a buffer read from the wrong place shows.
    static uint32_t pattern(unsigned buffer, std::size_t word) {
        // Arithmetic wraps to 32 bits. Buffer 0 holds 0x01000193 at word 0 and 0x9F377822 at word
        // 1, while buffer 1 starts with 0x02000326. Because the word multiplier is odd, no two
        // words of one buffer are equal, so shifted data shows up as well.
        return (buffer + 1) * 0x01000193u ^ static_cast<uint32_t>(word * 2654435761u);
    }

    // The allocation must be mappable. Only whole words are written: 256 KiB gives 65536 of them,
    // and a remainder below four bytes would stay unset.
    void fill(VmaAllocation allocation, VkDeviceSize size, unsigned id) {
        void* data = nullptr;
        ASSERT_EQ(manager_->mapMemory(allocation, &data), VK_SUCCESS);
        auto* words = static_cast<uint32_t*>(data);
        for (std::size_t w = 0; w < size / 4; ++w) {
            words[w] = pattern(id, w);
        }
        manager_->unmapMemory(allocation);
    }

    // Copies each source buffer through its handle on the GPU into one
    // host-visible buffer and answers the words read back.
    std::vector<uint32_t> readThroughHandles(std::vector<std::pair<VkBuffer, VkDeviceSize>> const& sources) {
        VkDeviceSize total = 0;
        for (auto const& source : sources) {
            total += source.second;
        }
        VmaAllocation readbackAllocation = VK_NULL_HANDLE;
        // Made without an owner, so this temporary buffer is never registered for compaction.
        VkBuffer readback = makeBuffer(total, &readbackAllocation, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        EXPECT_EQ(manager_->allocCommandBuffer(&cmd), VK_SUCCESS);
        EXPECT_EQ(CommandBufferUtil::BeginCommandBuffer(cmd), VK_SUCCESS);
        VkDeviceSize offset = 0;
        for (auto const& source : sources) {
            // Reads each source from its start and packs it behind the previous one. With sources
            // of 256 KiB the second lands at byte 262144, which is word 65536 of the result.
            VkBufferCopy region{0, offset, source.second};
            vkCmdCopyBuffer(cmd, source.first, readback, 1, &region);
            offset += source.second;
        }
        EXPECT_EQ(CommandBufferUtil::EndCommandBuffer(cmd), VK_SUCCESS);
        EXPECT_EQ(manager_->submitCommandBuffer(&cmd), VK_SUCCESS);
        // The copy has to be finished before the memory is mapped and read.
        waitIdle();

        std::vector<uint32_t> words(total / 4);
        void* data = nullptr;
        EXPECT_EQ(manager_->mapMemory(readbackAllocation, &data), VK_SUCCESS);
        std::memcpy(words.data(), data, total);
        manager_->unmapMemory(readbackAllocation);
        // Immediate deletion is possible because the device is idle by now.
        manager_->immediateDeleteBuffer(readback, readbackAllocation);
        return words;
    }

    uint32_t allocationCount() {
        VmaTotalStatistics total{};
        // Counts buffers and images alike across all memory types, so four of each give 8.
        vmaCalculateStatistics(manager_->getAllocator(), &total);
        return total.total.statistics.allocationCount;
    }

    std::unique_ptr<VulkanResourceManager> manager_;
};

// Creates an image through the manager and a view directly through Vulkan. The caller owns both
// and the allocation, and passes all three to delayedDeleteImage.
VkImage makeImage(VulkanResourceManager& manager, uint32_t side, VmaAllocation* allocation, VkImageView* view) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    info.extent = {side, side, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VmaAllocationCreateInfo allocationInfo{};
    allocationInfo.usage = VMA_MEMORY_USAGE_GPU_ONLY;
    VkImage image = VK_NULL_HANDLE;
    EXPECT_EQ(manager.createImage(&info, &allocationInfo, &image, allocation), VK_SUCCESS);

    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = info.format;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    EXPECT_EQ(vkCreateImageView(manager.getDevice(), &viewInfo, nullptr, view), VK_SUCCESS);
    return image;
}

TEST_F(VulkanResourceManagerIntegration, ReleaseByFrameIndexDestroysMatchesAndKeepsTheRestInOrder) {
    // Frame 0 stands at positions 0 and 2, so releasing it removes entries that are not neighbours
    // and must leave 1 and 3 in their order.
    unsigned const frames[] = {0, 1, 0, 2};
    VkBuffer buffers[4];
    VkImage images[4];
    Owner owner;
    for (unsigned i = 0; i < 4; ++i) {
        VmaAllocation allocation = VK_NULL_HANDLE;
        // The second buffer takes part in compaction until it is released.
        buffers[i] = makeBuffer(1024 * (i + 1), &allocation, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                i == 1 ? &owner : nullptr, 0);
        EXPECT_EQ(manager_->isRegisteredForDefragment(buffers[i]), i == 1);
        manager_->delayedDeleteBuffer(buffers[i], allocation, frames[i]);
        // Release ends the registration at once, although the buffer itself lives until its frame
        // comes round.
        EXPECT_FALSE(manager_->isRegisteredForDefragment(buffers[i]));

        VkImageView view = VK_NULL_HANDLE;
        images[i] = makeImage(*manager_, 16 * (i + 1), &allocation, &view);
        manager_->delayedDeleteImage(images[i], view, allocation, frames[i]);
    }
    // Nothing has been freed yet: four buffers and four images wait for their frames.
    EXPECT_EQ(allocationCount(), 8u);

    // Frees two buffers and two images, taking the count from 8 to 4.
    manager_->autoReleaseResources(0);
    EXPECT_EQ(allocationCount(), 4u);
    auto const& pendingBuffers = manager_->getPendingBuffers();
    ASSERT_EQ(pendingBuffers.size(), 2u);
    EXPECT_EQ(pendingBuffers[0].buffer, buffers[1]);
    EXPECT_EQ(pendingBuffers[0].frameIndex, 1u);
    EXPECT_EQ(pendingBuffers[1].buffer, buffers[3]);
    EXPECT_EQ(pendingBuffers[1].frameIndex, 2u);
    auto const& pendingImages = manager_->getPendingImages();
    ASSERT_EQ(pendingImages.size(), 2u);
    EXPECT_EQ(pendingImages[0].image, images[1]);
    EXPECT_EQ(pendingImages[1].image, images[3]);

    // No entry carries frame 5, so nothing may be freed.
    manager_->autoReleaseResources(5);
    EXPECT_EQ(allocationCount(), 4u);
    // Frees the last buffer and the last image, leaving the pair queued for frame 1.
    manager_->autoReleaseResources(2);
    EXPECT_EQ(allocationCount(), 2u);
    ASSERT_EQ(manager_->getPendingBuffers().size(), 1u);
    EXPECT_EQ(manager_->getPendingBuffers()[0].buffer, buffers[1]);
    // What is left goes with the manager; the fixture fails on anything alive.
}

// Each list entry pairs a round count with its command buffer. With 3 swap chain images a buffer
// survives three rounds and is freed in the fourth.
TEST_F(VulkanResourceManagerIntegration, CommandBufferLivesThroughImageCountPlusOneRounds) {
    manager_->setSwapChainImageCount(3);
    VkCommandBuffer a = VK_NULL_HANDLE;
    VkCommandBuffer b = VK_NULL_HANDLE;
    VkCommandBuffer c = VK_NULL_HANDLE;
    ASSERT_EQ(manager_->allocCommandBuffer(&a), VK_SUCCESS);
    ASSERT_EQ(manager_->allocCommandBuffer(&b), VK_SUCCESS);
    for (int round = 1; round <= 3; ++round) {
        manager_->autoReleaseCommandBuffers();
        ASSERT_EQ(manager_->getCommandBuffers().size(), 2u) << round;
    }
    // Allocated after three rounds, so its count starts from zero while the two older buffers
    // stand at their limit.
    ASSERT_EQ(manager_->allocCommandBuffer(&c), VK_SUCCESS);
    // The fourth round frees both old buffers, side by side in the list.
    manager_->autoReleaseCommandBuffers();
    ASSERT_EQ(manager_->getCommandBuffers().size(), 1u);
    EXPECT_EQ(manager_->getCommandBuffers()[0].second, c);
    // The round that freed the older buffers was the first for this one.
    EXPECT_EQ(manager_->getCommandBuffers()[0].first, 1u);
    for (int round = 2; round <= 3; ++round) {
        manager_->autoReleaseCommandBuffers();
    }
    EXPECT_EQ(manager_->getCommandBuffers().size(), 1u);
    // This is the fourth round for the remaining buffer, so the list ends up empty.
    manager_->autoReleaseCommandBuffers();
    EXPECT_TRUE(manager_->getCommandBuffers().empty());
}

TEST_F(VulkanResourceManagerIntegration, ResetCommandPoolFreesEveryBufferAndThePoolStaysUsable) {
    VkCommandBuffer buffers[3];
    for (auto& buffer : buffers) {
        ASSERT_EQ(manager_->allocCommandBuffer(&buffer), VK_SUCCESS);
    }
    // Only the first buffer is recorded and submitted; the other two are never begun, and the
    // reset has to free them all the same.
    ASSERT_EQ(CommandBufferUtil::BeginCommandBuffer(buffers[0]), VK_SUCCESS);
    ASSERT_EQ(CommandBufferUtil::EndCommandBuffer(buffers[0]), VK_SUCCESS);
    ASSERT_EQ(manager_->submitCommandBuffer(&buffers[0]), VK_SUCCESS);
    // A pool must not be reset while one of its command buffers is still executing.
    waitIdle();

    manager_->resetCommandPool();
    EXPECT_TRUE(manager_->getCommandBuffers().empty());
    // Recording and submitting a fresh buffer shows that the pool itself outlived the reset.
    VkCommandBuffer again = VK_NULL_HANDLE;
    ASSERT_EQ(manager_->allocCommandBuffer(&again), VK_SUCCESS);
    ASSERT_EQ(CommandBufferUtil::BeginCommandBuffer(again), VK_SUCCESS);
    ASSERT_EQ(CommandBufferUtil::EndCommandBuffer(again), VK_SUCCESS);
    ASSERT_EQ(manager_->submitCommandBuffer(&again), VK_SUCCESS);
    waitIdle();
}

TEST_F(VulkanResourceManagerIntegration, StatsLogsTheAllocatedBytes) {
    VkDeviceSize total = 0;
    std::vector<std::pair<VkBuffer, VmaAllocation>> made;
    for (VkDeviceSize size : {VkDeviceSize{1000}, VkDeviceSize{65536}, VkDeviceSize{300000}}) {
        VmaAllocation allocation = VK_NULL_HANDLE;
        VmaAllocationInfo info{};
        VkBuffer buffer = makeBuffer(size, &allocation, 0, nullptr, 0, &info);
        EXPECT_GE(info.size, size);
        // Adds up the sizes really allocated, which may be larger than those requested, because
        // the logged total counts the former.
        total += info.size;
        made.emplace_back(buffer, allocation);
    }
    manager_->stats();
    EXPECT_EQ(log_->count("[I][Z4rCore] Total Vulkan Memory Usage : " + std::to_string(total)), 1u);
    for (auto const& [buffer, allocation] : made) {
        manager_->immediateDeleteBuffer(buffer, allocation);
    }
}

// Holes in the first memory block and owned host-visible buffers in the
// second: compaction moves the latter down, and every owned buffer is rebuilt.
TEST_F(VulkanResourceManagerIntegration, DefragmentationMovesOwnedBuffersAndKeepsTheirBytes) {
    constexpr unsigned kCount = 40;
    constexpr VkDeviceSize kSize = 256 * 1024;
    // Sized once and never grown, because growing would move the owners whose addresses the
    // manager holds.
    std::vector<Owner> owners(kCount);
    for (unsigned i = 0; i < kCount; ++i) {
        makeOwned(owners[i], kSize, i, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_TRUE(manager_->isRegisteredForDefragment(owners[i].buffer));
        fill(owners[i].allocation, kSize, i);
    }
    // Owned, but its allocation does not require host-visible memory: it
    // must stay put even where that memory is host-visible.
    Owner pinned;
    makeOwned(pinned, kSize, 7, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    EXPECT_FALSE(manager_->isRegisteredForDefragment(pinned.buffer));
    // Pattern number 1000 lies outside 0 to 39, so these bytes cannot be taken for those of
    // another buffer here.
    fill(pinned.allocation, kSize, 1000);
    VmaAllocationInfo pinnedBefore{};
    manager_->getAllocationInfo(pinned.allocation, &pinnedBefore);

    std::vector<Owner*> kept;
    for (unsigned i = 0; i < kCount; ++i) {
        // Frees the 16 even buffers below 32. What stays is the 16 odd ones among them and all of
        // 32 to 39, 24 in total, with holes in front for the later ones to move into.
        if (i % 2 == 0 && i < 32) {
            manager_->immediateDeleteBuffer(owners[i].buffer, owners[i].allocation);
        } else {
            kept.push_back(&owners[i]);
        }
    }
    // Places and handles are noted now, since compaction overwrites the handle in each owner.
    std::vector<VmaAllocationInfo> before(kept.size());
    std::vector<VkBuffer> oldHandles;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        manager_->getAllocationInfo(kept[k]->allocation, &before[k]);
        oldHandles.push_back(kept[k]->buffer);
    }

    log_->clear();
    EXPECT_TRUE(manager_->defragmentation());

    unsigned moved = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        Owner const& owner = *kept[k];
        SCOPED_TRACE(owner.index);
        // Exactly one update per kept owner, including those whose memory stays in place: they get
        // a new handle too.
        ASSERT_EQ(owner.replaced.size(), 1u);
        EXPECT_EQ(owner.replaced[0], oldHandles[k]);
        EXPECT_NE(owner.buffer, oldHandles[k]);
        EXPECT_NE(owner.buffer, VK_NULL_HANDLE);
        EXPECT_EQ(owner.indices[0], owner.index);
        EXPECT_TRUE(manager_->isRegisteredForDefragment(owner.buffer));
        EXPECT_FALSE(manager_->isRegisteredForDefragment(oldHandles[k]));
        VmaAllocationInfo after{};
        manager_->getAllocationInfo(owner.allocation, &after);
        // Both memory and offset are compared, because a buffer moved to another block can land on
        // the same offset.
        moved += (after.deviceMemory != before[k].deviceMemory || after.offset != before[k].offset) ? 1 : 0;
    }
    EXPECT_GT(moved, 0u);
    EXPECT_TRUE(pinned.replaced.empty());
    VmaAllocationInfo pinnedAfter{};
    manager_->getAllocationInfo(pinned.allocation, &pinnedAfter);
    EXPECT_EQ(pinnedAfter.deviceMemory, pinnedBefore.deviceMemory);
    EXPECT_EQ(pinnedAfter.offset, pinnedBefore.offset);

    auto const lines = log_->lines();
    // Bytes and count must agree with the moves observed above: 16 moves, for example, would read
    // 4194304 bytes. The number of freed blocks is left open, so the text is matched only as a
    // prefix.
    std::string const summary = "[W][Z4rCore] Defragmentation..\nBytes moved : " + std::to_string(moved * kSize) +
                                "\nAllocations moved : " + std::to_string(moved) + "\nMemoryBlocks freed : ";
    bool logged = false;
    for (auto const& line : lines) {
        // Searching backwards from position 0 can only match at the start of the line, which makes
        // this a prefix test.
        logged |= line.level == LogLevel::Warning && line.text.rfind(summary, 0) == 0;
    }
    EXPECT_TRUE(logged) << "expected a line starting with: " << summary;

    // Every pattern reads back intact through the handle its owner holds now.
    std::vector<std::pair<VkBuffer, VkDeviceSize>> sources;
    for (Owner const* owner : kept) {
        sources.emplace_back(owner->buffer, kSize);
    }
    // Appended last, so the pinned buffer sits at position kept.size() in the words read back.
    sources.emplace_back(pinned.buffer, kSize);
    std::vector<uint32_t> const words = readThroughHandles(sources);
    std::size_t const perBuffer = kSize / 4;
    // The bound includes kept.size() on purpose: that extra round checks the pinned buffer under
    // its number 1000.
    for (std::size_t k = 0; k <= kept.size(); ++k) {
        unsigned const id = k < kept.size() ? kept[k]->index : 1000;
        for (std::size_t w = 0; w < perBuffer; ++w) {
            // Fatal, so one wrong buffer does not report up to 65536 words.
            ASSERT_EQ(words[k * perBuffer + w], pattern(id, w)) << "buffer " << id << " word " << w;
        }
    }

    for (Owner* owner : kept) {
        // No frame is released after this, so these buffers stay queued until the manager is
        // destroyed.
        manager_->delayedDeleteBuffer(owner->buffer, owner->allocation, 0);
    }
    manager_->immediateDeleteBuffer(pinned.buffer, pinned.allocation);
}

TEST_F(VulkanResourceManagerIntegration, DefragmentationWithNothingRegisteredMovesNothing) {
    // Without any buffer at all, then with unowned buffers around holes.
    EXPECT_FALSE(manager_->defragmentation());
    // The summary is logged even when nothing moves. The log is not cleared in this test, so the
    // same check further down expects 2.
    EXPECT_EQ(log_->count("Defragmentation..\nBytes moved : 0\nAllocations moved : 0"), 1u);

    std::vector<std::pair<VkBuffer, VmaAllocation>> buffers(40);
    for (auto& [buffer, allocation] : buffers) {
        buffer = makeBuffer(256 * 1024, &allocation, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    }
    for (std::size_t i = 0; i < 32; i += 2) {
        manager_->immediateDeleteBuffer(buffers[i].first, buffers[i].second);
        // Null marks a buffer as already deleted, so the clean-up loop at the end skips it.
        buffers[i].first = VK_NULL_HANDLE;
    }
    EXPECT_FALSE(manager_->defragmentation());
    EXPECT_EQ(log_->count("Defragmentation..\nBytes moved : 0\nAllocations moved : 0"), 2u);
    for (auto const& [buffer, allocation] : buffers) {
        if (buffer != VK_NULL_HANDLE) {
            manager_->immediateDeleteBuffer(buffer, allocation);
        }
    }
}

// Over 64 MiB of blocks with over 64 MiB of them unused asks for compaction;
// right after a run it does not, until the allocated bytes change.
TEST_F(VulkanResourceManagerIntegration, NeedForDefragmentationFollowsTheHeapFigures) {
    EXPECT_FALSE(manager_->isNeedDefragment());
    // 136 buffers of 1 MiB fill their blocks well enough that the first check after them still
    // refuses.
    std::vector<std::pair<VkBuffer, VmaAllocation>> buffers(136);
    for (auto& [buffer, allocation] : buffers) {
        buffer = makeBuffer(MiB, &allocation, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    }
    EXPECT_FALSE(manager_->isNeedDefragment());
    // Deleting every other buffer leaves 68 MiB allocated. As long as the blocks keep their 136
    // MiB, at least 68 are unused, which is over the limit of 64.
    for (std::size_t i = 0; i < buffers.size(); i += 2) {
        manager_->immediateDeleteBuffer(buffers[i].first, buffers[i].second);
        buffers[i].first = VK_NULL_HANDLE;
    }
    EXPECT_TRUE(manager_->isNeedDefragment());

    // The run notes the allocated bytes of each heap, and as long as they stay the same the answer
    // is no.
    manager_->defragmentation();
    EXPECT_FALSE(manager_->isNeedDefragment());
    ASSERT_EQ(manager_->getHeapAllocationBytes().size(), manager_->getHeapCount());

    // 4096 bytes are enough to turn the answer, because the noted figure only has to differ, by
    // whatever amount.
    VmaAllocation extra = VK_NULL_HANDLE;
    VkBuffer extraBuffer = makeBuffer(4096, &extra, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    EXPECT_TRUE(manager_->isNeedDefragment());

    manager_->immediateDeleteBuffer(extraBuffer, extra);
    for (auto const& [buffer, allocation] : buffers) {
        if (buffer != VK_NULL_HANDLE) {
            manager_->immediateDeleteBuffer(buffer, allocation);
        }
    }
}

// The manager goes while the GPU still fills a released buffer from one of
// its command buffers: it must wait, then free both.
TEST_F(VulkanResourceManagerIntegration, DestructionWaitsForTheDeviceAndFreesEverything) {
    VmaAllocation allocation = VK_NULL_HANDLE;
    VkBuffer buffer = makeBuffer(32 * MiB, &allocation, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    ASSERT_EQ(manager_->allocCommandBuffer(&cmd), VK_SUCCESS);
    ASSERT_EQ(CommandBufferUtil::BeginCommandBuffer(cmd), VK_SUCCESS);
    // Eight fills of 32 MiB write 256 MiB in all, which gives the GPU work that can outlast the
    // calls below.
    for (int i = 0; i < 8; ++i) {
        vkCmdFillBuffer(cmd, buffer, 0, VK_WHOLE_SIZE, static_cast<uint32_t>(i));
    }
    ASSERT_EQ(CommandBufferUtil::EndCommandBuffer(cmd), VK_SUCCESS);
    ASSERT_EQ(manager_->submitCommandBuffer(&cmd), VK_SUCCESS);
    // Queued for a frame that is never released here, so freeing the buffer is left to the
    // manager's destruction.
    manager_->delayedDeleteBuffer(buffer, allocation, 1);

    VmaAllocation imageAllocation = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkImage image = makeImage(*manager_, 64, &imageAllocation, &view);
    manager_->delayedDeleteImage(image, view, imageAllocation, 2);

    // There is deliberately no wait before this line: the destructor itself has to wait for the
    // submitted fills.
    manager_.reset();
    // In-use destruction, leaked buffers, images, views or memory all
    // surface as validation or leak lines, which fail the fixture.
}

// An allocation still held when the manager goes is reported, not fatal.
TEST_F(VulkanResourceManagerIntegration, AllocationStillHeldAtDestructionIsLogged) {
    VmaAllocation allocation = VK_NULL_HANDLE;
    VkBuffer buffer = makeBuffer(4096, &allocation, 0);
    // The allocation is still held at this point, and its handle must not be used afterwards.
    manager_.reset();
    EXPECT_GE(log_->count("Unfreed Vulkan memory"), 1u);
    // Only the buffer object is left, and it is destroyed directly through the device because the
    // manager is gone.
    vkDestroyBuffer(device_->getDevice(), buffer, nullptr);
    // The leak report was expected, so it is removed before the fixture looks through the log for
    // such lines.
    log_->clear();
}

}  // namespace

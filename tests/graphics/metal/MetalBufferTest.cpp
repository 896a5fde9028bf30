/*
 * Exercises the Metal vertex, index, streaming and uniform buffers on an engine fixture, reading
 * the Metal memory back after each step. Small helpers make layouts and counted bytes and copy
 * buffer contents into vectors, so that whole buffers compare in one line. Tests that depend on
 * frame slots start the engine and render: each render moves the current slot on by one, in the
 * order 0, 1, 2, 0. Streaming uploads write the current slot, makeSync brings the slot of a later
 * frame up to date, and destroyed buffers are held until their slot comes round again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/metal/MetalGraphicsTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/metal/MetalBuffers.h"
#include "varmo/graphics/metal/MetalResourceManager.h"

namespace varmo::test::metal {
namespace {

using base::container::ByteArray;
using buffer::MetalIndexBuffer;
using buffer::MetalStreamIndexBuffer;
using buffer::MetalStreamVertexBuffer;
using buffer::MetalUniformBuffer;
using buffer::MetalVertexBuffer;
using buffer::UniformBlockType;
using buffer::VertexComponent;

using MetalBufferTest = MetalGraphicsTest;

// The attribute list stays empty because these tests depend on the vertex size alone, which drives
// the count and byte arithmetic.
std::shared_ptr<VertexComponent const> layout(std::int32_t vertexSize) {
    return std::make_shared<VertexComponent const>(vertexSize, std::vector<buffer::VertexAttribute>{});
}

// `length` valid bytes counting up from `first`.
std::shared_ptr<ByteArray> bytes(unsigned length, std::uint8_t first = 1) {
    auto data = std::make_shared<ByteArray>(length);
    for (unsigned i = 0; i < length; ++i) {
        // The cast wraps past 255. The longest run here is 120 bytes from 1, so no uploaded byte
        // is zero and written memory can't be mistaken for untouched memory.
        data->writeUint8(static_cast<std::uint8_t>(first + i));
    }
    return data;
}

// Takes a copy, so a result kept by a test doesn't change when the buffer is written later. A null
// buffer gives an empty vector, which differs from a buffer full of zeros.
std::vector<std::uint8_t> contentsOf(std::shared_ptr<MTLBuffer> const& buffer) {
    if (!buffer) {
        return {};
    }
    auto const* begin = static_cast<std::uint8_t const*>(buffer->contents());
    return {begin, begin + buffer->length()};
}

// Takes the full length from the start of the array, whatever part of it an upload has used.
std::vector<std::uint8_t> range(std::shared_ptr<ByteArray> const& data) {
    return {data->getBegin(), data->getBegin() + data->getLength()};
}

// Three sources of a count are told apart: byte length divided by vertex size, the size of the
// last streaming upload, and the number given to an index buffer's constructor.
TEST_F(MetalBufferTest, CountsFollowTheLayoutTheUploadsOrTheConstructor) {
    auto& device = *engine->device;
    MetalVertexBuffer fixed(&device, 96);
    // With no layout yet there is no vertex size to divide by: the count is 0 and the element size
    // falls back to 1. Setting a 12-byte layout turns 96 bytes into 8 vertices.
    EXPECT_EQ(fixed.getCount(), 0u);
    EXPECT_EQ(fixed.getElementSize(), 1u);
    fixed.setVertexComponent(layout(12));
    EXPECT_EQ(fixed.getCount(), 8u);
    EXPECT_EQ(fixed.getElementSize(), 12u);
    EXPECT_EQ(fixed.getByteLength(), 96u);
    EXPECT_EQ(fixed.getUsageType(), BufferUsageType::StaticDraw);
    EXPECT_EQ(fixed.getHandle(), 0u);
    ASSERT_TRUE(fixed.getMtlBuffer());
    EXPECT_EQ(fixed.getMtlBuffer()->length(), 96u);
    EXPECT_EQ(fixed.getMtlBuffer()->storageMode(), MTLStorageModeShared);

    MetalStreamVertexBuffer stream(&device, 96);
    stream.setVertexComponent(layout(12));
    EXPECT_EQ(stream.getCount(), 8u);
    stream.upload(bytes(60), 0, 5);
    // Before the upload the count is the capacity, 96 / 12 = 8; afterwards it is the 5 vertices
    // uploaded, though the storage is still 96 bytes.
    EXPECT_EQ(stream.getCount(), 5u);
    EXPECT_EQ(stream.getUsageType(), BufferUsageType::StreamDraw);
    EXPECT_EQ(stream.getSlotBuffers().size(), 3u);

    MetalStreamIndexBuffer indices(&device, 2, 300);
    indices.upload(bytes(20), 0, 10);
    // Unlike the vertex stream, an index stream keeps its constructor count: uploading 10 indices
    // leaves 300, and the byte length stays 300 * 2 = 600.
    EXPECT_EQ(indices.getCount(), 300u);
    EXPECT_EQ(indices.getByteLength(), 600u);
    EXPECT_EQ(indices.getDataType(), DataType::UInt16);

    MetalIndexBuffer bytesIndices(&device, 1, 50);
    // The data type doesn't follow the element size. Byte length does: 50 indices of 1 byte take
    // 50 bytes.
    EXPECT_EQ(bytesIndices.getDataType(), DataType::UInt16);
    EXPECT_EQ(bytesIndices.getElementSize(), 1u);
    EXPECT_EQ(bytesIndices.getByteLength(), 50u);
}

TEST_F(MetalBufferTest, UploadsLandAtTheirByteOffset) {
    auto& device = *engine->device;
    MetalVertexBuffer vertices(&device, 48);
    vertices.setVertexComponent(layout(12));
    auto data = bytes(48);
    // The offset is in bytes but the count is in vertices, so this copies 2 * 12 = 24 bytes, from
    // byte 24 up to byte 48.
    vertices.upload(data, 24, 2);
    // The offset applies to the source as well as the target: the array's position is moved to 24,
    // and source bytes 24 to 47 land at the same places in the buffer.
    EXPECT_EQ(data->getPosition(), 24u);
    auto const written = contentsOf(vertices.getMtlBuffer());
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + 24), std::vector<std::uint8_t>(24, 0));
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 24, written.end()),
              std::vector<std::uint8_t>(data->getBegin() + 24, data->getBegin() + 48));

    MetalIndexBuffer indices(&device, 2, 4);
    indices.upload(bytes(8), 0, 4);
    EXPECT_EQ(contentsOf(indices.getMtlBuffer()), range(bytes(8)));
}

// Counts and offsets come from tile data: a range past the Metal buffer or
// past the data is refused whole, with a log line, never copied in part.
TEST_F(MetalBufferTest, UploadsOutsideTheBufferOrTheDataAreRefused) {
    // An upload is accepted only if offset plus count times element size fits both the buffer and
    // the data. For vertices, 84 + 12 = 96 just fits, while 90 + 12 = 102 does not. A count of 0
    // is no excuse for an offset of 200. The wrapping count is the subtle one: 0x15555556 * 12 is
    // 2^32 + 8, which 32-bit arithmetic would see as 8 bytes and let through.
    struct Case {
        char const* name;
        unsigned dataLength;
        unsigned offset;
        unsigned count;
        bool accepted;
    };
    // 96-byte buffers of 12-byte vertices or 2-byte indices.
    std::vector<Case> const vertexCases = {
        {"fills the buffer exactly", 96, 84, 1, true},
        {"one vertex too many", 108, 0, 9, false},
        {"runs past the end from an offset", 120, 90, 1, false},
        {"data shorter than the count", 48, 0, 5, false},
        {"offset past the data", 48, 200, 0, false},
        {"count that wraps 32 bits", 96, 0, 0x15555556u, false},
    };
    // The same limits with 2-byte elements: 94 + 2 = 96 fits, 49 * 2 = 98 is past the buffer, and
    // 6 * 2 = 12 is more than the 10 bytes of data. Here 0x80000000 * 2 is exactly 2^32, which
    // would wrap to a length of 0.
    std::vector<Case> const indexCases = {
        {"fills the buffer exactly", 96, 94, 1, true},
        {"one index too many", 98, 0, 49, false},
        {"data shorter than the count", 10, 0, 6, false},
        {"count that wraps 32 bits", 96, 0, 0x80000000u, false},
    };
    auto& device = *engine->device;
    // Generic because the four buffer classes are checked through the same upload and getMtlBuffer
    // calls. It must return void, since a failing ASSERT returns from the lambda, and it needs a
    // buffer nobody has written, since a refusal is proved by the contents still being zero.
    auto check = [&](auto& buffer, Case const& c) {
        SCOPED_TRACE(c.name);
        // One capture for each call, so a refusal logged for an earlier case can't count for this
        // one.
        LogCapture log;
        auto data = bytes(c.dataLength);
        EXPECT_NO_THROW(buffer.upload(data, c.offset, c.count));
        auto const written = contentsOf(buffer.getMtlBuffer());
        ASSERT_EQ(written.size(), 96u);
        if (c.accepted) {
            // Checks only that something was written; the exact placement is covered by the byte
            // offset test.
            EXPECT_NE(written, std::vector<std::uint8_t>(96, 0));
            EXPECT_FALSE(log.contains("refused"));
        } else {
            EXPECT_EQ(written, std::vector<std::uint8_t>(96, 0));
            EXPECT_TRUE(log.contains("refused"));
        }
    };
    for (auto const& c : vertexCases) {
        MetalVertexBuffer fixed(&device, 96);
        fixed.setVertexComponent(layout(12));
        check(fixed, c);
        MetalStreamVertexBuffer stream(&device, 96);
        stream.setVertexComponent(layout(12));
        check(stream, c);
        if (!c.accepted) {
            // A refused upload is no upload: the count and the slots stay.
            EXPECT_EQ(stream.getCount(), 8u);
            // -1 means that no slot has been written yet. If a refused upload set a slot, makeSync
            // would later copy from memory that never received the data.
            EXPECT_EQ(stream.getLastWrittenSlot(), -1);
        }
    }
    for (auto const& c : indexCases) {
        MetalIndexBuffer fixed(&device, 2, 48);
        check(fixed, c);
        MetalStreamIndexBuffer stream(&device, 2, 48);
        check(stream, c);
    }

    MetalUniformBuffer uniforms(&device, UniformBlockType::Fixed, 64, 1);
    std::vector<std::uint8_t> const block(8, 0x7F);
    LogCapture log;
    // Offset and size are both bytes here: 60 + 8 = 68 runs past the 64-byte block, while 56 + 8 =
    // 64 below ends on its last byte, index 63. The refused update goes first, while the block is
    // still all zeros.
    uniforms.update(60, 8, block.data());
    EXPECT_TRUE(log.contains("refused"));
    EXPECT_EQ(contentsOf(uniforms.getBuffer()), std::vector<std::uint8_t>(64, 0));
    uniforms.update(56, 8, block.data());
    EXPECT_EQ(contentsOf(uniforms.getBuffer())[63], 0x7F);
}

// Each slot catches up with the latest upload once, from the slot written.
TEST_F(MetalBufferTest, StreamingBuffersCatchUpOncePerSlotFromTheLatestUpload) {
    engine->start();
    // The first render lands in slot 0, so the uploads below are written there.
    engine->render({screenView()});
    ASSERT_EQ(manager().getCurrentSwapchainIndex(), 0u);
    auto& device = *engine->device;
    MetalStreamVertexBuffer vertices(&device, 96);
    vertices.setVertexComponent(layout(12));
    MetalStreamIndexBuffer indices(&device, 2, 48);
    MetalStreamVertexBuffer neverUploaded(&device, 96);
    // Marks slot 0 of a buffer that never gets an upload. If makeSync copied from slot 0 by
    // default instead of checking for a last written slot, these bytes would turn up in slot 1.
    std::memset(neverUploaded.getSlotBuffers()[0]->contents(), 0xAB, 96);

    auto data = bytes(96);
    vertices.upload(data, 0, 8);
    indices.upload(data, 0, 48);
    auto const zero = std::vector<std::uint8_t>(96, 0);
    for (auto const* slots : {&vertices.getSlotBuffers(), &indices.getSlotBuffers()}) {
        EXPECT_EQ(contentsOf((*slots)[0]), range(data));
        // The upload touches the current slot alone, because the GPU may still be reading the
        // others; they fill when their own frame calls makeSync.
        EXPECT_EQ(contentsOf((*slots)[1]), zero);
    }

    engine->render({screenView()});
    ASSERT_EQ(manager().getCurrentSwapchainIndex(), 1u);
    vertices.makeSync();
    indices.makeSync();
    neverUploaded.makeSync();
    // getMtlBuffer follows the current slot, so a pointer taken in one frame must not be reused in
    // the next.
    EXPECT_EQ(vertices.getMtlBuffer(), vertices.getSlotBuffers()[1]);
    EXPECT_EQ(indices.getMtlBuffer(), indices.getSlotBuffers()[1]);
    EXPECT_EQ(contentsOf(neverUploaded.getSlotBuffers()[1]), zero);
    for (auto const* slots : {&vertices.getSlotBuffers(), &indices.getSlotBuffers()}) {
        EXPECT_EQ(contentsOf((*slots)[1]), range(data));
        // Changed behind the buffer's back: a second catch-up would show it.
        static_cast<std::uint8_t*>((*slots)[0]->contents())[0] = 0xEE;
    }
    // Still in slot 1, which has already caught up, so nothing is copied: its first byte stays 1
    // although slot 0 now starts with 0xEE.
    vertices.makeSync();
    indices.makeSync();
    for (auto const* slots : {&vertices.getSlotBuffers(), &indices.getSlotBuffers()}) {
        EXPECT_EQ(contentsOf((*slots)[1])[0], 1u);
    }

    engine->render({screenView()});
    ASSERT_EQ(manager().getCurrentSwapchainIndex(), 2u);
    vertices.makeSync();
    indices.makeSync();
    for (auto const* slots : {&vertices.getSlotBuffers(), &indices.getSlotBuffers()}) {
        EXPECT_EQ(contentsOf((*slots)[2]), contentsOf((*slots)[0]));
        // Tells the source apart: slot 0, where the upload was written, starts with 0xEE, while
        // slot 1, the previous frame's slot, starts with 1. Slot 2 must copy from slot 0.
        EXPECT_EQ(contentsOf((*slots)[2])[0], 0xEE);
    }

    // An upload in slot 2 makes slot 2 the source for the others.
    auto second = bytes(96, 100);
    vertices.upload(second, 0, 8);
    EXPECT_EQ(vertices.getLastWrittenSlot(), 2);
    engine->render({screenView()});
    ASSERT_EQ(manager().getCurrentSwapchainIndex(), 0u);
    vertices.makeSync();
    // Slot 0 was the source of the first round, yet it is now behind: a new upload makes the slots
    // other than its own due for a copy again.
    EXPECT_EQ(contentsOf(vertices.getSlotBuffers()[0]), range(second));
}

TEST_F(MetalBufferTest, UniformBuffersGrowInTheCurrentSlotAndNeverShrink) {
    engine->start();
    engine->render({screenView()});
    auto& device = *engine->device;
    // A growable buffer starts with no storage in the current slot. Its mapped data is then an
    // array of length 0 and not null, so callers may use it without a check.
    MetalUniformBuffer growable(&device, UniformBlockType::Growable, 64, 7);
    EXPECT_EQ(growable.getNumBlocks(), 0u);
    EXPECT_EQ(growable.getSize(), 0u);
    EXPECT_FALSE(growable.getBuffer());
    EXPECT_EQ(growable.getMappedData()->getLength(), 0u);

    growable.resize(4);
    ASSERT_TRUE(growable.getBuffer());
    EXPECT_EQ(growable.getBuffer()->length(), 256u);
    EXPECT_EQ(growable.getSize(), 256u);
    EXPECT_EQ(growable.getNumBlocks(), 4u);
    // Only the current slot got the 4 * 64 = 256 bytes; the others stay null until resize is
    // called in their own frames.
    EXPECT_FALSE(growable.getSlotBuffers()[1]);
    EXPECT_FALSE(growable.getSlotBuffers()[2]);
    auto const grown = growable.getBuffer();
    growable.resize(2);
    // A smaller request keeps both the same Metal buffer and the larger block count, so pointers
    // into it stay valid.
    EXPECT_EQ(growable.getBuffer(), grown);
    EXPECT_EQ(growable.getNumBlocks(), 4u);

    auto mapped = growable.getMappedData();
    EXPECT_EQ(mapped->getLength(), 256u);
    // The mapped array is a view of the Metal memory, not a copy: the float written below shows in
    // the buffer with no upload call.
    EXPECT_EQ(mapped->getBegin(), grown->contents());
    mapped->writeFloat32(2.5f);
    float first = 0.0f;
    std::memcpy(&first, grown->contents(), sizeof first);
    EXPECT_EQ(first, 2.5f);

    engine->render({screenView()});
    // Block count and buffer belong to the slot. After the move to slot 1 both read as empty, so
    // resize has to be called again before writing.
    EXPECT_EQ(growable.getNumBlocks(), 0u);
    EXPECT_FALSE(growable.getBuffer());

    MetalUniformBuffer fixed(&device, UniformBlockType::Fixed, 16, 1);
    EXPECT_EQ(fixed.getType(), UniformBlockType::Fixed);
    EXPECT_EQ(fixed.getBlockSize(), 16u);
    // A fixed buffer has its storage in all three slots from construction, and getSize gives the
    // 16 bytes of one slot, not the sum.
    ASSERT_EQ(fixed.getSlotBuffers().size(), 3u);
    for (auto const& buffer : fixed.getSlotBuffers()) {
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->length(), 16u);
    }
    EXPECT_EQ(fixed.getSize(), 16u);
}

// Each Metal buffer waits for the last slot that can have used it; the
// harness releases a slot's list as the frame moving into it begins.
TEST_F(MetalBufferTest, DestroyedBuffersWaitForTheirSlot) {
    engine->start();
    for (int i = 0; i < 3; ++i) {
        engine->render({screenView()});
    }
    ASSERT_EQ(manager().getCurrentSwapchainIndex(), 2u);
    auto& device = *engine->device;
    // Weak pointers watch the Metal buffers without owning them; a shared pointer here would keep
    // them alive and hide the release.
    std::weak_ptr<MTLBuffer> fixed;
    std::vector<std::weak_ptr<MTLBuffer>> stream;
    std::vector<std::weak_ptr<MTLBuffer>> uniforms;
    {
        // These three are destroyed at the end of the scope, while slot 2 is current. That slot
        // decides how long the non-streaming buffer waits.
        MetalVertexBuffer v(&device, 64);
        MetalStreamIndexBuffer s(&device, 2, 32);
        MetalUniformBuffer u(&device, UniformBlockType::Fixed, 16, 1);
        fixed = v.getMtlBuffer();
        stream.assign(s.getSlotBuffers().begin(), s.getSlotBuffers().end());
        uniforms.assign(u.getSlotBuffers().begin(), u.getSlotBuffers().end());
    }
    // Gives one flag for each slot in slot order, so a single comparison shows which slots have
    // let go.
    auto alive = [](std::vector<std::weak_ptr<MTLBuffer>> const& list) {
        std::vector<bool> out;
        for (auto const& w : list) {
            out.push_back(!w.expired());
        }
        return out;
    };
    EXPECT_FALSE(fixed.expired());
    EXPECT_EQ(alive(stream), (std::vector<bool>{true, true, true}));

    engine->render({screenView()});  // into slot 0
    EXPECT_FALSE(fixed.expired());
    // Each streaming buffer waits in the list of its own slot, so entering slot 0 frees the first
    // one only. The fixed buffer was queued under slot 2 and stays.
    EXPECT_EQ(alive(stream), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(alive(uniforms), (std::vector<bool>{false, true, true}));
    engine->render({screenView()});  // into slot 1
    EXPECT_FALSE(fixed.expired());
    EXPECT_EQ(alive(stream), (std::vector<bool>{false, false, true}));
    engine->render({screenView()});  // into slot 2
    // The fixed buffer goes only when slot 2 begins again, a full round of three frames after it
    // was destroyed.
    EXPECT_TRUE(fixed.expired());
    EXPECT_EQ(alive(stream), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(alive(uniforms), (std::vector<bool>{false, false, false}));

    {
        MetalStreamVertexBuffer s(&device, 32);
        stream.assign(s.getSlotBuffers().begin(), s.getSlotBuffers().end());
    }
    EXPECT_EQ(alive(stream), (std::vector<bool>{true, true, true}));
    // Empties the lists of all slots at once, with no frame needed.
    device.getResourceManager()->clearResources();
    EXPECT_EQ(alive(stream), (std::vector<bool>{false, false, false}));
}

TEST_F(MetalBufferTest, WithoutManagersBuffersGoAtOnce) {
    // With a null second argument the device has no slots to rotate: a streaming buffer gets one
    // Metal buffer instead of three, and there is no list to defer a release to.
    MetalGraphicsDevice bare(engine->info, nullptr);
    std::weak_ptr<MTLBuffer> fixed;
    std::weak_ptr<MTLBuffer> slot0;
    {
        MetalIndexBuffer indices(&bare, 2, 8);
        MetalStreamVertexBuffer vertices(&bare, 16);
        fixed = indices.getMtlBuffer();
        ASSERT_EQ(vertices.getSlotBuffers().size(), 1u);
        slot0 = vertices.getSlotBuffers()[0];
        // Shows the buffer is alive inside the scope, so that its expiry below can only come from
        // the destruction.
        EXPECT_FALSE(slot0.expired());
    }
    EXPECT_TRUE(fixed.expired());
    EXPECT_TRUE(slot0.expired());
}

// Among the usages tried, 35044 alone gives the fixed class; 35040 and 35048 give the streaming
// one, whatever the element size.
TEST_F(MetalBufferTest, DeviceMakesStaticBuffersOnlyForStaticDraw) {
    struct Case {
        DataType type;
        std::int32_t usage;
        bool streaming;
        std::uint32_t elementSize;
    };
    std::vector<Case> const cases = {
        {DataType::UInt8, 35044, false, 1},
        {DataType::UInt8, 35040, true, 1},
        {DataType::UInt16, 35048, true, 2},
        {DataType::UInt16, 35044, false, 2},
    };
    auto& device = *engine->device;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.usage);
        auto made = device.createIndexBuffer(c.type, static_cast<BufferUsageType>(c.usage), 100, false);
        // Both casts are checked, so a buffer that is neither class fails as well as one of the
        // wrong class.
        EXPECT_EQ(std::dynamic_pointer_cast<MetalStreamIndexBuffer>(made) != nullptr, c.streaming);
        EXPECT_EQ(std::dynamic_pointer_cast<MetalIndexBuffer>(made) != nullptr, !c.streaming);
        EXPECT_EQ(made->getElementSize(), c.elementSize);
        EXPECT_EQ(made->getCount(), 100u);
        EXPECT_EQ(made->getByteLength(), 100u * c.elementSize);
        EXPECT_EQ(made->getDataType(), DataType::UInt16);
    }
    // Written out instead of using EXPECT_THROW, because the message is compared too. ADD_FAILURE
    // covers the path where nothing is thrown.
    try {
        device.createIndexBuffer(DataType::UInt32, BufferUsageType::StaticDraw, 100, false);
        ADD_FAILURE() << "32-bit indices were accepted";
    } catch (std::logic_error const& e) {
        EXPECT_EQ(std::string(e.what()), "not support");
    }

    auto const vertexLayout = layout(12);
    for (std::int32_t usage : {35044, 35040, 35048}) {
        SCOPED_TRACE(usage);
        auto made = device.createVertexBuffer(vertexLayout, static_cast<BufferUsageType>(usage), 10, false);
        EXPECT_EQ(std::dynamic_pointer_cast<MetalStreamVertexBuffer>(made) != nullptr, usage != 35044);
        EXPECT_EQ(made->getByteLength(), 120u);
        EXPECT_EQ(made->getCount(), 10u);
        // Compares pointers: the buffer shares the caller's layout object and doesn't make its
        // own.
        EXPECT_EQ(made->getVertexComponent(), vertexLayout);
    }

    // Bytes past 32 bits: refused with a log line, and still a buffer (its
    // callers upload into what they asked for), empty, whose uploads are
    // refused in turn.
    LogCapture log;
    for (std::int32_t usage : {35044, 35040}) {
        SCOPED_TRACE(usage);
        // 0x10000000 vertices of 16 bytes are exactly 2^32 bytes, one more than 32 bits can hold;
        // unchecked, the size would wrap to 0 without a word.
        auto huge = device.createVertexBuffer(layout(16), static_cast<BufferUsageType>(usage), 0x10000000u, false);
        ASSERT_NE(huge, nullptr);
        EXPECT_EQ(huge->getByteLength(), 0u);
        huge->upload(bytes(64), 0, 4);
        EXPECT_EQ(huge->getCount(), 0u);
    }
    // One line for each of the two usages. The full text is matched, so the lines from the refused
    // uploads are not counted.
    EXPECT_EQ(log.count("Vertex buffer of 268435456 vertices of 16 bytes refused: too large."), 2u);
}

}  // namespace
}  // namespace varmo::test::metal

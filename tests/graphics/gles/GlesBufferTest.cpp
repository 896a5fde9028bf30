// Vertex, index and render buffers of the OpenGL ES back end on Mesa: what
// reaches the driver is recorded on the way through.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "GlesTestSupport.h"
#include "RecordingGl.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/gles/GlesBuffers.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::buffer;
using varmo::base::container::ByteArray;
using varmo::test::gles::GlCall;
using varmo::test::gles::RecordingGl;

class GlesBufferIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        recorder_ = std::make_unique<RecordingGl>(&device::GlesFunctions::System());
        context_ = std::make_shared<device::RenderingContextGLES2>(recorder_->table());
        context_->initialize();
    }
    void TearDown() override {
        if (context_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        context_.reset();
        recorder_.reset();
        host_.reset();
    }

    static std::shared_ptr<ByteArray> bytes(unsigned capacity) {
        auto data = std::make_shared<ByteArray>(capacity);
        for (unsigned i = 0; i < capacity; ++i) {
            data->writeUint8(static_cast<unsigned char>(i));
        }
        return data;
    }

    // The (offset, size) of every BufferSubData the driver saw.
    std::vector<std::pair<double, double>> subData() const {
        std::vector<std::pair<double, double>> out;
        for (GlCall const& call : recorder_->calls()) {
            if (call.name == "BufferSubData") {
                out.emplace_back(call.args[1], call.args[2]);
            }
        }
        return out;
    }

    std::unique_ptr<varmo::platform::egl::EglHost> host_;
    std::unique_ptr<RecordingGl> recorder_;
    std::shared_ptr<device::RenderingContextGLES2> context_;
};

TEST_F(GlesBufferIntegration, VertexCountFollowsTheLayout) {
    VertexBuffer buffer(context_, 20, BufferUsageType::StaticDraw);
    EXPECT_NE(buffer.getHandle(), 0u);
    EXPECT_EQ(buffer.getCount(), 0u);
    buffer.setVertexComponent(VertexComponentPreset::GetPT());
    EXPECT_EQ(buffer.getCount(), 1u);
    buffer.setVertexComponent(VertexComponentPreset::GetP());
    EXPECT_EQ(buffer.getCount(), 1u);  // 20 / 12, rounded down
    EXPECT_EQ(*static_cast<unsigned*>(buffer.getBuffer()), buffer.getHandle());
}

TEST_F(GlesBufferIntegration, VertexUploadChecksTheWholeRange) {
    VertexBuffer buffer(context_, 200, BufferUsageType::StreamDraw);
    buffer.setVertexComponent(VertexComponentPreset::GetPT());  // 20 bytes
    struct Case {
        unsigned capacity, offset, count;
        bool written;
    };
    Case const cases[] = {
        {79, 0, 4, false},             // one byte short of 4 vertices
        {80, 0, 4, true},              // exactly 4 vertices
        {100, 20, 4, true},            // the range ends at the data's end
        {100, 40, 4, false},           // offset + size past the data
        {200, 120, 4, true},           // the range ends at the buffer's end
        {400, 140, 4, false},          // past the buffer, inside the data
        {400, 0, 0x0CCCCCCDu, false},  // count × 20 wraps in 32 bits
    };
    for (Case const& c : cases) {
        recorder_->clear();
        buffer.upload(bytes(c.capacity), c.offset, c.count);
        auto const writes = subData();
        if (c.written) {
            ASSERT_EQ(writes.size(), 1u) << c.capacity << " " << c.offset;
            EXPECT_EQ(writes[0].first, c.offset);
            EXPECT_EQ(writes[0].second, c.count * 20.0);
        } else {
            EXPECT_TRUE(writes.empty()) << c.capacity << " " << c.offset << " " << c.count;
        }
    }
}

TEST_F(GlesBufferIntegration, IndexBuffersOfBytesAndShorts) {
    IndexBuffer shorts(context_, DataType::UInt16, 12, BufferUsageType::StaticDraw);
    EXPECT_EQ(shorts.getCount(), 6u);
    EXPECT_EQ(shorts.getElementSize(), 2u);
    IndexBuffer bytes8(context_, DataType::UInt8, 12, BufferUsageType::StaticDraw);
    EXPECT_EQ(bytes8.getCount(), 12u);
    EXPECT_EQ(bytes8.getElementSize(), 1u);
    EXPECT_THROW(IndexBuffer(context_, DataType::UInt32, 12, BufferUsageType::StaticDraw), std::logic_error);
    EXPECT_THROW(IndexBuffer(context_, DataType::Int16, 12, BufferUsageType::StaticDraw), std::logic_error);
}

TEST_F(GlesBufferIntegration, IndexUploadWritesFromTheByteOffset) {
    IndexBuffer buffer(context_, DataType::UInt16, 12, BufferUsageType::StaticDraw);
    auto data = bytes(12);
    recorder_->clear();
    buffer.upload(data, 6, 3);
    ASSERT_EQ(subData().size(), 1u);
    EXPECT_EQ(subData()[0], std::make_pair(6.0, 6.0));
    // The data pointer handed over is the data's byte 6.
    for (GlCall const& call : recorder_->calls()) {
        if (call.name == "BufferSubData") {
            EXPECT_EQ(call.args[3],
                      static_cast<double>(reinterpret_cast<std::uintptr_t>(data->getBegin() + 6)));
        }
    }
    recorder_->clear();
    buffer.upload(data, 8, 3);  // ends 2 bytes past both
    buffer.upload(bytes(4), 0, 3);
    EXPECT_TRUE(subData().empty());
}

TEST_F(GlesBufferIntegration, BuffersFreeTheirObjects) {
    {
        VertexBuffer vertices(context_, 16, BufferUsageType::StaticDraw);
        IndexBuffer indices(context_, DataType::UInt8, 16, BufferUsageType::StaticDraw);
        RenderBuffer render(context_, context_->makeRenderBuffer(4, 4, device::DevicePixelFormat::Depth16), 4,
                            4);
        EXPECT_EQ(render.getWidth(), 4u);
        recorder_->clear();
    }
    EXPECT_EQ(recorder_->count("DeleteBuffers"), 2u);
    EXPECT_EQ(recorder_->count("DeleteRenderbuffers"), 1u);
}

// A large store deleted is given to the next buffer of the same target and
// usage that it holds with at most a quarter to spare, instead of a new one
// the driver would clear; other kinds, sizes it does not hold or would
// waste, and stores past the budget are deleted as before.
TEST_F(GlesBufferIntegration, LargeStoresAreReusedByTheirKindWithinTheBudget) {
    unsigned const large = device::RenderingContextGLES2::kReusedStoreBytes;
    unsigned const keptSize = 2 * large;
    unsigned kept = 0;
    {
        VertexBuffer first(context_, keptSize, BufferUsageType::StaticDraw);
        kept = first.getHandle();
        first.setVertexComponent(VertexComponentPreset::GetPT());
        first.upload(bytes(200), 0, 10);
    }
    EXPECT_EQ(recorder_->count("DeleteBuffers"), 0u);
    EXPECT_EQ(context_->getReusableStoreBytes(), keptSize);

    struct Case {
        char const* what;
        BufferObjectType type;
        unsigned size;
        BufferUsageType usage;
    };
    Case const others[] = {
        {"another usage", BufferObjectType::ArrayBuffer, keptSize, BufferUsageType::StreamDraw},
        {"a larger size", BufferObjectType::ArrayBuffer, keptSize + 1, BufferUsageType::StaticDraw},
        {"half the size", BufferObjectType::ArrayBuffer, large, BufferUsageType::StaticDraw},
        {"another target", BufferObjectType::ElementArrayBuffer, keptSize, BufferUsageType::StaticDraw},
    };
    for (Case const& c : others) {
        unsigned const name = context_->makeBufferObject(c.type, c.size, c.usage);
        EXPECT_NE(name, kept) << c.what;
        context_->deleteBufferObject(c.type, name);
    }

    // An eighth smaller than the kept store: it is taken, whole.
    unsigned const smaller = keptSize - keptSize / 8;
    {
        recorder_->clear();
        VertexBuffer again(context_, smaller, BufferUsageType::StaticDraw);
        EXPECT_EQ(again.getHandle(), kept);
        EXPECT_EQ(recorder_->count("BufferData"), 0u);
        GLint size = 0;
        glBindBuffer(GL_ARRAY_BUFFER, again.getHandle());
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(static_cast<unsigned>(size), keptSize);
        again.setVertexComponent(VertexComponentPreset::GetPT());
        again.upload(bytes(80), 0, 4);
        ASSERT_EQ(subData().size(), 1u);
        EXPECT_EQ(subData()[0], std::make_pair(0.0, 80.0));
    }
    // Handed back, it counts as the store it is.
    std::size_t const othersBytes = 2 * keptSize + (keptSize + 1) + large;
    EXPECT_EQ(context_->getReusableStoreBytes(), keptSize + othersBytes);

    // One store past the budget is deleted.
    unsigned const big = 1024u * 1024u;
    std::size_t const fit =
        (device::RenderingContextGLES2::kReusedStoresBytes - context_->getReusableStoreBytes()) / big;
    std::vector<unsigned> names;
    for (std::size_t i = 0; i <= fit; ++i) {
        names.push_back(
            context_->makeBufferObject(BufferObjectType::ArrayBuffer, big, BufferUsageType::StaticDraw));
    }
    recorder_->clear();
    for (unsigned name : names) {
        context_->deleteBufferObject(BufferObjectType::ArrayBuffer, name);
    }
    EXPECT_EQ(recorder_->count("DeleteBuffers"), 1u);
    EXPECT_LE(context_->getReusableStoreBytes(), device::RenderingContextGLES2::kReusedStoresBytes);

    // The kept stores go with the context: the first one, the other kinds
    // and all 1 MiB ones but the last.
    std::size_t const keptStores = 1 + std::size(others) + names.size() - 1;
    recorder_->clear();
    context_.reset();
    EXPECT_EQ(recorder_->count("DeleteBuffers"), keptStores);
}

}  // namespace

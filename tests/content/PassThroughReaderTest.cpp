// The reader contract as the content manager drives it, with the two
// pass-through readers.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ReaderRig.h"
#include "varmo/content/factory/ReaderFactory.h"
#include "varmo/content/reader/FontTypeReader.h"
#include "varmo/content/reader/TypeReaderBase.h"
#include "varmo/content/reader/TypeReaderToByteArray.h"

namespace varmo::test {
namespace {

using base::container::ByteArray;
using content::factory::ReaderFactory;
using content::reader::ITypeReader;

// Makes a new buffer on each call, so a pointer comparison tells one load from another. If the
// file is missing the buffer is empty, and the cases that expect a font to pass fail.
std::shared_ptr<base::container::ByteArray> fontBytes() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return bytesOf(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

TEST(PassThroughReader, AnswersInsideReadWithTheSameBytesOrTheNullData) {
    struct Case {
        char const* type;
        unsigned int length;
        bool passed;
    };
    // The byte reader reports "byteArray" whatever name the factory is given.
    auto byteReader = ReaderFactory::CreateReaderToByteArray("ignored");
    auto fontReader = ReaderFactory::CreateFontTypeReader("font");
    EXPECT_EQ(byteReader->getContentType().getName(), "byteArray");
    EXPECT_EQ(fontReader->getContentType().getName(), "font");
    // One byte is enough for the byte reader. The length 0 of the passing font is not used, since
    // its bytes come from the font file.
    for (Case const c : {Case{"byteArray", 0, false}, Case{"byteArray", 1, true}, Case{"font", 0, false},
                         Case{"font", 1001, false}, Case{"font", 0, true}}) {
        bool const font = std::string(c.type) == "font";
        auto reader = font ? fontReader : byteReader;
        // A font reader passes only what FreeType opens.
        auto bytes = font && c.passed ? fontBytes() : countingBytes(c.length);
        int calls = 0;
        ReaderRig::ObjectPtr answer;
        reader->read(bytes, std::make_shared<base::command::Command>(),
                     std::make_shared<ITypeReader::Callback>([&](ReaderRig::ObjectPtr result) {
                         ++calls;
                         answer = std::move(result);
                     }));
        EXPECT_EQ(calls, 1) << c.type << " " << c.length;
        // Pointer equality: passing through means the same buffer, not an equal one.
        EXPECT_EQ(answer, c.passed ? ReaderRig::ObjectPtr(bytes) : reader->getNullData())
            << c.type << " " << c.length;
    }
    // The two null data differ: the byte reader's has a buffer of capacity 0,
    // the font reader's none at all.
    auto byteNull = std::dynamic_pointer_cast<ByteArray>(byteReader->getNullData());
    auto fontNull = std::dynamic_pointer_cast<ByteArray>(fontReader->getNullData());
    // Both casts are checked before either pointer is used.
    ASSERT_TRUE(byteNull && fontNull);
    EXPECT_EQ(byteNull->getCapacity(), 0u);
    EXPECT_EQ(fontNull->getLength(), 0u);
    EXPECT_EQ(byteReader->memberwiseClone(), nullptr);
    EXPECT_EQ(fontReader->memberwiseClone(), nullptr);
}

TEST(PassThroughReader, BaseKeepsWhatItIsGivenAndIgnoresTheAddress) {
    content::reader::TypeReaderToByteArray reader;
    EXPECT_EQ(reader.getPriority(), 1);
    EXPECT_EQ(reader.getContentManager(), nullptr);
    reader.setPriority(2);
    reader.setCurrentURL("http://elsewhere.test/x");
    EXPECT_EQ(reader.getPriority(), 2);
    EXPECT_EQ(reader.getContentType().getName(), "byteArray");
    ReaderRig rig;
    // The reader lives on the stack, so the shared pointer gets a deleter that does nothing. It is
    // declared before the rig and so outlives the manager that refers to it.
    rig.manager->addTypeReader(std::shared_ptr<ITypeReader>(&reader, [](ITypeReader*) {}));
    EXPECT_EQ(reader.getContentManager(), rig.manager.get());
    reader.release();
    // Release drops the link to the manager that addTypeReader had set.
    EXPECT_EQ(reader.getContentManager(), nullptr);
    rig.manager->removeTypeReader("byteArray");
}

// Files both readers with the rig's manager before each test. The fixture keeps its own pointers
// to them, so tests can compare results with the null data of the very reader that answered.
class PassThroughReaderContract : public ::testing::Test {
protected:
    PassThroughReaderContract() {
        rig.manager->addTypeReader(byteReader);
        rig.manager->addTypeReader(fontReader);
    }
    ReaderRig rig;
    std::shared_ptr<ITypeReader> byteReader = ReaderFactory::CreateReaderToByteArray("byteArray");
    std::shared_ptr<ITypeReader> fontReader = ReaderFactory::CreateFontTypeReader("font");
};

TEST_F(PassThroughReaderContract, NullDataIsDeliveredButNeitherMemoryCachedNorConfirmed) {
    struct Case {
        char const* type;
        unsigned int length;
        bool nullData;
    };
    // As above, a font that should pass ignores its length for the body; the 0 only goes into the
    // address.
    for (Case const c : {Case{"byteArray", 0, true}, Case{"byteArray", 3, false}, Case{"font", 1000, true},
                         Case{"font", 1001, true}, Case{"font", 0, false}}) {
        // Each case has its own address, so a result cached by one cannot answer the load of
        // another.
        std::string const url = std::string("http://fonts.test/") + c.type + "/" + std::to_string(c.length);
        auto request = rig.load(c.type, {0, 0, 0}, url);
        bool const font = std::string(c.type) == "font";
        auto bytes = font && !c.nullData ? fontBytes() : countingBytes(c.length);
        rig.deliver(request, bytes);
        // Through the manager the answer takes frames to arrive, unlike the direct read in the
        // first test.
        ASSERT_TRUE(rig.framesUntilDelivered(request)) << c.type << " " << c.length;
        auto const& reader = c.type == std::string("font") ? fontReader : byteReader;
        if (c.nullData) {
            EXPECT_EQ(request.delivery->result, reader->getNullData()) << c.type << " " << c.length;
        } else {
            EXPECT_EQ(request.delivery->result, ReaderRig::ObjectPtr(bytes)) << c.type << " " << c.length;
        }
        // The braces make a list of one element: exactly one confirmation is expected, carrying
        // false for null data and true otherwise.
        EXPECT_EQ(rig.confirmsOf(request), std::vector<bool>{!c.nullData}) << c.type << " " << c.length;
        // A memory hit needs no download.
        std::size_t const before = rig.downloadCount();
        rig.load(c.type, {0, 0, 0}, url);
        EXPECT_EQ(rig.downloadCount(), before + (c.nullData ? 1u : 0u)) << c.type << " " << c.length;
    }
}

TEST_F(PassThroughReaderContract, SecondReaderOfAUsedTypeIsNotFiledButGetsTheManager) {
    auto second = std::make_shared<content::reader::FontTypeReader>("font");
    rig.manager->addTypeReader(second);
    // The reader filed first keeps the type; adding another under the same name does not replace
    // it.
    EXPECT_EQ(rig.manager->getTypeReader("font"), fontReader);
    // The manager is set even on the reader that was not filed.
    EXPECT_EQ(second->getContentManager(), rig.manager.get());
}

}  // namespace
}  // namespace varmo::test

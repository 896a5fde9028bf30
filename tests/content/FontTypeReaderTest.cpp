// The pass-through reader of downloaded font files.

#include <gtest/gtest.h>

#include <memory>

#include "varmo/base/command/Command.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/factory/ReaderFactory.h"
#include "varmo/content/reader/ITypeReader.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::base::object::IObject;
using varmo::content::factory::ReaderFactory;
using varmo::content::reader::ITypeReader;

TEST(FontTypeReader, PassesLongFilesThroughAndShortOnesAsNullData) {
    auto reader = ReaderFactory::CreateFontTypeReader("font");
    EXPECT_EQ(reader->getContentType().getName(), "font");
    auto const& nullData = reader->getNullData();
    auto nullBytes = std::dynamic_pointer_cast<ByteArray>(nullData);
    ASSERT_NE(nullBytes, nullptr);
    EXPECT_EQ(nullBytes->getLength(), 0u);
    EXPECT_EQ(reader->getNullData(), nullData);

    struct Case {
        unsigned int length;
        bool passed;
    };
    for (Case const c : {Case{0, false}, Case{1000, false}, Case{1001, true}, Case{40000, true}}) {
        auto bytes = std::make_shared<ByteArray>(c.length);
        for (unsigned int i = 0; i < c.length; ++i) bytes->writeUint8(static_cast<unsigned char>(i));
        std::shared_ptr<IObject> answer;
        int calls = 0;
        reader->read(bytes, std::make_shared<varmo::base::command::Command>(),
                     std::make_shared<ITypeReader::Callback>([&](std::shared_ptr<IObject> result) {
                         answer = std::move(result);
                         ++calls;
                     }));
        EXPECT_EQ(calls, 1) << c.length;
        if (c.passed) {
            EXPECT_EQ(answer, bytes) << c.length;
        } else {
            EXPECT_EQ(answer, nullData) << c.length;
        }
    }
    EXPECT_EQ(reader->memberwiseClone(), nullptr);
    reader->release();
}

}  // namespace

// The reader of downloaded font files: real fonts pass through, anything
// FreeType cannot open is the null data with one line naming the address.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ReaderRig.h"
#include "support/LogCapture.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/LoadingOption.h"
#include "varmo/content/factory/ReaderFactory.h"
#include "varmo/content/reader/ITypeReader.h"

namespace varmo::test {
namespace {

using base::container::ByteArray;
using base::object::IObject;
using content::factory::ReaderFactory;
using content::reader::ITypeReader;

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The log line is searched for this exact text, so the escaped space has to come through Uri
// unchanged.
constexpr char kAddress[] = "https://fonts.test/font/Harbour%20Sans.otf";

// A file that cannot be opened gives an empty string, not an error, which is why the caller checks
// the size first.
std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FontTypeReader, PassesFontsThroughAndAnswersEverythingElseWithTheNullData) {
    std::string const font = fileText(kDejaVuSans);
    // The size also makes the 1500-byte case below a real truncation of the font.
    ASSERT_GT(font.size(), 100000u) << kDejaVuSans;
    auto reader = ReaderFactory::CreateFontTypeReader("font");
    EXPECT_EQ(reader->getContentType().getName(), "font");
    auto const& nullData = reader->getNullData();
    auto nullBytes = std::dynamic_pointer_cast<ByteArray>(nullData);
    ASSERT_NE(nullBytes, nullptr);
    // The null data is an empty ByteArray, not a null pointer.
    EXPECT_EQ(nullBytes->getLength(), 0u);
    auto option = std::make_shared<content::LoadingOption>();
    option->uri = base::io::Uri(kAddress);
    // Set once for all cases: the reader keeps the option between reads and takes the logged
    // address from it.
    reader->setOption(option);

    std::string html = "<!DOCTYPE html><html><head><title>Maintenance</title></head><body>";
    // Pads the page to at least 4000 bytes, well past the length refused as too short, so that
    // FreeType is what turns it down.
    while (html.size() < 4000) {
        html += "<p>The service is down for maintenance.</p>";
    }
    html += "</body></html>";
    struct Case {
        const char* what;
        std::shared_ptr<ByteArray> body;
        bool passed;
        // Part of the one log line; none for a failed transfer (empty body)
        // and for a font.
        const char* line;
    };
    // 1000 and 1001 bytes pin the length limit from both sides: the first is refused by size
    // alone, the second gets as far as FreeType. The truncated font names no error code, so any
    // FreeType error satisfies it.
    std::vector<Case> const cases{
        {"empty body", std::make_shared<ByteArray>(0u), false, nullptr},
        {"1000 bytes", countingBytes(1000), false, "1000 bytes are too few for a font"},
        {"1001 bytes that are no font", countingBytes(1001), false, "FreeType error 0x02 (unknown file format)"},
        {"html page", bytesOf(html), false, "FreeType error 0x02 (unknown file format)"},
        {"the first 1500 bytes of a font", bytesOf(font.substr(0, 1500)), false, "FreeType error"},
        {"a font", bytesOf(font), true, nullptr},
    };
    for (auto const& c : cases) {
        // A new capture for each case, so the line count below belongs to one read.
        LogCapture log;
        std::shared_ptr<IObject> answer;
        int calls = 0;
        reader->read(c.body, std::make_shared<base::command::Command>(),
                     std::make_shared<ITypeReader::Callback>([&](std::shared_ptr<IObject> result) {
                         answer = std::move(result);
                         ++calls;
                     }));
        // Checked straight after read with nothing run in between, so the reader has to answer
        // before read returns, and just once.
        EXPECT_EQ(calls, 1) << c.what;
        // Compares pointers: a font must come back as the very body passed in, not a copy, and a
        // refusal as the reader's one null data object.
        EXPECT_EQ(answer, c.passed ? std::shared_ptr<IObject>(c.body) : nullData) << c.what;
        if (c.line == nullptr) {
            EXPECT_TRUE(log.lines().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(log.lines().size(), 1u) << c.what;
        EXPECT_EQ(log.lines()[0].level, common::LogLevel::Error) << c.what;
        // For the 1000-byte case the text looked for is "font ", the address, then " refused: 1000
        // bytes are too few for a font"; other text may stand around it.
        EXPECT_NE(log.lines()[0].text.find(std::string("font ") + kAddress + " refused: " + c.line),
                  std::string::npos)
            << log.lines()[0].text;
    }
    EXPECT_EQ(reader->memberwiseClone(), nullptr);
    reader->release();
}

}  // namespace
}  // namespace varmo::test

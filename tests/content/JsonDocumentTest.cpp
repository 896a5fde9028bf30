// Documents parsed with the arrays under one member name held back as text:
// the same values as the whole parse once the elements are parsed, and the
// whole parse's answer for text that is no JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonExpanded.h"
#include "ReadNow.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/reader/JsonDocument.h"

namespace varmo::test {
namespace {

using content::reader::DeferredArrays;
using content::reader::ParseJsonDocument;
using content::reader::ParseJsonDocumentDeferring;
using content::reader::ParseJsonElement;

using content::reader::HoldsNumberPastDouble;

TEST(JsonDocumentDeferring, HeldBackElementsParseToTheWholeParsesValues) {
    struct Case {
        char const* what;
        std::string text;
        int held;  // arrays held back
    };
    std::vector<Case> const cases{
        {"brackets, commas and quotes in strings", R"([{"labels": [1, {"x": "]}"}, "s,\"]", [[2], {}]]}])",
         1},
        {"comments round and between elements",
         "[{\"labels\": /* b */ [ /* c */ {\"id\": 1} // d\n , 2 /* ] */ ]}]", 1},
        {"an escaped member name", R"([{"lab\u0065ls": [7, 8]}])", 1},
        {"an empty array", R"({"b": {"labels": []}})", 1},
        {"other names and other kinds", R"([{"label": [1, 2], "x": {"labels": 3}, "y": ["labels", [4]]}])",
         0},
        {"arrays of the name inside an element stay in it",
         R"([{"labels": [{"labels": [1, {"labels": []}]}]}])", 1},
        {"one name twice: the last counts", R"([{"labels": [1], "labels": [2, 3]}])", 1},
        {"many blocks", R"([{"labels": [1]}, {"g": [{"labels": [2]}, {"labels": [3, 4]}]}])", 3},
        // The parser skips the mark and counts offsets from past it.
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         R"([{"a": [0], "labels": [{"x": 1}, 2]}, {"labels": [3]}])",
         2},
        {"line comments ended by a carriage return", "[{\"labels\": [1 // c\r, 2 // d\r\n, 3]}]", 1},
    };
    for (auto const& c : cases) {
        auto const body = readers::bytesOf(c.text);
        auto const& bytes = *body;
        Json::Value whole, root;
        DeferredArrays deferred;
        std::string reason;
        ASSERT_TRUE(ParseJsonDocument(bytes, whole, nullptr)) << c.what;
        ASSERT_TRUE(ParseJsonDocumentDeferring(bytes, "labels", root, deferred, &reason))
            << c.what << ": " << reason;
        Json::Value filled;
        int held = 0;
        ASSERT_TRUE(expandDeferred(root, deferred, filled, &held)) << c.what;
        EXPECT_EQ(held, c.held) << c.what;
        EXPECT_EQ(filled, whole) << c.what << "\n"
                                 << filled.toStyledString() << "\n"
                                 << whole.toStyledString();
    }
}

// Text the whole parse refuses is refused with the whole parse's reason; an
// element is checked when it is parsed, which a reader past its cap never
// does.
TEST(JsonDocumentDeferring, TextThatIsNoJsonGetsTheWholeParsesAnswer) {
    for (std::string const& text : std::vector<std::string>{
             R"([{"labels": [1, 2)",
             R"([{"labels": [1, "2]}])",
             R"([{"labels": [1,, 2]}])",
             R"([{"labels": [, 2]}])",
             R"([{"labels": [1, 2,]}])",
             R"([{"labels": [1}]}])",
             R"([{"labels": [{"a": [1}]]}])",
             R"([{"labels": [1] /* open)",
             R"([{"labels": [1] / 2}])",
             R"({"x": "y"} [)",
             R"("labels")",
             R"({"labels": [1]} {)",
             std::string("[{\"labels\": ") + std::string(1200, '[') + std::string(1200, ']') + "}]",
             // The parser takes a NUL outside a string for the end of its
             // input: the array stays open.
             std::string("[{\"labels\": [{\"a\": 1}\0{\"not\": \"json\" here}]}]", 45),
             std::string("[{\"labels\": [{\"a\": [1\0]}]}]", 27),
             std::string("[{\"labels\": [\"\0\", 1]}]", 22),
             "\xEF\xBB\xBF[{\"labels\": [1, 2)",
             // The parser skips a byte-order mark at the start of its input
             // only: a second one, or one before a held-back element (the
             // start of that element's own parse), is no JSON; in a string
             // or a comment it is text.
             "\xEF\xBB\xBF\xEF\xBB\xBF{}",
             "{\"labels\":[\xEF\xBB\xBF" "1]}",
             "{\"labels\":[1, \xEF\xBB\xBF{}]}",
             "{\"labels\":[1]}\xEF\xBB\xBF",
             "\xEF\xBB\xBF{\"labels\":[\"\xEF\xBB\xBF\", 1 /* \xEF\xBB\xBF */]}",
             // The parser wants a value after a comment in an array.
             "[{\"labels\": [ /* none */ ]}]",
             "[{\"labels\": [ // none\n ]}]",
         }) {
        auto const body = readers::bytesOf(text);
        auto const& bytes = *body;
        Json::Value whole, root;
        DeferredArrays deferred;
        std::string wholeReason, reason;
        bool const accepted = ParseJsonDocument(bytes, whole, &wholeReason);
        EXPECT_EQ(ParseJsonDocumentDeferring(bytes, "labels", root, deferred, &reason), accepted) << text;
        EXPECT_EQ(reason, wholeReason) << text;
        if (accepted) {
            Json::Value filled;
            int held = 0;
            ASSERT_TRUE(expandDeferred(root, deferred, filled, &held)) << text;
            EXPECT_EQ(filled, whole) << text;
        }
    }

    auto const body = readers::bytesOf(R"([{"labels": [{"a": 1}, {"a": tru}, {"a": 1} 2]}])");
    auto const& bytes = *body;
    Json::Value root;
    DeferredArrays deferred;
    ASSERT_TRUE(ParseJsonDocumentDeferring(bytes, "labels", root, deferred, nullptr));
    auto const* texts = deferred.find(root[0]["labels"]);
    ASSERT_NE(texts, nullptr);
    ASSERT_EQ(texts->size(), 3u);
    Json::Value element;
    std::string reason;
    EXPECT_TRUE(ParseJsonElement((*texts)[0], element, &reason));
    EXPECT_FALSE(ParseJsonElement((*texts)[1], element, &reason));
    EXPECT_FALSE(ParseJsonElement((*texts)[2], element, &reason)) << "two values where one was asked";
    EXPECT_FALSE(reason.empty());
}

// JSON sets no bound on numbers, the parser refuses those a double cannot
// hold; an element whose only fault is such a number is told apart from
// text that is no JSON.
TEST(JsonDocumentDeferring, ElementsWhoseOnlyFaultIsANumberPastADouble) {
    struct Case {
        std::string text;
        bool pastDouble;
    };
    std::vector<Case> const cases{
        {R"({"x": 1e309, "y": 2})", true},
        {R"({"x": -1E+400, "y": [1.5e999]})", true},
        {"{\"x\": 1" + std::string(400, '0') + "}", true},
        {R"({"x": 1e309 /* 1e309 */, "s": "1e309"})", true},
        {R"({"x": 1e309 "y": 2})", false},
        {R"({"x": 1e309, "y": tru})", false},
        {R"({"x": 1e309.5})", false},
        // The parser takes leading zeros.
        {R"({"x": -01e309})", true},
        {R"({"x": 1e309e})", false},
        {R"({"x": "1e309", "y": })", false},
        {R"({"x": 1e309 // a comment runs to the line's end })", false},
    };
    for (auto const& c : cases) {
        Json::Value value;
        ASSERT_FALSE(ParseJsonElement(c.text, value, nullptr)) << c.text;
        EXPECT_EQ(HoldsNumberPastDouble(c.text), c.pastDouble) << c.text;
    }
    EXPECT_FALSE(HoldsNumberPastDouble(R"({"x": 1e-400})")) << "the parser takes it as 0";
}

}  // namespace
}  // namespace varmo::test

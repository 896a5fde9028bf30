// Documents parsed with the arrays under one member name held back as text:
// the same values as the whole parse once the elements are parsed, and the
// whole parse's answer for text that is no JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadNow.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/content/reader/JsonDocument.h"

namespace varmo::test {
namespace {

using content::reader::DeferredArrays;
using content::reader::ParseJsonDocument;
using content::reader::ParseJsonDocumentDeferring;
using content::reader::ParseJsonElement;

// The value with every held-back array filled with its parsed elements;
// false when an element is no JSON value.
bool expanded(Json::Value const& value, DeferredArrays const& deferred, Json::Value& out, int* held) {
    if (auto const* texts = deferred.find(value)) {
        ++*held;
        out = Json::Value(Json::arrayValue);
        for (auto const& text : *texts) {
            Json::Value element;
            if (!ParseJsonElement(text, element, nullptr)) {
                return false;
            }
            Json::Value filled;
            if (!expanded(element, deferred, filled, held)) {
                return false;
            }
            out.append(filled);
        }
        return true;
    }
    out = value;
    if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            if (!expanded(value[i], deferred, out[i], held)) {
                return false;
            }
        }
    } else if (value.isObject()) {
        for (auto const& name : value.getMemberNames()) {
            if (!expanded(value[name], deferred, out[name], held)) {
                return false;
            }
        }
    }
    return true;
}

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
        ASSERT_TRUE(expanded(root, deferred, filled, &held)) << c.what;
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
            ASSERT_TRUE(expanded(root, deferred, filled, &held)) << text;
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

}  // namespace
}  // namespace varmo::test

// The POI document reader over a real geometry manager, fonts and content
// manager on Mesa: what every key of a document builds, the documents and
// labels it refuses, and the cancelled request.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PoiReaderSupport.h"
#include "support/LogCapture.h"
#include "varmo/geometry/font/TextFormat.h"
#include "support/OutsideService.h"
#include "varmo/base/command/Command.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/physics/label/ILabel.h"
#include "varmo/scene/label/ILabelManager.h"

namespace varmo::test::poi {
namespace {

using geometry::label::OrientationMethod;
using geometry::label::TransformType;
using geometry::reader::JsonTypeReaderToLabelsShape;
using physics::label::ILabel;
using scene::label::Labels;

// A number as a document writes it, to the last digit.
std::string written(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

class PoiReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!world.start(why)) {
            VARMO_SERVICE_MISSING("OpenGL ES", why);
        }
    }

    // The one label of a one-label document.
    std::shared_ptr<ILabel> only(std::string const& label) {
        auto const labels = world.labelsOf(pointDocument({label}));
        if (!labels || labels->labels.size() != 1u) {
            ADD_FAILURE() << "not one label";
            return nullptr;
        }
        return labels->labels.front();
    }

    PoiWorld world;
};

TEST_F(PoiReaderTest, ShortBodiesAreTheNullDataAtOnceLongerOnesAreReadOnAWorker) {
    bool insideRead = false;
    std::string const empty = "[]" + std::string(47, ' ');
    ASSERT_EQ(empty.size(), 49u);
    EXPECT_EQ(world.read(empty, kLevel, &insideRead), world.reader->getNullData());
    EXPECT_TRUE(insideRead);

    auto const result = world.read(empty + " ", kLevel, &insideRead);
    EXPECT_FALSE(insideRead);
    EXPECT_NE(result, world.reader->getNullData());
    auto const container = std::dynamic_pointer_cast<scene::node::shape::LabelsContainerShape>(result);
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->getLabels(), nullptr);
    EXPECT_TRUE(container->getLabels()->labels.empty());

    // The null data is a container of empty labels, and the content type is
    // the reader's own.
    auto const null =
        std::dynamic_pointer_cast<scene::node::shape::LabelsContainerShape>(world.reader->getNullData());
    ASSERT_NE(null, nullptr);
    ASSERT_NE(null->getLabels(), nullptr);
    EXPECT_TRUE(null->getLabels()->labels.empty());
    EXPECT_EQ(world.reader->getContentType().getName(), "label");
}

// What servers send in place of a POI document is no document: the null
// data, which the content manager neither keeps nor confirms, and one error
// line with the address and the parser's reason. A document without labels
// is still a document.
TEST_F(PoiReaderTest, BodiesThatAreNoDocumentGiveTheNullDataWithOneLine) {
    std::string const whole = pointDocument({R"({"sid": 1, "id": "a", "dpNames": ["Harbour"]})"});
    struct Case {
        const char* what;
        std::string body;
        const char* reason;
    };
    std::vector<Case> const cases{
        {"braces", std::string(60, '{'), "Line 1"},
        {"html page", "<html><head><title>404 Not Found</title></head><body>404 Not Found</body></html>",
         "Syntax error"},
        {"cut in half", whole.substr(0, whole.size() / 2), "Line 1"},
        {"text root", "\"" + std::string(60, 'x') + "\"", "neither an array nor an object"},
        {"null root", "null" + std::string(60, ' '), "neither an array nor an object"},
        {"too deep", std::string(2000, '[') + std::string(2000, ']'), "stackLimit"},
    };
    for (auto const& c : cases) {
        LogCapture log;
        EXPECT_EQ(world.read(c.body), world.reader->getNullData()) << c.what;
        ASSERT_EQ(log.count("POI document"), 1u) << c.what;
        auto const lines = log.lines();
        auto const line = std::find_if(lines.begin(), lines.end(), [](LogCapture::Line const& l) {
            return l.text.find("POI document") != std::string::npos;
        });
        EXPECT_EQ(line->level, common::LogLevel::Error) << c.what;
        EXPECT_NE(line->text.find(kAddress), std::string::npos) << line->text;
        EXPECT_NE(line->text.find(c.reason), std::string::npos) << line->text;
    }

    for (std::string const& empty :
         {R"([{"category": "shop", "groups": []}])" + std::string(20, ' '),
          R"({"shop": {"category": "shop", "groups": []}})" + std::string(20, ' ')}) {
        LogCapture log;
        auto const result = world.read(empty);
        EXPECT_NE(result, world.reader->getNullData()) << empty;
        auto const labels = world.labelsOf(empty);
        ASSERT_NE(labels, nullptr);
        EXPECT_TRUE(labels->labels.empty());
        EXPECT_EQ(labels->groups.size(), 1u);
        EXPECT_EQ(log.count("POI document"), 0u) << empty;
    }
}

TEST_F(PoiReaderTest, ZeroScoresTakeConsecutiveCounterValuesOthersAreTruncated) {
    auto const labels = world.labelsOf(pointDocument({
        R"({"sid": 1, "id": "a"})",
        R"({"sid": 1, "id": "b", "score": 0.99})",
        R"({"sid": 1, "id": "c", "score": -0.5})",
        R"({"sid": 1, "id": "d", "score": 7.9})",
        R"({"sid": 1, "id": "e", "score": -3.7})",
        R"({"sid": 1, "id": "f", "score": 123456789012})",
    }));
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->labels.size(), 6u);
    auto const first = labels->labels[0]->getData().score;
    EXPECT_GT(first, 0);
    EXPECT_EQ(labels->labels[1]->getData().score, first + 1);
    EXPECT_EQ(labels->labels[2]->getData().score, first + 2);
    EXPECT_EQ(JsonTypeReaderToLabelsShape::GetLastScore(), first + 2);
    EXPECT_EQ(labels->labels[3]->getData().score, 7);
    EXPECT_EQ(labels->labels[4]->getData().score, -3);
    EXPECT_EQ(labels->labels[5]->getData().score, 123456789012);

    // The counter runs on across documents and readers.
    auto const next = only(R"({"sid": 1})");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getData().score, first + 3);
}

TEST_F(PoiReaderTest, DisplayNamesMakeTextLinesAndTheName) {
    auto const fontScale = world.geometry->getLabelManager()->getFontScale();
    auto const style = PoiWorld::textStyle();
    auto height = [&](std::string const& text, unsigned format) {
        return geometry::builder::PointLabelBuilder::MakeTextImages(world.tiles.view, {{text, format}}, style,
                                                                    fontScale)[0]
            .image->getHeight();
    };
    ASSERT_NE(height("B", 2), height("B", 0));

    struct Case {
        const char* label;
        const char* name;
        std::vector<unsigned> heights;  // per text line: the format it was drawn with
    };
    std::vector<Case> const cases = {
        {R"({"sid": 1, "dpNames": ["A", "", "B"]})", "A  B", {height("A", 0), height("B", 0)}},
        {R"({"sid": 1, "dpNames": ["A", "", "B"], "dpNameStyleOffsets": [1, 2]})",
         "A  B",
         {height("A", 1), height("B", 2)}},
        // Entries past the text lines are ignored.
        {R"({"sid": 1, "dpNames": ["A", "B"], "dpNameStyleOffsets": [2, 1, 7, 9]})",
         "A B",
         {height("A", 2), height("B", 1)}},
        {R"({"sid": 1, "dpNames": ["Harbour"], "dpNameStyleOffsets": null})",
         "Harbour",
         {height("Harbour", 0)}},
        {R"({"sid": 1, "dpNames": []})", "", {}},
        {R"({"sid": 1})", "", {}},
        // A style without text formats shows no text and names nothing.
        {R"({"sid": 2, "dpNames": ["A", "B"]})", "", {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto const label = only(c.label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getData().name, c.name);
        auto const& images = label->getConstText().getImages();
        ASSERT_EQ(images.size(), c.heights.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i]->getHeight(), c.heights[i]) << "line " << i;
        }
    }
}

TEST_F(PoiReaderTest, TransformTurnsBothPartsByTheInvertedRotationAndMakesTheIconADecal) {
    auto rotationOf = [](float degrees) {
        auto const radians = static_cast<float>(degrees * 0.017453292519943295);
        return math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, radians).toQuaternion().inverseCopy();
    };
    struct Case {
        const char* label;
        float degrees;
        OrientationMethod method;
    } const cases[] = {
        {R"({"sid": 1, "dpNames": ["A"], "transform": {"rotation": 270}})", -90.0f,
         OrientationMethod::FollowMap},
        {R"({"sid": 1, "dpNames": ["A"], "transform": {"rotation": 180}})", -180.0f,
         OrientationMethod::FollowMap},
        {R"({"sid": 1, "dpNames": ["A"], "transform": {"rotation": 90}})", 90.0f,
         OrientationMethod::FollowMap},
        {R"({"sid": 2, "transform": {"rotation": 45}})", 45.0f, OrientationMethod::FollowMapUpright},
        {R"({"sid": 1, "transform": {}})", 0.0f, OrientationMethod::FollowMap},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto const label = only(c.label);
        ASSERT_NE(label, nullptr);
        auto const expected = rotationOf(c.degrees);
        for (auto const* data :
             {&label->getConstIcon().getTransformData(), &label->getConstText().getTransformData()}) {
            EXPECT_EQ(data->info.type, TransformType::R);
            EXPECT_EQ(data->info.orientation, c.method);
            EXPECT_NEAR(data->rotation.x, expected.x, 1e-6f);
            EXPECT_NEAR(data->rotation.y, expected.y, 1e-6f);
            EXPECT_NEAR(data->rotation.z, expected.z, 1e-6f);
            EXPECT_NEAR(data->rotation.w, expected.w, 1e-6f);
        }
        EXPECT_TRUE(label->getConstIcon().getDecal());
    }

    for (auto const* text : {R"({"sid": 1, "dpNames": ["A"]})", R"({"sid": 1, "transform": null})"}) {
        SCOPED_TRACE(text);
        auto const plain = only(text);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->getConstIcon().getTransformData().info.type, TransformType::None);
        EXPECT_EQ(plain->getConstText().getTransformData().info.type, TransformType::None);
        EXPECT_FALSE(plain->getConstIcon().getDecal());
    }
}

TEST_F(PoiReaderTest, PositionsAreDegreesInEpsg3857Metres) {
    struct Case {
        double x, y;
        double east, north;
    } const cases[] = {
        {0.0, 0.0, 0.0, 0.0},
        {180.0, 0.0, 20037508.342789244, 0.0},
        {-180.0, 0.0, -20037508.342789244, 0.0},
        {0.0, 85.0511287798066, 0.0, 20037508.342789244},
        // Past the map's edge, up to either pole, labels are kept at it.
        {0.0, 90.0, 0.0, 20037508.342789244},
        {0.0, -90.0, 0.0, -20037508.342789244},
        {10.0, -89.9, 1113194.9079327357, -20037508.342789244},
        {126.978, 37.5665, 14135126.30194829, 4518366.509981736},
        {-0.1276, 51.5072, -14204.367025221705, 6711506.705400523},
    };
    for (auto const& c : cases) {
        auto const x = written(c.x);
        auto const y = written(c.y);
        SCOPED_TRACE(x + ", " + y);
        auto const label = only(R"({"sid": 1, "x": )" + x + R"(, "y": )" + y + R"(, "z": 12.5, "w": -3.25})");
        ASSERT_NE(label, nullptr);
        EXPECT_NEAR(label->getPosition().x, c.east, 1e-3);
        EXPECT_NEAR(label->getPosition().y, c.north, 1e-3);
        EXPECT_EQ(label->getHeight(), 12.5f);
        EXPECT_EQ(label->getTerrainHeight(), -3.25f);
    }
}

TEST_F(PoiReaderTest, TranslateAndStyleOffsetMoveTheLabelTurnedWithIt) {
    auto const origin = only(R"({"sid": 1})");
    ASSERT_NE(origin, nullptr);
    ASSERT_DOUBLE_EQ(origin->getPosition().x, 0.0);

    struct Case {
        const char* label;
        double dx, dy;
    } const cases[] = {
        // Only with a transform, and only with exactly two elements.
        {R"({"sid": 1, "translate": [100, 50]})", 0.0, 0.0},
        {R"({"sid": 1, "transform": {}, "translate": [100, 50, 7]})", 0.0, 0.0},
        {R"({"sid": 1, "transform": {}, "translate": [100, 50]})", 100.0, 50.0},
        // 10 pixels at display ratio 1.5 and 2 metres per pixel.
        {R"({"sid": 3})", 30.0, 0.0},
        {R"({"sid": 3, "transform": {}, "translate": [100, 50]})", 130.0, 50.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto const label = only(c.label);
        ASSERT_NE(label, nullptr);
        EXPECT_NEAR(label->getPosition().x, c.dx, 1e-4);
        EXPECT_NEAR(label->getPosition().y, c.dy, 1e-4);
    }

    // Turned by a quarter turn: the moves keep their length and leave the x axis.
    for (auto const* text : {R"({"sid": 1, "transform": {"rotation": 90}, "translate": [100, 0]})",
                             R"({"sid": 3, "transform": {"rotation": 90}})"}) {
        SCOPED_TRACE(text);
        auto const label = only(text);
        ASSERT_NE(label, nullptr);
        auto const& p = label->getPosition();
        EXPECT_NEAR(p.x, 0.0, 1e-3);
        EXPECT_NEAR(std::hypot(p.x, p.y),
                    std::string(text).find("translate") != std::string::npos ? 100.0 : 30.0, 1e-3);
    }
    // Both turn the same way.
    auto const translated = only(R"({"sid": 1, "transform": {"rotation": 90}, "translate": [100, 0]})");
    auto const offset = only(R"({"sid": 3, "transform": {"rotation": 90}})");
    ASSERT_NE(translated, nullptr);
    ASSERT_NE(offset, nullptr);
    EXPECT_GT(translated->getPosition().y * offset->getPosition().y, 0.0);
}

TEST_F(PoiReaderTest, BadgesNeedAKnownStyleAndAnImageOrText) {
    auto const label = only(R"({"sid": 1, "badges": [
        {"id": "unknown", "text": "9"},
        {"id": "new"},
        {"id": "count", "text": "12"},
        {"id": "bare", "text": ""},
        {"id": "new", "text": "3"}]})");
    ASSERT_NE(label, nullptr);
    // Kept in drawing order: by z-order, then as given.
    auto const& badges = label->getConstIcon().getDecorations();
    ASSERT_EQ(badges.size(), 3u);
    auto const& style = world.labelSet->getStyles(kCategory)->getStyle(kText)->getData(kLevel);
    auto const& plain = style.icon.badges.at("new");
    // Text without a style image still gets an image with its text.
    EXPECT_EQ(badges[0]->getId(), "count");
    ASSERT_NE(badges[0]->getImage(), nullptr);
    EXPECT_GT(badges[0]->getImage()->getWidth(), 1u);
    EXPECT_EQ(badges[0]->getZOrder(), 1);
    // The two "new" badges (same z-order, either order): one with the
    // style's own image, one with a new image carrying its text; both take
    // the style's offset (a fraction of the 8-pixel icon, from its centre)
    // and order.
    int ownImage = 0;
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(badges[i]->getId(), "new");
        ASSERT_NE(badges[i]->getImage(), nullptr);
        ownImage += badges[i]->getImage() == plain.image ? 1 : 0;
        EXPECT_EQ(badges[i]->getZOrder(), 2);
        EXPECT_EQ(badges[i]->getOffset().x, 3.0f * 8.0f - 4.0f);
        EXPECT_EQ(badges[i]->getOffset().y, -4.0f * 8.0f - 4.0f);
    }
    EXPECT_EQ(ownImage, 1);
}

TEST_F(PoiReaderTest, OnlyPointGroupsMakeLabelsAndBlocksRecordTheirRanges) {
    auto const labels = world.labelsOf(R"([
        {"category": "shop", "groups": [
            {"idType": "Cafe", "labelType": "point", "labels": [{"sid": 1, "id": "c1"}, {"sid": 1, "id": "c2"}]},
            {"idType": "Road", "labelType": "polyline", "labels": [{"sid": 1, "id": "r1"}]},
            {"idType": "X", "labelType": "ninepatch", "labels": [{"sid": 1, "id": "n1"}]},
            {"idType": "BUS", "labelType": "point", "labels": [{"sid": 2, "id": "b1"}]}]},
        {"category": "shop", "groups": [{"labelType": "vehicle", "labels": [{"sid": 1}]}]},
        {"category": "shop", "groups": [{"idType": "Hotel", "labelType": "point", "labels": [{"sid": 1, "id": "h1"}]}]}
    ])");
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->labels.size(), 4u);
    std::vector<std::pair<std::string, std::string>> seen;
    for (auto const& label : labels->labels) {
        seen.emplace_back(label->getData().id, label->getData().type);
        // Labels made from map content: the first flag set, clickable.
        EXPECT_TRUE(label->getData().dimmed);
        EXPECT_TRUE(label->getData().clickable);
        EXPECT_TRUE(label->getClickable());
        EXPECT_EQ(label->getData().alpha, 1.0f);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"c1", "cafe"}, {"c2", "cafe"}, {"b1", "bus"}, {"h1", "hotel"}}));
    EXPECT_EQ(labels->groups, (std::vector<Labels::Group>{{"shop", 0, 3}, {"shop", 3, 0}, {"shop", 3, 1}}));

    // An object root takes its member values in name order.
    auto const object = world.labelsOf(R"({
        "b": {"category": "shop", "groups": [{"labelType": "point", "labels": [{"sid": 1, "id": "second"}]}]},
        "a": {"category": "shop", "groups": [{"labelType": "point", "labels": [{"sid": 1, "id": "first"}]}]}
    })");
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->labels.size(), 2u);
    EXPECT_EQ(object->labels[0]->getData().id, "first");
    EXPECT_EQ(object->labels[1]->getData().id, "second");
}

// Labels the style set does not cover, and values of the wrong kind, used to
// lose the whole document on the worker: each is skipped, the rest stays,
// and the document logs one line.
TEST_F(PoiReaderTest, LabelsTheStylesDoNotCoverOrOfTheWrongKindAreSkippedWithOneLogLine) {
    LogCapture log;
    auto const labels = world.labelsOf(R"([
        {"category": "museum", "groups": [{"labelType": "point", "labels": [{"sid": 1, "id": "no-category"}]}]},
        {"category": "shop", "groups": [{"labelType": "point", "labels": [
            {"sid": 1, "id": "kept-1"},
            {"sid": 99, "id": "no-style"},
            {"sid": "-1", "id": "negative-style"},
            {"sid": 1, "id": "x-text", "x": "12"},
            {"sid": 1, "id": "names-text", "dpNames": "A"},
            {"sid": 1, "id": "name-number", "dpNames": [3]},
            {"sid": 1, "id": "offset-negative", "dpNames": ["A"], "dpNameStyleOffsets": [-1]},
            {"sid": 1, "id": "transform-number", "transform": 90},
            {"sid": [1], "id": "sid-array"},
            {"sid": 1, "id": {"nested": true}},
            "not an object",
            {"sid": "1", "id": "kept-2"}]}]},
        {"category": "shop", "groups": "none"},
        {"category": "shop", "groups": [{"labelType": "point", "labels": [{"sid": 1, "id": "kept-3"}]}]}
    ])");
    ASSERT_NE(labels, nullptr);
    std::vector<std::string> ids;
    for (auto const& label : labels->labels) {
        ids.push_back(label->getData().id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"kept-1", "kept-2", "kept-3"}));
    EXPECT_EQ(labels->groups,
              (std::vector<Labels::Group>{{"museum", 0, 0}, {"shop", 0, 2}, {"shop", 2, 0}, {"shop", 2, 1}}));
    EXPECT_EQ(log.count("POI document"), 1u);
    EXPECT_TRUE(log.contains("12 labels"));

    // A level past a style's table: that style's labels go, the others stay.
    log.clear();
    auto const high =
        world.labelsOf(pointDocument({R"({"sid": 4, "id": "short"})", R"({"sid": 1, "id": "kept"})"}), 25);
    ASSERT_NE(high, nullptr);
    ASSERT_EQ(high->labels.size(), 1u);
    EXPECT_EQ(high->labels[0]->getData().id, "kept");
    EXPECT_EQ(log.count("POI document"), 1u);

    // A badge style that cannot write its text drops that badge only.
    log.clear();
    auto const badge = only(R"({"sid": 1, "badges": [{"id": "bare", "text": "5"}, {"id": "new"}]})");
    ASSERT_NE(badge, nullptr);
    ASSERT_EQ(badge->getConstIcon().getDecorations().size(), 1u);
    EXPECT_EQ(badge->getConstIcon().getDecorations()[0]->getId(), "new");
    EXPECT_EQ(log.count("POI document"), 1u);

    // A level the tile system does not have is refused on the render thread.
    EXPECT_EQ(world.read(pointDocument({R"({"sid": 1})"}), 40), world.reader->getNullData());
}

// A document of more labels than the cap gives the first kMaxLabels and one
// warning naming it; the labels past the cap are never parsed, so even one
// that is no JSON value costs the document nothing. A label before the cap
// that is no JSON value still refuses the whole document, as the parser does.
TEST_F(PoiReaderTest, LabelsPastTheCapAreDroppedUnreadWithOneWarning) {
    constexpr std::size_t kCap = JsonTypeReaderToLabelsShape::kMaxLabels;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < kCap + 3; ++i) {
        labels.push_back(R"({"sid": 1, "id": "p)" + std::to_string(i) + R"("})");
    }
    labels[kCap + 1] = R"({"sid": 1, "id": tru})";
    LogCapture log;
    auto const capped = world.labelsOf(pointDocument(labels));
    ASSERT_NE(capped, nullptr);
    ASSERT_EQ(capped->labels.size(), kCap);
    EXPECT_EQ(capped->labels.front()->getData().id, "p0");
    EXPECT_EQ(capped->labels.back()->getData().id, "p" + std::to_string(kCap - 1));
    EXPECT_EQ(capped->groups, (std::vector<Labels::Group>{{kCategory, 0, static_cast<int>(kCap)}}));
    EXPECT_EQ(
        log.count(std::string(kAddress) + ": 3 labels past the first " + std::to_string(kCap) + " dropped"),
        1u);
    EXPECT_EQ(log.count("POI document"), 1u);

    log.clear();
    labels[kCap - 1] = labels[kCap + 1];
    EXPECT_EQ(world.read(pointDocument(labels)), world.reader->getNullData());
    EXPECT_EQ(log.count(std::string("POI document ") + kAddress + " refused: "), 1u);
    EXPECT_EQ(log.count("POI document"), 1u);
}

// A label keeps its text for as long as its tile is shown: no line longer
// than a label can draw is kept whole, and the cut falls between characters.
TEST_F(PoiReaderTest, LinesLongerThanALabelDrawsAreCutWithOneWarningADocument) {
    constexpr std::size_t kLongest = geometry::font::kMaxTextCharacters;
    std::string accented;
    for (std::size_t i = 0; i < kLongest + 900; ++i) {
        accented += "\xC3\xA9";
    }
    std::string const plain(kLongest + 1, 'n');
    std::vector<std::string> const labels = {
        R"({"sid": 1, "id": "a", "dpNames": [")" + accented + R"(", "B"]})",
        R"({"sid": 1, "id": "b", "dpNames": [")" + plain + R"("]})",
        R"({"sid": 1, "id": "c", "dpNames": ["Harbour"]})",
    };
    LogCapture log;
    auto const read = world.labelsOf(pointDocument(labels));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->labels.size(), 3u);
    EXPECT_EQ(read->labels[0]->getData().name, accented.substr(0, 2 * kLongest) + " B");
    EXPECT_EQ(read->labels[1]->getData().name, plain.substr(0, kLongest));
    EXPECT_EQ(read->labels[2]->getData().name, "Harbour");
    EXPECT_EQ(log.count(std::string(kAddress) + ": 2 label text lines cut after their first " +
                        std::to_string(kLongest) + " characters"),
              1u);
    EXPECT_EQ(log.count("POI document"), 1u);
}

// The labels are parsed apart from the rest of the document, and must read
// as the whole parse reads them: past a leading byte-order mark (the parser
// skips it), and a NUL byte among them ends the parser's input, so the
// document is no JSON.
TEST_F(PoiReaderTest, ByteOrderMarksAndNulBytesGetTheWholeParsesAnswer) {
    LogCapture log;
    auto const marked = world.labelsOf(
        "\xEF\xBB\xBF" + pointDocument({R"({"sid": 1, "id": "a"})", R"({"sid": 1, "id": "b"})"}));
    ASSERT_NE(marked, nullptr);
    ASSERT_EQ(marked->labels.size(), 2u);
    EXPECT_EQ(marked->labels[1]->getData().id, "b");
    EXPECT_EQ(log.count("POI document"), 0u);

    auto const nul =
        pointDocument({R"({"sid": 1, "id": "a"})" + std::string(1, '\0') + R"({"not": "json" here})"});
    EXPECT_EQ(world.read(nul), world.reader->getNullData());
    EXPECT_EQ(log.count(std::string("POI document ") + kAddress + " refused: "), 1u);
    EXPECT_TRUE(log.contains("Missing ',' or ']' in array declaration"));
    EXPECT_EQ(log.count("POI document"), 1u);

    // A mark past the leading one is no JSON, before a label or a second
    // one at the start: refused with the parser's reason.
    for (std::string const& document :
         {pointDocument({"\xEF\xBB\xBF{\"sid\": 1, \"id\": \"a\"}"}),
          "\xEF\xBB\xBF\xEF\xBB\xBF" + pointDocument({R"({"sid": 1, "id": "a"})"})}) {
        LogCapture marks;
        EXPECT_EQ(world.read(document), world.reader->getNullData());
        EXPECT_EQ(marks.count(std::string("POI document ") + kAddress + " refused: "), 1u);
        EXPECT_EQ(marks.count("POI document"), 1u);
    }
}

// A position off the globe, one the map cannot place, or a number no double
// (or, for heights, no float) holds is that label's fault: it is skipped, its
// neighbours stay, and one warning names the document and the count.
TEST_F(PoiReaderTest, LabelsOffTheGlobeAreSkippedWithOneWarning) {
    std::vector<std::string> const labels{
        R"({"sid": 1, "id": "kept-1", "x": 180, "y": -89.9})",
        R"({"sid": 1, "id": "far-east", "x": 1.8e308})",
        R"({"sid": 1, "id": "west", "x": -180.5})",
        R"({"sid": 1, "id": "north", "y": 90.25})",
        R"({"sid": 1, "id": "unheld", "x": 1e309})",
        R"({"sid": 1, "id": "unheld-integer", "y": -1)" + std::string(400, '0') + "}",
        R"({"sid": 1, "id": "height", "z": 1e39})",
        R"({"sid": 1, "id": "terrain", "w": -1e300})",
        R"({"sid": 1, "id": "turn", "transform": {"rotation": 1e300}})",
        R"({"sid": 1, "id": "kept-2", "x": 1e-400, "z": 3.4e38})",
    };
    LogCapture log;
    auto const read = world.labelsOf(pointDocument(labels));
    ASSERT_NE(read, nullptr);
    std::vector<std::string> ids;
    for (auto const& label : read->labels) {
        ids.push_back(label->getData().id);
        EXPECT_TRUE(std::isfinite(label->getPosition().x) && std::isfinite(label->getPosition().y))
            << label->getData().id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"kept-1", "kept-2"}));
    EXPECT_EQ(read->groups, (std::vector<Labels::Group>{{kCategory, 0, 2}}));
    EXPECT_EQ(log.count(std::string("POI document ") + kAddress + ": 8 labels and 0 badges skipped"), 1u);
    EXPECT_EQ(log.count("POI document"), 1u);

    // The warning names the value as the document wrote it.
    LogCapture named;
    auto const near = world.labelsOf(
        pointDocument({R"({"sid": 1, "x": 180.0000001, "y": -0.25})", R"({"sid": 1, "id": "kept"})"}));
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->labels.size(), 1u);
    EXPECT_TRUE(named.contains("(first: position (180.0000001, -0.25) is off the globe)"));
}

// A lone surrogate escape (which the parser writes as bytes no UTF-8 decoder
// takes) or any other malformed sequence in a label's text becomes U+FFFD,
// with one warning for the document.
TEST_F(PoiReaderTest, TextThatIsNotUtf8IsReplacedWithOneWarning) {
    LogCapture log;
    auto const read = world.labelsOf(pointDocument({R"({"sid": 1, "id": "a", "dpNames": ["x\ude00y"]})",
                                                    "{\"sid\": 1, \"id\": \"b\", \"dpNames\": [\"p\xFFq\"]}",
                                                    R"({"sid": 1, "id": "c", "dpNames": ["fine"]})"}));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->labels.size(), 3u);
    EXPECT_EQ(read->labels[0]->getData().name, "x\xEF\xBF\xBDy");
    EXPECT_EQ(read->labels[1]->getData().name, "p\xEF\xBF\xBDq");
    EXPECT_EQ(read->labels[2]->getData().name, "fine");
    EXPECT_EQ(log.count(std::string("POI document ") + kAddress +
                        ": 2 label texts are not UTF-8: their malformed sequences are replaced by U+FFFD"),
              1u);
    EXPECT_EQ(log.count("POI document"), 1u);
}

// A document with labels of which none could be made is no place without
// labels (that answer was kept in memory and confirmed on disk): it is
// refused with the count and the first reason.
TEST_F(PoiReaderTest, ADocumentWhoseLabelsAllFailIsRefused) {
    struct Case {
        const char* what;
        std::string document;
        const char* reason;
    };
    std::vector<Case> const cases{
        {"off the globe", pointDocument({R"({"sid": 1, "x": 200})", R"({"sid": 1, "y": -95})"}),
         "none of its 2 labels could be made (first: position (200"},
        {"a category without styles",
         R"([{"category": "museum", "groups": [{"labelType": "point", "labels": [{"sid": 1}]}]}])",
         "none of its 1 labels could be made (first: category \"museum\" has no styles)"},
        {"no style of the id", pointDocument({R"({"sid": 99})"}), "none of its 1 labels"},
    };
    for (auto const& c : cases) {
        LogCapture log;
        EXPECT_EQ(world.read(c.document), world.reader->getNullData()) << c.what;
        EXPECT_EQ(log.count(std::string("POI document ") + kAddress + " refused: " + c.reason), 1u) << c.what;
        EXPECT_EQ(log.count("POI document"), 1u) << c.what;
    }
}

// A request cancelled while its work was pending used to end with a container
// without labels, which the content manager kept in memory and confirmed on
// disk. It ends with the null data: nothing kept, the entry refused, the
// requester not called.
TEST_F(PoiReaderTest, CancelledRequestsEndWithTheNullData) {
    world.rig.manager->addTypeReader(world.reader);
    std::string const document = pointDocument({R"({"sid": 1, "id": "p", "dpNames": ["Harbour"]})"});
    for (bool cancelBeforeWork : {true, false}) {
        SCOPED_TRACE(cancelBeforeWork ? "cancelled before the work ran" : "cancelled after the work ran");
        std::string const url = std::string("http://pois.test/") + (cancelBeforeWork ? "before" : "after");
        // Hold the worker so that the request's work waits behind this.
        auto gate = std::make_shared<std::promise<void>>();
        auto opened = gate->get_future().share();
        world.rig.manager->requestProcessing(
            std::make_shared<content::IContentManager::Work>([opened] { opened.wait(); }), nullptr,
            base::invoke::PriorityNormal);

        auto const request = world.rig.load("label", {kLevel, 0, 0}, url);
        request.option->group = kSet;
        world.rig.deliver(request, bytesOf(document));
        // Frames until the reader has handed its work to the worker.
        for (int i = 0; i < 5; ++i) {
            world.rig.manager->execute();
        }
        if (cancelBeforeWork) {
            request.command->cancel();
            gate->set_value();
            world.rig.drainWorker();
        } else {
            gate->set_value();
            world.rig.drainWorker();
            request.command->cancel();
        }
        for (int i = 0; i < 5; ++i) {
            world.rig.manager->execute();
        }
        EXPECT_EQ(request.delivery->calls, 0);
        EXPECT_EQ(world.rig.confirmsOf(request), std::vector<bool>{false});

        // Nothing was kept in memory: loading the address again downloads it.
        auto const downloads = world.rig.downloadCount();
        auto const again = world.rig.load("label", {kLevel, 0, 0}, url);
        EXPECT_EQ(world.rig.downloadCount(), downloads + 1);
        again.option->group = kSet;
        world.rig.deliver(again, bytesOf(document));
        ASSERT_TRUE(world.rig.framesUntilDelivered(again));
        auto const container =
            std::dynamic_pointer_cast<scene::node::shape::LabelsContainerShape>(again.delivery->result);
        ASSERT_NE(container, nullptr);
        ASSERT_NE(container->getLabels(), nullptr);
        EXPECT_EQ(container->getLabels()->labels.size(), 1u);
        EXPECT_EQ(world.rig.confirmsOf(again), std::vector<bool>{true});
    }
}

// Labels without a score take the shared counter on every worker at once:
// no two ever get the same value.
TEST(PoiReaderConcurrency, EightWorkersNeverShareACounterValue) {
    PoiWorld world(8);
    std::string why;
    if (!world.start(why)) {
        VARMO_SERVICE_MISSING("OpenGL ES", why);
    }
    world.rig.manager->addTypeReader(world.reader);
    std::vector<std::string> labels;
    for (int i = 0; i < 25; ++i) {
        labels.push_back(R"({"sid": 2, "id": "p)" + std::to_string(i) + R"("})");
    }
    std::string const document = pointDocument(labels);
    std::vector<ReaderRig::Request> requests;
    for (int i = 0; i < 32; ++i) {
        requests.push_back(world.rig.load("label", {kLevel, 0, i}));
        requests.back().option->group = kSet;
        world.rig.deliver(requests.back(), bytesOf(document));
    }
    ASSERT_TRUE(world.rig.framesUntil([&] {
        for (auto const& r : requests) {
            if (r.delivery->calls == 0) {
                return false;
            }
        }
        return true;
    }));
    std::set<std::int64_t> scores;
    std::size_t count = 0;
    for (auto const& r : requests) {
        auto const container =
            std::dynamic_pointer_cast<scene::node::shape::LabelsContainerShape>(r.delivery->result);
        ASSERT_NE(container, nullptr);
        ASSERT_NE(container->getLabels(), nullptr);
        for (auto const& label : container->getLabels()->labels) {
            scores.insert(label->getData().score);
            ++count;
        }
    }
    EXPECT_EQ(count, 32u * 25u);
    EXPECT_EQ(scores.size(), count);
    // And none was skipped: the values are one unbroken run.
    EXPECT_EQ(*scores.rbegin() - *scores.begin() + 1, static_cast<std::int64_t>(count));
}

}  // namespace
}  // namespace varmo::test::poi

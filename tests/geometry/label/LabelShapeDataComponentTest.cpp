#include <gtest/gtest.h>

#include "geometry/label/LabelGlesFixture.h"
#include "support/LogCapture.h"
#include "support/TestLabel.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/label/CompetitionInformation.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/LabelShapeDataComponent.h"
#include "varmo/geometry/label/badge/BadgeData.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/bvh/LabelBVHNode.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace varmo::test::label {
namespace {

using geometry::label::LabelShapeDataComponent;
using Point = base::toolkit::PointT<int>;

void writeQuad(base::container::ByteArray* out) {
    unsigned char const quad[80] = {};
    out->writeBuffer(quad, sizeof(quad));
}

std::shared_ptr<image::ImageData> imageOf(unsigned size) {
    return std::make_shared<image::ImageData>(size, size, image::PixelFormat::RGBA8888);
}

// An icon that records where it was drawn and writes one quad.
class PageIcon : public TestIcon {
public:
    void draw(image::ImageData*, Point const& at) const override { draws.push_back(at); }
    int fillVertices(base::container::ByteArray* out, Point const& at, Vector2 const&) const override {
        writeQuad(out);
        filled.push_back(at);
        return 1;
    }
    mutable std::vector<Point> draws;
    mutable std::vector<Point> filled;
};

// A text of a given size that writes one quad.
class PageText : public TestText {
public:
    explicit PageText(unsigned size) { setSize({size, size}); }
    void draw(image::ImageData*, Point const&) const override { ++draws; }
    int fillVertices(base::container::ByteArray* out, Point const&, Vector2 const&) const override {
        writeQuad(out);
        return 1;
    }
    mutable int draws = 0;
};

class LabelShapeDataComponentTest : public LabelGlesFixture {
protected:
    void SetUp() override {
        LabelGlesFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The manager provides the shared quad indices and screen tree.
        manager = std::make_shared<geometry::label::LabelManager>(&view_);
        manager->initialize();
        component = std::make_shared<LabelShapeDataComponent>(
            &view_, manager->getCompetitionInformation()->screenBvh, manager->getQuadIndexBuffer(), 8192);
        component->reset();
    }
    void TearDown() override {
        if (component) {
            component->release();
        }
        if (manager) {
            manager->release();
        }
        LabelGlesFixture::TearDown();
    }

    std::shared_ptr<geometry::label::LabelManager> manager;
    std::shared_ptr<LabelShapeDataComponent> component;
    std::shared_ptr<scene::traverser::ShapeCollector> collector = std::make_shared<scene::traverser::ShapeCollector>();
};

TEST_F(LabelShapeDataComponentTest, AnEmptyFrameEmitsNothing) {
    component->extractVisibleShape(collector);
    EXPECT_EQ(collector->getShapeCount(), 0);
    EXPECT_EQ(collector->getRenderableCount(), 0);
}

TEST_F(LabelShapeDataComponentTest, SharedImagesAreDrawnOncePerPage) {
    auto const shared = imageOf(100);
    PageIcon first;
    PageIcon second;
    first.setImage(shared);
    second.setImage(shared);
    component->makeIcon(first);
    component->makeIcon(second);
    EXPECT_EQ(first.draws.size(), 1u);
    EXPECT_TRUE(second.draws.empty());
    ASSERT_EQ(second.filled.size(), 1u);
    EXPECT_EQ(second.filled[0].x, first.draws[0].x);
    EXPECT_EQ(second.filled[0].y, first.draws[0].y);

    // A page the image has not been drawn into draws it again.
    PageText filler(1000);
    component->makeText(filler);
    PageIcon third;
    third.setImage(shared);
    component->makeIcon(third);
    EXPECT_EQ(third.draws.size(), 1u);
    EXPECT_GT(component->getPageCount(), 1);

    component->extractVisibleShape(collector);
    EXPECT_EQ(collector->getShapeCount(), 1);
    EXPECT_EQ(collector->getRenderableCount(), component->getPageCount());
    EXPECT_EQ(component->getQuadCount(), 4);
}

TEST_F(LabelShapeDataComponentTest, PagesAreMadeOnDemandUpToTheLimit) {
    LogCapture log;
    std::vector<std::unique_ptr<PageText>> texts;
    auto place = [&](unsigned size) {
        texts.push_back(std::make_unique<PageText>(size));
        component->makeText(*texts.back());
        return texts.back()->draws == 1;
    };
    EXPECT_TRUE(place(900));
    EXPECT_TRUE(place(900));
    EXPECT_EQ(component->getCreatedPageCount(), 2);
    EXPECT_TRUE(place(900));
    EXPECT_EQ(component->getCreatedPageCount(), 3);
    for (int page = 3; page < 23; ++page) {
        EXPECT_TRUE(place(900));
    }
    EXPECT_EQ(component->getCreatedPageCount(), 23);
    EXPECT_FALSE(log.contains("limit label renderable count"));
    EXPECT_FALSE(place(900));
    EXPECT_TRUE(log.contains("limit label renderable count"));
    EXPECT_EQ(component->getCreatedPageCount(), 23);
    // Still fits beside the big part of page 22.
    EXPECT_TRUE(place(50));

    component->extractVisibleShape(collector);
    EXPECT_EQ(collector->getRenderableCount(), 23);
    EXPECT_EQ(component->getQuadCount(), 24);
}

TEST_F(LabelShapeDataComponentTest, AnImageLargerThanAPageIsSkippedWithItsBadges) {
    LogCapture log;
    PageIcon icon;
    icon.setImage(imageOf(1100));
    geometry::label::badge::BadgeData badgeData;
    badgeData.id = "b";
    badgeData.image = imageOf(10);
    icon.addBadge(geometry::factory::LabelFactory::CreateBadge(badgeData));
    component->makeIcon(icon);
    EXPECT_TRUE(icon.draws.empty());
    EXPECT_EQ(component->getQuadCount(), 0);
    EXPECT_EQ(component->getPageCount(), 1);
    EXPECT_TRUE(log.contains("exceeds the label page"));
    component->extractVisibleShape(collector);
    EXPECT_EQ(collector->getShapeCount(), 0);
}

}  // namespace
}  // namespace varmo::test::label

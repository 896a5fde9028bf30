/*
 * Checks how a label component packs icons and texts into page images, keeps those pages from
 * frame to frame and sends changed rows to their textures. A frame is reset(), then makeIcon and
 * makeText in drawing order, then extractVisibleShape, after which pages, quads and textures are
 * examined. Some test parts only record calls; others blit images of a single shade, so that page
 * pixels can be compared byte by byte. The fixture's manager supplies the screen tree and the quad
 * indices, and outlives the components that use them.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "geometry/label/LabelGlesFixture.h"
#include "support/LogCapture.h"
#include "support/TestLabel.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/label/CompetitionInformation.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/LabelShapeDataComponent.h"
#include "varmo/geometry/label/LabelVertexData.h"
#include "varmo/geometry/label/badge/BadgeData.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/bvh/LabelBVHNode.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace varmo::test::label {
namespace {

using geometry::label::LabelShapeDataComponent;
using Point = base::toolkit::PointT<int>;

// Appends the bytes of one quad, all zero. Callers then return 1, and the two have to agree
// because the tests compare quad counts with the number of parts.
void writeQuad(base::container::ByteArray* out) {
    unsigned char const quad[80] = {};
    out->writeBuffer(quad, sizeof(quad));
}

// The pixels are not set here, so this is for tests that look at sizes and calls; tests that
// compare pixels use solidImage().
std::shared_ptr<image::ImageData> imageOf(unsigned size) {
    return std::make_shared<image::ImageData>(size, size, image::PixelFormat::RGBA8888);
}

// An icon that records where it was drawn and writes one quad.
class PageIcon : public TestIcon {
public:
    // Nothing is blitted: the number and places of the calls are enough to tell a first drawing
    // from a reused one.
    void draw(image::ImageData*, Point const& at) const override { draws.push_back(at); }
    int fillVertices(base::container::ByteArray* out, Point const& at, Vector2 const&) const override {
        writeQuad(out);
        filled.push_back(at);
        return 1;
    }
    // Mutable because the methods that record into it are const.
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
        // The base setup may have been skipped or have failed, and then there is no device to
        // build a manager and a component on. TearDown copes with the null pointers this leaves.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The manager provides the shared quad indices and screen tree.
        manager = std::make_shared<geometry::label::LabelManager>(&view_);
        // Initialized but not enabled, as these tests drive components directly and run no manager
        // frame.
        manager->initialize();
        component = std::make_shared<LabelShapeDataComponent>(
            &view_, manager->getCompetitionInformation()->screenBvh, manager->getQuadIndexBuffer(), 8192);
        // Opens the first frame, so a single-frame test can add parts straight away. Tests with
        // several frames call reset() before each of them.
        component->reset();
    }
    void TearDown() override {
        // The component goes before the manager whose index buffer and tree it was given, and both
        // go before the base fixture releases the device.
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
    // Shared by the components a test makes. Tests with several frames reset it after each
    // extraction, so one frame's shape is not still there in the next.
    std::shared_ptr<scene::traverser::ShapeCollector> collector = std::make_shared<scene::traverser::ShapeCollector>();
};

// With no part asked for since reset(), extraction must hand over nothing at all, not a shape
// around an empty page.
TEST_F(LabelShapeDataComponentTest, AnEmptyFrameEmitsNothing) {
    component->extractVisibleShape(collector);
    EXPECT_EQ(collector->getShapeCount(), 0);
    EXPECT_EQ(collector->getRenderableCount(), 0);
}

// Both icons hold the same image object. The second one's draw() is therefore not called, and its
// quad is filled with the place where the first one was drawn.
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
    // A 1000 x 1000 text does not fit beside the 100 x 100 image on the first page, so it opens
    // another page, and the third icon follows it there.
    component->makeText(filler);
    PageIcon third;
    third.setImage(shared);
    component->makeIcon(third);
    EXPECT_EQ(third.draws.size(), 1u);
    EXPECT_GT(component->getPageCount(), 1);

    component->extractVisibleShape(collector);
    EXPECT_EQ(collector->getShapeCount(), 1);
    EXPECT_EQ(collector->getRenderableCount(), component->getPageCount());
    // Three icons and one text make four quads, although only three drawings took place: sharing
    // saves drawing, not quads.
    EXPECT_EQ(component->getQuadCount(), 4);
}

// Two squares of 900 pixels cannot share a page, so each large text that is placed opens one.
TEST_F(LabelShapeDataComponentTest, PagesAreMadeOnDemandUpToTheLimit) {
    LogCapture log;
    std::vector<std::unique_ptr<PageText>> texts;
    // Tells whether the text was really drawn, since a part that finds no page is dropped without
    // an error to the caller. The texts are held by pointer, so a growing vector does not move
    // those already handed to the component.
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
    // Three pages exist at this point, so pages 3 to 22 bring the count to 23, the most a
    // component makes. The log has to stay quiet up to here and speak at the next large text.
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
    // The 23 large texts and the small one. The refused text left no quad behind.
    EXPECT_EQ(component->getQuadCount(), 24);
}

// The 10-pixel badge would fit by itself, but it goes with its icon: no draw, no quad and no
// shape.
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
    // A page counts as open even though nothing landed on it, so the page count alone does not say
    // that there is something to draw.
    EXPECT_EQ(component->getPageCount(), 1);
    EXPECT_TRUE(log.contains("exceeds the label page"));
    component->extractVisibleShape(collector);
    EXPECT_EQ(collector->getShapeCount(), 0);
}


// Parts that really draw and say where their quad samples: an icon blits its
// image; a text blits its one line shifted right by its layout, so a layout
// change moves the pixels.
class BlitIcon : public TestIcon {
public:
    void draw(image::ImageData* page, Point const& at) const override {
        ++draws;
        page->fillBitmap(*getImage(), at);
    }
    int fillVertices(base::container::ByteArray* out, Point const& at, Vector2 const&) const override {
        writeQuad(out);
        // The place the component gave this quad. For a shared image that is the cell drawn for an
        // earlier icon, not one of this icon's own.
        filled = at;
        return 1;
    }
    unsigned cellWidth() const { return getImage()->getWidth(); }
    unsigned cellHeight() const { return getImage()->getHeight(); }
    mutable int draws = 0;
    // The negative start marks a part whose quad was never written. pageHolds() and
    // cellHoldsAlone() refuse negative places, so such a part fails its check instead of being
    // looked up before the start of the page.
    mutable Point filled{-1, -1};
};

class BlitText : public TestText {
public:
    void draw(image::ImageData* page, Point const& at) const override {
        ++draws;
        // The shift stays inside the cell because the tests make a text 4 pixels wider than its
        // line image: layout 3 uses 3 of those 4.
        page->fillBitmap(*getImages().front(), Point(at.x + static_cast<int>(getLayout()), at.y));
    }
    int fillVertices(base::container::ByteArray* out, Point const& at, Vector2 const&) const override {
        writeQuad(out);
        // Two places are kept: filled is where the line's own pixels begin, for pageHolds(), and
        // cell is the corner of the whole cell, for cellHoldsAlone(). They differ by the layout's
        // shift.
        filled = Point(at.x + static_cast<int>(getLayout()), at.y);
        cell = at;
        return 1;
    }
    std::vector<float> const& getLineSpaces() const override { return spaces; }
    std::vector<float> spaces{1.0f};
    mutable int draws = 0;
    mutable Point filled{-1, -1};
    mutable Point cell{-1, -1};
};

// Sets each byte to the shade, so two images with different shades differ in every pixel, and
// shade 0 gives a clear image. Line length times height also covers any bytes a line has beyond
// its pixels.
std::shared_ptr<image::ImageData> solidImage(unsigned width, unsigned height, std::uint8_t shade) {
    auto image = std::make_shared<image::ImageData>(width, height, image::PixelFormat::RGBA8888);
    std::memset(image->getBuffer(), shade, static_cast<std::size_t>(image->getLineByteLength()) * height);
    return image;
}

// Whether the page holds `image` with its top left corner at `at`.
bool pageHolds(image::ImageData const& page, image::ImageData const& image, Point const& at) {
    // The row pointers below are computed without a check of their own, so a place that reaches
    // outside the page has to be refused first.
    if (at.x < 0 || at.y < 0 || at.x + static_cast<int>(image.getWidth()) > static_cast<int>(page.getWidth()) ||
        at.y + static_cast<int>(image.getHeight()) > static_cast<int>(page.getHeight())) {
        return false;
    }
    for (unsigned y = 0; y < image.getHeight(); ++y) {
        // Row times line length plus x times the 4 bytes of a pixel. On a page with lines of 4096
        // bytes, a part at (20, 3) has its first row at 3 * 4096 + 80 = 12368.
        auto const* row = page.getConstBuffer() +
                          static_cast<std::size_t>(at.y + static_cast<int>(y)) * page.getLineByteLength() +
                          static_cast<std::size_t>(at.x) * 4;
        auto const* source = image.getConstBuffer() + static_cast<std::size_t>(y) * image.getLineByteLength();
        if (std::memcmp(row, source, static_cast<std::size_t>(image.getWidth()) * 4) != 0) {
            return false;
        }
    }
    return true;
}

// Whether the cell of `part` (placed at `at`) on `page` holds exactly what
// the part draws into a clear cell of its own, drawn alone.
template <typename Part>
bool cellHoldsAlone(image::ImageData const& page, Part const& part, Point const& at, unsigned width,
                    unsigned height) {
    if (at.x < 0 || at.y < 0 || at.x + static_cast<int>(width) > static_cast<int>(page.getWidth()) ||
        at.y + static_cast<int>(height) > static_cast<int>(page.getHeight())) {
        return false;
    }
    // A clear canvas of the whole cell's size. Pixels of the cell that the part leaves untouched
    // must be clear on the page too, so remains of an earlier part in the margin fail here, while
    // pageHolds() would not see them.
    auto const alone = solidImage(width, height, 0);
    // Drawing the part alone raises its draw count, which tests read as the number of drawings
    // into pages, so the count is put back afterwards.
    int const draws = part.draws;
    part.draw(alone.get(), Point(0, 0));
    part.draws = draws;
    for (unsigned y = 0; y < height; ++y) {
        auto const* row = page.getConstBuffer() +
                          static_cast<std::size_t>(at.y + static_cast<int>(y)) * page.getLineByteLength() +
                          static_cast<std::size_t>(at.x) * 4;
        if (std::memcmp(row,
                        alone->getConstBuffer() + static_cast<std::size_t>(y) * alone->getLineByteLength(),
                        std::size_t{width} * 4) != 0) {
            return false;
        }
    }
    return true;
}

// One part of a frame: an icon of a named image, or a text of a named line
// image with a layout.
struct FramePart {
    // The key into a test's image map. The same letter is the shade of that image, so different
    // names cannot be taken for each other on a page.
    char image;
    bool text = false;
    // Applied to texts alone, where it moves the drawn line to the right.
    int layout = 0;
};

// The frames of a case run in order on one component, so each one starts from the pages the
// earlier ones left.
struct FrameCase {
    std::string name;
    std::vector<std::vector<FramePart>> frames;
};

// Frame after frame, every part of every frame samples its own picture on
// the page it was written to, whatever the frame before left there.
TEST_F(LabelShapeDataComponentTest, PagesKeptFromTheLastFrameHoldEveryPartOfThisOne) {
    // 'A'-'F' small, 'X'-'Z' a good part of a page, so that frames span pages.
    std::map<char, std::shared_ptr<image::ImageData>> images;
    // Widths run 20, 23, 26 and so on up to 35 for 'F', so a part that samples another's place
    // differs in size as well as in shade.
    for (char name = 'A'; name <= 'F'; ++name) {
        images[name] = solidImage(20 + static_cast<unsigned>(name - 'A') * 3, 16, static_cast<std::uint8_t>(name));
    }
    // Neither 700 + 700 across nor 600 + 600 down fits a page, so two of these cannot share one.
    for (char name = 'X'; name <= 'Z'; ++name) {
        images[name] = solidImage(700, 600, static_cast<std::uint8_t>(name));
    }
    std::vector<FrameCase> const cases = {
        {"the same frame again", {{{'A'}, {'B', true}, {'C'}}, {{'A'}, {'B', true}, {'C'}}}},
        {"a text's picture changes", {{{'A'}, {'B', true}, {'C'}}, {{'A'}, {'D', true}, {'C'}}}},
        {"a text's layout changes", {{{'A'}, {'B', true, 0}, {'C'}}, {{'A'}, {'B', true, 3}, {'C'}}}},
        {"a part leaves the middle", {{{'A'}, {'B', true}, {'C'}, {'E', true}}, {{'A'}, {'C'}, {'E', true}}}},
        {"a part comes at the end", {{{'A'}, {'B', true}}, {{'A'}, {'B', true}, {'C', true}}}},
        {"fewer parts, then more than ever", {{{'A'}, {'B'}, {'C'}}, {{'A'}}, {{'A'}, {'D'}, {'B'}, {'C'}}}},
        {"an image placed later last frame comes first", {{{'A'}, {'B'}, {'C', true}}, {{'B'}, {'A'}, {'C', true}}}},
        {"an image shared by two icons loses its first one",
         {{{'A'}, {'B'}, {'A'}, {'C', true}}, {{'D'}, {'B'}, {'A'}, {'C', true}}}},
        {"a shared image left, then asked for after a change",
         {{{'A'}, {'B'}, {'A'}}, {{'A'}, {'C'}, {'A'}}, {{'A'}, {'C'}, {'B'}, {'A'}}}},
        {"the first page changes", {{{'X'}, {'Y'}, {'A'}, {'Z'}, {'B', true}}, {{'X'}, {'Z'}, {'A'}, {'Z'}, {'B', true}}}},
        {"a later page changes", {{{'X'}, {'Y'}, {'A'}, {'Z'}, {'B', true}}, {{'X'}, {'Y'}, {'A'}, {'Y'}, {'B', true}}}},
        {"pages are fewer, then as many again", {{{'X'}, {'Y'}, {'Z'}}, {{'X'}}, {{'X'}, {'Y'}, {'Z'}, {'A', true}}}},
        {"texts of one picture share a place, then the first leaves",
         {{{'B', true}, {'A'}, {'B', true}}, {{'A'}, {'B', true}, {'B', true}}}},
        {"one picture in two layouts and as an icon",
         {{{'B', true, 0}, {'B', true, 3}, {'B'}}, {{'B'}, {'B', true, 3}, {'B', true, 0}}}},
        {"a shared text on a later page",
         {{{'X'}, {'Y'}, {'B', true}, {'Z'}, {'B', true}}, {{'X'}, {'Z'}, {'B', true}, {'Y'}, {'B', true}}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new component for each case, so its first frame finds no pages left over from the case
        // before.
        auto const kept = std::make_shared<LabelShapeDataComponent>(
            &view_, manager->getCompetitionInformation()->screenBvh, manager->getQuadIndexBuffer(), 8192);
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            // The place is read through a pointer into the part, not copied, so if the component
            // writes the quad again later in the frame, the last place counts. The parts sit
            // behind unique_ptr, so the pointer holds while the vectors grow.
            struct Written {
                image::ImageData const* image;
                int page;
                Point const* at;
            };
            std::vector<std::unique_ptr<BlitIcon>> icons;
            std::vector<std::unique_ptr<BlitText>> texts;
            std::vector<Written> written;
            kept->reset();
            for (auto const& part : c.frames[f]) {
                auto const& image = images.at(part.image);
                if (part.text) {
                    texts.push_back(std::make_unique<BlitText>());
                    texts.back()->setImages({image});
                    texts.back()->setSize({image->getWidth() + 4, image->getHeight()});
                    texts.back()->setLayout(static_cast<geometry::style::LayoutType>(part.layout));
                    kept->makeText(*texts.back());
                    // The page is noted right after the call, as the last page in use, because a
                    // later part may open another one.
                    written.push_back({image.get(), kept->getPageCount() - 1, &texts.back()->filled});
                } else {
                    icons.push_back(std::make_unique<BlitIcon>());
                    icons.back()->setImage(image);
                    kept->makeIcon(*icons.back());
                    written.push_back({image.get(), kept->getPageCount() - 1, &icons.back()->filled});
                }
            }
            kept->extractVisibleShape(collector);
            collector->reset();
            EXPECT_EQ(kept->getQuadCount(), static_cast<int>(c.frames[f].size()));
            // Checked only once the whole frame is extracted, since a later part could still have
            // written over an earlier one's pixels.
            for (std::size_t i = 0; i < written.size(); ++i) {
                EXPECT_TRUE(pageHolds(*kept->getPageImage(written[i].page), *written[i].image, *written[i].at))
                    << "part " << i << " samples something else on page " << written[i].page;
            }
        }
        // TearDown releases just the fixture's own component, so the ones made here are released
        // by the test.
        kept->release();
    }
}

// The texels of a page texture, row 0 first, read through a framebuffer.
std::vector<unsigned char> readTexture(graphics::texture::ITexture const& texture) {
    // The framebuffer bound at this point belongs to other code. It is remembered and bound again
    // at the end, so that reading a texture back does not redirect later drawing.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // OpenGL ES has no call that returns a texture's image, so the texture is attached to a
    // framebuffer and read as pixels from there.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.getHandle(), 0);
    // The vector starts out zeroed. If the framebuffer is not complete, the failure is recorded
    // and the caller gets a clear picture of the right size.
    std::vector<unsigned char> texels(std::size_t{texture.getWidth()} * texture.getHeight() * 4);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        // Lines of four-byte RGBA pixels meet the default pack alignment of 4, so they follow one
        // another without gaps, as the comparison with a page needs.
        glReadPixels(0, 0, static_cast<GLsizei>(texture.getWidth()),
                     static_cast<GLsizei>(texture.getHeight()), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    } else {
        ADD_FAILURE() << "the page texture cannot be read back";
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return texels;
}

// The first row at which two pages differ, a row only one of them has
// counting as clear there; -1 when they hold the same picture.
int firstDifferingRow(image::ImageData const& one, image::ImageData const& other) {
    // One image's line length serves for both, so the two must have the same width and pixel
    // format; just their heights may differ.
    std::size_t const line = one.getLineByteLength();
    std::vector<unsigned char> const clear(line, 0);
    unsigned const rows = std::max(one.getHeight(), other.getHeight());
    // Goes on to the end of the taller image. Pages of 32 and 64 rows count as equal when the
    // first 32 match and the remaining 32 are clear.
    for (unsigned y = 0; y < rows; ++y) {
        auto const* a = y < one.getHeight() ? one.getConstBuffer() + y * line : clear.data();
        auto const* b = y < other.getHeight() ? other.getConstBuffer() + y * line : clear.data();
        if (std::memcmp(a, b, line) != 0) {
            return static_cast<int>(y);
        }
    }
    return -1;
}

// A frame whose parts differ from the last one's keeps what it can of the
// pages and sends only the rows that changed. Whatever it sends, every page
// texture must then hold exactly its page, every asked part's cell exactly
// that part's pixels, and the frame needs as many pages as a component that
// never saw the earlier frames.
TEST_F(LabelShapeDataComponentTest, PagesChangedInPlaceHoldEveryAskedPartAndSendWhatChanged) {
    // 'T' spans the page above everything else, so that rows under it are
    // what a change in the order touches; 'W' leaves a gap at its right
    // that only 'A' and 'S' fit in, above the parts packed after 'W'.
    std::map<char, std::shared_ptr<image::ImageData>> images;
    auto add = [&](char name, unsigned width, unsigned height) {
        images[name] = solidImage(width, height, static_cast<std::uint8_t>(name));
    };
    add('T', 1024, 200);
    // 1024 - 1000 leaves 24 pixels beside 'W': 'A' at 20 and 'S' at 10 can go there, 'B' at 26
    // cannot.
    add('W', 1000, 16);
    for (char name = 'A'; name <= 'F'; ++name) {
        add(name, 20 + static_cast<unsigned>(name - 'A') * 6, 16);
    }
    // 'S' is smaller than the 'B' it replaces in one case, so pixels of 'B' could stay visible
    // around it. 'L', at 90 wide, is too large for the place 'B' leaves.
    add('S', 10, 8);
    add('L', 90, 16);
    add('X', 700, 600);
    add('Y', 700, 600);
    // When sendsPart is false the number of rows sent is simply not checked, as for a newly opened
    // page or a frame where each part changes place. The pixel checks apply either way.
    struct ChangeCase {
        std::string name;
        std::vector<std::vector<FramePart>> frames;
        // The last frame sends fewer rows than its pages hold.
        bool sendsPart;
    };
    std::vector<ChangeCase> const cases = {
        {"a part removed from the middle",
         {{{'T'}, {'A'}, {'B'}, {'C'}, {'D'}}, {{'T'}, {'A'}, {'C'}, {'D'}}},
         true},
        {"a part added in the middle",
         {{{'T'}, {'A'}, {'C'}, {'D'}}, {{'T'}, {'A'}, {'B'}, {'C'}, {'D'}}},
         true},
        {"a part replaced by a smaller one",
         {{{'T'}, {'A'}, {'B'}, {'C'}}, {{'T'}, {'A'}, {'S'}, {'C'}}},
         true},
        {"a part replaced by a larger one",
         {{{'T'}, {'A'}, {'B'}, {'C'}}, {{'T'}, {'A'}, {'L'}, {'C'}}},
         true},
        {"a text replaced by another",
         {{{'T'}, {'A', true}, {'B', true}}, {{'T'}, {'A', true}, {'C', true}}},
         true},
        {"parts removed at the end", {{{'T'}, {'A'}, {'B'}, {'C'}}, {{'T'}, {'A'}}}, true},
        {"a new part lands above the kept ones",
         {{{'T'}, {'W'}, {'C'}, {'D'}}, {{'T'}, {'W'}, {'C'}, {'S'}}},
         true},
        {"a small part in place of a wide one",
         {{{'T'}, {'W'}, {'A'}, {'B'}, {'C'}}, {{'T'}, {'S'}, {'A'}, {'B'}, {'C'}}},
         true},
        {"every part changes", {{{'A'}, {'T'}, {'B'}}, {{'B'}, {'T'}, {'A'}}}, false},
        {"a text over the pixels of parts left two frames ago", {{{'T'}}, {}, {{'C', true}, {'A'}}}, false},
        {"a new page opened", {{{'T'}, {'A'}, {'B'}}, {{'T'}, {'A'}, {'X'}, {'Y'}}}, false},
        {"the page grown", {{{'T'}, {'A'}, {'B'}}, {{'T'}, {'A'}, {'L'}, {'X'}}}, false},
        {"a page left, then opened again",
         {{{'T'}, {'X'}, {'Y'}, {'A'}}, {{'T'}, {'X'}}, {{'T'}, {'X'}, {'B'}, {'Y'}}},
         false},
        {"a change on a later page",
         {{{'X'}, {'Y'}, {'A'}, {'B'}, {'C'}}, {{'X'}, {'Y'}, {'A'}, {'C'}}},
         true},
    };
    struct Frame {
        // The parts outlive the drawing because the places they recorded are checked after
        // extraction.
        std::vector<std::unique_ptr<BlitIcon>> icons;
        std::vector<std::unique_ptr<BlitText>> texts;
        // The page each icon and each text was written to.
        std::vector<int> iconPages;
        // Runs parallel to texts, as iconPages does to icons, so index i means the same part in
        // both.
        std::vector<int> textPages;
    };
    // Runs one whole frame on the given component and leaves its parts in frame for the checks.
    // The kept and the scratch component both go through it, so they are asked for the same parts
    // in the same order. An empty list gives a frame without parts, as in the middle of one case.
    auto draw = [&](LabelShapeDataComponent& target, std::vector<FramePart> const& parts, Frame& frame) {
        target.reset();
        for (auto const& part : parts) {
            auto const& image = images.at(part.image);
            if (part.text) {
                frame.texts.push_back(std::make_unique<BlitText>());
                frame.texts.back()->setImages({image});
                frame.texts.back()->setSize({image->getWidth() + 4, image->getHeight()});
                target.makeText(*frame.texts.back());
                frame.textPages.push_back(target.getPageCount() - 1);
            } else {
                frame.icons.push_back(std::make_unique<BlitIcon>());
                frame.icons.back()->setImage(image);
                target.makeIcon(*frame.icons.back());
                frame.iconPages.push_back(target.getPageCount() - 1);
            }
        }
        target.extractVisibleShape(collector);
        collector->reset();
    };
    auto makeComponent = [&] {
        return std::make_shared<LabelShapeDataComponent>(
            &view_, manager->getCompetitionInformation()->screenBvh, manager->getQuadIndexBuffer(), 8192);
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const kept = makeComponent();
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            Frame frame;
            // The counter runs on over the component's life, so a frame's share is the difference
            // between two readings.
            std::uint64_t const rowsBefore = kept->getPageUploadRowCount();
            draw(*kept, c.frames[f], frame);
            std::uint64_t const rowsSent = kept->getPageUploadRowCount() - rowsBefore;

            auto const scratch = makeComponent();
            Frame scratchFrame;
            draw(*scratch, c.frames[f], scratchFrame);
            ASSERT_EQ(kept->getPageCount(), scratch->getPageCount());

            // The renderables stand in page order, so the page number is the index of the one
            // whose diffuse texture shows that page.
            auto const& renderables = kept->getShape()->getMeshes().front()->getRenderables();
            std::uint64_t pageRows = 0;
            for (int page = 0; page < kept->getPageCount(); ++page) {
                SCOPED_TRACE("page " + std::to_string(page));
                auto const& image = *kept->getPageImage(page);
                pageRows += image.getHeight();
                auto const& texture = renderables.at(static_cast<std::size_t>(page))
                                          ->getMaterial()
                                          ->getTexture(graphics::texture::TextureLayer::Diffuse);
                ASSERT_TRUE(texture);
                // The heights must agree before the texels are wrapped below in an image of the
                // page's size, which could otherwise be larger than the buffer that was read back.
                ASSERT_EQ(texture->getHeight(), image.getHeight());
                auto const texels = readTexture(*texture);
                // The constructor takes a writable pointer, hence the cast. The texels stay alive
                // until the comparison that follows is done.
                image::ImageData sent(image.getWidth(), image.getHeight(), image.getPixelFormat(),
                                      const_cast<unsigned char*>(texels.data()), true);
                EXPECT_EQ(firstDifferingRow(sent, image), -1) << "a changed row was not sent";
            }
            for (std::size_t i = 0; i < frame.icons.size(); ++i) {
                auto const& icon = *frame.icons[i];
                EXPECT_TRUE(cellHoldsAlone(*kept->getPageImage(frame.iconPages[i]), icon, icon.filled,
                                           icon.cellWidth(), icon.cellHeight()))
                    << "icon " << i << " samples something else";
            }
            for (std::size_t i = 0; i < frame.texts.size(); ++i) {
                auto const& text = *frame.texts[i];
                EXPECT_TRUE(cellHoldsAlone(*kept->getPageImage(frame.textPages[i]), text, text.cell,
                                           text.getSize().width, text.getSize().height))
                    << "text " << i << " samples something else";
            }
            // The first frame of a component has no earlier pixels to keep, so only the last frame
            // is held to this. pageRows adds up the heights of the pages in use, and a change on
            // one later page must stay below that sum.
            if (f + 1 == c.frames.size() && c.sendsPart) {
                EXPECT_LT(rowsSent, pageRows) << "rows the change did not touch were sent again";
            }
            scratch->release();
        }
        kept->release();
    }
}

// A frame that asks for what the last one did neither draws nor uploads a
// page; one changed part draws only itself and what follows it, and sends
// only its own page.
TEST_F(LabelShapeDataComponentTest, AnUnchangedFrameDrawsAndUploadsNothing) {
    // The big one cannot go beside the small one: it opens the second page.
    auto const small = solidImage(100, 100, 7);
    auto const big = solidImage(1000, 1000, 9);
    std::vector<std::unique_ptr<BlitIcon>> icons;
    // Runs one frame on the fixture's component and returns how many drawings it took. The
    // previous frame's icons are dropped first, so only this frame's are added up.
    auto frame = [&](std::vector<std::shared_ptr<image::ImageData>> const& parts) {
        icons.clear();
        component->reset();
        for (auto const& image : parts) {
            icons.push_back(std::make_unique<BlitIcon>());
            icons.back()->setImage(image);
            component->makeIcon(*icons.back());
        }
        component->extractVisibleShape(collector);
        collector->reset();
        int draws = 0;
        for (auto const& icon : icons) {
            draws += icon->draws;
        }
        return draws;
    };
    auto const other = solidImage(10, 10, 8);
    // Each of the three is drawn once. The 10-pixel image goes onto the page that the big one
    // opened, so two pages are sent.
    EXPECT_EQ(frame({small, big, other}), 3);
    int const uploads = component->getPageUploadCount();
    EXPECT_EQ(uploads, 2);
    EXPECT_EQ(frame({small, big, other}), 0);
    EXPECT_EQ(component->getPageUploadCount(), uploads);
    // The second page changes: the big part kept on it is not drawn again.
    auto const third = solidImage(10, 10, 10);
    // The third image has the size of the one it replaces but another shade, and it is another
    // object. It is drawn, and only the page that holds it is sent again.
    EXPECT_EQ(frame({small, big, third}), 1);
    EXPECT_EQ(component->getPageUploadCount(), uploads + 1);
}

// Ten thousand labels reading the same text hold one picture of it: it is
// drawn into a page once and every label's quad samples that place.
TEST_F(LabelShapeDataComponentTest, TextsOfTheSameLinesAreDrawnOncePerPage) {
    auto const line = solidImage(20, 10, 7);
    std::vector<std::unique_ptr<BlitText>> texts;
    // The three texts with layout 0 share one drawing. Layout 3 moves the line inside its cell, so
    // that text needs a cell of its own although its line image is the same object.
    for (int layout : {0, 0, 0, 3}) {
        texts.push_back(std::make_unique<BlitText>());
        texts.back()->setImages({line});
        texts.back()->setSize({24, 10});
        texts.back()->setLayout(static_cast<geometry::style::LayoutType>(layout));
        component->makeText(*texts.back());
    }
    EXPECT_EQ(texts[0]->draws, 1);
    EXPECT_EQ(texts[1]->draws, 0);
    EXPECT_EQ(texts[2]->draws, 0);
    // Skipping the drawing is not enough: the later quads also have to sample the very place where
    // the first text was drawn.
    EXPECT_EQ(texts[1]->filled, texts[0]->filled);
    EXPECT_EQ(texts[2]->filled, texts[0]->filled);
    EXPECT_EQ(texts[3]->draws, 1) << "another layout draws other pixels";
    EXPECT_EQ(component->getQuadCount(), 4);
}

// An icon that blits its image and, as the drawn parts do, gives its quad the
// texture coordinates of its place under the page's texel scale.
class SamplingIcon : public BlitIcon {
public:
    int fillVertices(base::container::ByteArray* out, Point const& at, Vector2 const& texelScale) const override {
        geometry::label::LabelQuad quad{};
        for (auto& vertex : quad) {
            // The place is in pixels and the scale turns it into a fraction of the page: with a
            // scale of 1/1024, x = 256 becomes 0.25. Each vertex gets the cell's corner, which is
            // all the tests read back.
            vertex.texCoord = Vector2(static_cast<float>(at.x) * texelScale.x, static_cast<float>(at.y) * texelScale.y);
        }
        out->writeBuffer(&quad, sizeof(quad));
        filled = at;
        return 1;
    }
};

// A page holds its rows only down to its lowest part and grows as parts land
// lower: after each frame every quad, read through its page texture's size,
// still samples its own picture, and each page texture is as tall as its page.
TEST_F(LabelShapeDataComponentTest, PagesGrowDownwardAndQuadsKeepSamplingTheirParts) {
    struct GrowCase {
        std::string name;
        // Per frame, the heights of 200-wide icons, each a picture of its own.
        std::vector<std::vector<unsigned>> frames;
    };
    std::vector<GrowCase> const cases = {
        {"parts within the first rows", {{20, 20, 20}}},
        {"one part lower than the first rows", {{20, 20, 20, 20, 20, 30}}},
        {"a page filled to the bottom, then a second", {{300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300,
                                                         300, 300, 300, 300, 300, 300}}},
        {"a kept frame, then parts that grow the page",
         {{20, 20}, {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 100}}},
        {"a grown page, then a frame of one small part", {{20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 200}, {20}}},
    };
    // Runs on over all cases, so no two pictures made here have the same shade; the cases make far
    // fewer than the 255 a byte allows.
    std::uint8_t shade = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const kept = std::make_shared<LabelShapeDataComponent>(
            &view_, manager->getCompetitionInformation()->screenBvh, manager->getQuadIndexBuffer(), 8192);
        std::vector<std::shared_ptr<image::ImageData>> pictures;
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            std::vector<std::unique_ptr<SamplingIcon>> icons;
            std::vector<int> pages;
            kept->reset();
            for (std::size_t i = 0; i < c.frames[f].size(); ++i) {
                // Picture i is made when a frame first has a part i, with that frame's height.
                // Later frames ask for the same image object, which is what lets the component
                // keep its cell.
                if (pictures.size() <= i) {
                    pictures.push_back(solidImage(200, c.frames[f][i], shade++));
                }
                icons.push_back(std::make_unique<SamplingIcon>());
                icons.back()->setImage(pictures[i]);
                kept->makeIcon(*icons.back());
                // At most five icons of width 200 fit side by side and three of 300 rows one below
                // the other, so the 18 icons of one case need a second page and each part has to
                // note its own.
                pages.push_back(kept->getPageCount() - 1);
            }
            kept->extractVisibleShape(collector);
            collector->reset();
            // Asserted because the quads are read below by part number, straight from the vertex
            // data.
            ASSERT_EQ(kept->getQuadCount(), static_cast<int>(icons.size()));
            auto const& renderables = kept->getShape()->getMeshes().front()->getRenderables();
            for (int page = 0; page < kept->getPageCount(); ++page) {
                auto const& texture = renderables.at(static_cast<std::size_t>(page))
                                          ->getMaterial()
                                          ->getTexture(graphics::texture::TextureLayer::Diffuse);
                ASSERT_TRUE(texture);
                EXPECT_EQ(texture->getHeight(), kept->getPageImage(page)->getHeight()) << "page " << page;
                EXPECT_EQ(texture->getWidth(), kept->getPageImage(page)->getWidth()) << "page " << page;
            }
            auto const* const quads = kept->getVertexData()->getBegin();
            for (std::size_t i = 0; i < icons.size(); ++i) {
                geometry::label::LabelQuad quad;
                // Quads lie in the order in which the parts were asked for, so part i starts i
                // quads from the beginning. Copying the bytes avoids reading the buffer through a
                // quad pointer.
                std::memcpy(&quad, quads + i * sizeof(quad), sizeof(quad));
                auto const& page = *kept->getPageImage(pages[i]);
                // Turns the fraction back into pixels with the page's final size. Suppose a quad
                // was written at y = 64 while its page had 256 rows, giving 0.25, and the page
                // then grew to 512: left alone it would sample row 128, so it has to have become
                // 0.125 by now.
                Point const sampled(static_cast<int>(quad[0].texCoord.x * static_cast<float>(page.getWidth())),
                                    static_cast<int>(quad[0].texCoord.y * static_cast<float>(page.getHeight())));
                EXPECT_EQ(sampled.x, icons[i]->filled.x) << "part " << i;
                EXPECT_EQ(sampled.y, icons[i]->filled.y) << "part " << i;
                // The coordinates could match the recorded place while the pixels there were lost
                // as the page grew, so the page itself is compared too.
                EXPECT_TRUE(pageHolds(page, *pictures[i], icons[i]->filled)) << "part " << i;
            }
        }
        kept->release();
    }
}

// While the map pans, labels come and go anywhere in the order. A part asked
// again keeps its cell, its pixels and its quad's texture coordinates; only
// the new parts are drawn, and only their rows are sent.
TEST_F(LabelShapeDataComponentTest, PanningKeepsEveryPartsCellAndSendsOnlyNewParts) {
    std::map<char, std::shared_ptr<image::ImageData>> images;
    // Widths run from 30 for 'A' to 57 for 'J' and add up to 435, so the first frame can stand in
    // one row of a 1024-wide page with space left at its side.
    for (char name = 'A'; name <= 'J'; ++name) {
        images[name] =
            solidImage(30 + static_cast<unsigned>(name - 'A') * 3, 16, static_cast<std::uint8_t>(name));
    }
    // 'M' and 'N' are taller than the 16 rows of the others, and yet they must not make the page
    // grow; the test asserts that further down.
    images['M'] = solidImage(40, 24, 'M');
    images['N'] = solidImage(24, 20, 'N');
    struct Frame {
        // Keyed by name, so a frame's string must not contain a letter twice: the later icon would
        // take the place of one the component has already been given.
        std::map<char, std::unique_ptr<SamplingIcon>> icons;
        std::map<char, geometry::label::LabelQuad> quads;
        std::uint64_t rowsSent = 0;
        int uploads = 0;
    };
    // Asks for one icon per name, in order; every asked part must sample
    // exactly its own pixels on the one page.
    auto frame = [&](std::string const& names) {
        Frame result;
        std::uint64_t const rows = component->getPageUploadRowCount();
        int const uploads = component->getPageUploadCount();
        component->reset();
        for (char name : names) {
            auto icon = std::make_unique<SamplingIcon>();
            icon->setImage(images.at(name));
            component->makeIcon(*icon);
            result.icons[name] = std::move(icon);
        }
        component->extractVisibleShape(collector);
        collector->reset();
        result.rowsSent = component->getPageUploadRowCount() - rows;
        result.uploads = component->getPageUploadCount() - uploads;
        EXPECT_EQ(component->getPageCount(), 1);
        EXPECT_EQ(component->getQuadCount(), static_cast<int>(names.size()));
        auto const* const quads = component->getVertexData()->getBegin();
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Copied out of the component, because the next frame writes its own vertex data and
            // the test compares quads from different frames.
            std::memcpy(&result.quads[names[i]], quads + i * sizeof(geometry::label::LabelQuad),
                        sizeof(geometry::label::LabelQuad));
            auto const& icon = *result.icons.at(names[i]);
            EXPECT_TRUE(cellHoldsAlone(*component->getPageImage(0), icon, icon.filled, icon.cellWidth(),
                                       icon.cellHeight()))
                << names[i] << " samples something else";
        }
        return result;
    };

    auto const first = frame("ABCDEFGHIJ");
    unsigned const rows = component->getPageImage(0)->getHeight();
    // M comes first, C and I leave, N comes in the middle.
    auto const second = frame("MABDENFGHJ");
    // The quads are compared byte for byte below, and their coordinates are fractions of the
    // page's height. A page that grew would change them even for parts that kept their cells.
    ASSERT_EQ(component->getPageImage(0)->getHeight(), rows)
        << "the new parts were meant to fit the page's rows";
    // The eight names that both frames ask for. 'M' in front and 'N' in the middle changed their
    // positions in the order, which must move neither their cells nor their coordinates.
    for (char name : std::string("ABDEFGHJ")) {
        SCOPED_TRACE(std::string(1, name));
        auto const& icon = *second.icons.at(name);
        EXPECT_EQ(icon.draws, 0);
        EXPECT_EQ(icon.filled, first.icons.at(name)->filled);
        EXPECT_EQ(
            std::memcmp(&second.quads.at(name), &first.quads.at(name), sizeof(geometry::label::LabelQuad)), 0)
            << "the quad samples another place";
    }
    // The range starts inverted, top at the last row and bottom at 0, so the first new part sets
    // both ends.
    unsigned top = rows;
    unsigned bottom = 0;
    for (char name : {'M', 'N'}) {
        auto const& icon = *second.icons.at(name);
        EXPECT_EQ(icon.draws, 1);
        top = std::min(top, static_cast<unsigned>(icon.filled.y));
        bottom = std::max(bottom, static_cast<unsigned>(icon.filled.y) + icon.cellHeight());
    }
    EXPECT_EQ(second.uploads, 1);
    // One span from the highest to the lowest new row is expected. If both parts started at row 0,
    // that would be 24 rows, the height of 'M', as 'N' has only 20. The cells that 'C' and 'I'
    // left must not add rows.
    EXPECT_EQ(second.rowsSent, bottom - top) << "rows beyond the new parts' were sent";

    auto const third = frame("MABDENFGHJ");
    for (auto const& [name, icon] : third.icons) {
        EXPECT_EQ(icon->draws, 0) << name;
    }
    EXPECT_EQ(third.uploads, 0);

    // Parts left out last frame come back into cells of their own.
    auto const fourth = frame("CAMI");
    // 'C' and 'I' were missing from the last two frames and lost their cells, so they are drawn
    // again although their image objects are the same. 'A' and 'M' were in the frame before and
    // keep theirs.
    EXPECT_EQ(fourth.icons.at('C')->draws, 1);
    EXPECT_EQ(fourth.icons.at('I')->draws, 1);
    EXPECT_EQ(fourth.icons.at('A')->draws, 0);
    EXPECT_EQ(fourth.icons.at('M')->draws, 0);
}

// Released cells fill a page whose packer cannot take them back: when a new
// part finds no room, the frame is packed again from scratch on the page,
// which is sent whole, and every part still samples its own pixels.
TEST_F(LabelShapeDataComponentTest, APageFullOfReleasedCellsIsRebuilt) {
    // One icon every frame asks for, and four new ones a frame: a page holds
    // the cells of about six frames.
    auto const always = solidImage(100, 100, 1);
    int rebuilds = 0;
    // Fourteen frames bring 56 new images of 200 x 200, and at most 25 of those fit a page, so the
    // page has to fill up along the way.
    for (int f = 0; f < 14; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        std::vector<std::shared_ptr<image::ImageData>> pictures{always};
        for (int i = 0; i < 4; ++i) {
            // The shades run from 2 to 2 + 13 * 4 + 3 = 57, so none repeats and none equals the 1
            // of the image that stays.
            pictures.push_back(solidImage(200, 200, static_cast<std::uint8_t>(2 + f * 4 + i)));
        }
        std::uint64_t const rowsBefore = component->getPageUploadRowCount();
        std::vector<std::unique_ptr<BlitIcon>> icons;
        component->reset();
        for (auto const& picture : pictures) {
            icons.push_back(std::make_unique<BlitIcon>());
            icons.back()->setImage(picture);
            component->makeIcon(*icons.back());
        }
        component->extractVisibleShape(collector);
        collector->reset();
        // Five parts fit one page easily. A second page would mean that released cells made the
        // component open one instead of packing again.
        ASSERT_EQ(component->getPageCount(), 1);
        auto const& page = *component->getPageImage(0);
        for (std::size_t i = 0; i < icons.size(); ++i) {
            EXPECT_TRUE(cellHoldsAlone(page, *icons[i], icons[i]->filled, icons[i]->cellWidth(),
                                       icons[i]->cellHeight()))
                << "part " << i << " samples something else";
        }
        // The first icon's image is in each frame, so its cell is kept from frame to frame. Once
        // frame 0 has drawn it, a further drawing shows that the page was packed again.
        if (f > 0 && icons.front()->draws > 0) {
            ++rebuilds;
            EXPECT_EQ(component->getPageUploadRowCount() - rowsBefore, page.getHeight())
                << "a rebuilt page is sent whole";
        }
    }
    // Without a rebuild the checks above would pass and never reach the case this test is about.
    EXPECT_GE(rebuilds, 1) << "the page never filled up";
}

}  // namespace
}  // namespace varmo::test::label

/*
 * Stacks the rendered lines of a label's text into one block, places that block beside the icon
 * and writes it as a single textured quad. addImage grows the block size, draw copies the lines
 * into a page, makeBound computes the screen box, and fillVertices joins that box to the page
 * area. The layout picks both the side of the icon and the alignment of the lines. The box depends
 * on the anchor's screen position and view scale, so these must be current before makeBound, which
 * in turn comes before fillVertices.
 */
#include "varmo/geometry/label/PointText.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/chunk/PointLabelChunkBase.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label {

namespace {

using Box = physics::chunk::PointLabelChunkBase::Box;

// The step through an unsigned type turns a negative layout into a large index, so the at()
// lookups throw std::out_of_range for it instead of reading outside the tables.
std::size_t layoutIndex(style::LayoutType layout) {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(layout));
}

// The kept copy of a layout list. Styles give few distinct lists and every
// label of a style the same one, so a text points at a kept list instead of
// holding its own; texts are built on worker threads, hence the lock.
std::vector<style::LayoutType> const* KeptLayouts(std::vector<style::LayoutType> const& layouts) {
    static std::mutex guard;
    // Never deleted, so the lists stay valid through program exit. Entries are not erased either,
    // and a set does not move its nodes on insert, so the returned pointer can be read without the
    // lock.
    static std::set<std::vector<style::LayoutType>>& kept = *new std::set<std::vector<style::LayoutType>>();
    std::lock_guard const lock(guard);
    return &*kept.insert(layouts).first;
}

std::vector<style::LayoutType> const* BottomLayout() {
    static std::vector<style::LayoutType> const& bottom =
        *new std::vector<style::LayoutType>{style::LayoutType::Bottom};
    return &bottom;
}

}  // namespace

// Indexed by the numeric value of LayoutType, as is the table below: both must keep the enum's
// order and grow along with it.
std::array<PointText::BoundFunc, 5> const PointText::_BoundFuncs = {
    &PointText::_MakeBoundCenter, &PointText::_MakeBoundTop, &PointText::_MakeBoundBottom,
    &PointText::_MakeBoundLeft, &PointText::_MakeBoundRight};

std::array<PointText::DrawFunc, 5> const PointText::_DrawTextImagesFuncs = {
    &PointText::_DrawTextImages, &PointText::_DrawTextImages, &PointText::_DrawTextImages,
    &PointText::_DrawTextImagesLeft, &PointText::_DrawTextImagesRight};

PointText::BoundFunc PointText::_GetBoundFunc(style::LayoutType layout) {
    return _BoundFuncs.at(layoutIndex(layout));
}

PointText::DrawFunc PointText::_GetDrawTextImagesFunc(style::LayoutType layout) {
    return _DrawTextImagesFuncs.at(layoutIndex(layout));
}

// _layouts starts at a one-element list and setLayouts refuses empty ones, so it is never null or
// empty; reset relies on that when it takes front().
PointText::PointText(PointAnchor const& anchor)
    : _layouts(BottomLayout()),
      _transform(*anchor.view->getSceneManager()->getCamera()),
      _anchor(anchor),
      _chunkHandle(std::make_shared<physics::chunk::PointLabelTextChunk>()) {}

physics::chunk::PointLabelTextChunk& PointText::getTextChunk() const {
    return static_cast<physics::chunk::PointLabelTextChunk&>(*_chunkHandle);
}

PointText::~PointText() = default;

void PointText::setPadding(float padding) {
    getTextChunk().setPadding(padding);
}

// Leaves the current _layout as it is; the caller picks one with setLayout, as the label does when
// it binds a style.
void PointText::setLayouts(std::vector<style::LayoutType> const& layouts) {
    if (!layouts.empty()) {
        _layouts = KeptLayouts(layouts);
    }
}

void PointText::addImage(std::shared_ptr<image::ImageData> const& image, float lineSpace) {
    // A null image counts as 0 x 0 but is still stored, which keeps _images and _lineSpaces
    // parallel by index.
    unsigned int const width = image ? image->getWidth() : 0u;
    unsigned int const height = image ? image->getHeight() : 0u;
    _size.width = std::max(_size.width, width);
    _size.height += height;
    if (!_images.empty()) {
        auto const& last = _images.back();
        float const lastHeight = last ? static_cast<float>(last->getHeight()) : 0.0f;
        float const lastSpace = _lineSpaces.back();
        _size.height = static_cast<unsigned int>(std::trunc(static_cast<float>(_size.height) +
                                                             (lastSpace * lastHeight - lastHeight)));
    }
    _images.push_back(image);
    _lineSpaces.push_back(lineSpace);
    _count = static_cast<int>(_images.size());
}

void PointText::clearImages() {
    _images.clear();
    _lineSpaces.clear();
    _size = Size(0u, 0u);
    _count = 0;
}

// Falls back to the first layout of the current list; the list itself is kept.
void PointText::reset() {
    _alpha = 1.0f;
    _layout = _layouts->front();
    clearImages();
    _transform.reset();
    getTextChunk().reset();
}

// The images are shared, not duplicated. The anchor, the chunk with its padding and _drawnBox are
// left out, so the copy needs its own makeBound before its vertices are written.
void PointText::copyFrom(PointText const& other) {
    _alpha = other._alpha;
    _layout = other._layout;
    _layouts = other._layouts;
    _size = other._size;
    _dimmed = other._dimmed;
    _lineSpaces = other._lineSpaces;
    _transform.copyFrom(other._transform);
    _images = other._images;
    _transition = other._transition;
    _count = other._count;
}

double PointText::_DrawTextImages(PointText const& text, unsigned int lineWidth) {
    return (static_cast<double>(text._size.width) - static_cast<double>(lineWidth)) * 0.5;
}

double PointText::_DrawTextImagesLeft(PointText const& text, unsigned int lineWidth) {
    return (static_cast<double>(text._size.width) - static_cast<double>(lineWidth));
}

double PointText::_DrawTextImagesRight(PointText const&, unsigned int) {
    return 0.0;
}

void PointText::draw(image::ImageData* page, base::toolkit::PointT<int> const& at) const {
    // The alignment ends up in the page's pixels, so a later change to a layout with another
    // alignment shows only after the block is drawn again.
    DrawFunc const lineX = _GetDrawTextImagesFunc(_layout);
    if (page == nullptr) {
        return;
    }
    int y = at.y;
    for (std::size_t i = 0; i < _images.size(); ++i) {
        auto const& line = _images[i];
        if (!line) {
            continue;
        }
        int const x = static_cast<int>(std::trunc(static_cast<double>(at.x) + lineX(*this, line->getWidth())));
        page->fillBitmap(*line, base::toolkit::PointT<int>(x, y));
        // Advances by the line's height times its own space and truncates after each line, as
        // addImage does for the block height.
        y = static_cast<int>(
            std::trunc(static_cast<float>(line->getHeight()) * _lineSpaces[i] + static_cast<float>(y)));
    }
}

// The bound functions return the block's upper left corner in screen pixels, with y growing
// downwards. This one ignores the icon and centres the block on the anchor.
PointText::Vector2 PointText::_MakeBoundCenter(PointText const& text, IIcon const&) {
    float const vs = text._anchor.viewScale;
    return {text._anchor.screenPosition.x - 0.5f * static_cast<float>(text._size.width) * vs,
            text._anchor.screenPosition.y - 0.5f * static_cast<float>(text._size.height) * vs};
}

// The block's lower edge meets the icon's top: with a centre y of 20, text 10 high and a view
// scale of 1, the block runs from 30 to 20 pixels above the anchor.
PointText::Vector2 PointText::_MakeBoundTop(PointText const& text, IIcon const& icon) {
    float const vs = text._anchor.viewScale;
    return {
        text._anchor.screenPosition.x - 0.5f * static_cast<float>(text._size.width) * vs,
        text._anchor.screenPosition.y - (icon.getCenter().y + static_cast<float>(text._size.height)) * vs};
}

// Starts at the icon's lower edge: an image 40 high with centre y 20 at view scale 2 puts the text
// 40 pixels below the anchor. Without an image its height counts as 0.
PointText::Vector2 PointText::_MakeBoundBottom(PointText const& text, IIcon const& icon) {
    float const vs = text._anchor.viewScale;
    auto const& image = icon.getImage();
    float const imageHeight = image ? static_cast<float>(image->getHeight()) : 0.0f;
    return {text._anchor.screenPosition.x - 0.5f * static_cast<float>(text._size.width) * vs,
            text._anchor.screenPosition.y + (imageHeight - icon.getCenter().y) * vs};
}

// Steps back by the icon's part left of the anchor and then by the full text width, so the block's
// right edge touches the icon's left edge.
PointText::Vector2 PointText::_MakeBoundLeft(PointText const& text, IIcon const& icon) {
    float const vs = text._anchor.viewScale;
    return {
        text._anchor.screenPosition.x - icon.getCenter().x * vs - static_cast<float>(text._size.width) * vs,
        text._anchor.screenPosition.y - 0.5f * static_cast<float>(text._size.height) * vs};
}

PointText::Vector2 PointText::_MakeBoundRight(PointText const& text, IIcon const& icon) {
    float const vs = text._anchor.viewScale;
    return {text._anchor.screenPosition.x + icon.getCenter().x * vs,
            text._anchor.screenPosition.y - 0.5f * static_cast<float>(text._size.height) * vs};
}

void PointText::makeBound(IIcon const& icon) {
    Vector2 const min = _GetBoundFunc(_layout)(*this, icon);
    Vector2 const extent(static_cast<float>(_size.width) * _anchor.viewScale,
                         static_cast<float>(_size.height) * _anchor.viewScale);
    // Kept here as well as in the chunk, so fillVertices can work without reading the chunk.
    _drawnBox = Box(min, min + extent);
    getTextChunk().setLabelBound(_drawnBox);
}

// The factor is ignored for text. The bound is taken from the label bound, so makeBound has to run
// first in the same pass.
void PointText::makeCompetitionBound(float) {
    getTextChunk().setCompetitionBound(getTextChunk().getLabelBound().getBound());
}

int PointText::fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const& at,
                            Vector2 const& texelScale) const {
    float const x = static_cast<float>(at.x);
    float const y = static_cast<float>(at.y);
    float const w = static_cast<float>(_size.width);
    float const h = static_cast<float>(_size.height);
    // Pulled in by half a texel on each side, so that linear filtering does not pick up neighbours
    // on the page. A block 64 wide at x 10 with a texel scale of 1/256 samples from 10.5/256 to
    // 73.5/256. The position must be the one given to draw.
    Vector2 const uvMin((x + 0.5f) * texelScale.x, (y + 0.5f) * texelScale.y);
    Vector2 const uvMax((x + w - 0.5f) * texelScale.x, (y + h - 0.5f) * texelScale.y);
    Box const& box = _drawnBox;
    // The first byte carries the dimmed flag rather than a colour, and the last the alpha,
    // truncated: 0.5 gives 127. _alpha has to lie within 0 and 1 to fit the byte.
    std::array<std::uint8_t, 4> const color{static_cast<std::uint8_t>(_dimmed ? 1 : 0), 255, 255,
                                            static_cast<std::uint8_t>(static_cast<int>(_alpha * 255.0f))};
    // The corners go lower left, upper left, upper right, lower right; each must keep its matching
    // texture corner, or the text appears flipped or twisted.
    LabelQuad quad{{
        {{box.min.x, box.max.y}, {uvMin.x, uvMax.y}, color},
        {{box.min.x, box.min.y}, uvMin, color},
        {{box.max.x, box.min.y}, {uvMax.x, uvMin.y}, color},
        {{box.max.x, box.max.y}, uvMax, color},
    }};
    // The block turns and scales about its middle.
    _transform.apply(&quad, Vector2((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f));
    // Written only after the transform has changed the quad in place. One quad is written and
    // counted even when the block has no lines; its box then has no area.
    out->writeBuffer(quad.data(), static_cast<unsigned int>(sizeof(quad)));
    return 1;
}

}  // namespace varmo::geometry::label

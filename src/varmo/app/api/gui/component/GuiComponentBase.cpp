/*
 * Builds and lays out a tree of GUI components, packs their images into one shared atlas and
 * writes their quads and pick boxes. Packing and drawing both visit children before the component
 * itself, so a running index is enough to match components to rectangles. Drawing also measures
 * rows and columns from the bottom up, and the vertex pass then uses those sizes to place children
 * from the top down. The vertex pass therefore relies on a draw pass having run after the last
 * change to the tree. All quads also feed the root's extent, and child pick boxes can widen those
 * of their ancestors.
 */
#include "varmo/app/api/gui/component/GuiComponentBase.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "varmo/app/api/gui/GuiBase.h"
#include "varmo/app/api/gui/component/PickTap.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/packer/PackExecutor.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"

namespace varmo::app::api::gui::component {

namespace {

using graphics::effect::EffectParameterType;
using Vector2 = IGuiComponent::Vector2;
using Vector3d = math::algebra::Vector3T<double, double>;

// Drops the fraction, so 15.9 gives 15. Zero and negative values give 0, because converting a
// negative float to unsigned is undefined in C++.
unsigned int truncated(float value) {
    return value <= 0.0f ? 0u : static_cast<unsigned int>(value);
}

}  // namespace

GuiComponentBase::GuiComponentBase(GuiBase* owner, std::string id) : _id(std::move(id)), _owner(owner) {
    // The last two values are the x and y scale, which _updateChunk reads as z and w from a
    // renderable's parameter of this kind, so 1, 1 leaves sizes unchanged.
    _parameterValues[EffectParameterType::PixelTranslationScale] = {0.0f, 0.0f, 1.0f, 1.0f};
    _parameterValues[EffectParameterType::PixelAnchor] = {0.0f, 0.0f, 1.0f, 1.0f};
    _parameterValues[EffectParameterType::PixelRotation] = {0.0f, 0.0f, 0.0f, 1.0f};
    // A component without an owner works at scale 1, where points and pixels are the same.
    _dpScale = owner != nullptr ? owner->getDisplayScale() : 1.0f;
    // The qualified name makes it plain that this class's version runs: during base construction a
    // derived override would not be called anyway.
    GuiComponentBase::_initializeEvents();
}

// Defined here, where PickTap is a complete type. The header only forward declares it, and the
// unique_ptr member needs the full type to delete it.
GuiComponentBase::~GuiComponentBase() = default;

std::string GuiComponentBase::GenerateAutoId() {
    static int counter = 0;
    char id[64];
    std::snprintf(id, sizeof(id), "guiComponent:%d", counter++);
    return id;
}

void GuiComponentBase::catchTaps() {
    _collisionable = true;
    // A second call keeps the existing tap, so a component has at most one.
    if (!_tap) {
        _tap = std::make_unique<PickTap>(*this);
    }
}

void GuiComponentBase::_initializeEvents() {
    // The event holds a raw pointer to this component, so a copied component would carry an event
    // naming the original. The header deletes copying, which rules that out.
    _event.sender = this;
    _event.type = 0;
    _event.setGui(_owner);
    _event.setRenderView(_owner != nullptr ? _owner->getRenderView() : nullptr);
    _event.setGuiComponentId(_id);
}

// The fixed size stays in points while setMinSize stores pixels: 100 x 50 at scale 2 keeps 100 x
// 50 here and 200 x 100 as the minimum. The float overload in the header leaves the minimum alone,
// and neither of them turns on _usingFixedSize.
void GuiComponentBase::setFixedSize(Size const& size) {
    _fixedSize = {static_cast<float>(size.width), static_cast<float>(size.height)};
    setMinSize(size);
}

IGuiComponent::Size GuiComponentBase::getFixedSize() const {
    return {truncated(_fixedSize.x), truncated(_fixedSize.y)};
}

// Stored in whole pixels: 15 points at scale 1.5 become 22. _updateLayout divides by the scale
// again to compare in points.
void GuiComponentBase::setMaxSize(Size const& size) {
    _maxSize = {truncated(static_cast<float>(size.width) * _dpScale),
                truncated(static_cast<float>(size.height) * _dpScale)};
}

void GuiComponentBase::setMinSize(Size const& size) {
    _minSize = {truncated(static_cast<float>(size.width) * _dpScale),
                truncated(static_cast<float>(size.height) * _dpScale)};
}

// Kept in pixels, unlike _size and _padding, so the layout code multiplies it by the inverse scale
// before adding it to sizes in points.
void GuiComponentBase::setStartPoint(Point const& point) {
    _startPoint = Vector2(static_cast<float>(point.x), static_cast<float>(point.y)) * _dpScale;
}

// Tears the subtree down from this node: each child releases its own children before the list here
// lets go of it. _rows and _columns keep their values, which _childAt tolerates by answering null
// for cells past the emptied list.
void GuiComponentBase::release() {
    if (_tap) {
        _tap->release();
    }
    // The chunk belongs to the list passed to updateVertexData, so only the pointer is dropped.
    _chunk = nullptr;
    for (auto const& child : _children) {
        if (child) {
            child->release();
        }
    }
    _children.clear();
    _rowSizes.clear();
    _columnSizes.clear();
    _image.reset();
    _parent = nullptr;
}

// Counts quads, not components, and includes hidden children, so the sum can exceed what a vertex
// pass writes.
unsigned int GuiComponentBase::getAllRectCount() const {
    unsigned int count = _rectCount;
    for (auto const& child : _children) {
        if (child) {
            count += child->getAllRectCount();
        }
    }
    return count;
}

// Visibility makes no difference here because hidden components are packed too. drawBitmapResource
// depends on that when it steps over a hidden subtree.
unsigned int GuiComponentBase::getComponentCount() const {
    unsigned int count = 1;
    for (auto const& child : _children) {
        if (child) {
            count += child->getComponentCount();
        }
    }
    return count;
}

void GuiComponentBase::setEnable(bool enable) {
    // Setting the current state again must not run the show or hide hook a second time.
    if (enable == _enabled) {
        return;
    }
    _enabled = enable;
    if (enable) {
        _doShow();
    } else {
        _doHide();
    }
    // Refreshes the sizes at once but leaves the dirty flag set, so the next pack pass still does
    // its own update.
    if (_bitmapDirty) {
        _doUpdatingBitmap();
    }
}

void GuiComponentBase::setBackgroundColor(image::Color const& color) {
    if (_image) {
        _image->fillColor(color);
    }
    // The pixels change right away, but the atlas holds a copy. The flag only makes the next pack
    // pass measure the component again.
    _bitmapDirty = true;
}

void GuiComponentBase::setCollisionAreaPadding(Rectangle const& padding) {
    _collisionPaddingLeftTop = {static_cast<float>(padding.x), static_cast<float>(padding.y)};
    _collisionPaddingRightBottom = {static_cast<float>(padding.width), static_cast<float>(padding.height)};
}

// Empty grid cells are null entries, so a grid holding nothing else still counts as a leaf.
bool GuiComponentBase::isLeaf() const {
    return std::none_of(_children.begin(), _children.end(), [](ComponentPtr const& c) { return c != nullptr; });
}

void GuiComponentBase::setPadding(Margin const& padding) {
    _padding = padding;
    _calculateLayoutSize();
}

void GuiComponentBase::setDpScale(double scale) {
    _dpScale = static_cast<float>(scale);
    for (auto const& child : _children) {
        if (child) {
            child->setDpScale(scale);
        }
    }
}

// Each child is compared before its own descendants, so with duplicate ids the earlier branch
// wins, even over a shallower match in a later one.
GuiComponentBase::ComponentPtr GuiComponentBase::findComponent(std::string const& id) const {
    for (auto const& child : _children) {
        if (!child) {
            continue;
        }
        if (child->getId() == id) {
            return child;
        }
        if (auto found = child->findComponent(id)) {
            return found;
        }
    }
    return nullptr;
}

// updateVertexData starts the extent inverted, with the minimum at the largest float and the
// maximum at the lowest, so the first pair of points replaces both. Later calls can only grow it.
void GuiComponentBase::expandMinMax(Vector2 const& a, Vector2 const& b) {
    _minPoint = {std::min({_minPoint.x, a.x, b.x}), std::min({_minPoint.y, a.y, b.y})};
    _maxPoint = {std::max({_maxPoint.x, a.x, b.x}), std::max({_maxPoint.y, a.y, b.y})};
    _viewSize = _maxPoint - _minPoint;
}

GuiComponentBase::Vector4f const& GuiComponentBase::getParameterValue(EffectParameterType kind) const {
    // Static, because the method returns a reference that has to outlive the call when the kind is
    // not in the map.
    static Vector4f const kNone{0.0f, 0.0f, 0.0f, 0.0f};
    auto const found = _parameterValues.find(kind);
    return found != _parameterValues.end() ? found->second : kNone;
}

// Lets grid loops visit rows times columns cells even when the child list is shorter. A cell past
// the end looks the same as an empty one.
GuiComponentBase::ComponentPtr const& GuiComponentBase::_childAt(std::size_t cell) const {
    static ComponentPtr const kNone;
    return cell < _children.size() ? _children[cell] : kNone;
}

// Must run after each change to _size, _padding or _staticSize, as both results are derived from
// them. A size of 100 x 40 with 5 left and right and 2 top and bottom gives a full size of 110 x
// 44.
void GuiComponentBase::_calculateLayoutSize() {
    _fullSize = _size + Vector2(_padding.left + _padding.right, _padding.top + _padding.bottom);
    _innerSize = _size - _staticSize;
}

void GuiComponentBase::_doUpdatingBitmap() {
    // A fixed size wins over the image. With neither, _size keeps its value, which is why the pack
    // pass zeroes it first.
    if (_usingFixedSize) {
        _size = _fixedSize;
    } else if (_image) {
        _size = {static_cast<float>(_image->getWidth()), static_cast<float>(_image->getHeight())};
    }
    _calculateLayoutSize();
}

// Works in points: sums the measured columns and rows into the content size, then picks _size
// within the limits. In each branch the minimum is applied last, so it wins if it exceeds the
// maximum.
void GuiComponentBase::_updateLayout() {
    float const inv = 1.0f / _dpScale;
    Vector2 content(0.0f, 0.0f);
    for (unsigned int c = 0; c < _columns && c < _columnSizes.size(); ++c) {
        content.x += _columnSizes[c].x;
    }
    for (unsigned int r = 0; r < _rows && r < _rowSizes.size(); ++r) {
        content.y += _rowSizes[r].y;
    }
    _contentSize = content;
    Vector2 const min(static_cast<float>(_minSize.width) * inv, static_cast<float>(_minSize.height) * inv);
    Vector2 const max(static_cast<float>(_maxSize.width) * inv, static_cast<float>(_maxSize.height) * inv);
    bool const hasChildren = !isLeaf();
    // Taken for a fixed size or for a plain grid. The content is clamped as a float, so a wanted
    // width of 30.6 between 10 and 100 stays 30.6.
    if (_usingFixedSize || (_rows > 0 && !(_resizeMode && hasChildren))) {
        Vector2 const wanted = content + _staticSize;
        _size = {std::max(min.x, std::min(max.x, wanted.x)), std::max(min.y, std::min(max.y, wanted.y))};
    } else if (_resizeMode && hasChildren) {
        Vector2 const wanted = content + _staticSize;
        // A resizing layout with children is clamped in whole points instead, so the same 30.6
        // becomes 30.
        auto clamp = [](unsigned int lo, unsigned int hi, unsigned int v) { return std::max(lo, std::min(hi, v)); };
        _size = {static_cast<float>(clamp(truncated(min.x), truncated(max.x), truncated(wanted.x))),
                 static_cast<float>(clamp(truncated(min.y), truncated(max.y), truncated(wanted.y)))};
    } else {
        // Without a grid the image decides: a 64 wide image becomes 50 under a maximum of 50, or
        // 80 under a minimum of 80. A missing image counts as 0 and so ends at the minimum.
        unsigned int const width = _image ? _image->getWidth() : 0u;
        unsigned int const height = _image ? _image->getHeight() : 0u;
        _size = {static_cast<float>(std::max(truncated(min.x), std::min(width, truncated(max.x)))),
                 static_cast<float>(std::max(truncated(min.y), std::min(height, truncated(max.y))))};
    }
    _calculateLayoutSize();
}

// Shares the room between the content and the target, in points, equally among the expanding
// children. With one column, two expanding rows and 100 spare in height, each row grows by 50.
// With 40 spare in width, dx is 20 and the column receives it once per row, 40 in total.
void GuiComponentBase::_expandChildrenSpace(Vector2 const& target) {
    unsigned int expanding = 0;
    for (auto const& child : _children) {
        if (child && child->isLayoutExpandingEnabled()) {
            ++expanding;
        }
    }
    if (expanding > 0) {
        float const dy = _rows > 0 ? (target.y - _contentSize.y) / static_cast<float>(expanding) : 0.0f;
        float const dx = _columns > 0 ? (target.x - _contentSize.x) / static_cast<float>(expanding) : 0.0f;
        for (unsigned int r = 0; r < _rows && r < _rowSizes.size(); ++r) {
            // Only the child in the first column decides whether its row grows.
            auto const& first = _childAt(std::size_t{r} * _columns);
            if (first && first->isLayoutExpandingEnabled()) {
                // A target smaller than the content gives a negative share, which is raised to 0
                // so that rows and columns do not shrink.
                _rowSizes[r].y += std::max(dy, 0.0f);
            }
            for (unsigned int c = 0; c < _columns && c < _columnSizes.size(); ++c) {
                auto const& child = _childAt(c + std::size_t{r} * _columns);
                if (child && child->isLayoutExpandingEnabled()) {
                    _columnSizes[c].x += std::max(dx, 0.0f);
                }
            }
        }
    }
    _updateLayout();
}

// Adds items in child list order and then its own. drawBitmapResource reads the rectangles back by
// that order, so the two must change together.
void GuiComponentBase::packBitmapResource(image::packer::IPackExecutor* executor) {
    for (auto const& child : _children) {
        if (child) {
            child->packBitmapResource(executor);
        }
    }
    if (_bitmapDirty) {
        // Without this a component with neither image nor fixed size would keep a size from an
        // earlier layout.
        _size = {0.0f, 0.0f};
        _bitmapDirty = false;
        _doUpdatingBitmap();
    }
    // Every component owns one rectangle, so the draw pass can count them.
    ImagePtr const shown = _getShownImage();
    // A component without an image still adds a 1 x 1 item; leaving it out would shift the
    // rectangle of every component after it.
    executor->addPackItem(shown ? shown->getSize() : Size(1u, 1u));
}

unsigned int GuiComponentBase::drawBitmapResource(ImagePtr const& packedBitmap, std::vector<Rectangle> const& rects,
                                                  unsigned int index) {
    float const inv = 1.0f / _dpScale;
    if (_rows > 0) {
        // The sizes below are running maxima, so without a reset a repeated pass could not make a
        // row or column smaller.
        for (auto& row : _rowSizes) {
            row = {0.0f, 0.0f};
        }
        for (auto& column : _columnSizes) {
            column = {0.0f, 0.0f};
        }
        for (unsigned int r = 0; r < _rows; ++r) {
            for (unsigned int c = 0; c < _columns; ++c) {
                auto const& child = _childAt(c + std::size_t{r} * _columns);
                if (!child) {
                    continue;
                }
                if (!child->isVisible()) {
                    // A hidden subtree takes no room and draws nothing, but its
                    // packed rectangles stay its own: later components must
                    // not take them.
                    index += child->getComponentCount();
                    continue;
                }
                index = child->drawBitmapResource(packedBitmap, rects, index);
                if (r < _rowSizes.size()) {
                    // A positive start point pushes the child down and needs room as well: 40
                    // points high with a start of 10 pixels at scale 2 takes 45. A negative one
                    // reserves nothing.
                    _rowSizes[r].y = std::max(_rowSizes[r].y,
                                              child->_fullSize.y + std::max(child->_startPoint.y * inv, 0.0f));
                }
                if (c < _columnSizes.size()) {
                    _columnSizes[c].x = std::max(_columnSizes[c].x,
                                                 child->_fullSize.x + std::max(child->_startPoint.x * inv, 0.0f));
                }
            }
        }
        // Needs its own loop, since a row's height is known only once all its children have been
        // measured. A nested layout with several rows beside other columns is stretched to the row
        // height, so one 50 high next to an 80 high neighbour gets a target of 80. Nested columns
        // get the column width in the same way.
        for (unsigned int r = 0; r < _rows; ++r) {
            for (unsigned int c = 0; c < _columns; ++c) {
                auto const& child = _childAt(c + std::size_t{r} * _columns);
                if (!child || !child->isVisible()) {
                    continue;
                }
                float const rowHeight = r < _rowSizes.size() ? _rowSizes[r].y : 0.0f;
                float const columnWidth = c < _columnSizes.size() ? _columnSizes[c].x : 0.0f;
                if (_columns >= 2 && child->_rows >= 2) {
                    child->_expandChildrenSpace({child->_fullSize.x, rowHeight});
                } else if (_rows >= 2 && child->_columns >= 2) {
                    child->_expandChildrenSpace({columnWidth, child->_fullSize.y});
                }
            }
        }
    }
    // Comes after the children because the content size is the sum of the row and column sizes
    // they produced.
    _updateLayout();
    ImagePtr const image = _getShownImage();
    // With too few rectangles nothing is copied, but the index still advances so that the count
    // stays in step.
    if (index < rects.size()) {
        _packedRect = rects[index];
        if (_visible && image && packedBitmap) {
            packedBitmap->fillBitmap(*image, image::ImageData::Point(_packedRect.x, _packedRect.y));
        }
    }
    if (packedBitmap) {
        // Remembered for the vertex pass, which divides pixel positions by it to get texture
        // coordinates.
        _packedBitmapSize = {static_cast<float>(packedBitmap->getWidth()),
                             static_cast<float>(packedBitmap->getHeight())};
    }
    return index + 1;
}

void GuiComponentBase::_calculateOrigin() {
    // The parent assigns _position afresh before each call in the vertex pass, so adding the start
    // point here does not build up over repeated passes.
    if (_parent != nullptr) {
        _originPoint = _parent->_originPoint;
        _position += _startPoint;
        return;
    }
    // The share of the full size added to the start point, which _quadStart later takes off again.
    // With start 100, width 40 and scale 2, values 0, 1 and 2 give origins 180, 140 and 100, so a
    // quad of that width starts at 100, 60 or 20. Other values give -1 and leave that coordinate
    // as it was.
    auto share = [](int value) { return value == 0 ? 1.0f : value == 1 ? 0.5f : value == 2 ? 0.0f : -1.0f; };
    float const fx = share(static_cast<int>(_origin.horizontal));
    float const fy = share(static_cast<int>(_origin.vertical));
    if (fx >= 0.0f) {
        _originPoint.x = _startPoint.x + fx * _fullSize.x * _dpScale;
    }
    if (fy >= 0.0f) {
        _originPoint.y = _startPoint.y + fy * _fullSize.y * _dpScale;
    }
}

void GuiComponentBase::updateVertexData(int rootIndex, ByteArrayPtr const& vertexData, ChunkList const& chunks,
                                        unsigned int& chunkIndex, unsigned int& quadCount) {
    // Inverted on purpose, so that the first quad passed to expandMinMax sets the extent.
    _minPoint = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    _maxPoint = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    _index = rootIndex;
    // Cleared before the visibility test, so a hidden component does not hold on to a chunk from
    // the previous pass.
    _chunk = nullptr;
    if (!_visible) {
        return;
    }
    if (_collisionable && chunkIndex < chunks.size()) {
        _chunk = chunks[chunkIndex].get();
        ++chunkIndex;
        // Each quad takes six indices, so a component with one quad that follows two others covers
        // indices 12 to 17. This has to be set before quadCount moves past its own quads.
        _chunk->setIndexOffset(6 * quadCount);
        _chunk->setIndexLength(6 * _rectCount);
        _chunk->setId(_id);
    }
    quadCount += _rectCount;
    // The quads are placed from the origin or position computed here, so it has to come first.
    _calculateOrigin();
    _doUpdatingVertex(vertexData);
    // Runs after the chunk has been assigned and the component's own quads are written.
    if (_tap) {
        _tap->follow();
    }

    if (_rows > 0) {
        float const d = _dpScale;
        float y = 0.0f;
        for (unsigned int r = 0; r < _rows; ++r) {
            // x and y are pixel offsets from _childrenStartPoint, which must already be set by
            // this component's own quad writing above.
            float x = 0.0f;
            float const rowHeight = r < _rowSizes.size() ? _rowSizes[r].y : 0.0f;
            for (unsigned int c = 0; c < _columns; ++c) {
                auto const& child = _childAt(c + std::size_t{r} * _columns);
                if (!child) {
                    continue;
                }
                float const columnWidth = c < _columnSizes.size() ? _columnSizes[c].x : 0.0f;
                // Room left in the cell around the child, in pixels. A 100 point column with a 60
                // point child at scale 2 leaves 80, of which horizontal value 2 uses all and value
                // 1 uses 40.
                Vector2 const free((columnWidth - child->_fullSize.x) * d, (rowHeight - child->_fullSize.y) * d);
                // Room the layout has beyond its content. Only the first column adds it, because
                // later columns continue from an x that already contains the shift.
                Vector2 const extra = c == 0 ? (_innerSize - _contentSize) * d : Vector2(0.0f, 0.0f);
                float offsetX = 0.0f;
                float baseX = x;
                switch (static_cast<int>(child->_alignment.horizontal)) {
                    case 2:
                        offsetX = free.x;
                        baseX = x + extra.x;
                        break;
                    case 1:
                        offsetX = free.x * 0.5f;
                        baseX = x + extra.x * 0.5f;
                        break;
                    default:
                        break;
                }
                float offsetY = 0.0f;
                float baseY = y;
                switch (static_cast<int>(child->_alignment.vertical)) {
                    case 1:
                        offsetY = free.y * 0.5f;
                        baseY = y + extra.y * 0.5f;
                        break;
                    case 2:
                        offsetY = free.y;
                        baseY = y + extra.y;
                        break;
                    default:
                        break;
                }
                // The full size includes the padding while the child's quad does not, so the left
                // and top padding are added to reach the quad's corner.
                child->_position = Vector2(baseX, baseY) + Vector2(offsetX, offsetY) +
                                   Vector2(child->_padding.left, child->_padding.top) * d + _childrenStartPoint;
                // Keeps the vertical shift for the following cells and rows.
                y = baseY;
                // Moves on by the child's full width, not the column width; a hidden child takes
                // none.
                x = child->isVisible() ? baseX + child->_fullSize.x * d : baseX;
            }
            y += rowHeight * d;
        }
        // Recursion waits until all positions are set. Chunks and quads are then handed out depth
        // first, parent before child.
        for (unsigned int r = 0; r < _rows; ++r) {
            for (unsigned int c = 0; c < _columns; ++c) {
                auto const& child = _childAt(c + std::size_t{r} * _columns);
                if (child && child->isVisible()) {
                    child->updateVertexData(rootIndex, vertexData, chunks, chunkIndex, quadCount);
                }
            }
        }
    }
}

void GuiComponentBase::_updateChunk(Vector2 const& min, Vector2 const& max) {
    if (_chunk == nullptr || !_chunk->getBound()) {
        return;
    }
    float sx = 1.0f;
    float sy = 1.0f;
    if (auto* renderable = _owner != nullptr ? _owner->getRenderable(_index) : nullptr) {
        auto const& t = renderable->getParameter(EffectParameterType::PixelTranslationScale);
        // A zero scale is replaced by 1 because the padding is divided by it below.
        sx = t.z != 0.0f ? t.z : 1.0f;
        sy = t.w != 0.0f ? t.w : 1.0f;
    }
    float const d = _dpScale;
    // Dividing by the renderable's scale keeps the padding at its set size once that scale is
    // applied: 20 points at dp scale 1 and renderable scale 2 widen the box by 10 here. The depth
    // of -0.5 to 0.5 gives the flat quad some thickness.
    _chunk->getBound()->fromExtremes(
        Vector3d(min.x - _collisionPaddingLeftTop.x * d / sx, min.y - _collisionPaddingLeftTop.y * d / sy, -0.5),
        Vector3d(max.x + _collisionPaddingRightBottom.x * d / sx, max.y + _collisionPaddingRightBottom.y * d / sy,
                 0.5));
    bool const padded = _collisionPaddingLeftTop.x != 0.0f || _collisionPaddingLeftTop.y != 0.0f ||
                        _collisionPaddingRightBottom.x != 0.0f || _collisionPaddingRightBottom.y != 0.0f;
    // A padded box may stick out of its parent's, so the ancestors are widened to contain it. This
    // relies on parents writing their quads first, since a later fromExtremes would discard the
    // widening.
    if (_parent != nullptr && padded) {
        _parent->_updateBbox(*_chunk);
    }
}

// Continues upwards past ancestors that have no chunk, since one further up may have one.
void GuiComponentBase::_updateBbox(physics::chunk::IChunk const& source) {
    if (_chunk != nullptr && _chunk->getBound() && source.getBound()) {
        _chunk->getBound()->extendBoundary(source.getBound());
    }
    if (_parent != nullptr) {
        _parent->_updateBbox(source);
    }
}

IGuiComponent::Vector2 GuiComponentBase::_quadStart(Vector2 const& size) const {
    return _parent != nullptr ? _position : _originPoint - size * _dpScale;
}

void GuiComponentBase::_finishQuads(Vector2 const& min, Vector2 const& max) {
    // Set before expandMinMax, which on the root replaces it with the size of the whole extent
    // gathered so far.
    _viewSize = max - min;
    if (_chunk != nullptr) {
        _updateChunk(min, max);
    }
    (_root != nullptr ? _root : this)->expandMinMax(min, max);
}

void GuiComponentBase::_updateTexture(ImagePtr const& image) {
    if (_owner == nullptr || !image) {
        return;
    }
    // Does nothing until the owner has a texture. The position is the one from the last draw pass,
    // so the image has to fit the rectangle packed then.
    if (auto texture = _owner->getTexture()) {
        texture->uploadPartially(image, static_cast<unsigned int>(_packedRect.x),
                                 static_cast<unsigned int>(_packedRect.y));
        _owner->needDrawing();
    }
}

GuiComponentLayoutBase::GuiComponentLayoutBase(GuiBase* owner, std::string id)
    : GuiComponentBase(owner, std::move(id)) {
    _name = "GuiComponentLayoutBase";
    // Matches the single quad that _drawBackground writes; both the chunk's index range and the
    // offsets of later quads are computed from it.
    _rectCount = 1;
    setMinSize({1u, 1u});
    setMaxSize({10000u, 10000u});
    _image = std::make_shared<image::ImageData>(2u, 2u, image::PixelFormat::RGBA8888);
    _image->fillColor(image::Color(0xFFFFFF00u));
    _size = {2.0f, 2.0f};
    _calculateLayoutSize();
}

// The root receives every quad's extent through _finishQuads, so a child without one would gather
// only its own.
void GuiComponentBase::_adoptChild(ComponentPtr const& child) {
    child->setParent(this);
    if (_root != nullptr) {
        child->setRoot(_root);
        _index = _root->getIndex();
    } else {
        child->setRoot(this);
    }
}

void GuiComponentLayoutBase::_drawBackground(ByteArrayPtr const& vertexData) {
    using geometry::serialization::PrimitiveData;
    if (_parent != nullptr) {
        _calculateLayoutSize();
    }
    // Children are placed from the same corner as the background. This must be stored before
    // updateVertexData goes on to the grid.
    Vector2 const start = _quadStart(_contentSize);
    _setChildrenStartPoint(start);
    Vector2 const max = start + _contentSize * _dpScale;
    // Falls back to 1 before any atlas size is known, which avoids a division by zero.
    float const atlasW = _packedBitmapSize.x > 0.0f ? _packedBitmapSize.x : 1.0f;
    float const atlasH = _packedBitmapSize.y > 0.0f ? _packedBitmapSize.y : 1.0f;
    float const imageW = _image ? static_cast<float>(_image->getWidth()) : 0.0f;
    float const imageH = _image ? static_cast<float>(_image->getHeight()) : 0.0f;
    // A 2 x 2 image packed at 10, 20 in a 100 x 100 atlas gives 0.11, 0.21. Passing that point for
    // both corners keeps filtering from picking up neighbouring images.
    PrimitiveData::Vector2 const uv((static_cast<float>(_packedRect.x) + imageW * 0.5f) / atlasW,
                                    (static_cast<float>(_packedRect.y) + imageH * 0.5f) / atlasH);
    PrimitiveData::FillSpriteQuadVertices(vertexData, PrimitiveData::Vector4(0.0f, 0.0f, 0.0f, _vertexAlpha), start,
                                          max, uv, uv);
    _finishQuads(start, max);
}

// _rowSizes and _columnSizes may keep old entries, but the layout loops are also bounded by _rows
// and _columns, so nothing reads them while the grid is empty.
void GuiComponentLayoutBase::removeChildren() {
    _children.clear();
    _rows = 0;
    _columns = 0;
}

}  // namespace varmo::app::api::gui::component

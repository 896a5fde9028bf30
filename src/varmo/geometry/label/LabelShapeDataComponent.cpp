#include "varmo/geometry/label/LabelShapeDataComponent.h"

#include <algorithm>
#include <cstring>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/LabelVertexData.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/packer/FixedPacker.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::label {

namespace {

void clearImage(image::ImageData& image) {
    std::memset(image.getBuffer(), 0, static_cast<std::size_t>(image.getLineByteLength()) * image.getHeight());
}

}  // namespace

LabelShapeDataComponent::LabelShapeDataComponent(
    view::IRenderView* view, std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> const& screenBvh,
    std::shared_ptr<graphics::buffer::IIndexBuffer> const& quadIndexBuffer, int maxPoiCount)
    : _pageSize(kPageSize, kPageSize),
      _quadIndexBuffer(quadIndexBuffer),
      _maxPoiCount(maxPoiCount),
      _pixelFormat(image::PixelFormat::RGBA8888),
      _renderView(view) {
    _shape = scene::factory::ShapeFactory::CreateShape();
    auto const mesh = scene::factory::ShapeFactory::CreateMesh();
    _shape->addMesh(mesh);
    // Later pages are made when a frame first fills the one before.
    _createRenderbleComponent(0);
    mesh->setIndices(_quadIndexBuffer);

    // Picking on the label mesh goes through the screen tree of placed labels.
    auto const model = physics::factory::PhysicsFactory::CreatePhysicsModel(1, 2);
    model->setRoot(screenBvh);

    _vertexCount = 4u * static_cast<unsigned>(_maxPoiCount);
    auto* const device = _renderView->getGraphicsDevice();
    auto const layout = graphics::buffer::VertexComponentPreset::GetP4Cb4();
    _vertexBuffer = device->createVertexBuffer(layout, graphics::BufferUsageType::StreamDraw, _vertexCount, false);
    _vertexBuffer->setVertexComponent(layout);
    _vertexData = std::make_shared<base::container::ByteArray>(_vertexBuffer->getByteLength());
    _vertexBuffer->upload(_vertexData, 0, _vertexCount);
    mesh->setVertices(_vertexBuffer);
    mesh->setPhysicsModel(model);
}

LabelShapeDataComponent::~LabelShapeDataComponent() = default;

std::shared_ptr<graphics::texture::ITexture> LabelShapeDataComponent::_makePageTexture(unsigned rows) const {
    return _renderView->getGraphicsDevice()->createTexture2D(
        static_cast<int>(kPageSize), static_cast<int>(rows), _pixelFormat, graphics::SamplerFilterType::Linear,
        graphics::SamplerFilterType::Linear, graphics::SamplerWrapType::ClampToEdge,
        graphics::SamplerWrapType::ClampToEdge, false, false, true);
}

void LabelShapeDataComponent::_createRenderbleComponent(int) {
    _placedImages.emplace_back();
    _packers.push_back(std::make_shared<image::packer::FixedPacker>(kPageSize, kPageSize, kPageSize / 2));
    // A page's packer stands ready: a frame that keeps cells packs on from it.
    _packers.back()->reset();
    _textures.push_back(_makePageTexture(kFirstPageRows));
    _pageImages.push_back(std::make_shared<image::ImageData>(kPageSize, kFirstPageRows, _pixelFormat));
    clearImage(*_pageImages.back());
    // A texture not sent yet holds nothing: all of it goes with the first upload.
    _pageDirty.push_back({0, kPageSize});
    auto const renderable = scene::factory::ShapeFactory::CreateRenderable();
    renderable->getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse, _textures.back());
    _shape->getMeshes().front()->addRenderable(renderable);
    _renderables.push_back(renderable);
}

// A fresh page starts empty (its parts were forgotten and their cells
// cleared); a page taken up again keeps its pixels, its packer and its image
// places for the parts that follow as they did.
void LabelShapeDataComponent::_makeCurrent(int page, bool fresh) {
    auto const index = static_cast<std::size_t>(page);
    _currentPage = page;
    _currentPacker = _packers[index];
    _currentPlaced = &_placedImages[index];
    _currentTexture = _textures[index];
    _currentRenderable = _renderables[index];
    _currentImage = _pageImages[index];
    if (fresh) {
        _currentPacker->reset();
        _currentPlaced->clear();
    }
}

void LabelShapeDataComponent::reset() {
    // Parts last frame packed beyond where this one stopped asking are not
    // drawn by anything any more.
    if (_reusing) {
        _forgetPartsFrom(_reuseCursor);
    }
    // Each page's renderable draws one range of quads in the frame's order,
    // so kept cells may come in any order only on a single page; after a
    // frame that spanned pages, parts are kept while the order is the same.
    _keeping = _pageCount == 1;
    _reusing = !_keeping;
    _reuseCursor = 0;
    _rebuildPending = false;
    _asked.clear();
    _quadsInPage = 0;
    _quadBase = 0;
    _makeCurrent(0, false);
    _currentRenderable->setIndexOffset(0);
    _pageCount = 1;
    if (_keeping) {
        _takeLastParts();
    } else {
        _dropLastParts();
    }
    _vertexData->reset();
    _verticesSent = false;
    auto position = _renderView->getSceneManager()->getCamera()->getAbsolutePosition();
    position.z = 0.0;
    _referencePosition = position;
}

void LabelShapeDataComponent::makeIcon(IIcon const& icon) {
    if (!_keeping) {
        _makeIcon(icon);
        return;
    }
    _asked.push_back({&icon, nullptr});
    _makeIcon(icon);
    if (_rebuildPending) {
        _rebuild();
    }
}

void LabelShapeDataComponent::makeText(IText const& text) {
    if (!_keeping) {
        _makeText(text);
        return;
    }
    _asked.push_back({nullptr, &text});
    _makeText(text);
    if (_rebuildPending) {
        _rebuild();
    }
}

void LabelShapeDataComponent::_makeIcon(IIcon const& icon) {
    Point at(0, 0);
    if (!_placeImage(&at, icon.getImage(), PartKind::Icon, &icon)) {
        return;
    }
    _quadsInPage += icon.fillVertices(_vertexData.get(), at, _pageTexelScale());
    for (auto const& badge : icon.getDecorations()) {
        if (_placeImage(&at, badge->getImage(), PartKind::Badge, badge.get())) {
            _quadsInPage += badge->fillVertices(_vertexData.get(), at, _pageTexelScale(), icon) ? 1 : 0;
        }
    }
}

// Texts that draw the same pixels (the same shared line images, spacing,
// layout and size) share one place on a page, as icons of one image do.
void LabelShapeDataComponent::_makeText(IText const& text) {
    Point at(0, 0);
    auto const& images = text.getImages();
    auto const& spaces = text.getLineSpaces();
    int const layout = static_cast<int>(text.getLayout());
    auto const* const first = images.empty() ? nullptr : images.front().get();
    if (first != nullptr) {
        auto const found = _currentPlaced->find(first);
        std::size_t const known = _reusing ? _reuseCursor : _packedParts.size();
        if (found != _currentPlaced->end() && found->second < known) {
            auto const& packed = _packedParts[found->second];
            if (packed.kind == PartKind::Text && packed.page == _currentPage &&
                _samePart(packed, PartKind::Text, text.getSize(), images, spaces, layout)) {
                _quadsInPage += text.fillVertices(_vertexData.get(), packed.at, _pageTexelScale());
                return;
            }
        }
    }
    if (!_place(&at, PartKind::Text, &text, text.getSize(), images, spaces, layout)) {
        return;
    }
    if (first != nullptr) {
        (*_currentPlaced)[first] = _placedIndex;
    }
    _quadsInPage += text.fillVertices(_vertexData.get(), at, _pageTexelScale());
}

bool LabelShapeDataComponent::_placeImage(Point* at, std::shared_ptr<image::ImageData> const& image, PartKind kind,
                                          void const* part) {
    if (!image) {
        return false;
    }
    auto const found = _currentPlaced->find(image.get());
    if (found != _currentPlaced->end()) {
        std::size_t const known = _reusing ? _reuseCursor : _packedParts.size();
        std::size_t const index = found->second;
        if (index < known) {
            auto const& packed = _packedParts[index];
            if (packed.kind != PartKind::Text && packed.page == _currentPage && packed.imageCount == 1 &&
                _packedImages[packed.firstImage] == image) {
                *at = packed.at;
                return true;
            }
        }
    }
    _oneImage.assign(1, image);
    static std::vector<float> const noSpaces;
    bool const placed = _place(at, kind, part, Size(image->getWidth(), image->getHeight()), _oneImage, noSpaces, 0);
    _oneImage.clear();
    if (!placed) {
        return false;
    }
    (*_currentPlaced)[image.get()] = _placedIndex;
    return true;
}

bool LabelShapeDataComponent::_samePart(PackedPart const& packed, PartKind kind, Size const& size,
                                        std::vector<std::shared_ptr<image::ImageData>> const& images,
                                        std::vector<float> const& spaces, int layout) const {
    return _matches(packed, _packedImages, _packedSpaces, kind, size, images, spaces, layout);
}

bool LabelShapeDataComponent::_matches(PackedPart const& packed,
                                       std::vector<std::shared_ptr<image::ImageData>> const& packedImages,
                                       std::vector<float> const& packedSpaces, PartKind kind,
                                       Size const& size,
                                       std::vector<std::shared_ptr<image::ImageData>> const& images,
                                       std::vector<float> const& spaces, int layout) {
    // Icons and badges draw nothing but their image, so either may take the
    // other's place.
    bool const bothImages = kind != PartKind::Text && packed.kind != PartKind::Text;
    if (!(bothImages || kind == packed.kind) || packed.layout != layout || !(packed.size == size) ||
        packed.imageCount != images.size() || packed.spaceCount != spaces.size()) {
        return false;
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (packedImages[packed.firstImage + i] != images[i]) {
            return false;
        }
    }
    for (std::size_t i = 0; i < spaces.size(); ++i) {
        if (packedSpaces[packed.firstSpace + i] != spaces[i]) {
            return false;
        }
    }
    return true;
}

bool LabelShapeDataComponent::_place(Point* at, PartKind kind, void const* part, Size const& size,
                                     std::vector<std::shared_ptr<image::ImageData>> const& images,
                                     std::vector<float> const& spaces, int layout) {
    if (_keeping) {
        return _keep(at, kind, part, size, images, spaces, layout);
    }
    if (_reusing) {
        if (_reuseCursor < _packedParts.size()) {
            auto& packed = _packedParts[_reuseCursor];
            bool const samePage = packed.page == _currentPage;
            // The part opened the next page last time: open it again as it was.
            bool const nextPage = packed.page == _currentPage + 1 && _pageCount == _currentPage + 1 &&
                                  packed.page < static_cast<int>(_pageImages.size());
            if ((samePage || nextPage) && _samePart(packed, kind, size, images, spaces, layout)) {
                if (nextPage) {
                    _currentRenderable->setIndexLength(static_cast<unsigned>(_quadsInPage) * 6u);
                    _quadBase += _quadsInPage;
                    _quadsInPage = 0;
                    ++_pageCount;
                    _makeCurrent(packed.page, false);
                    _currentRenderable->setIndexOffset(static_cast<unsigned>(_quadBase) * 6u);
                }
                packed.part = part;
                packed.kind = kind;
                *at = packed.at;
                _placedIndex = _reuseCursor;
                ++_reuseCursor;
                return true;
            }
        }
        _stopReusing();
    }
    if (!_pack(size)) {
        return false;
    }
    _record({kind, layout, size, 0, 0, 0, 0, _currentPage, Point(_packedRect.x, _packedRect.y), part}, images,
            spaces);
    _drawPart(_packedParts.back());
    *at = _packedParts.back().at;
    return true;
}

bool LabelShapeDataComponent::_keep(Point* at, PartKind kind, void const* part, Size const& size,
                                    std::vector<std::shared_ptr<image::ImageData>> const& images,
                                    std::vector<float> const& spaces, int layout) {
    if (_rebuildPending) {
        return false;
    }
    if (!images.empty()) {
        auto const range = _lastByFirstImage.equal_range(images.front().get());
        for (auto it = range.first; it != range.second; ++it) {
            std::size_t const last = it->second;
            auto const& kept = _lastParts[last];
            if (!_matches(kept, _lastImages, _lastSpaces, kind, size, images, spaces, layout)) {
                continue;
            }
            // A part this frame already took its cell for shares it, as
            // parts of one picture share a cell within a frame.
            if (_lastClaimed[last] == kNotClaimed) {
                _packedInOrder = false;
                _lastClaimed[last] = _packedParts.size();
                _record({kind, layout, size, 0, 0, 0, 0, kept.page, kept.at, part}, images, spaces);
            }
            _placedIndex = _lastClaimed[last];
            *at = _packedParts[_placedIndex].at;
            return true;
        }
    }
    _packedRect = _currentPacker->pack(size);
    if (_packedRect == base::toolkit::RectangleT<int>(0, 0, 0, 0)) {
        if (!_fitsAPage(size)) {
            return false;
        }
        if (_packedInOrder) {
            // The page holds this frame's parts as a page packed from scratch
            // would: go on as one, to the next page.
            _keeping = false;
            _asked.clear();
            return _place(at, kind, part, size, images, spaces, layout);
        }
        _rebuildPending = true;
        return false;
    }
    _record({kind, layout, size, 0, 0, 0, 0, _currentPage, Point(_packedRect.x, _packedRect.y), part}, images,
            spaces);
    _drawPart(_packedParts.back());
    *at = _packedParts.back().at;
    return true;
}

void LabelShapeDataComponent::_record(PackedPart packed,
                                      std::vector<std::shared_ptr<image::ImageData>> const& images,
                                      std::vector<float> const& spaces) {
    packed.firstImage = static_cast<std::uint32_t>(_packedImages.size());
    packed.imageCount = static_cast<std::uint32_t>(images.size());
    packed.firstSpace = static_cast<std::uint32_t>(_packedSpaces.size());
    packed.spaceCount = static_cast<std::uint32_t>(spaces.size());
    _packedImages.insert(_packedImages.end(), images.begin(), images.end());
    _packedSpaces.insert(_packedSpaces.end(), spaces.begin(), spaces.end());
    _placedIndex = _packedParts.size();
    _packedParts.push_back(packed);
}

// Last frame's parts become what this frame may keep; this frame's list is
// built anew in its own order, and the page's image places with it. What
// keeps last frame's images alive keeps their addresses from naming other
// pixels until the frame ends.
void LabelShapeDataComponent::_takeLastParts() {
    _lastParts.swap(_packedParts);
    _lastImages.swap(_packedImages);
    _lastSpaces.swap(_packedSpaces);
    _packedParts.clear();
    _packedImages.clear();
    _packedSpaces.clear();
    _lastClaimed.assign(_lastParts.size(), kNotClaimed);
    _lastByFirstImage.clear();
    // With nothing to keep the page's cells are all released: pack from its
    // top, as a page packed from scratch.
    _packedInOrder = _lastParts.empty();
    if (_packedInOrder) {
        _currentPacker->reset();
    }
    for (std::size_t i = 0; i < _lastParts.size(); ++i) {
        auto const& last = _lastParts[i];
        if (last.imageCount > 0 && last.page == 0) {
            _lastByFirstImage.emplace(_lastImages[last.firstImage].get(), i);
        }
    }
    _currentPlaced->clear();
}

void LabelShapeDataComponent::_dropLastParts() {
    _lastParts.clear();
    _lastImages.clear();
    _lastSpaces.clear();
    _lastClaimed.clear();
    _lastByFirstImage.clear();
}

// Released cells fill a page whose packer cannot take them back; when a new
// part finds no room, the page is cleared (one full send) and the frame's
// calls so far, the one in hand too, are asked again in order as on a page
// packed from scratch, which opens further pages if they need them.
void LabelShapeDataComponent::_rebuild() {
    _rebuildPending = false;
    _keeping = false;
    _dropLastParts();
    _packedParts.clear();
    _packedImages.clear();
    _packedSpaces.clear();
    _quadsInPage = 0;
    _quadBase = 0;
    _pageCount = 1;
    _makeCurrent(0, true);
    _currentRenderable->setIndexOffset(0);
    clearImage(*_currentImage);
    _markDirty(0, 0, _currentImage->getHeight());
    _vertexData->reset();
    for (auto const& asked : _asked) {
        if (asked.icon != nullptr) {
            _makeIcon(*asked.icon);
        } else {
            _makeText(*asked.text);
        }
    }
    _asked.clear();
}

void LabelShapeDataComponent::_drawPart(PackedPart const& packed) {
    std::uint64_t const cellBottom = static_cast<std::uint64_t>(packed.at.y) + packed.size.height +
                                     2u * std::uint64_t{_currentPacker->getPadding()};
    _reachRows(static_cast<unsigned>(std::min<std::uint64_t>(cellBottom, kPageSize)));
    // A part need not cover its cell, and a cell may hold a released part's
    // pixels.
    _clearPart(packed);
    switch (packed.kind) {
        case PartKind::Icon:
            static_cast<IIcon const*>(packed.part)->draw(_currentImage.get(), packed.at);
            break;
        case PartKind::Badge:
            static_cast<badge::IBadge const*>(packed.part)->draw(_currentImage.get(), packed.at);
            break;
        case PartKind::Text:
            static_cast<IText const*>(packed.part)->draw(_currentImage.get(), packed.at);
            break;
    }
    auto const cell = _cellOf(packed);
    _markDirty(static_cast<std::size_t>(packed.page), cell.top, cell.bottom);
}

LabelShapeDataComponent::Cell LabelShapeDataComponent::_cellOf(PackedPart const& packed) const {
    auto const page = static_cast<std::size_t>(packed.page);
    auto const& image = *_pageImages[page];
    std::uint64_t const padding = 2u * std::uint64_t{_packers[page]->getPadding()};
    auto clip = [](int from, std::uint64_t extent, unsigned limit, unsigned* first, unsigned* last) {
        std::uint64_t const start = static_cast<std::uint64_t>(std::max(from, 0));
        *first = static_cast<unsigned>(std::min<std::uint64_t>(start, limit));
        *last = static_cast<unsigned>(std::min<std::uint64_t>(start + extent, limit));
    };
    Cell cell;
    clip(packed.at.x, packed.size.width + padding, image.getWidth(), &cell.left, &cell.right);
    clip(packed.at.y, packed.size.height + padding, image.getHeight(), &cell.top, &cell.bottom);
    return cell;
}

// Parts draw only inside their cells and cells never overlap, so zeroing a
// forgotten part's cell leaves every other part's pixels as they are.
void LabelShapeDataComponent::_clearPart(PackedPart const& packed) {
    auto const cell = _cellOf(packed);
    if (cell.left >= cell.right || cell.top >= cell.bottom) {
        return;
    }
    auto& page = *_pageImages[static_cast<std::size_t>(packed.page)];
    std::size_t const pixel = page.getPixelSize();
    std::size_t const line = page.getLineByteLength();
    for (std::size_t row = cell.top; row < cell.bottom; ++row) {
        std::memset(page.getBuffer() + row * line + cell.left * pixel, 0, (cell.right - cell.left) * pixel);
    }
    _markDirty(static_cast<std::size_t>(packed.page), cell.top, cell.bottom);
}

void LabelShapeDataComponent::_markDirty(std::size_t page, unsigned top, unsigned bottom) {
    if (top >= bottom) {
        return;
    }
    auto& dirty = _pageDirty[page];
    if (dirty.top >= dirty.bottom) {
        dirty = {top, bottom};
    } else {
        dirty = {std::min(dirty.top, top), std::max(dirty.bottom, bottom)};
    }
}

// The changed band goes straight from the page's rows, which are whole lines
// one after another: no copy of the page is made for it.
void LabelShapeDataComponent::_uploadPage(std::size_t page) {
    auto& dirty = _pageDirty[page];
    auto const& image = _pageImages[page];
    unsigned const bottom = std::min(dirty.bottom, image->getHeight());
    unsigned const top = dirty.top;
    dirty = {};
    if (top >= bottom) {
        return;
    }
    if (top == 0 && bottom == image->getHeight()) {
        _textures[page]->upload(image);
    } else {
        std::size_t const line = image->getLineByteLength();
        std::shared_ptr<image::ImageData const> const band =
            image::ImageData::Borrowing(image->getWidth(), bottom - top, image->getPixelFormat(),
                                        image->getBuffer() + top * line, (bottom - top) * line);
        _textures[page]->uploadPartially(band, 0, top);
    }
    ++_pageUploads;
    _pageUploadRows += bottom - top;
}

// The page in hand grows downward, by doubling, to hold `rows` rows: its new
// rows start clear, its texture is made again at the new height (a driver
// holds every texel of a texture, drawn on or not), and the quads this frame
// already gave the page sample the same texels in it.
void LabelShapeDataComponent::_reachRows(unsigned rows) {
    auto& page = _pageImages[static_cast<std::size_t>(_currentPage)];
    unsigned const had = page->getHeight();
    if (rows <= had) {
        return;
    }
    unsigned height = had;
    while (height < rows) {
        height *= 2;
    }
    height = std::min(height, kPageSize);
    auto grown = std::make_shared<image::ImageData>(kPageSize, height, _pixelFormat);
    std::size_t const line = page->getLineByteLength();
    std::memcpy(grown->getBuffer(), page->getBuffer(), line * had);
    std::memset(grown->getBuffer() + line * had, 0, line * (height - had));
    page = grown;
    _currentImage = std::move(grown);

    auto texture = _makePageTexture(height);
    auto const& material = _currentRenderable->getMaterial();
    material->removeTexture(graphics::texture::TextureLayer::Diffuse);
    material->addTexture(graphics::texture::TextureLayer::Diffuse, texture);
    _textures[static_cast<std::size_t>(_currentPage)] = texture;
    _currentTexture = std::move(texture);
    _markDirty(static_cast<std::size_t>(_currentPage), 0, height);

    // Both heights are powers of two: the rescaled coordinates are exact.
    float const factor = static_cast<float>(had) / static_cast<float>(height);
    auto* const quads = _vertexData->getBegin() + static_cast<std::size_t>(_quadBase) * sizeof(LabelQuad);
    for (int q = 0; q < _quadsInPage; ++q) {
        LabelQuad quad;
        std::memcpy(&quad, quads + static_cast<std::size_t>(q) * sizeof(LabelQuad), sizeof(LabelQuad));
        for (auto& vertex : quad) {
            vertex.texCoord.y *= factor;
        }
        std::memcpy(quads + static_cast<std::size_t>(q) * sizeof(LabelQuad), &quad, sizeof(LabelQuad));
    }
}

LabelShapeDataComponent::Vector2 LabelShapeDataComponent::_pageTexelScale() const {
    return {1.0f / static_cast<float>(kPageSize), 1.0f / static_cast<float>(_currentImage->getHeight())};
}

// This frame asks for something else than last frame from here on: what
// followed is forgotten and its cells cleared, and the page in hand's packer
// is packed again with the parts kept on it, which land where they were (the
// packer being deterministic) and keep their pixels. Parts packed from here
// on may land anywhere the forgotten ones left free, above the cursor's too.
void LabelShapeDataComponent::_stopReusing() {
    _reusing = false;
    _forgetPartsFrom(_reuseCursor);
    _currentPacker->reset();
    std::size_t first = _packedParts.size();
    while (first > 0 && _packedParts[first - 1].page == _currentPage) {
        --first;
    }
    for (std::size_t i = first; i < _packedParts.size(); ++i) {
        auto const& packed = _packedParts[i];
        auto const& rect = _currentPacker->pack(packed.size);
        if (rect.x != packed.at.x || rect.y != packed.at.y) {
            // Cannot happen while the packer is deterministic; should it, the
            // part is drawn again where its quads sample it.
            common::log2Error(common::kTagCore, "label page %d packed differently on a rebuild",
                              _currentPage);
            _drawPart(packed);
        }
    }
}

void LabelShapeDataComponent::_forgetPartsFrom(std::size_t index) {
    if (index >= _packedParts.size()) {
        return;
    }
    for (std::size_t i = index; i < _packedParts.size(); ++i) {
        _clearPart(_packedParts[i]);
    }
    _packedImages.resize(_packedParts[index].firstImage);
    _packedSpaces.resize(_packedParts[index].firstSpace);
    _packedParts.resize(index);
}

bool LabelShapeDataComponent::_pack(Size const& size) {
    _packedRect = _currentPacker->pack(size);
    return _checkTextureValidation(size);
}

// An image no empty page can hold would otherwise land on the page origin
// over other parts: it is left out rather than a page opened for nothing.
bool LabelShapeDataComponent::_fitsAPage(Size const& size) const {
    if (size.width > _pageSize.width || size.height > _pageSize.height) {
        common::log2Error(common::kTagCore, "label image %ux%u exceeds the label page", size.width,
                          size.height);
        return false;
    }
    return true;
}

bool LabelShapeDataComponent::_checkTextureValidation(Size const& size) {
    if (!(_packedRect == base::toolkit::RectangleT<int>(0, 0, 0, 0))) {
        return true;
    }
    if (!_fitsAPage(size)) {
        return false;
    }
    ++_pageCount;
    if (static_cast<int>(_pageImages.size()) < _pageCount) {
        if (_pageCount >= _maxPages) {
            common::log2Error(common::kTagCore, "limit label renderable count");
            return false;
        }
        _createRenderbleComponent(static_cast<int>(_pageImages.size()));
    }
    _currentRenderable->setIndexLength(static_cast<unsigned>(_quadsInPage) * 6u);
    _quadBase += _quadsInPage;
    _quadsInPage = 0;
    _makeCurrent(_pageCount - 1, true);
    _currentRenderable->setIndexOffset(static_cast<unsigned>(_quadBase) * 6u);
    _packedRect = _currentPacker->pack(size);
    if (_packedRect == base::toolkit::RectangleT<int>(0, 0, 0, 0)) {
        common::log2Error(common::kTagCore, "label image %ux%u exceeds the label page", size.width, size.height);
        return false;
    }
    return true;
}

void LabelShapeDataComponent::extractVisibleShape(std::shared_ptr<scene::traverser::IShapeCollector> const& collector) {
    // Parts last frame packed beyond where this one stopped asking leave the
    // pages now, so a page sent holds this frame's parts and nothing else.
    if (_reusing) {
        _forgetPartsFrom(_reuseCursor);
    }
    if (_quadsInPage == 0 && _pageCount == 1) {
        return;
    }
    _currentRenderable->setIndexLength(static_cast<unsigned>(_quadsInPage) * 6u);
    _shape->setPosition(_referencePosition);
    _shape->setScale({1.0, 1.0, 1.0});
    _shape->setOrientation(math::algebra::QuaternionT<double, double>::Identity());
    _shape->updateTransform();
    // A frame that kept the last placement wrote nothing: the buffer holds it.
    if (!_verticesSent) {
        _vertexData->setPosition(0);
        _vertexBuffer->upload(_vertexData, 0, _vertexData->getLength() / kVertexSize);
        _verticesSent = true;
    }
    for (int i = 0; i < _pageCount && i < static_cast<int>(_textures.size()); ++i) {
        auto const index = static_cast<std::size_t>(i);
        _uploadPage(index);
        collector->addRenderable(_renderables[index]);
    }
    collector->addShapes(_shape);
}

void LabelShapeDataComponent::release() {
    for (auto const& packer : _packers) {
        packer->reset();
    }
    _packers.clear();
    _currentPacker.reset();
    _placedImages.clear();
    _currentPlaced = nullptr;
    _packedParts.clear();
    _packedImages.clear();
    _packedSpaces.clear();
    _pageDirty.clear();
    _reusing = false;
    _keeping = false;
    _dropLastParts();
    _asked.clear();
    _shape.reset();
    _currentTexture.reset();
    _textures.clear();
    _currentImage.reset();
    _pageImages.clear();
    _currentRenderable.reset();
    _renderables.clear();
    _vertexBuffer.reset();
    _quadIndexBuffer.reset();
    _vertexData.reset();
}

}  // namespace varmo::geometry::label

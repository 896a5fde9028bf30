#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/geometry/label/ILabelShapeDataComponent.h"
#include "varmo/image/PixelFormat.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::graphics::buffer {
class IIndexBuffer;
class IVertexBuffer;
}  // namespace varmo::graphics::buffer
namespace varmo::graphics::renderable {
class IRenderable;
}
namespace varmo::graphics::texture {
class ITexture;
}
namespace varmo::image {
class ImageData;
namespace packer {
class FixedPacker;
}
}  // namespace varmo::image
namespace varmo::physics::bvh {
class IBoundingVolumeHierachy;
}
namespace varmo::scene::node::shape {
class IShape;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::label {

namespace badge {
class IBadge;
}

// One vertex buffer of label quads and the texture pages they sample. Every
// icon, badge and text placed in a frame is drawn into the CPU copy of a
// 1024 x 1024 page at a place a packer chooses; renderable k draws page k
// over its own range of the shared quad index buffer. An image object is
// drawn once per page. A page (its CPU copy and its texture) holds its rows
// only down to its lowest part, doubling as parts land lower, so a component
// whose labels share a few images costs kilobytes rather than 8 MB.
//
// The pages outlive the frame. While last frame's parts all fit on the first
// page, a part asked again keeps its cell and pixels wherever it comes in
// this frame's order; only parts the page does not hold are packed, into
// the room the page's packer still has, and drawn. The cells of parts a
// frame leaves out are released: their pixels stay until the page is
// rebuilt, but no quad samples them. When a new part finds no room, the
// frame starts over on a cleared page, packed from scratch in the order it
// asked, opening further pages as it needs. After a frame that spanned
// pages, a frame that asks for the same parts in the same order keeps them;
// from its first difference on, the parts last frame packed are forgotten
// and their cells cleared, the page in hand's packer is brought back to
// where the parts kept on it left it (the packer is deterministic), and the
// rest is packed and drawn from there. Either way each asked part's padded
// cell holds exactly that part's pixels; each page keeps the band of rows
// changed since its texture was last sent, and only that band is sent again
// (a texture made anew, at creation or when its page grows, is sent whole).
class LabelShapeDataComponent : public base::object::ObjectBase<ILabelShapeDataComponent> {
public:
    static constexpr unsigned kPageSize = 1024;
    // Rows a page's CPU copy starts with; it doubles as parts land lower.
    static constexpr unsigned kFirstPageRows = 64;
    // Pages are made up to, not including, this count.
    static constexpr int kMaxPages = 24;
    static constexpr unsigned kVertexSize = 20;

    LabelShapeDataComponent(view::IRenderView* view,
                            std::shared_ptr<physics::bvh::IBoundingVolumeHierachy> const& screenBvh,
                            std::shared_ptr<graphics::buffer::IIndexBuffer> const& quadIndexBuffer,
                            int maxPoiCount);
    ~LabelShapeDataComponent() override;
    LabelShapeDataComponent(LabelShapeDataComponent const&) = delete;
    LabelShapeDataComponent& operator=(LabelShapeDataComponent const&) = delete;

    void reset() override;
    void makeIcon(IIcon const& icon) override;
    void makeText(IText const& text) override;
    void extractVisibleShape(std::shared_ptr<scene::traverser::IShapeCollector> const& collector) override;
    void release() override;

    // What tests and benchmarks look at.
    int getPageCount() const { return _pageCount; }
    int getCreatedPageCount() const { return static_cast<int>(_pageImages.size()); }
    std::shared_ptr<image::ImageData> const& getPageImage(int page) const { return _pageImages.at(page); }
    std::shared_ptr<scene::node::shape::IShape> const& getShape() const { return _shape; }
    std::shared_ptr<base::container::ByteArray> const& getVertexData() const { return _vertexData; }
    int getQuadCount() const { return _quadBase + _quadsInPage; }
    // How many times a page has been sent to its texture since construction,
    // and how many rows were sent in all.
    int getPageUploadCount() const { return _pageUploads; }
    std::uint64_t getPageUploadRowCount() const { return _pageUploadRows; }

private:
    using Point = base::toolkit::PointT<int>;
    using Size = base::toolkit::SizeT<unsigned int>;
    using Vector2 = math::algebra::Vector2T<float, float>;

    enum class PartKind : std::uint8_t { Icon, Badge, Text };

    // One packed part of the pages, in the order the frame asked for it:
    // what decides its pixels (images, line spacing, layout, size), where it
    // went, and this frame's part that draws it.
    struct PackedPart {
        PartKind kind;
        int layout;
        Size size;
        std::uint32_t firstImage;
        std::uint32_t imageCount;
        std::uint32_t firstSpace;
        std::uint32_t spaceCount;
        int page;
        Point at;
        void const* part;
    };

    void _createRenderbleComponent(int page);
    bool _placeImage(Point* at, std::shared_ptr<image::ImageData> const& image, PartKind kind, void const* part);
    bool _place(Point* at, PartKind kind, void const* part, Size const& size,
                std::vector<std::shared_ptr<image::ImageData>> const& images, std::vector<float> const& spaces,
                int layout);
    bool _samePart(PackedPart const& packed, PartKind kind, Size const& size,
                   std::vector<std::shared_ptr<image::ImageData>> const& images, std::vector<float> const& spaces,
                   int layout) const;
    // Whether `packed`, whose images and spaces are in `packedImages` and
    // `packedSpaces`, draws the pixels of the part described by the rest.
    static bool _matches(PackedPart const& packed,
                         std::vector<std::shared_ptr<image::ImageData>> const& packedImages,
                         std::vector<float> const& packedSpaces, PartKind kind, Size const& size,
                         std::vector<std::shared_ptr<image::ImageData>> const& images,
                         std::vector<float> const& spaces, int layout);
    void _makeIcon(IIcon const& icon);
    void _makeText(IText const& text);
    // `_place` while cells are kept: last frame's cell of the same part, or a
    // new one where the packer stands.
    bool _keep(Point* at, PartKind kind, void const* part, Size const& size,
               std::vector<std::shared_ptr<image::ImageData>> const& images, std::vector<float> const& spaces,
               int layout);
    void _record(PackedPart packed, std::vector<std::shared_ptr<image::ImageData>> const& images,
                 std::vector<float> const& spaces);
    void _takeLastParts();
    void _dropLastParts();
    void _rebuild();
    // Rows [top, bottom) of a page that its texture does not hold yet.
    struct DirtyRows {
        unsigned top = 0;
        unsigned bottom = 0;
    };

    // A part's padded cell on its page, clipped to the page.
    struct Cell {
        unsigned left = 0;
        unsigned top = 0;
        unsigned right = 0;
        unsigned bottom = 0;
    };

    void _drawPart(PackedPart const& packed);
    Cell _cellOf(PackedPart const& packed) const;
    // Zeroes the cell a part was packed into on its page.
    void _clearPart(PackedPart const& packed);
    void _markDirty(std::size_t page, unsigned top, unsigned bottom);
    void _uploadPage(std::size_t page);
    void _reachRows(unsigned rows);
    std::shared_ptr<graphics::texture::ITexture> _makePageTexture(unsigned rows) const;
    // Texture coordinates per texel of the page in hand.
    Vector2 _pageTexelScale() const;
    void _stopReusing();
    void _forgetPartsFrom(std::size_t index);
    bool _pack(Size const& size);
    // Whether an empty page holds `size`; logs the image left out when not.
    bool _fitsAPage(Size const& size) const;
    bool _checkTextureValidation(Size const& size);
    void _makeCurrent(int page, bool fresh);

    math::algebra::Vector3T<double, double> _referencePosition;
    Size _pageSize;
    std::shared_ptr<scene::node::shape::IShape> _shape;
    std::vector<std::shared_ptr<image::packer::FixedPacker>> _packers;
    std::vector<std::shared_ptr<graphics::texture::ITexture>> _textures;
    std::vector<std::shared_ptr<image::ImageData>> _pageImages;
    std::vector<std::shared_ptr<graphics::renderable::IRenderable>> _renderables;
    int _quadsInPage = 0;
    int _quadBase = 0;
    std::shared_ptr<graphics::buffer::IVertexBuffer> _vertexBuffer;
    std::shared_ptr<base::container::ByteArray> _vertexData;
    unsigned _vertexCount = 0;
    std::shared_ptr<graphics::buffer::IIndexBuffer> _quadIndexBuffer;
    // Per page, the packed part that holds each image; an entry counts only
    // while that part is still the image's and has been asked for this frame.
    std::vector<std::unordered_map<image::ImageData const*, std::size_t>> _placedImages;
    std::unordered_map<image::ImageData const*, std::size_t>* _currentPlaced = nullptr;
    int _maxPoiCount;
    int _pageCount = 1;
    std::shared_ptr<graphics::texture::ITexture> _currentTexture;
    std::shared_ptr<image::ImageData> _currentImage;
    std::shared_ptr<graphics::renderable::IRenderable> _currentRenderable;
    std::shared_ptr<image::packer::FixedPacker> _currentPacker;
    int _maxPages = kMaxPages;
    base::toolkit::RectangleT<int> _packedRect{0, 0, 0, 0};
    image::PixelFormat _pixelFormat;
    int _currentPage = 0;
    // The parts packed into the pages, oldest first; what keeps their
    // images alive keeps an address from naming other pixels next frame.
    std::vector<PackedPart> _packedParts;
    std::vector<std::shared_ptr<image::ImageData>> _packedImages;
    std::vector<float> _packedSpaces;
    // The next packed part this frame may reuse, while it still matches.
    std::size_t _reuseCursor = 0;
    bool _reusing = false;
    // Cells are kept by identity this frame (last frame fitted one page).
    bool _keeping = false;
    // A new part found no room while keeping: the frame starts over once the
    // call in hand returns.
    bool _rebuildPending = false;
    // While keeping, the page holds nothing but this frame's parts, packed in
    // its order from an empty packer.
    bool _packedInOrder = false;
    // The index in _packedParts of the part _place last handed out.
    std::size_t _placedIndex = 0;
    // Last frame's parts while keeping, and for each the index it took in
    // this frame's list (kNotClaimed until asked).
    static constexpr std::size_t kNotClaimed = static_cast<std::size_t>(-1);
    std::vector<PackedPart> _lastParts;
    std::vector<std::shared_ptr<image::ImageData>> _lastImages;
    std::vector<float> _lastSpaces;
    std::vector<std::size_t> _lastClaimed;
    std::unordered_multimap<image::ImageData const*, std::size_t> _lastByFirstImage;
    // This frame's calls while keeping, to ask them again on a rebuild.
    struct Asked {
        IIcon const* icon;
        IText const* text;
    };
    std::vector<Asked> _asked;
    // The vertices written since the last reset are in the vertex buffer.
    bool _verticesSent = false;
    std::vector<DirtyRows> _pageDirty;
    int _pageUploads = 0;
    std::uint64_t _pageUploadRows = 0;
    std::vector<std::shared_ptr<image::ImageData>> _oneImage;
    view::IRenderView* _renderView;
};

}  // namespace varmo::geometry::label

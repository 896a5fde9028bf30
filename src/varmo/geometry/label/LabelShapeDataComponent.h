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
// The pages outlive the frame: the component remembers what it packed, in
// order, and while a frame asks for the same images and texts in the same
// order it hands out last frame's places and neither clears, packs, draws
// nor uploads a page. From the first difference on, the parts last frame
// packed are forgotten and their cells cleared, the page in hand's packer
// is brought back to where the parts kept on it left it (the packer is
// deterministic, so they keep their places and pixels), and this frame's
// parts are packed and drawn from there. A page holds nothing but its
// parts' pixels, so it always equals a page drawn from scratch; each page
// keeps the band of rows changed since its texture was last sent, and only
// that band is sent again (a texture made anew, at creation or when its
// page grows, is sent whole).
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
    // The vertices written since the last reset are in the vertex buffer.
    bool _verticesSent = false;
    std::vector<DirtyRows> _pageDirty;
    int _pageUploads = 0;
    std::uint64_t _pageUploadRows = 0;
    std::vector<std::shared_ptr<image::ImageData>> _oneImage;
    view::IRenderView* _renderView;
};

}  // namespace varmo::geometry::label

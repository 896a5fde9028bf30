/*
 * Builds the sphere geometry and the default depth map once, in the constructor, and afterwards
 * only hands them out. A coarse sphere goes straight into buffers, while a fine master sphere
 * stays in memory so that the tiles of levels 1 and 2 can be cut from it by copying vertices. The
 * tables filled for each level are indexed by row and column, and a look-up that misses them falls
 * back to the coarse sphere. Without a graphics device the tables keep their shape but hold null
 * buffers. North angles are the part of the state here that changes after construction.
 */
#include "varmo/scene/panorama/PanoramaSphere.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/bound/LargestBounds.h"
#include "varmo/scene/panorama/DepthMap.h"
#include "varmo/scene/panorama/PanoramaDefines.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::panorama {

namespace {

using base::container::ByteArray;

// One vertex of the PTD layout as it lies in the buffers.
struct SphereVertex {
    // Position on the sphere of radius 1; SPHERE_RADIUS enters only when the boxes are computed.
    float x, y, z;
    // Equal to u2 and v2 on the two whole spheres; in a cut tile it runs from 0 to 1 across that
    // tile alone.
    float u, v;
    float u2, v2;
};
// Raw buffer bytes are cast to this struct, so seven floats must fill exactly the 28 bytes of a
// vertex, without padding.
static_assert(sizeof(SphereVertex) == PanoramaSphere::kVertexSize);

constexpr float kPi = 3.14159265358979323846f;
// A master band is 513 columns of two vertices, 1026 in all; CutSphereTile uses this as the stride
// from one band to the next.
constexpr int kMasterBandVertices = (PanoramaSphere::kMasterSegments + 1) * 2;

// At φ = π/2 and θ = 0 this gives about (0, 1, 0). Both coordinate pairs receive the same u and v;
// CutSphereTile later replaces the first pair and keeps the second.
SphereVertex VertexAt(float phi, float theta, float u, float v) {
    // The sine and cosine of θ + π are taken together, then negated.
    float const s = std::sin(theta + kPi);
    float const c = std::cos(theta + kPi);
    float const sinPhi = std::sin(phi);
    return SphereVertex{-s * sinPhi, -c * sinPhi, std::cos(phi), u, v, u, v};
}

// Bands of (top, bottom) vertex pairs over segments + 1 columns, the last
// column at θ = 0 and u = 1 exactly, so that the seam closes.
void WriteSphereBands(unsigned char* out, int bands, int segments) {
    // The caller must provide room for bands · (segments + 1) · 2 vertices; nothing here checks
    // the size.
    auto* vertex = reinterpret_cast<SphereVertex*>(out);
    float const bandStep = kPi / static_cast<float>(bands);
    float const segmentStep = 2.0f * kPi / static_cast<float>(segments);
    for (int i = 0; i < bands; ++i) {
        float const phiTop = static_cast<float>(i) * bandStep;
        // The next band computes its phiTop by the same expression, so the ring the two bands
        // share, though stored twice, has identical positions and leaves no crack.
        float const phiBottom = static_cast<float>(i + 1) * bandStep;
        float const vTop = static_cast<float>(i) / static_cast<float>(bands);
        float const vBottom = static_cast<float>(i + 1) / static_cast<float>(bands);
        for (int j = 0; j <= segments; ++j) {
            bool const last = j == segments;
            float const theta = last ? 0.0f : static_cast<float>(j) * segmentStep;
            float const u = last ? 1.0f : static_cast<float>(j) / static_cast<float>(segments);
            *vertex++ = VertexAt(phiTop, theta, u, vTop);
            *vertex++ = VertexAt(phiBottom, theta, u, vBottom);
        }
    }
}

// Overwrites from the start, so an array can be filled again for the next tile, and leaves the
// position at 0 for the next reader. Tiles of one level have equal counts, so no bytes of an
// earlier tile remain behind.
template <class T>
void Fill(ByteArray& bytes, std::vector<T> const& values) {
    bytes.setPosition(0);
    bytes.writeBuffer(values.data(), static_cast<unsigned>(values.size() * sizeof(T)));
    bytes.setPosition(0);
}

}  // namespace

// Gives 4 rows for level 1 and 8 for level 2; any other level counts as a single tile, which keeps
// the divisions by this count valid.
int PanoramaSphere::GetTileRowCount(int level) {
    return level >= 1 && level <= 2 ? 1 << (level + 1) : 1;
}

// Twice the rows, 8 and 16, because the azimuth spans 2π and the polar angle only π.
int PanoramaSphere::GetTileColumnCount(int level) {
    return level >= 1 && level <= 2 ? 1 << (level + 2) : 1;
}

// Level 1 gives 65 · 64 · 2 = 8320 vertices and level 2 gives 33 · 32 · 2 = 2112, both within
// 16-bit indices. Another level yields the count of the whole master, 262656, which is not.
unsigned PanoramaSphere::getSphereTileVertexCount(int level) {
    auto const segments = static_cast<unsigned>(kMasterSegments / GetTileColumnCount(level));
    auto const bands = static_cast<unsigned>(kMasterBands / GetTileRowCount(level));
    return (segments + 1) * bands * 2;
}

// Two triangles per cell: 64 · 64 · 6 = 24576 indices for level 1 and 32 · 32 · 6 = 6144 for level
// 2.
unsigned PanoramaSphere::getSphereTileIndexCount(int level) {
    auto const segments = static_cast<unsigned>(kMasterSegments / GetTileColumnCount(level));
    auto const bands = static_cast<unsigned>(kMasterBands / GetTileRowCount(level));
    return segments * bands * 6;
}

void PanoramaSphere::BuildCoarseSphere(ByteArray& vertices, ByteArray& indices) {
    std::vector<SphereVertex> points(kCoarseVertexCount);
    WriteSphereBands(reinterpret_cast<unsigned char*>(points.data()), kCoarseBands, kCoarseSegments);
    std::vector<std::uint16_t> list;
    list.reserve(kCoarseIndexCount);
    for (int i = 0; i < kCoarseBands; ++i) {
        // Index of the band's first vertex: bands do not share vertices, so each one starts 130
        // after the previous.
        int const b = (kCoarseSegments + 1) * 2 * i;
        for (int j = 1; j <= kCoarseSegments; ++j) {
            // Even indices are top vertices and odd ones bottom. For i = 0 and j = 1 the list is
            // 0, 1, 2, 2, 1, 3: two triangles with the same winding, meeting along the edge 1–2.
            for (int index :
                 {b + 2 * j - 2, b + 2 * j - 1, b + 2 * j, b + 2 * j, b + 2 * j - 1, b + 2 * j + 1}) {
                list.push_back(static_cast<std::uint16_t>(index));
            }
        }
    }
    Fill(vertices, points);
    Fill(indices, list);
}

// The master is never indexed as a whole, so its 262656 vertices may exceed the 16-bit range that
// tiles must respect.
PanoramaSphere::ByteArrayPtr PanoramaSphere::BuildMasterSphere() {
    auto master = std::make_shared<ByteArray>(kMasterVertexCount * kVertexSize);
    // The bands are written through a raw pointer, which does not grow the array, so the length
    // has to be set beforehand.
    master->setLength(kMasterVertexCount * kVertexSize);
    WriteSphereBands(master->getBegin(), kMasterBands, kMasterSegments);
    master->setPosition(0);
    return master;
}

// Precondition: level is 1 or 2, topRow and column lie in its grid, and master comes from
// BuildMasterSphere. None of this is checked, and a tile outside the grid would read the wrong
// vertices or run past the master's end.
void PanoramaSphere::CutSphereTile(int level, int topRow, int column, ByteArray const& master,
                                   ByteArray& vertices, ByteArray& indices,
                                   physics::bound::AxisAlignedBoundingBox& bound) {
    int const m = kMasterBands / GetTileRowCount(level);
    int const l = kMasterSegments / GetTileColumnCount(level);
    // One column more than the tile has segments: neighbouring tiles both copy the column on their
    // common edge, so their positions match exactly.
    int const bandVertices = 2 * l + 2;
    std::vector<SphereVertex> out(getSphereTileVertexCount(level));
    std::vector<std::uint16_t> list;
    list.reserve(getSphereTileIndexCount(level));
    // Reversed extremes, so that the first vertex replaces both.
    Vector3 minimum = Vector3::Largest();
    Vector3 maximum = Vector3::Smallest();
    auto const* source = reinterpret_cast<SphereVertex const*>(master.getBegin());
    std::size_t written = 0;
    for (int i = 0; i < m; ++i) {
        // Each master column is a pair of vertices, hence 2 · l per tile. Level 2, topRow 1,
        // column 3, i = 0 starts at 32 · 1026 + 192 = 33024. The last column, 15, starts at 960
        // within its band and its 66 vertices end exactly at 1026.
        std::size_t const first = static_cast<std::size_t>(topRow * m + i) * kMasterBandVertices +
                                  static_cast<std::size_t>(2 * l * column);
        float const vTop = static_cast<float>(i) / static_cast<float>(m);
        // m is a power of two, so the sum is exact and the last band ends at v = 1.
        float const vBottom = vTop + 1.0f / static_cast<float>(m);
        for (int j = 0; j < bandVertices; ++j) {
            SphereVertex const& from = source[first + static_cast<std::size_t>(j)];
            SphereVertex& to = out[written++];
            to.x = from.x;
            to.y = from.y;
            to.z = from.z;
            // The two vertices of a column share u, hence the integer division j / 2; j = 2 and j
            // = 3 both give 1 / l.
            to.u = static_cast<float>(j / 2) / static_cast<float>(l);
            to.v = (j % 2 == 0) ? vTop : vBottom;
            to.u2 = from.u2;
            to.v2 = from.v2;
            Vector3 const at(static_cast<double>(from.x) * SPHERE_RADIUS,
                             static_cast<double>(from.y) * SPHERE_RADIUS,
                             static_cast<double>(from.z) * SPHERE_RADIUS);
            minimum =
                Vector3(std::min(minimum.x, at.x), std::min(minimum.y, at.y), std::min(minimum.z, at.z));
            maximum =
                Vector3(std::max(maximum.x, at.x), std::max(maximum.y, at.y), std::max(maximum.z, at.z));
            // An odd j from 3 on completes a cell with the pair before it. In band 0, j = 3 emits
            // 0, 1, 2, 2, 1, 3, the winding of the coarse sphere.
            if (j % 2 == 1 && j >= 3) {
                int const b = i * bandVertices;
                for (int index : {b + j - 3, b + j - 2, b + j - 1, b + j - 1, b + j - 2, b + j}) {
                    list.push_back(static_cast<std::uint16_t>(index));
                }
            }
        }
    }
    // The normalised diagonal times 2 is a vector of length 2; the box moves outwards by it at
    // both corners, so its diagonal grows by 4.
    Vector3 const margin = (maximum - minimum).normalizedCopy() * 2.0;
    bound.fromExtremes(minimum - margin, maximum + margin);
    Fill(vertices, out);
    Fill(indices, list);
}

// The master sphere must exist before either _initSphereTiles call, which dereferences it. The
// view is read only during construction.
PanoramaSphere::PanoramaSphere(view::IRenderView const& view) : _view(&view) {
    _initLDSphere();
    _masterVertexData = BuildMasterSphere();
    _initSphereTiles(1, _level1);
    _initSphereTiles(2, _level2);
    _initDefaultDepthMap();
}

PanoramaSphere::~PanoramaSphere() = default;

void PanoramaSphere::_initLDSphere() {
    // Set before the device check, so getBound has a volume to return even without a device.
    _coarseBound = std::make_shared<physics::bound::LargestBounds>();
    auto const vertices = std::make_shared<ByteArray>(kCoarseVertexCount * kVertexSize);
    auto const indices = std::make_shared<ByteArray>(kCoarseIndexCount * 2);
    BuildCoarseSphere(*vertices, *indices);
    auto* const device = _view->getGraphicsDevice();
    if (device == nullptr) {
        return;
    }
    _coarseVertexBuffer =
        device->createVertexBuffer(graphics::buffer::VertexComponentPreset::GetPTD(),
                                   graphics::BufferUsageType::StaticDraw, kCoarseVertexCount, false);
    _coarseIndexBuffer = device->createIndexBuffer(
        graphics::DataType::UInt16, graphics::BufferUsageType::StaticDraw, kCoarseIndexCount, false);
    _coarseVertexBuffer->upload(vertices, 0, kCoarseVertexCount);
    _coarseIndexBuffer->upload(indices, 0, kCoarseIndexCount);
}

void PanoramaSphere::_initSphereTiles(int level, Level& tables) {
    int const rows = GetTileRowCount(level);
    int const columns = GetTileColumnCount(level);
    unsigned const vertexCount = getSphereTileVertexCount(level);
    unsigned const indexCount = getSphereTileIndexCount(level);
    auto* const device = _view->getGraphicsDevice();
    tables.vertexBuffers.assign(static_cast<std::size_t>(rows), {});
    tables.indexBuffers.assign(static_cast<std::size_t>(rows), {});
    tables.bounds.assign(static_cast<std::size_t>(rows), {});
    // Every back end copies a static buffer's bytes at upload, so one pair
    // of arrays serves all the level's tiles.
    auto vertices = std::make_shared<ByteArray>(vertexCount * kVertexSize);
    auto indices = std::make_shared<ByteArray>(indexCount * 2);
    for (int r = 0; r < rows; ++r) {
        auto const row = static_cast<std::size_t>(r);
        for (int c = 0; c < columns; ++c) {
            auto bound = std::make_shared<physics::bound::AxisAlignedBoundingBox>();
            // Table rows count from the bottom, master bands from the top.
            CutSphereTile(level, rows - 1 - r, c, *_masterVertexData, *vertices, *indices, *bound);
            VertexBufferPtr vertexBuffer;
            IndexBufferPtr indexBuffer;
            if (device != nullptr) {
                vertexBuffer =
                    device->createVertexBuffer(graphics::buffer::VertexComponentPreset::GetPTD(),
                                               graphics::BufferUsageType::StaticDraw, vertexCount, false);
                indexBuffer = device->createIndexBuffer(
                    graphics::DataType::UInt16, graphics::BufferUsageType::StaticDraw, indexCount, false);
                vertexBuffer->upload(vertices, 0, vertexCount);
                indexBuffer->upload(indices, 0, indexCount);
            }
            // Null buffers are stored too when there is no device, so the tables keep their full
            // size and the getters can index them unchecked.
            tables.vertexBuffers[row].push_back(std::move(vertexBuffer));
            tables.indexBuffers[row].push_back(std::move(indexBuffer));
            tables.bounds[row].push_back(std::move(bound));
        }
    }
}

std::shared_ptr<image::ImageData> PanoramaSphere::FitDefaultDepthImage(
    std::shared_ptr<image::ImageData> const& packaged) {
    // Taking the source's format makes the pixel sizes equal, so whole rows can be copied as
    // bytes.
    image::PixelFormat const format = packaged ? packaged->getPixelFormat() : image::PixelFormat::RGB888;
    auto fitted = std::make_shared<image::ImageData>(kDefaultDepthMapWidth, kDefaultDepthMapHeight, format);
    // Whatever the copy below does not reach stays zero.
    std::memset(fitted->getBuffer(), 0, fitted->getLength());
    if (!packaged || packaged->getConstBuffer() == nullptr) {
        return fitted;
    }
    // Only a source that is too small is logged; a larger one is cropped silently.
    if (packaged->getWidth() < kDefaultDepthMapWidth || packaged->getHeight() < kDefaultDepthMapHeight) {
        common::log2Error(common::kTagCore, "depth map of %ux%u, smaller than %ux%u: the rest is zero",
                          packaged->getWidth(), packaged->getHeight(), kDefaultDepthMapWidth,
                          kDefaultDepthMapHeight);
    }
    // A 1024 x 200 source gives 200 rows of 512 pixels, and rows 200 to 255 stay zero.
    unsigned const rows = std::min(packaged->getHeight(), kDefaultDepthMapHeight);
    std::size_t const rowBytes =
        static_cast<std::size_t>(std::min(packaged->getWidth(), kDefaultDepthMapWidth)) *
        packaged->getPixelSize();
    for (unsigned y = 0; y < rows; ++y) {
        // Each image advances by its own line length, since their widths and so their strides may
        // differ.
        std::memcpy(fitted->getBuffer() + static_cast<std::size_t>(y) * fitted->getLineByteLength(),
                    packaged->getConstBuffer() + static_cast<std::size_t>(y) * packaged->getLineByteLength(),
                    rowBytes);
    }
    return fitted;
}

void PanoramaSphere::_initDefaultDepthMap() {
    std::shared_ptr<image::ImageData> packaged;
    if (auto const assets = _view->getAssetManager()) {
        packaged = assets->getImageDataResource(kDefaultDepthMapAsset, false);
        if (assets->isNullData(packaged)) {
            common::log2Error(common::kTagCore, "default depth map %s not readable", kDefaultDepthMapAsset);
            // From here on an unreadable asset is treated like a missing asset manager:
            // FitDefaultDepthImage sees a null pointer and returns a zero image.
            packaged.reset();
        }
    }
    auto const fitted = FitDefaultDepthImage(packaged);
    _defaultDepthMap = std::make_shared<DepthMap>();
    // Done before the device check, so the map and its image exist even when no texture can be
    // made.
    _defaultDepthMap->initialize(fitted, INVALID_PANOID);
    auto* const device = _view->getGraphicsDevice();
    if (device == nullptr) {
        return;
    }
    // Nearest filtering matters because a pixel packs several bit fields; blending neighbours
    // would mix depth and direction bits.
    auto texture = device->createTexture2D(
        static_cast<int>(kDefaultDepthMapWidth), static_cast<int>(kDefaultDepthMapHeight),
        fitted->getPixelFormat(), graphics::SamplerFilterType::Nearest, graphics::SamplerFilterType::Nearest,
        graphics::SamplerWrapType::ClampToEdge, graphics::SamplerWrapType::ClampToEdge, false, true, false);
    if (texture) {
        texture->upload(fitted);
    }
    // A null texture is stored as it is, so getDefaultDepthMapTexture may return null.
    _defaultDepthMap->setDepthTexture(texture);
}

// Null means that the caller should use the coarse sphere. A level without tables has a 1 x 1 grid
// here, so (0, 0) passes the range check and is turned away by the level tests below.
PanoramaSphere::Level const* PanoramaSphere::_level(int level, int row, int column) const {
    if (row < 0 || column < 0 || row >= GetTileRowCount(level) || column >= GetTileColumnCount(level)) {
        return nullptr;
    }
    if (level == 1) {
        return &_level1;
    }
    return level == 2 ? &_level2 : nullptr;
}

// Returns a reference into the tables, which are not changed after construction, so it stays valid
// as long as the sphere lives.
PanoramaSphere::VertexBufferPtr const& PanoramaSphere::getVertexBuffer(int level, int row, int column) const {
    auto const* tables = _level(level, row, column);
    return tables != nullptr
               ? tables->vertexBuffers[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
               : _coarseVertexBuffer;
}

PanoramaSphere::IndexBufferPtr const& PanoramaSphere::getIndexBuffer(int level, int row, int column) const {
    auto const* tables = _level(level, row, column);
    return tables != nullptr
               ? tables->indexBuffers[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
               : _coarseIndexBuffer;
}

std::shared_ptr<physics::bound::IBoundingVolume> PanoramaSphere::getBound(int level, int row,
                                                                          int column) const {
    auto const* tables = _level(level, row, column);
    if (tables == nullptr) {
        return _coarseBound;
    }
    auto const& stored = tables->bounds[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    // The caller may transform the result, so the stored box is never handed out; the stored
    // extremes are then set on the clone explicitly.
    auto box = stored->clone();
    box->fromExtremes(stored->getMin(), stored->getMax());
    return box;
}

float PanoramaSphere::getNorthAngle(std::string const& panoramaId) const {
    // A plain find, so asking about an unknown id adds no entry.
    auto const found = _northAngles.find(panoramaId);
    return found != _northAngles.end() ? found->second : 0.0f;
}

std::shared_ptr<graphics::texture::ITexture> const& PanoramaSphere::getDefaultDepthMapTexture() const {
    return _defaultDepthMap->getDepthTexture();
}

}  // namespace varmo::scene::panorama

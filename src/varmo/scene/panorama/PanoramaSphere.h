#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/math/algebra/Vector3T.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::scene::panorama {
class DepthMap;
}
namespace varmo::graphics::buffer {
class IIndexBuffer;
class IVertexBuffer;
}  // namespace varmo::graphics::buffer
namespace varmo::graphics::texture {
class ITexture;
}
namespace varmo::image {
class ImageData;
}
namespace varmo::physics::bound {
class AxisAlignedBoundingBox;
class IBoundingVolume;
}  // namespace varmo::physics::bound
namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::panorama {

// The radius at which the sphere is seen: tile boxes and view sizes are
// computed for it, while the vertex data has radius 1.
inline constexpr double SPHERE_RADIUS = 16.0;

// Where the default depth map is packaged, and the size it is held at: every
// depth texture has it, sides of powers of two, which OpenGL ES 2 takes
// without a warning (the packaged map has it too).
inline constexpr const char* kDefaultDepthMapAsset = "svc/wayscope/depthmap_default.png";
inline constexpr unsigned kDefaultDepthMapWidth = 512;
inline constexpr unsigned kDefaultDepthMapHeight = 256;

// The geometry a panorama is drawn on, built once per view and shared by
// every panorama it shows: a coarse sphere for the preview, a fine master
// sphere kept in memory from which the tiles of levels 1 and 2 are cut, the
// tiles' buffers and boxes, the north angle of each panorama and the
// default depth map.
//
// A vertex at polar angle φ (0 at +Z) and azimuth θ lies at
// (-sin(θ+π)·sin φ, -cos(θ+π)·sin φ, cos φ): θ = 0 along +Y, θ = π/2 along
// +X. Level L ≥ 1 has 2^(L+1) rows of 2^(L+2) tiles, row 0 at the bottom.
// Render thread only.
class PanoramaSphere {
public:
    using ByteArrayPtr = std::shared_ptr<base::container::ByteArray>;
    using VertexBufferPtr = std::shared_ptr<graphics::buffer::IVertexBuffer>;
    using IndexBufferPtr = std::shared_ptr<graphics::buffer::IIndexBuffer>;
    using BoxPtr = std::shared_ptr<physics::bound::AxisAlignedBoundingBox>;
    using Vector3 = math::algebra::Vector3T<double, double>;

    // Vertices and bands of the two whole spheres.
    static constexpr int kCoarseBands = 32;
    static constexpr int kCoarseSegments = 64;
    static constexpr int kMasterBands = 256;
    static constexpr int kMasterSegments = 512;
    static constexpr unsigned kCoarseVertexCount = kCoarseBands * (kCoarseSegments + 1) * 2;
    static constexpr unsigned kCoarseIndexCount = kCoarseBands * kCoarseSegments * 6;
    static constexpr unsigned kMasterVertexCount = kMasterBands * (kMasterSegments + 1) * 2;
    // a_position, a_uv and a_uv2 in floats.
    static constexpr unsigned kVertexSize = 28;

    // Builds every piece of geometry and the default depth map. Without a
    // graphics device the geometry is computed but no buffer or texture is
    // made; without an asset manager, or with an unreadable asset, the
    // default depth map is all zero.
    explicit PanoramaSphere(view::IRenderView const& view);
    ~PanoramaSphere();
    PanoramaSphere(PanoramaSphere const&) = delete;
    PanoramaSphere& operator=(PanoramaSphere const&) = delete;

    // Levels 1 and 2: the tile's buffer; any other level, or a tile outside
    // the level's grid: the coarse sphere's.
    VertexBufferPtr const& getVertexBuffer(int level, int row, int column) const;
    IndexBufferPtr const& getIndexBuffer(int level, int row, int column) const;
    // Levels 1 and 2: a new box with the tile's extremes, the caller's to
    // transform; otherwise the coarse sphere's unbounded volume itself.
    std::shared_ptr<physics::bound::IBoundingVolume> getBound(int level, int row, int column) const;

    static int GetTileRowCount(int level);
    static int GetTileColumnCount(int level);
    static unsigned getSphereTileVertexCount(int level);
    static unsigned getSphereTileIndexCount(int level);

    void setNorthAngle(std::string const& panoramaId, float angle) { _northAngles[panoramaId] = angle; }
    // 0 for an id without one.
    float getNorthAngle(std::string const& panoramaId) const;
    void removeNorthAngle(std::string const& panoramaId) { _northAngles.erase(panoramaId); }

    std::shared_ptr<DepthMap> const& getDefaultDepthMap() const { return _defaultDepthMap; }
    std::shared_ptr<graphics::texture::ITexture> const& getDefaultDepthMapTexture() const;

    void setAnimationRatio(float ratio) { _animationRatio = ratio; }
    float getAnimationRatio() const { return _animationRatio; }
    void setAnimationState(bool state) { _animationState = state; }
    bool getAnimationState() const { return _animationState; }

    ByteArrayPtr const& getMasterVertexData() const { return _masterVertexData; }

    // The geometry itself, for the constructor and for whoever checks it.
    // The coarse sphere's vertices and 16-bit indices.
    static void BuildCoarseSphere(base::container::ByteArray& vertices, base::container::ByteArray& indices);
    static ByteArrayPtr BuildMasterSphere();
    // Cuts tile (level, band group counted from the top, column) out of the
    // master sphere: tile-local a_uv, panorama-wide a_uv2, and the box of
    // its vertices at SPHERE_RADIUS widened by 2 along its diagonal at both
    // ends. The arrays must hold the level's counts.
    static void CutSphereTile(int level, int topRow, int column, base::container::ByteArray const& master,
                              base::container::ByteArray& vertices, base::container::ByteArray& indices,
                              physics::bound::AxisAlignedBoundingBox& bound);
    // The packaged image (or a downloaded depth map) copied into a
    // zero-filled 512 x 256 image of its pixel format (RGB888 when there is
    // none): the rows and columns the two share, never more of the source.
    static std::shared_ptr<image::ImageData> FitDefaultDepthImage(
        std::shared_ptr<image::ImageData> const& packaged);

private:
    struct Level {
        std::vector<std::vector<VertexBufferPtr>> vertexBuffers;
        std::vector<std::vector<IndexBufferPtr>> indexBuffers;
        std::vector<std::vector<BoxPtr>> bounds;
    };

    void _initLDSphere();
    void _initSphereTiles(int level, Level& tables);
    void _initDefaultDepthMap();
    Level const* _level(int level, int row, int column) const;

    bool _animationState = false;
    float _animationRatio = 1.0f;
    view::IRenderView const* _view;
    std::unordered_map<std::string, float> _northAngles;
    ByteArrayPtr _masterVertexData;
    VertexBufferPtr _coarseVertexBuffer;
    IndexBufferPtr _coarseIndexBuffer;
    std::shared_ptr<physics::bound::IBoundingVolume> _coarseBound;
    Level _level1;
    Level _level2;
    std::shared_ptr<DepthMap> _defaultDepthMap;
};

}  // namespace varmo::scene::panorama

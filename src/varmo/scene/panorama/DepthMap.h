#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::image {
class ImageData;
}
namespace varmo::graphics::texture {
class ITexture;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::panorama {

// What a depth look-up answers: the surface direction (unit length, or zero)
// and the distance, in the units of the map's maximum distance.
struct DepthInfo {
    math::algebra::Vector3T<double, double> direction = math::algebra::Vector3T<double, double>::Zero();
    double depth = 0.0;
};

// One decoded panorama depth image. Each grid pixel packs a 24-bit big-endian
// value: a depth code in the low d bits, then the x, y and z of the surface
// direction in n bits each (two's complement). The last pixel row starts
// with ten 24-bit big-endian header values; value 4 is a row margin, 5 is d,
// 6 is n and 8 the maximum distance. Grid row y is the polar angle y·π/Hd
// from straight up, Hd = 2^round(log2(H - margin)).
//
// Depth maps come from the network: a header that cannot describe the image
// (pixels of fewer than 3 bytes, a last row shorter than the header, d or n
// out of range, a margin not below the height) leaves the map stored but
// invalid, and no look-up of any map reads outside its image.
class DepthMap {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Header = std::array<std::uint32_t, 10>;

    static constexpr std::size_t kHeaderBytes = 30;

    // Nothing for an empty image. Otherwise stores the image and the id and,
    // unless a side is 1 (a missing map), reads the header and checks it;
    // an unusable header is logged once.
    void initialize(std::shared_ptr<image::ImageData> const& image, std::string const& panoramaId);
    // An image is held, no side is 1 and its header describes it.
    bool isValid() const { return _valid; }

    // Look-up by viewing direction: (pan, tilt) in radians, tilt positive
    // upwards; the pan is turned by the north angle of this map's panorama
    // as the view's panorama sphere knows it (0 without one). False, with
    // `info` untouched, for an invalid map or a direction off the grid.
    bool getDepthInfo(view::IRenderView const* view, DepthInfo* info, Vector2 const& direction) const;
    // The same with the north angle given.
    bool getDepthInfoAt(float northAngle, DepthInfo* info, Vector2 const& direction) const;
    // Look-up by texture coordinate, u and v in [0, 1]; the coordinate is
    // clamped to the grid rows the image holds. False for an invalid map or
    // a coordinate that is not a number.
    bool getDepthInfo(DepthInfo* info, float u, float v) const;

    std::uint32_t getMaxDistance() const { return _header[8]; }
    std::uint32_t getWidth() const { return _width; }
    // Hd.
    std::uint32_t getDepthHeight() const { return _depthHeight; }
    Header const& getHeader() const { return _header; }
    std::string const& getPanoramaId() const { return _panoramaId; }
    std::shared_ptr<image::ImageData> const& getImage() const { return _image; }
    void setDepthTexture(std::shared_ptr<graphics::texture::ITexture> const& texture) {
        _depthTexture = texture;
    }
    std::shared_ptr<graphics::texture::ITexture> const& getDepthTexture() const { return _depthTexture; }

    // The distance of a depth code: 0 for code 0, otherwise a logarithmic
    // scale from 0 to maxDistance. depthBits must lie in 1 ... 24.
    static double DepthOfCode(std::uint32_t code, std::uint32_t depthBits, std::uint32_t maxDistance);
    // An n-bit two's-complement field (n in 0 ... 24) as a signed value.
    static std::int32_t SignedField(std::uint32_t field, std::uint32_t bits);

private:
    std::uint32_t _readValue(std::size_t offset) const;
    void _decode(std::uint32_t x, std::uint32_t y, DepthInfo* info) const;
    void _applyFallback(DepthInfo* info, bool upper) const;

    std::shared_ptr<image::ImageData> _image;
    std::uint32_t _width = 0;
    std::uint32_t _depthHeight = 0;
    Header _header{};
    std::string _panoramaId;
    std::shared_ptr<graphics::texture::ITexture> _depthTexture;
    bool _valid = false;
};

}  // namespace varmo::scene::panorama

/*
 * Looks up a depth and a direction vector in a panorama's depth image, by view direction or by
 * texture coordinate. initialize must run first: it reads the header from the image's last row,
 * checks it and only then sets _valid, without which the lookups return false. Each lookup turns
 * its input into a column and row, decodes that one pixel from the held image and fills in a
 * fallback where there is no data. The caller's struct is written only on success.
 */
#include "varmo/scene/panorama/DepthMap.h"

#include <algorithm>
#include <cmath>

#include "varmo/common/Log.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/MathConstants.h"
#include "varmo/panorama/PanoramaAngle.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::panorama {

namespace {

// The three bytes _readValue joins; the header's bit widths must fit in them.
constexpr std::uint32_t kValueBits = 24;
// Rows at or above this share of the grid height look up into the sky: a
// pixel without data there is far away, below it is the ground under the
// camera.
constexpr float kUpperShare = 0.7f;

// Falls back to 0, meaning no north correction, when the view, its scene manager, a panorama
// terrain or its sphere is absent.
float NorthAngleOf(view::IRenderView const* view, std::string const& panoramaId) {
    if (view == nullptr || !view->getSceneManager()) {
        return 0.0f;
    }
    auto const* const terrain = dynamic_cast<scene::terrain::PanoramaSphereTerrain const*>(
        view->getSceneManager()->getTerrain().get());
    if (terrain == nullptr || !terrain->getPanoramaSphere()) {
        return 0.0f;
    }
    return terrain->getPanoramaSphere()->getNorthAngle(panoramaId);
}

}  // namespace

// Codes are logarithmic, giving near depths finer steps: depth = 10^(log10(max + 1) x code /
// (2^bits - 1)) - 1, cut to a whole number. With 8 bits and a maximum of 99, the logarithm is 2,
// so code 51 gives 10^0.4 - 1, about 1.5, hence 1. Low codes can therefore also end up at 0.
double DepthMap::DepthOfCode(std::uint32_t code, std::uint32_t depthBits, std::uint32_t maxDistance) {
    if (code == 0) {
        return 0.0;
    }
    float const scale = std::log10(static_cast<float>(maxDistance) + 1.0f);
    float const exponent = scale * static_cast<float>(code);
    double const top = std::exp2(static_cast<double>(depthBits)) - 1.0;
    return std::trunc(std::pow(10.0, static_cast<double>(exponent) / top) - 1.0);
}

// Reads the low bits as two's complement: with 4 bits, 7 stays 7 and 15 becomes 15 - 16 = -1.
// Widths of 0 or above 24 give 0, which also keeps the shifts defined.
std::int32_t DepthMap::SignedField(std::uint32_t field, std::uint32_t bits) {
    if (bits == 0 || bits > kValueBits) {
        return 0;
    }
    std::uint32_t const mask = (1u << bits) - 1u;
    auto const value = static_cast<std::int32_t>(field & mask);
    if ((field >> (bits - 1)) & 1u) {
        return value - static_cast<std::int32_t>(1u << bits);
    }
    return value;
}

// A null image leaves the previous map in place; any other image replaces it, even one that then
// fails the checks.
void DepthMap::initialize(std::shared_ptr<image::ImageData> const& image, std::string const& panoramaId) {
    if (!image) {
        return;
    }
    _image = image;
    _panoramaId = panoramaId;
    _valid = false;
    _header.fill(0);
    _width = 0;
    _depthHeight = 0;
    std::uint32_t const w = image->getWidth();
    std::uint32_t const h = image->getHeight();
    if (w <= 1 || h <= 1) {
        // A missing map: no header to read.
        return;
    }
    std::uint64_t const pixelSize = image->getPixelSize();
    std::uint64_t const lineBytes = image->getLineByteLength();
    // The header is the first 30 bytes of the last row; the row must hold
    // them, and the decoded rows must hold the pixels they claim.
    if (pixelSize < 3 || pixelSize * w < kHeaderBytes || lineBytes < pixelSize * w ||
        lineBytes * h > image->getLength() || image->getConstBuffer() == nullptr) {
        common::log2Error(common::kTagCore, "depth map %s: %ux%u pixels of %u bytes hold no header",
                          panoramaId.c_str(), w, h, static_cast<unsigned>(pixelSize));
        return;
    }
    std::size_t const last = static_cast<std::size_t>(lineBytes) * (h - 1);
    for (std::size_t i = 0; i < _header.size(); ++i) {
        // Header values lie 3 bytes apart whatever the pixel size, so with 4-byte pixels they do
        // not line up with pixels.
        _header[i] = _readValue(last + i * 3);
    }
    _header[1] >>= 3;
    _width = w;

    std::uint32_t const margin = _header[4];
    std::uint32_t const d = _header[5];
    std::uint32_t const n = _header[6];
    // d + 3n in 64 bits: n comes from the network.
    if (d < 1 || static_cast<std::uint64_t>(d) + 3u * static_cast<std::uint64_t>(n) > kValueBits ||
        margin >= h) {
        common::log2Error(common::kTagCore,
                          "depth map %s: header (margin %u, depth bits %u, direction bits %u) "
                          "does not fit a %ux%u image",
                          panoramaId.c_str(), margin, d, n, w, h);
        return;
    }
    double const rows = static_cast<double>(h - margin);
    // Rounds the rows left after the margin to a power of two, by exponent: 600 rows give 512, but
    // 800 give 1024, since log2 is about 9.64. The grid can thus be taller than the image, so
    // lookups must also respect the image height.
    _depthHeight = static_cast<std::uint32_t>(std::exp2(std::round(std::log(rows) / std::log(2.0))));
    _valid = true;
}

std::uint32_t DepthMap::_readValue(std::size_t offset) const {
    unsigned char const* const bytes = _image->getConstBuffer() + offset;
    return (static_cast<std::uint32_t>(bytes[0]) << 16) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           static_cast<std::uint32_t>(bytes[2]);
}

void DepthMap::_decode(std::uint32_t x, std::uint32_t y, DepthInfo* info) const {
    // Rows as decoded, padded to 4 bytes: not P·W for every width.
    std::size_t const offset = static_cast<std::size_t>(_image->getLineByteLength()) * y +
                               static_cast<std::size_t>(_image->getPixelSize()) * x;
    std::uint32_t const value = _readValue(offset);
    std::uint32_t const d = _header[5];
    std::uint32_t const n = _header[6];
    // The depth code sits in the lowest bits, followed by three signed components. With d = 9 and
    // n = 5 they start at bits 9, 14 and 19 and fill all 24.
    std::uint32_t const code = value & ((1u << d) - 1u);
    info->depth = DepthOfCode(code, d, _header[8]);
    std::array<double, 3> components{};
    for (std::uint32_t k = 0; k < 3; ++k) {
        std::uint32_t const shift = d + k * n;
        components[k] = n == 0 ? 0.0 : static_cast<double>(SignedField(value >> shift, n));
    }
    info->direction = math::algebra::Vector3T<double, double>(components[0], components[1], components[2]);
    // A zero vector has no length to divide by, and _applyFallback relies on finding exact zeros.
    if (info->direction.length() > 1e-7) {
        info->direction.normalize();
    }
}

// Acts only if depth and direction are both zero; a pixel with either one set is kept as decoded.
void DepthMap::_applyFallback(DepthInfo* info, bool upper) const {
    if (info->depth == 0.0 && info->direction.x == 0.0 && info->direction.y == 0.0 &&
        info->direction.z == 0.0) {
        info->direction = math::algebra::Vector3T<double, double>::UnitZ();
        info->depth = upper ? static_cast<double>(_header[8]) : 0.0;
    }
}

bool DepthMap::getDepthInfo(view::IRenderView const* view, DepthInfo* info, Vector2 const& direction) const {
    if (info == nullptr || !_valid) {
        return false;
    }
    return getDepthInfoAt(NorthAngleOf(view, _panoramaId), info, direction);
}

bool DepthMap::getDepthInfoAt(float northAngle, DepthInfo* info, Vector2 const& direction) const {
    if (info == nullptr || !_valid) {
        return false;
    }
    // Subtracting from a full turn makes columns run against direction.x; the north angle then
    // shifts the start.
    float const turned = static_cast<float>((2.0 * math::PI - direction.x) + static_cast<double>(northAngle));
    double const a = varmo::panorama::AbsRadian(turned);
    double const column = std::trunc(static_cast<double>(_width) / (2.0 * math::PI) * a + 0.5);
    // In a grid of 512 rows, a tilt of 0 gives row 256 and pi / 2 gives row 0. Adding 0.5 before
    // truncating rounds to the nearest row.
    double const row =
        std::trunc(static_cast<double>(_depthHeight) / math::PI * (math::PI / 2.0 - direction.y) + 0.5);
    // Compared as doubles: a tilt that is not a number, or far off, must not
    // reach an integer conversion.
    if (!(column >= 0.0 && column <= static_cast<double>(_width)) || !(row >= 0.0) ||
        !(row < static_cast<double>(_image->getHeight()))) {
        return false;
    }
    // The last half column before the seam is column 0.
    auto const x = column == static_cast<double>(_width) ? 0u : static_cast<std::uint32_t>(column);
    auto const y = static_cast<std::uint32_t>(row);
    DepthInfo decoded;
    _decode(x, y, &decoded);
    // With 512 grid rows the limit is 358.4, so rows 0 to 358 count as upper.
    _applyFallback(&decoded, static_cast<float>(y) <= kUpperShare * static_cast<float>(_depthHeight));
    *info = decoded;
    return true;
}

// Clamps coordinates outside the map to its edge, where getDepthInfoAt rejects them. NaN is
// refused first, because clamp would let it through to the integer conversion.
bool DepthMap::getDepthInfo(DepthInfo* info, float u, float v) const {
    if (info == nullptr || !_valid || std::isnan(u) || std::isnan(v)) {
        return false;
    }
    // The right edge is the same seam as the left, so 1 maps to column 0 rather than being clamped
    // to the last column.
    float const uu = u == 1.0f ? 0.0f : u;
    // The last column and the last grid row the image holds: a header whose
    // rounded height passes the image's must not lead past its end.
    auto const lastColumn = static_cast<float>(_width - 1);
    auto const lastRow = static_cast<float>(std::min(_depthHeight, _image->getHeight()) - 1);
    float const column = std::clamp(static_cast<float>(_width) * uu + 0.5f, 0.0f, lastColumn);
    float const row = std::clamp(static_cast<float>(_depthHeight) * v + 0.5f, 0.0f, lastRow);
    DepthInfo decoded;
    _decode(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row), &decoded);
    _applyFallback(&decoded, v <= kUpperShare);
    *info = decoded;
    return true;
}

}  // namespace varmo::scene::panorama

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "varmo/platform/Geometry.h"

namespace varmo::platform {

class Image;
/// Host images travel as shared constant values; null means "no image".
using ImagePtr = std::shared_ptr<const Image>;

/// A host image: RGBA8 pixels, top row first, rows packed (width × 4 bytes),
/// with the scale that turns its pixel size into points.
class Image {
public:
    /// Null unless width and height are positive, `pixels` holds exactly
    /// width × height × 4 bytes and scale is finite and positive.
    static ImagePtr fromPixels(int width, int height, std::vector<std::uint8_t> pixels, double scale = 1.0);

    /// Encoded files larger than this are refused before they are read.
    static constexpr std::uintmax_t kMaxEncodedBytes = std::uintmax_t(64) << 20;

    /// Decodes PNG, JPEG or WebP bytes with the engine's decoders; grey, grey
    /// with alpha and RGB images come back as opaque RGBA. Null, with a log
    /// line, when the bytes are no such image or the scale is not positive.
    static ImagePtr fromEncoded(std::span<const std::uint8_t> bytes, double scale = 1.0);
    /// As fromEncoded, from a file; a missing, unreadable or oversized file
    /// gives null.
    static ImagePtr fromFile(std::filesystem::path const& path, double scale = 1.0);

    /// Encodes the image as PNG into path, replacing what the file held.
    /// False, with a log line, when it cannot be encoded or written.
    bool writePng(std::filesystem::path const& path) const;

    /// Pixels across.
    int width() const { return width_; }
    /// Pixels down.
    int height() const { return height_; }
    /// Pixels per point (2 for an image drawn for a screen of scale 2).
    double scale() const { return scale_; }
    /// The size in points: pixels divided by the scale.
    Size size() const { return Size{width_ / scale_, height_ / scale_}; }
    /// RGBA8, top row first, width × height × 4 bytes.
    std::vector<std::uint8_t> const& pixels() const { return pixels_; }

private:
    Image(int width, int height, std::vector<std::uint8_t> pixels, double scale);

    int width_;
    int height_;
    double scale_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace varmo::platform

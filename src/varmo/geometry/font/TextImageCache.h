#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "varmo/geometry/font/TextFormat.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::geometry::font {

class IFontRenderer;

// Text images shared by every label that draws the same text the same way:
// 10,000 labels reading "P" in one style hold one image. An image is known
// by the renderer that drew it, the text, the whole format and the wrap
// width; a font loaded later is another renderer, so it never gets an image
// the fallback drew. Entries hold their renderer and image weakly: an image
// lives as long as a label holds it, and a renderer gone (its address maybe
// taken by another) makes its entries misses. Images handed out are shared
// and must not be written into. Safe from any thread.
class TextImageCache {
public:
    using ImagePtr = std::shared_ptr<image::ImageData>;

    // The image made before for this text, renderer, format and width while
    // something still holds it; else the one `make` gives, kept for the
    // next asker. `make` runs outside the cache's lock.
    ImagePtr get(std::shared_ptr<IFontRenderer> const& renderer, std::string const& text, TextFormat const& format,
                 int wrapWidth, std::function<ImagePtr()> const& make);
    // Entries, live or not yet swept.
    std::size_t size() const;

    // The process's cache, which the label builders share.
    static TextImageCache& Shared();

private:
    struct Entry {
        std::weak_ptr<IFontRenderer> renderer;
        std::weak_ptr<image::ImageData> image;
    };

    static std::string _Key(IFontRenderer const* renderer, std::string const& text, TextFormat const& format,
                            int wrapWidth);
    void _sweep();

    mutable std::mutex _mutex;
    std::unordered_map<std::string, Entry> _entries;
    // The table is swept of dead entries when it grows to this size, which
    // then doubles what is left: sweeps cost O(1) per insertion.
    std::size_t _sweepAt = 256;
};

}  // namespace varmo::geometry::font

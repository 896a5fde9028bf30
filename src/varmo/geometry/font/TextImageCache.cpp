/*
 * Looks a text image up by a byte-string key and, on a miss, makes and records one. The table lock
 * is taken once for the lookup and once for the insertion and let go between them while the image
 * is made. Entries whose image or renderer has gone stay as misses until a sweep during a later
 * insertion removes them.
 */
#include "varmo/geometry/font/TextImageCache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "varmo/geometry/font/IFontRenderer.h"
#include "varmo/image/ImageData.h"

namespace varmo::geometry::font {

namespace {

template <class T>
void append(std::string& key, T const& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

}  // namespace

// Each field of TextFormat goes into the key; a new field that changes the drawing must be
// appended too, or two formats would share one image.
std::string TextImageCache::_Key(IFontRenderer const* renderer, std::string const& text, TextFormat const& format,
                                 int wrapWidth) {
    std::string key;
    key.reserve(64 + text.size() + format.fontName.size());
    append(key, reinterpret_cast<std::uintptr_t>(renderer));
    append(key, wrapWidth);
    append(key, format.size);
    append(key, format.color.getRGBAColor());
    append(key, format.stroke);
    append(key, format.strokeColor.getRGBAColor());
    append(key, format.characterSpace);
    append(key, format.lineSpace);
    append(key, format.aspectRatio);
    append(key, format.padding);
    append(key, format.backgroundColor.getRGBAColor());
    append(key, format.useEmoji);
    // The lengths keep "ab" + "c" apart from "a" + "bc".
    append(key, format.fontName.size());
    key += format.fontName;
    key += text;
    return key;
}

TextImageCache::ImagePtr TextImageCache::get(std::shared_ptr<IFontRenderer> const& renderer, std::string const& text,
                                             TextFormat const& format, int wrapWidth,
                                             std::function<ImagePtr()> const& make) {
    std::string key = _Key(renderer.get(), text, format, wrapWidth);
    {
        std::lock_guard<std::mutex> const lock(_mutex);
        auto const found = _entries.find(key);
        if (found != _entries.end() && found->second.renderer.lock() == renderer) {
            if (auto image = found->second.image.lock()) {
                return image;
            }
        }
    }
    ImagePtr made = make();
    // A failed make is not recorded, so the next asker tries again.
    if (!made) {
        return made;
    }
    std::lock_guard<std::mutex> const lock(_mutex);
    // Two threads that miss on one key both make an image; the later insertion replaces the
    // earlier entry, and both images stay valid for their holders.
    _entries.insert_or_assign(std::move(key), Entry{renderer, made});
    if (_entries.size() >= _sweepAt) {
        _sweep();
    }
    return made;
}

void TextImageCache::_sweep() {
    std::erase_if(_entries, [](auto const& entry) {
        return entry.second.image.expired() || entry.second.renderer.expired();
    });
    // With 300 entries left the next sweep comes at 600; with 100 left, at the floor of 256.
    _sweepAt = std::max<std::size_t>(256, 2 * _entries.size());
}

std::size_t TextImageCache::size() const {
    std::lock_guard<std::mutex> const lock(_mutex);
    return _entries.size();
}

TextImageCache& TextImageCache::Shared() {
    // Never destroyed: label workers may still use it while the exit runs the
    // static destructors.
    static TextImageCache& cache = *new TextImageCache();
    return cache;
}

}  // namespace varmo::geometry::font

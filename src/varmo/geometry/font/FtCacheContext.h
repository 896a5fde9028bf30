#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <hb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/font/FontCacheOption.h"

namespace varmo::geometry::font {

class FontShaper;

// Pixel ascender and descender of a face at the size of its latest lookup.
struct FaceVerticalLimits {
    std::int32_t maxAscender = 0;
    std::int32_t minDescender = 0;
};

// The size of a glyph lookup; pixel 1 means width and height are pixels.
struct FtGlyphScaleInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t pixel = 1;
};

// A fill glyph and, for stroked text, its outline stroke.
struct FT_GlyphPair {
    FT_Glyph glyph = nullptr;
    FT_Glyph strokeGlyph = nullptr;
};

// One registered font. Its address is the cache manager's face id.
struct FaceDescriptor {
    std::shared_ptr<base::container::ByteArray> bytes;
    std::string name;
    FaceVerticalLimits limits;
    bool color = false;
    hb_face_t* hbFace = nullptr;
};

// The engine-wide FreeType library and cache, shared by every font renderer of
// every thread. The cache lock serialises FreeType; the descriptor lock guards
// the descriptors. The cache lock is always taken first, and the descriptor
// lock is never held across a FreeType call: FreeType may drop a face inside
// any cache call, and dropping takes the descriptor lock.
class FtCacheContext {
public:
    using FaceDeleteFunc = std::function<void(std::string const&)>;

    FtCacheContext();
    virtual ~FtCacheContext();
    FtCacheContext(FtCacheContext const&) = delete;
    FtCacheContext& operator=(FtCacheContext const&) = delete;

    bool initialize(FontCacheOption const& option);
    // Ends the cache manager and every face. The library itself lives until
    // the context is destroyed, because renderers on other threads may still
    // release strokers and glyph copies made from it.
    void finalize();
    void resetCacheManager();

    // Registers the font bytes under `name`; the first bytes stay.
    bool lookupFaceInCache(std::string const& name, std::shared_ptr<base::container::ByteArray> const& bytes);
    void removeFaceFromCache(std::string const& name);
    // True when FreeType opens face 0 of `bytes`.
    bool canOpenFace(base::container::ByteArray const& bytes);

    FT_Glyph lookupGlyphInCache(std::string const& name, FtGlyphScaleInfo const& scale, std::uint32_t glyphIndex);
    void returnGlyphToCache(FT_Glyph glyph);
    bool getFaceVerticalLimits(std::string const& name, FaceVerticalLimits* limits) const;

    FT_Stroker createStroker();
    static void destroyStroker(FT_Stroker stroker);
    void setStroke(FT_Stroker stroker, FT_Fixed radius);

    std::shared_ptr<FontShaper> createShaper(std::string const& name);

    // A rendered copy of the glyph (stroked first when asked); null when it
    // cannot be made or would exceed 1024 pixels on a side.
    FT_Glyph makeGlyphBitmapCopy(FT_Glyph glyph, FT_Stroker stroker, bool stroke);
    FT_BBox getCBox(FT_Glyph glyph);
    void doneGlphys(std::vector<FT_GlyphPair> const& pairs);
    static void doneGlphy(FT_GlyphPair pair);

    void setFuncFaceDelete(FaceDeleteFunc func);
    void _setFontCacheOption(FontCacheOption const& option);

    // The descriptor of `name`, or null. Valid while the cache lock is held.
    FaceDescriptor* _getFTCFaceId(std::string const& name) const;

private:
    struct FaceRecord {
        FtCacheContext* context;
        FaceDescriptor const* descriptor;
        std::string name;
    };

    static FT_Error _FtcFaceRequester(FTC_FaceID faceId, FT_Library library, FT_Pointer requestData, FT_Face* face);
    static void _FtcFaceCacheDeleteCallback(void* object);
    void _onFreetypeFaceCacheDelete(std::string const& name, FaceDescriptor const* descriptor);
    static hb_face_t* _makeHbFace(std::shared_ptr<base::container::ByteArray> const& bytes);

    FT_Library _library = nullptr;
    FTC_Manager _manager = nullptr;
    FTC_ImageCache _imageCache = nullptr;
    std::shared_ptr<FaceDeleteFunc> _faceDelete;
    std::int32_t _faceLimit = 128;
    FontCacheOption _option;
    std::unordered_map<std::string, std::shared_ptr<FaceDescriptor>> _descriptors;
    // One entry per hand-out: two lookups of one cached glyph yield the same
    // handle, each holding its own node reference.
    std::unordered_multimap<FT_Glyph, FTC_Node> _glyphNodes;
    mutable base::concurrency::Spinlock _cacheLock{200};
    mutable base::concurrency::Spinlock _descriptorLock{200};
};

}  // namespace varmo::geometry::font

#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <hb.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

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

// A fill glyph and, for stroked text, its outline stroke. A glyph with a
// hold is a finished bitmap the cache shares: the hold keeps it alive (copies
// of the pair share it), nobody may change it, and doneGlphy leaves it to the
// hold. A glyph without a hold belongs to whoever has the pair.
struct FT_GlyphPair {
    FT_Glyph glyph = nullptr;
    FT_Glyph strokeGlyph = nullptr;
    std::shared_ptr<void const> glyphHold;
    std::shared_ptr<void const> strokeHold;
};

// What a renderer remembers of a face between labels, so that each glyph is
// found by the face's number instead of its name. It holds for the context
// and generation it was taken in (every dropped bitmap or face starts a new
// generation) and for the face limits as they were reported then; an empty
// or outdated handle is taken again on the next look-up.
struct FaceHandle {
    std::uint64_t context = 0;
    std::uint64_t generation = 0;
    std::uint64_t uid = 0;
    FaceVerticalLimits reported;
    std::uint64_t limitsVersion = 0;
};

// One registered font. Its address is the cache manager's face id.
struct FaceDescriptor {
    std::shared_ptr<base::container::ByteArray> bytes;
    std::string name;
    FaceVerticalLimits limits;
    bool color = false;
    hb_face_t* hbFace = nullptr;
    // Never reused, so finished bitmaps of a dropped face can never be
    // mistaken for those of a face registered later under the same name.
    std::uint64_t uid = 0;
};

// What became of one glyph asked for as finished bitmaps.
enum class GlyphBitmapStatus {
    Missing,  // the font or the glyph is not there
    Failed,   // the glyph is there, but stroking or rasterising it failed
    Made,
};

// The engine-wide FreeType library and cache, shared by every font renderer of
// every thread. The cache lock serialises the cache manager and the faces; the
// descriptor lock guards the descriptors. The cache lock is always taken
// first, and the descriptor lock is never held across a FreeType call:
// FreeType may drop a face inside any cache call, and dropping takes the
// descriptor lock. Finished glyph bitmaps are kept in a table of their own,
// split into shards with a reader-writer lock each; each thread also keeps a
// front table of the bitmaps it used, read without any lock and dropped
// whenever a bitmap or face leaves the shared table, so that the labels a map
// draws again and again take no lock at all. Stroking and rasterising work on
// private copies of the outlines, outside every lock.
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
    // The fill bitmap of a glyph and, when `strokeRadius` (26.6) is above 0,
    // its outline stroked by `stroker` at that radius, shared with the cache
    // through the pair's holds (a hit copies no bitmap); `limits` gets the
    // face's pixel ascender and descender at the size of the lookup whenever
    // the glyph is there. Bitmaps made once are kept, keyed by face, size,
    // stroke and glyph. A glyph whose bitmap would exceed eight times its
    // size on a side (at least 64 pixels, 256 for colour bitmaps, at most
    // 1024) is Failed.
    // `face`, when given, is the caller's handle on the face `name` names,
    // taken or renewed here. `runHold`, when given, is one hold for a run of
    // glyphs (a laid-out line): the first glyph found in the thread's front
    // table sets it, and every later one found there under the same hold
    // gets holds that count nothing, valid only while `runHold` is kept.
    GlyphBitmapStatus copyGlyphBitmaps(std::string const& name, FtGlyphScaleInfo const& scale,
                                       std::uint32_t glyphIndex, FT_Stroker stroker, FT_Fixed strokeRadius,
                                       FT_GlyphPair* pair, FaceVerticalLimits* limits, FaceHandle* face = nullptr,
                                       std::shared_ptr<void const>* runHold = nullptr);
    // Bytes held by finished bitmaps; never above the cache's byte limit.
    std::size_t _getBitmapCacheBytes() const;
    FT_BBox getCBox(FT_Glyph glyph);
    void doneGlphys(std::vector<FT_GlyphPair> const& pairs);
    // Frees the glyphs of the pair that have no hold.
    static void doneGlphy(FT_GlyphPair const& pair);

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

    struct BitmapKey {
        std::uint64_t face = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::int32_t pixel = 0;
        std::uint32_t glyph = 0;
        FT_Fixed stroke = 0;
        bool operator==(BitmapKey const&) const = default;
    };
    struct BitmapKeyHash {
        std::size_t operator()(BitmapKey const& key) const noexcept;
    };
    struct CachedBitmap {
        CachedBitmap(FT_Glyph bitmap, FaceVerticalLimits limits, std::size_t bytes, std::shared_ptr<void> library);
        ~CachedBitmap();
        CachedBitmap(CachedBitmap const&) = delete;
        CachedBitmap& operator=(CachedBitmap const&) = delete;
        FT_Glyph bitmap;
        FaceVerticalLimits limits;
        std::size_t bytes;
        // Second chance at eviction for bitmaps used since the last sweep.
        std::atomic<bool> used{false};
        // The library the bitmap was allocated from: a thread's front table
        // may release the bitmap after the context itself is gone.
        std::shared_ptr<void> library;
    };
    using KeptBitmap = std::shared_ptr<CachedBitmap>;
    // The bitmaps one thread's front table took from the shared table, kept
    // alive for as long as the front table or any layout holds the set:
    // layouts hold the set once per line instead of once per glyph.
    struct FrontSet {
        std::vector<KeptBitmap> kept;
    };
    struct FrontSlot {
        BitmapKey key;  // face 0: empty (face numbers start at 1)
        CachedBitmap* kept = nullptr;
    };
    // One thread's lock-free view of the bitmaps it used, valid while the
    // context's generation stays what it was when the entries were taken.
    // Bitmaps are found by open addressing over a flat array of slots.
    struct FrontCache {
        std::uint64_t context = 0;
        std::uint64_t generation = 0;
        std::unordered_map<std::string, FaceHandle> faces;
        std::vector<FrontSlot> slots;  // a power of two, at most half full
        std::size_t count = 0;
        std::shared_ptr<FrontSet> set;

        CachedBitmap* find(BitmapKey const& key) const;
        // Adds `kept` under `key` unless the key is there already.
        void insert(BitmapKey const& key, KeptBitmap const& kept);
        void clear();
    };
    static FrontCache& _front();
    // The thread's front table, emptied first when it belongs to another
    // context or to an older generation of this one.
    FrontCache& _currentFront();
    // Drops every front table's entries on their thread's next look-up.
    void _invalidateFronts() { _generation.fetch_add(1, std::memory_order_acq_rel); }
    struct BitmapShard {
        mutable std::shared_mutex lock;
        std::unordered_map<BitmapKey, KeptBitmap, BitmapKeyHash> bitmaps;
        std::deque<BitmapKey> order;  // oldest first, for eviction
        std::size_t bytes = 0;
    };
    static constexpr std::size_t kBitmapShards = 16;

    // The outline (or colour bitmap) of a glyph as a private copy, with the
    // face's limits at that size; null with `oversized` set when the glyph
    // exceeds `maxSide` pixels on a side. Takes the cache lock.
    FT_Glyph _copyOutline(std::string const& name, FtGlyphScaleInfo const& scale, std::uint32_t glyphIndex,
                          FT_Pos maxSide, std::uint64_t* uid, FaceVerticalLimits* limits, bool* oversized);
    // Both under the cache lock: the glyph of the image cache and its node.
    FT_Glyph _lookupGlyphLocked(std::string const& name, FtGlyphScaleInfo const& scale, std::uint32_t glyphIndex,
                                FTC_Node* node, std::uint64_t* uid, FaceVerticalLimits* limits);
    BitmapShard& _shardOf(BitmapKey const& key);
    // The kept bitmap, or null when none is kept.
    KeptBitmap _findKeptBitmap(BitmapKey const& key, FaceVerticalLimits* limits);
    // Keeps `bitmap` (taking it) unless the face went meanwhile, and answers
    // what is kept under `key` (another thread's, when it came first), or
    // `bitmap` alone under a hold of its own when the face went.
    KeptBitmap _keepBitmap(std::string const& name, BitmapKey const& key, FT_Glyph bitmap,
                           FaceVerticalLimits const& limits, bool* keptInTable);
    // Remembers in the thread's front table what the shared table gave, and
    // renews the face's handle there and in `face` when given.
    void _rememberInFront(std::string const& name, std::uint64_t uid, FaceVerticalLimits const& reported,
                          std::uint64_t limitsVersion, BitmapKey const& key, KeptBitmap const& kept,
                          FaceHandle* face);
    void _dropBitmapsOfFace(std::uint64_t uid);
    void _dropAllBitmaps();
    static FT_Glyph _rasterise(FT_Glyph outline, FT_Stroker stroker, FT_Fixed strokeRadius, FT_Pos maxSide);

    static FT_Error _FtcFaceRequester(FTC_FaceID faceId, FT_Library library, FT_Pointer requestData, FT_Face* face);
    static void _FtcFaceCacheDeleteCallback(void* object);
    void _onFreetypeFaceCacheDelete(std::string const& name, FaceDescriptor const* descriptor);
    static hb_face_t* _makeHbFace(std::shared_ptr<base::container::ByteArray> const& bytes);

    FT_Library _library = nullptr;
    // Owns the library: it ends FreeType when the context and every bitmap
    // allocated from it are gone.
    std::shared_ptr<void> _libraryLife;
    std::uint64_t const _id;
    // Bumped whenever a kept bitmap or a face goes, and whenever a face's
    // reported limits change, so that front tables never serve what went.
    std::atomic<std::uint64_t> _generation{1};
    std::atomic<std::uint64_t> _limitsVersion{0};
    FTC_Manager _manager = nullptr;
    FTC_ImageCache _imageCache = nullptr;
    std::shared_ptr<FaceDeleteFunc> _faceDelete;
    std::int32_t _faceLimit = 128;
    FontCacheOption _option;
    std::unordered_map<std::string, std::shared_ptr<FaceDescriptor>> _descriptors;
    // One entry per hand-out: two lookups of one cached glyph yield the same
    // handle, each holding its own node reference.
    std::unordered_multimap<FT_Glyph, FTC_Node> _glyphNodes;
    // Mutexes, not spin locks: a thread waiting for a face another thread is
    // opening or hinting sleeps instead of burning its core.
    mutable std::mutex _cacheLock;
    mutable std::shared_mutex _descriptorLock;
    std::uint64_t _nextUid = 1;  // under the descriptor lock
    std::array<BitmapShard, kBitmapShards> _bitmapShards;
    std::atomic<std::size_t> _bitmapShardLimit{0};
};

}  // namespace varmo::geometry::font

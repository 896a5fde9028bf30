#include "varmo/geometry/font/FtCacheContext.h"

#include FT_COLOR_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "varmo/common/Log.h"
#include "varmo/geometry/font/FontShaper.h"

namespace varmo::geometry::font {

using base::container::ByteArray;
using common::kTagCore;

namespace {

using CacheGuard = std::lock_guard<std::mutex>;
using DescriptorWrite = std::lock_guard<std::shared_mutex>;
using DescriptorRead = std::shared_lock<std::shared_mutex>;

// A kept bitmap costs its pixels plus its records and table node.
constexpr std::size_t kBitmapOverhead = 160;

std::size_t bitmapBytes(FT_Glyph glyph) {
    auto const& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
    auto const pitch = static_cast<std::size_t>(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch);
    return pitch * bitmap.rows + kBitmapOverhead;
}

bool sameLimits(FaceVerticalLimits const& a, FaceVerticalLimits const& b) {
    return a.maxAscender == b.maxAscender && a.minDescender == b.minDescender;
}

// Pixels per side of a rendered glyph.
constexpr FT_Pos kMaxGlyphSide = 1024;

// The side a glyph looked up at `scale` may reach. Real faces stay within a
// few ems even for stacked marks and swashes; a hostile face can draw an
// 18-pixel glyph hundreds of pixels across, under the absolute cap, and every
// kept copy and every drawing of it then moves a megabyte.
constexpr FT_Pos kGlyphEmsPerSide = 8;
constexpr FT_Pos kMinGlyphSideCap = 64;
constexpr FT_Pos kStrikeSideCap = 256;

FT_Pos glyphSideCap(FtGlyphScaleInfo const& scale, FT_Fixed strokeRadius) {
    FT_Pos em = static_cast<FT_Pos>(std::max(scale.width, scale.height));
    // Without the pixel flag the size is in 26.6 points, at 72 dpi one
    // point per pixel.
    if (scale.pixel == 0) em = (em + 63) / 64;
    FT_Pos const stroke = strokeRadius > 0 ? (strokeRadius + 63) / 64 : 0;
    if (em >= kMaxGlyphSide) return kMaxGlyphSide;
    return std::clamp(kGlyphEmsPerSide * em + 4 * stroke, kMinGlyphSideCap, kMaxGlyphSide);
}

// An outline is rendered at its control box, and a hostile font can make an
// 18-pixel glyph a thousand pixels wide: rendering it takes seconds and
// megabytes per glyph. No label glyph comes near the cap. Colour strikes come
// at the strike's own size, seven or eight times a small label's (136 pixels
// for a 109-pixel strike), so bitmaps may reach the largest strike size in
// use; a colour face's outlines arrive already rendered, so bitmaps cannot
// simply go uncapped.
bool withinSideCap(FT_Glyph glyph, FT_Pos maxSide) {
    FT_Pos const cap = glyph->format == FT_GLYPH_FORMAT_OUTLINE ? maxSide : std::max(maxSide, kStrikeSideCap);
    FT_BBox box{};
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    return box.xMax - box.xMin <= cap && box.yMax - box.yMin <= cap;
}

std::int32_t toPixelLimit(double value) {
    if (!(value == value)) return 0;
    value = std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                       static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(value);
}

}  // namespace

FtCacheContext::CachedBitmap::CachedBitmap(FT_Glyph bitmap_, FaceVerticalLimits limits_, std::size_t bytes_,
                                           std::shared_ptr<void> library_)
    : bitmap(bitmap_), limits(limits_), bytes(bytes_), library(std::move(library_)) {}

FtCacheContext::CachedBitmap::~CachedBitmap() { FT_Done_Glyph(bitmap); }

std::size_t FtCacheContext::BitmapKeyHash::operator()(BitmapKey const& key) const noexcept {
    std::uint64_t h = key.face * 0x9E3779B97F4A7C15ull;
    for (std::uint64_t part : {std::uint64_t{key.width}, std::uint64_t{key.height},
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.pixel)),
                               std::uint64_t{key.glyph}, static_cast<std::uint64_t>(key.stroke)}) {
        h ^= part + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

namespace {

std::atomic<std::uint64_t> gNextContextId{1};

// Front tables larger than this start again empty: a thread that draws many
// sizes or scripts keeps only what it uses now.
constexpr std::size_t kFrontBitmaps = 4096;

}  // namespace

FtCacheContext::FtCacheContext() : _id(gNextContextId.fetch_add(1, std::memory_order_relaxed)) {}

FtCacheContext::FrontCache& FtCacheContext::_front() {
    thread_local FrontCache front;
    return front;
}

FtCacheContext::FrontCache& FtCacheContext::_currentFront() {
    FrontCache& front = _front();
    std::uint64_t const generation = _generation.load(std::memory_order_acquire);
    if (front.context != _id || front.generation != generation || front.count >= kFrontBitmaps) {
        front.clear();
        front.context = _id;
        front.generation = generation;
    }
    return front;
}

namespace {

// One multiplication spreads the fields a label's glyphs differ in (glyph,
// face, size) over the top bits, which pick the slot.
inline std::size_t frontSlotOf(std::uint64_t face, std::uint32_t width, std::uint32_t height, std::int32_t pixel,
                               std::uint32_t glyph, FT_Fixed stroke, std::size_t mask) {
    std::uint64_t const mixed = (std::uint64_t{glyph} | (std::uint64_t{height} << 24) | (face << 44)) ^
                                (std::uint64_t{width} << 12) ^ static_cast<std::uint64_t>(stroke) ^
                                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pixel)) << 40);
    return static_cast<std::size_t>((mixed * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

constexpr std::size_t kFrontFirstSlots = 64;

}  // namespace

FtCacheContext::CachedBitmap* FtCacheContext::FrontCache::find(BitmapKey const& key) const {
    if (slots.empty()) return nullptr;
    std::size_t const mask = slots.size() - 1;
    for (std::size_t i = frontSlotOf(key.face, key.width, key.height, key.pixel, key.glyph, key.stroke, mask);;
         i = (i + 1) & mask) {
        FrontSlot const& slot = slots[i];
        if (slot.key.face == 0) return nullptr;
        if (slot.key == key) return slot.kept;
    }
}

void FtCacheContext::FrontCache::insert(BitmapKey const& key, KeptBitmap const& kept) {
    if (2 * (count + 1) > slots.size()) {
        std::vector<FrontSlot> old(std::max(kFrontFirstSlots, 2 * slots.size()));
        old.swap(slots);
        count = 0;
        std::size_t const mask = slots.size() - 1;
        for (FrontSlot const& slot : old) {
            if (slot.key.face == 0) continue;
            std::size_t i = frontSlotOf(slot.key.face, slot.key.width, slot.key.height, slot.key.pixel,
                                        slot.key.glyph, slot.key.stroke, mask);
            while (slots[i].key.face != 0) i = (i + 1) & mask;
            slots[i] = slot;
            ++count;
        }
    }
    std::size_t const mask = slots.size() - 1;
    std::size_t i = frontSlotOf(key.face, key.width, key.height, key.pixel, key.glyph, key.stroke, mask);
    for (; slots[i].key.face != 0; i = (i + 1) & mask) {
        if (slots[i].key == key) return;
    }
    if (!set) set = std::make_shared<FrontSet>();
    set->kept.push_back(kept);
    slots[i] = FrontSlot{key, kept.get()};
    ++count;
}

void FtCacheContext::FrontCache::clear() {
    faces.clear();
    // Layouts may still hold the old set; the next one starts empty.
    set.reset();
    std::fill(slots.begin(), slots.end(), FrontSlot{});
    count = 0;
}

void FtCacheContext::_rememberInFront(std::string const& name, std::uint64_t uid, FaceVerticalLimits const& reported,
                                      std::uint64_t limitsVersion, BitmapKey const& key, KeptBitmap const& kept,
                                      FaceHandle* face) {
    if (!kept) return;
    FrontCache& front = _currentFront();
    FaceHandle const handle{_id, front.generation, uid, reported, limitsVersion};
    front.faces[name] = handle;
    if (face != nullptr) *face = handle;
    front.insert(key, kept);
}

FtCacheContext::~FtCacheContext() {
    finalize();
    // Kept bitmaps were allocated by the library and must go before it; a
    // bitmap still in some thread's front table holds the library until that
    // thread lets it go.
    _dropAllBitmaps();
    for (auto& entry : _descriptors) {
        if (entry.second->hbFace != nullptr) hb_face_destroy(entry.second->hbFace);
    }
    _descriptors.clear();
    _libraryLife.reset();
}

bool FtCacheContext::initialize(FontCacheOption const& option) {
    // HarfBuzz makes its default language on first use; made here, before
    // renderers on several workers shape at once, it is only read later.
    hb_language_get_default();
    bool ok = true;
    {
        CacheGuard cache(_cacheLock);
        _option = option;
        _bitmapShardLimit.store(option.maxBytes / kBitmapShards, std::memory_order_relaxed);
        if (_library == nullptr) {
            if (FT_Init_FreeType(&_library) != 0) {
                _library = nullptr;
                common::log2Error(kTagCore, "failed to error initialize FreeType");
                ok = false;
            } else {
                _libraryLife = std::shared_ptr<void>(_library, [](void* library) {
                    FT_Done_FreeType(static_cast<FT_Library>(library));
                });
            }
        }
        if (ok && _manager == nullptr &&
            FTC_Manager_New(_library, static_cast<FT_UInt>(_faceLimit), _option.maxSizes, _option.maxBytes,
                            &FtCacheContext::_FtcFaceRequester, this, &_manager) != 0) {
            _manager = nullptr;
            common::log2Error(kTagCore, "failed to init FTC_Manager");
            ok = false;
        }
        if (ok && _imageCache == nullptr && FTC_ImageCache_New(_manager, &_imageCache) != 0) {
            _imageCache = nullptr;
            common::log2Error(kTagCore, "failed to init FTC_ImageCache");
            ok = false;
        }
    }
    if (!ok) finalize();
    return ok;
}

void FtCacheContext::_setFontCacheOption(FontCacheOption const& option) {
    _option = option;
    _bitmapShardLimit.store(option.maxBytes / kBitmapShards, std::memory_order_relaxed);
}

void FtCacheContext::finalize() {
    {
        CacheGuard cache(_cacheLock);
        _imageCache = nullptr;
        // Glyphs still handed out belong to the manager's nodes and die with it.
        _glyphNodes.clear();
        if (_manager != nullptr) {
            FTC_Manager_Done(_manager);
            _manager = nullptr;
        }
    }
    _dropAllBitmaps();
}

void FtCacheContext::resetCacheManager() {
    {
        CacheGuard cache(_cacheLock);
        if (_manager != nullptr) FTC_Manager_Reset(_manager);
    }
    _dropAllBitmaps();
}

bool FtCacheContext::lookupFaceInCache(std::string const& name, std::shared_ptr<ByteArray> const& bytes) {
    CacheGuard cache(_cacheLock);
    DescriptorWrite descriptors(_descriptorLock);
    if (_descriptors.find(name) == _descriptors.end()) {
        auto descriptor = std::make_shared<FaceDescriptor>();
        descriptor->bytes = bytes;
        descriptor->name = name;
        descriptor->uid = _nextUid++;
        _descriptors.emplace(name, std::move(descriptor));
    }
    return true;
}

void FtCacheContext::removeFaceFromCache(std::string const& name) {
    CacheGuard cache(_cacheLock);
    FaceDescriptor* id = _getFTCFaceId(name);
    if (id == nullptr) return;
    if (_manager != nullptr && id->hbFace != nullptr) {
        FTC_Manager_RemoveFaceID(_manager, id);
        return;
    }
    // FreeType never opened it, so no finaliser will run: drop it here.
    _onFreetypeFaceCacheDelete(name, id);
}

bool FtCacheContext::canOpenFace(ByteArray const& bytes) {
    CacheGuard cache(_cacheLock);
    if (_library == nullptr || bytes.getBegin() == nullptr || bytes.getLength() == 0) return false;
    FT_Face face = nullptr;
    FT_Error const error = FT_New_Memory_Face(_library, bytes.getBegin(), static_cast<FT_Long>(bytes.getLength()), 0, &face);
    if (error != 0) {
        common::log2Error(kTagCore, "[FT_Error 0x%x] failed to open font from memory, len[%u]",
                          static_cast<unsigned int>(error), bytes.getLength());
        return false;
    }
    FT_Done_Face(face);
    return true;
}

FaceDescriptor* FtCacheContext::_getFTCFaceId(std::string const& name) const {
    DescriptorRead descriptors(_descriptorLock);
    auto const it = _descriptors.find(name);
    return it == _descriptors.end() ? nullptr : it->second.get();
}

FT_Glyph FtCacheContext::lookupGlyphInCache(std::string const& name, FtGlyphScaleInfo const& scale,
                                            std::uint32_t glyphIndex) {
    CacheGuard cache(_cacheLock);
    FTC_Node node = nullptr;
    std::uint64_t uid = 0;
    FaceVerticalLimits limits;
    FT_Glyph glyph = _lookupGlyphLocked(name, scale, glyphIndex, &node, &uid, &limits);
    if (glyph != nullptr) _glyphNodes.emplace(glyph, node);
    return glyph;
}

FT_Glyph FtCacheContext::_lookupGlyphLocked(std::string const& name, FtGlyphScaleInfo const& scale,
                                            std::uint32_t glyphIndex, FTC_Node* node, std::uint64_t* uid,
                                            FaceVerticalLimits* limits) {
    if (_manager == nullptr || _imageCache == nullptr) return nullptr;
    FaceDescriptor* id = _getFTCFaceId(name);
    if (id == nullptr) {
        common::log2Debug(kTagCore, "no font registered as %s", name.c_str());
        return nullptr;
    }

    // Opening the face first settles whether it is a colour font.
    FT_Face face = nullptr;
    if (FTC_Manager_LookupFace(_manager, id, &face) != 0) {
        common::log2Debug(kTagCore, "failed to FTC_ImageCache_LookupScaler index %u", glyphIndex);
        return nullptr;
    }
    bool color = false;
    {
        DescriptorRead descriptors(_descriptorLock);
        color = id->color;
        *uid = id->uid;
    }

    FTC_ScalerRec scaler{};
    scaler.face_id = id;
    scaler.width = scale.width;
    scaler.height = scale.height;
    scaler.pixel = scale.pixel;
    scaler.x_res = 0;
    scaler.y_res = 0;
    FT_ULong const flags = color ? (FT_LOAD_COLOR | FT_LOAD_RENDER) : FT_LOAD_NO_BITMAP;
    FT_Glyph glyph = nullptr;
    *node = nullptr;
    if (FTC_ImageCache_LookupScaler(_imageCache, &scaler, flags, glyphIndex, &glyph, node) != 0 || glyph == nullptr) {
        common::log2Debug(kTagCore, "failed to FTC_ImageCache_LookupScaler index %u", glyphIndex);
        return nullptr;
    }

    FT_Size size = nullptr;
    if (FTC_Manager_LookupSize(_manager, &scaler, &size) != 0 || size == nullptr) {
        common::log2Debug(kTagCore, "failed to get FT_Size error, char index %u, font: %s, size: %u", glyphIndex,
                          name.c_str(), scale.height);
        FTC_Node_Unref(*node, _manager);
        *node = nullptr;
        return nullptr;
    }

    FT_Face const sized = size->face;
    if (sized->units_per_EM != 0) {
        double const ratio = static_cast<double>(size->metrics.y_ppem) / static_cast<double>(sized->units_per_EM);
        limits->maxAscender = toPixelLimit(std::ceil(sized->ascender * ratio));
        limits->minDescender = toPixelLimit(std::floor(sized->descender * ratio));
    } else {
        limits->maxAscender = toPixelLimit(std::ceil(size->metrics.ascender / 64.0));
        limits->minDescender = toPixelLimit(std::floor(size->metrics.descender / 64.0));
    }
    bool changed = false;
    {
        DescriptorRead descriptors(_descriptorLock);
        auto const it = _descriptors.find(name);
        changed = it != _descriptors.end() && !sameLimits(it->second->limits, *limits);
    }
    if (changed) {
        DescriptorWrite descriptors(_descriptorLock);
        auto const it = _descriptors.find(name);
        if (it != _descriptors.end()) it->second->limits = *limits;
        _limitsVersion.fetch_add(1, std::memory_order_acq_rel);
    }
    return glyph;
}

void FtCacheContext::returnGlyphToCache(FT_Glyph glyph) {
    CacheGuard cache(_cacheLock);
    auto const it = _glyphNodes.find(glyph);
    if (it == _glyphNodes.end()) return;
    if (_manager != nullptr) FTC_Node_Unref(it->second, _manager);
    _glyphNodes.erase(it);
}

bool FtCacheContext::getFaceVerticalLimits(std::string const& name, FaceVerticalLimits* limits) const {
    DescriptorRead descriptors(_descriptorLock);
    *limits = FaceVerticalLimits{};
    auto const it = _descriptors.find(name);
    if (it == _descriptors.end()) return false;
    *limits = it->second->limits;
    return true;
}

FT_Stroker FtCacheContext::createStroker() {
    CacheGuard cache(_cacheLock);
    FT_Stroker stroker = nullptr;
    if (_library == nullptr || FT_Stroker_New(_library, &stroker) != 0) {
        common::log2Error(kTagCore, "failed to error initialize Stroker");
        return nullptr;
    }
    return stroker;
}

void FtCacheContext::destroyStroker(FT_Stroker stroker) {
    if (stroker != nullptr) FT_Stroker_Done(stroker);
}

// A stroker belongs to one renderer and so to one thread at a time; setting
// it touches nothing shared.
void FtCacheContext::setStroke(FT_Stroker stroker, FT_Fixed radius) {
    if (stroker == nullptr) return;
    FT_Stroker_Set(stroker, radius, FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_ROUND, 0);
}

std::shared_ptr<FontShaper> FtCacheContext::createShaper(std::string const& name) {
    hb_face_t* hbFace = nullptr;
    {
        CacheGuard cache(_cacheLock);
        FaceDescriptor* id = nullptr;
        bool opened = false;
        {
            DescriptorRead descriptors(_descriptorLock);
            auto const it = _descriptors.find(name);
            if (it == _descriptors.end()) return nullptr;
            id = it->second.get();
            opened = id->hbFace != nullptr;
        }
        // Opening a face may drop another one, whose finaliser takes the
        // descriptor lock: it must not be held here.
        if (!opened && _manager != nullptr) {
            FTC_ScalerRec scaler{};
            scaler.face_id = id;
            scaler.width = 20;
            scaler.height = 20;
            scaler.pixel = 1;
            FT_Size size = nullptr;
            FTC_Manager_LookupSize(_manager, &scaler, &size);
        }
        DescriptorRead descriptors(_descriptorLock);
        auto const it = _descriptors.find(name);
        if (it == _descriptors.end()) return nullptr;
        if (it->second->hbFace != nullptr) hbFace = hb_face_reference(it->second->hbFace);
    }
    auto shaper = std::make_shared<FontShaper>(name, hbFace);
    hb_face_destroy(hbFace);
    return shaper;
}

// Only the copy is made under the cache lock, so that a face dropped on
// another thread cannot free the glyph meanwhile; stroking and rasterising
// work on the copy and need no lock: FreeType's rasterisers keep their state
// on the stack, and the stroker is the caller's own.
FT_Glyph FtCacheContext::makeGlyphBitmapCopy(FT_Glyph glyph, FT_Stroker stroker, bool stroke) {
    if (glyph == nullptr) return nullptr;
    FT_Glyph copy = nullptr;
    {
        CacheGuard cache(_cacheLock);
        if (FT_Glyph_Copy(glyph, &copy) != 0) return nullptr;
    }
    return _rasterise(copy, stroke ? stroker : nullptr, stroke ? -1 : 0, kMaxGlyphSide);
}

// Takes `outline`. A negative radius strokes with the stroker as it is set.
FT_Glyph FtCacheContext::_rasterise(FT_Glyph outline, FT_Stroker stroker, FT_Fixed strokeRadius, FT_Pos maxSide) {
    FT_Glyph copy = outline;
    // Colour glyphs come as bitmaps and have no outline to stroke: their
    // stroke copy is the plain copy, which drawing shows in its own colours.
    if (strokeRadius != 0 && copy->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (stroker == nullptr) {
            FT_Done_Glyph(copy);
            return nullptr;
        }
        if (strokeRadius > 0) {
            FT_Stroker_Set(stroker, strokeRadius, FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_ROUND, 0);
        }
        if (FT_Glyph_Stroke(&copy, stroker, 1) != 0) {
            FT_Done_Glyph(copy);
            return nullptr;
        }
    }
    if (!withinSideCap(copy, maxSide) || FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(copy);
        return nullptr;
    }
    return copy;
}

GlyphBitmapStatus FtCacheContext::copyGlyphBitmaps(std::string const& name, FtGlyphScaleInfo const& scale,
                                                   std::uint32_t glyphIndex, FT_Stroker stroker,
                                                   FT_Fixed strokeRadius, FT_GlyphPair* pair,
                                                   FaceVerticalLimits* limits, FaceHandle* face,
                                                   std::shared_ptr<void const>* runHold) {
    *pair = FT_GlyphPair{};
    bool const stroke = strokeRadius > 0;
    BitmapKey fillKey{0, scale.width, scale.height, scale.pixel, glyphIndex, 0};
    BitmapKey strokeKey = fillKey;
    strokeKey.stroke = strokeRadius;
    auto const hand = [pair](FT_Glyph fill, std::shared_ptr<void const> fillHold, FT_Glyph outline,
                             std::shared_ptr<void const> outlineHold) {
        pair->glyph = fill;
        pair->glyphHold = std::move(fillHold);
        pair->strokeGlyph = outline;
        pair->strokeHold = std::move(outlineHold);
    };
    auto const handKept = [&hand](KeptBitmap fill, KeptBitmap outline) {
        FT_Glyph const fillGlyph = fill->bitmap;
        FT_Glyph const outlineGlyph = outline ? outline->bitmap : nullptr;
        hand(fillGlyph, std::move(fill), outlineGlyph, std::move(outline));
    };

    // The thread's front table first: no lock, no shared write but the
    // second-chance mark, which is written only when it changes.
    {
        FrontCache& front = _currentFront();
        FaceHandle const* handle = face;
        if (handle == nullptr || handle->context != _id || handle->generation != front.generation) {
            auto const known = front.faces.find(name);
            handle = known != front.faces.end() ? &known->second : nullptr;
        }
        if (handle != nullptr && handle->uid != 0 &&
            handle->limitsVersion == _limitsVersion.load(std::memory_order_acquire)) {
            fillKey.face = strokeKey.face = handle->uid;
            CachedBitmap* const fill = front.find(fillKey);
            CachedBitmap* const outline = stroke && fill != nullptr ? front.find(strokeKey) : nullptr;
            if (fill != nullptr && (!stroke || outline != nullptr) && sameLimits(fill->limits, handle->reported)) {
                for (CachedBitmap* kept : {fill, outline}) {
                    if (kept != nullptr && !kept->used.load(std::memory_order_relaxed)) {
                        kept->used.store(true, std::memory_order_relaxed);
                    }
                }
                if (face != nullptr && handle != face) *face = *handle;
                *limits = fill->limits;
                // The front's set keeps both bitmaps; a run under that set
                // already holds it, so its glyphs take holds that count
                // nothing and no shared count is written per glyph.
                if (runHold != nullptr && !*runHold) *runHold = front.set;
                bool const borrowed = runHold != nullptr && runHold->get() == front.set.get();
                auto const holdOf = [&](CachedBitmap* kept) {
                    if (borrowed) return std::shared_ptr<void const>(std::shared_ptr<void const>(), kept->bitmap);
                    return std::shared_ptr<void const>(front.set, kept->bitmap);
                };
                hand(fill->bitmap, holdOf(fill), outline != nullptr ? outline->bitmap : nullptr,
                     outline != nullptr ? holdOf(outline) : std::shared_ptr<void const>());
                return GlyphBitmapStatus::Made;
            }
        }
    }

    // Kept bitmaps next, each under a shared lock held only to find it.
    FaceVerticalLimits reported;
    {
        DescriptorRead descriptors(_descriptorLock);
        auto const it = _descriptors.find(name);
        if (it == _descriptors.end()) return GlyphBitmapStatus::Missing;
        fillKey.face = strokeKey.face = it->second->uid;
        reported = it->second->limits;
    }
    FaceVerticalLimits kept;
    KeptBitmap keptFill = _findKeptBitmap(fillKey, &kept);
    KeptBitmap keptStroke = keptFill && stroke ? _findKeptBitmap(strokeKey, &kept) : nullptr;
    if (keptFill && (!stroke || keptStroke)) {
        *limits = kept;
        // The descriptor reports the size of the latest lookup.
        if (!sameLimits(reported, kept)) {
            DescriptorWrite descriptors(_descriptorLock);
            auto const it = _descriptors.find(name);
            if (it != _descriptors.end() && it->second->uid == fillKey.face) it->second->limits = kept;
            _limitsVersion.fetch_add(1, std::memory_order_acq_rel);
        }
        std::uint64_t const version = _limitsVersion.load(std::memory_order_acquire);
        _rememberInFront(name, fillKey.face, kept, version, fillKey, keptFill, face);
        if (stroke) _rememberInFront(name, fillKey.face, kept, version, strokeKey, keptStroke, face);
        handKept(std::move(keptFill), std::move(keptStroke));
        return GlyphBitmapStatus::Made;
    }

    std::uint64_t uid = 0;
    FT_Pos const sideCap = glyphSideCap(scale, strokeRadius);
    bool oversized = false;
    FT_Glyph outline = _copyOutline(name, scale, glyphIndex, sideCap, &uid, limits, &oversized);
    if (outline == nullptr) return oversized ? GlyphBitmapStatus::Failed : GlyphBitmapStatus::Missing;
    if (uid != fillKey.face) {
        // The name was registered again meanwhile: all from the new face.
        keptFill = nullptr;
        fillKey.face = strokeKey.face = uid;
    }
    bool fillInTable = static_cast<bool>(keptFill);
    if (!keptFill) {
        FT_Glyph copy = nullptr;
        FT_Glyph fill = FT_Glyph_Copy(outline, &copy) == 0 ? _rasterise(copy, nullptr, 0, sideCap) : nullptr;
        if (fill != nullptr) keptFill = _keepBitmap(name, fillKey, fill, *limits, &fillInTable);
    }
    bool strokeInTable = false;
    keptStroke = nullptr;
    if (keptFill && stroke) {
        FT_Glyph stroked = _rasterise(outline, stroker, strokeRadius, sideCap);
        outline = nullptr;
        if (stroked != nullptr) keptStroke = _keepBitmap(name, strokeKey, stroked, *limits, &strokeInTable);
    }
    if (outline != nullptr) FT_Done_Glyph(outline);
    if (!keptFill || (stroke && !keptStroke)) return GlyphBitmapStatus::Failed;
    // The front learns the glyph only when every bitmap of the pair is kept
    // (a face that went meanwhile keeps nothing).
    if (fillInTable && (!stroke || strokeInTable)) {
        std::uint64_t const version = _limitsVersion.load(std::memory_order_acquire);
        _rememberInFront(name, fillKey.face, *limits, version, fillKey, keptFill, face);
        if (stroke) _rememberInFront(name, fillKey.face, *limits, version, strokeKey, keptStroke, face);
    }
    handKept(std::move(keptFill), std::move(keptStroke));
    return GlyphBitmapStatus::Made;
}

FT_Glyph FtCacheContext::_copyOutline(std::string const& name, FtGlyphScaleInfo const& scale,
                                      std::uint32_t glyphIndex, FT_Pos maxSide, std::uint64_t* uid,
                                      FaceVerticalLimits* limits, bool* oversized) {
    CacheGuard cache(_cacheLock);
    FTC_Node node = nullptr;
    FT_Glyph glyph = _lookupGlyphLocked(name, scale, glyphIndex, &node, uid, limits);
    if (glyph == nullptr) return nullptr;
    // Refused before copying: an oversized glyph is never kept, so every
    // label that asks for it again would copy megabytes only to drop them.
    *oversized = !withinSideCap(glyph, maxSide);
    FT_Glyph copy = nullptr;
    if (*oversized || FT_Glyph_Copy(glyph, &copy) != 0) copy = nullptr;
    FTC_Node_Unref(node, _manager);
    return copy;
}

FtCacheContext::BitmapShard& FtCacheContext::_shardOf(BitmapKey const& key) {
    return _bitmapShards[BitmapKeyHash{}(key) % kBitmapShards];
}

FtCacheContext::KeptBitmap FtCacheContext::_findKeptBitmap(BitmapKey const& key, FaceVerticalLimits* limits) {
    BitmapShard& shard = _shardOf(key);
    std::shared_lock<std::shared_mutex> guard(shard.lock);
    auto const it = shard.bitmaps.find(key);
    if (it == shard.bitmaps.end()) return nullptr;
    CachedBitmap& kept = *it->second;
    // Written only when it changes, so that readers do not share a dirty line.
    if (!kept.used.load(std::memory_order_relaxed)) kept.used.store(true, std::memory_order_relaxed);
    *limits = kept.limits;
    return it->second;
}

FtCacheContext::KeptBitmap FtCacheContext::_keepBitmap(std::string const& name, BitmapKey const& key,
                                                       FT_Glyph bitmap, FaceVerticalLimits const& limits,
                                                       bool* keptInTable) {
    *keptInTable = false;
    auto made = std::make_shared<CachedBitmap>(bitmap, limits, bitmapBytes(bitmap), _libraryLife);
    // Held while the bitmap goes in, so that a face dropped meanwhile either
    // finds it to drop or has already gone and leaves nothing to keep.
    DescriptorRead descriptors(_descriptorLock);
    auto const face = _descriptors.find(name);
    if (face == _descriptors.end() || face->second->uid != key.face) return made;
    BitmapShard& shard = _shardOf(key);
    std::lock_guard<std::shared_mutex> guard(shard.lock);
    auto [it, inserted] = shard.bitmaps.try_emplace(key, nullptr);
    if (inserted) {
        it->second = std::move(made);
        shard.bytes += it->second->bytes;
        shard.order.push_back(key);
    }
    // Another thread may have kept the same glyph first: theirs is used.
    KeptBitmap kept = it->second;
    *keptInTable = true;
    bool evicted = false;
    std::size_t const limit = _bitmapShardLimit.load(std::memory_order_relaxed);
    // Second chance: bitmaps used since the last sweep go to the back once.
    for (std::size_t turns = 2 * shard.order.size(); shard.bytes > limit && turns > 0 && !shard.order.empty();
         --turns) {
        BitmapKey const oldest = shard.order.front();
        shard.order.pop_front();
        auto const found = shard.bitmaps.find(oldest);
        if (found == shard.bitmaps.end()) continue;
        if (found->second->used.exchange(false, std::memory_order_relaxed)) {
            shard.order.push_back(oldest);
            continue;
        }
        shard.bytes -= found->second->bytes;
        shard.bitmaps.erase(found);
        evicted = true;
    }
    if (evicted) _invalidateFronts();
    return kept;
}

void FtCacheContext::_dropBitmapsOfFace(std::uint64_t uid) {
    _invalidateFronts();
    for (BitmapShard& shard : _bitmapShards) {
        std::lock_guard<std::shared_mutex> guard(shard.lock);
        for (auto it = shard.bitmaps.begin(); it != shard.bitmaps.end();) {
            if (it->first.face != uid) {
                ++it;
                continue;
            }
            shard.bytes -= it->second->bytes;
            it = shard.bitmaps.erase(it);
        }
        std::erase_if(shard.order, [&](BitmapKey const& key) { return key.face == uid; });
    }
}

void FtCacheContext::_dropAllBitmaps() {
    _invalidateFronts();
    for (BitmapShard& shard : _bitmapShards) {
        std::lock_guard<std::shared_mutex> guard(shard.lock);
        shard.bitmaps.clear();
        shard.order.clear();
        shard.bytes = 0;
    }
}

std::size_t FtCacheContext::_getBitmapCacheBytes() const {
    std::size_t bytes = 0;
    for (BitmapShard const& shard : _bitmapShards) {
        std::shared_lock<std::shared_mutex> guard(shard.lock);
        bytes += shard.bytes;
    }
    return bytes;
}

FT_BBox FtCacheContext::getCBox(FT_Glyph glyph) {
    FT_BBox box{};
    if (glyph == nullptr) return box;
    if (glyph->format == FT_GLYPH_FORMAT_BITMAP) {
        // A bitmap's box in whole pixels is its placement, which FreeType
        // would compute the long way through 26.6 units once per glyph drawn.
        auto const* bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
        box.xMin = bitmap->left;
        box.xMax = static_cast<FT_Pos>(bitmap->left) + static_cast<FT_Pos>(bitmap->bitmap.width);
        box.yMax = bitmap->top;
        box.yMin = static_cast<FT_Pos>(bitmap->top) - static_cast<FT_Pos>(bitmap->bitmap.rows);
        return box;
    }
    // Reads the glyph only; glyphs are never changed once made.
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    return box;
}

void FtCacheContext::doneGlphys(std::vector<FT_GlyphPair> const& pairs) {
    CacheGuard cache(_cacheLock);
    for (auto const& pair : pairs) doneGlphy(pair);
}

void FtCacheContext::doneGlphy(FT_GlyphPair const& pair) {
    if (pair.glyph != nullptr && !pair.glyphHold) FT_Done_Glyph(pair.glyph);
    if (pair.strokeGlyph != nullptr && !pair.strokeHold) FT_Done_Glyph(pair.strokeGlyph);
}

void FtCacheContext::setFuncFaceDelete(FaceDeleteFunc func) {
    DescriptorWrite descriptors(_descriptorLock);
    _faceDelete = func ? std::make_shared<FaceDeleteFunc>(std::move(func)) : nullptr;
}

hb_face_t* FtCacheContext::_makeHbFace(std::shared_ptr<ByteArray> const& bytes) {
    // HarfBuzz reads the tables straight from the font bytes, never through
    // the FreeType face, so shaping on worker threads needs no cache lock.
    auto* owner = new std::shared_ptr<ByteArray>(bytes);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes->getBegin()), bytes->getLength(),
                                     HB_MEMORY_MODE_READONLY, owner,
                                     [](void* data) { delete static_cast<std::shared_ptr<ByteArray>*>(data); });
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    return face;
}

FT_Error FtCacheContext::_FtcFaceRequester(FTC_FaceID faceId, FT_Library library, FT_Pointer requestData,
                                           FT_Face* result) {
    *result = nullptr;
    auto* context = static_cast<FtCacheContext*>(requestData);
    auto* descriptor = static_cast<FaceDescriptor*>(faceId);
    std::shared_ptr<ByteArray> bytes;
    std::string name;
    {
        DescriptorRead descriptors(context->_descriptorLock);
        bytes = descriptor->bytes;
        name = descriptor->name;
    }
    unsigned int const length = bytes ? bytes->getLength() : 0;
    FT_Face face = nullptr;
    FT_Error error = FT_Err_Invalid_Argument;
    if (length != 0) {
        error = FT_New_Memory_Face(library, bytes->getBegin(), static_cast<FT_Long>(length), 0, &face);
    }
    if (error != 0) {
        common::log2Error(kTagCore, "[FT_Error 0x%x] failed to load font from memory: %s, len[%d]",
                          static_cast<unsigned int>(error), name.c_str(), static_cast<int>(length));
        return error;
    }

    bool color = false;
    if (FT_HAS_COLOR(face)) {
        FT_Palette_Data palette{};
        error = FT_Palette_Data_Get(face, &palette);
        if (error != 0) {
            common::log2Debug(kTagCore, "failed to get FT_Palette_Data error: %d, font: %s", error, name.c_str());
            color = true;
        } else if (palette.num_palettes > 0) {
            error = FT_Palette_Select(face, 0, nullptr);
            if (error != 0) {
                common::log2Debug(kTagCore, "failed to get FT_Palette_Data error: %d, font: %s", error, name.c_str());
                FT_Done_Face(face);
                return error;
            }
            color = true;
        } else {
            color = true;
        }
    }
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error != 0) {
        common::log2Debug(kTagCore, "FT_Select_Charmap error");
        FT_Done_Face(face);
        return error;
    }

    face->generic.data = new FaceRecord{context, descriptor, name};
    face->generic.finalizer = &FtCacheContext::_FtcFaceCacheDeleteCallback;
    hb_face_t* hbFace = _makeHbFace(bytes);
    {
        DescriptorWrite descriptors(context->_descriptorLock);
        if (descriptor->hbFace != nullptr) hb_face_destroy(descriptor->hbFace);
        descriptor->hbFace = hbFace;
        descriptor->color = color;
    }
    *result = face;
    return 0;
}

void FtCacheContext::_FtcFaceCacheDeleteCallback(void* object) {
    auto* face = static_cast<FT_Face>(object);
    auto* record = static_cast<FaceRecord*>(face->generic.data);
    face->generic.data = nullptr;
    if (record == nullptr) return;
    record->context->_onFreetypeFaceCacheDelete(record->name, record->descriptor);
    delete record;
}

void FtCacheContext::_onFreetypeFaceCacheDelete(std::string const& name, FaceDescriptor const* descriptor) {
    std::shared_ptr<FaceDeleteFunc> callback;
    std::shared_ptr<FaceDescriptor> removed;
    {
        DescriptorWrite descriptors(_descriptorLock);
        callback = _faceDelete;
        auto const it = _descriptors.find(name);
        // A name registered again after its descriptor went is not this face.
        if (it != _descriptors.end() && (descriptor == nullptr || it->second.get() == descriptor)) {
            removed = it->second;
            _descriptors.erase(it);
        }
    }
    if (removed) _dropBitmapsOfFace(removed->uid);
    if (removed && callback && *callback) (*callback)(name);
    if (removed && removed->hbFace != nullptr) hb_face_destroy(removed->hbFace);
}

}  // namespace varmo::geometry::font

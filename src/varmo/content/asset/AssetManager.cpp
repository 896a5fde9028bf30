/*
 * Hands out images, bytes and text by path from three in-memory caches, and reads through the
 * asset accessor what they lack. A get looks in its cache first, then checks the path, and only
 * then loads. Refused paths and loads that throw are answered with shared null objects instead of
 * null pointers, and isNullData() knows these by their address. An image has up to two entries,
 * one as decoded and one packed to 16 bits per pixel. The public methods that touch the caches,
 * paths or accessor take the lock; the private helpers rely on their caller holding it.
 */
#include "varmo/content/asset/AssetManager.h"

#include <cstring>
#include <exception>

#include "varmo/common/Log.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::content::asset {

using base::container::ByteArray;
using common::kTagCore;
using common::log2Error;
using image::ImageData;
using image::PixelFormat;

// Allocated once and never freed, so the table stays usable while other static objects are being
// destroyed.
const std::map<int, std::string>& RESOURCE_MAPPING_TABLE = *new std::map<int, std::string>{
    {kDefaultFontResource, "svc/fonts/NotoSans-Regular.ttf"},
    {kEmojiFontResource, "svc/fonts/NotoColorEmoji.ttf"},
};

std::string ImageOption::toString() const { return packed ? "_1" : "_0"; }

// The formats _generatePackedImage() can convert. A format added here needs a case in its switch
// too, or the packed entry becomes the null image.
bool GetPackablePixelFormat(PixelFormat format) {
    return format == PixelFormat::RGB888 || format == PixelFormat::RGBA8888;
}

// Refuses the two formats that packing produces, so an image handed in from outside is not one
// that is already packed.
bool GetInsertablePixelFormat(PixelFormat format) {
    return format != PixelFormat::RGB565 && format != PixelFormat::RGBA4444;
}

namespace {

// One pixel with all four channels at zero, which is fully transparent: drawing it shows nothing.
// The buffer is cleared here so that this does not depend on what a new ImageData holds.
std::shared_ptr<ImageData> makeNullImage() {
    auto image = std::make_shared<ImageData>(1u, 1u, PixelFormat::RGBA8888);
    std::memset(image->getBuffer(), 0, image->getLength());
    return image;
}

}  // namespace

// The null objects are made once and live as long as the manager. The two null images are separate
// objects with the same content, so a caller can be given the one that matches the packing it
// asked for.
AssetManager::AssetManager()
    : _nullImage(makeNullImage()),
      _nullPackedImage(makeNullImage()),
      _nullBytes(std::make_shared<ByteArray>(0u)),
      _nullString(std::make_shared<std::string>()) {}

AssetManager::~AssetManager() = default;

// Gives "fonts" as "fonts/" and leaves "fonts/" alone. An empty path stays empty, since a slash
// added to it would turn it into the file system root.
std::string AssetManager::_refinePath(std::string const& path) {
    if (path.empty() || path.back() == '/') {
        return path;
    }
    return path + "/";
}

// The packing is part of the key: "a.png" is kept under "a.png_0" as decoded and under "a.png_1"
// packed.
std::string AssetManager::_imageKey(std::string const& path, bool packed) {
    return path + ImageOption{packed}.toString();
}

// The prefix counts anywhere in the path, not just at its start. A path that holds it is never
// loaded through the accessor; it is found only if something was added under it before.
bool AssetManager::_isAssetResource(std::string const& path) {
    return path.find(API_RESOURCE_PREFIX) == std::string::npos;
}

bool AssetManager::_checkAssetPath(std::string const& path) {
    if (IsConfinedAssetPath(path)) {
        return true;
    }
    log2Error(kTagCore, "asset manager error: asset path outside the asset root: %s", path.c_str());
    return false;
}

// The view works on the buffer of `storage` without copying it, and its deleter holds `storage`,
// so the buffer lives at least as long as the view. Changes to the bytes through one view would
// show in the others.
AssetManager::BytesPtr AssetManager::_viewOf(BytesPtr const& storage) {
    return BytesPtr(new ByteArray(storage->getBegin(), storage->getLength(), true),
                    [storage](ByteArray* view) { delete view; });
}

// Directories

void AssetManager::setRootPath(std::string const& path) {
    Guard guard(_lock);
    _rootPath = _refinePath(path);
    if (_accessor) {
        // The accessor gets the path as given here, but with its closing slash from
        // setAssetAccessor(), so an accessor has to accept both forms.
        _accessor->setRootPath(path);
    }
}

void AssetManager::setDocumentDirectoryPath(std::string const& path) {
    Guard guard(_lock);
    _documentDirectoryPath = _refinePath(path);
}

void AssetManager::setCacheDirectoryPath(std::string const& path) {
    Guard guard(_lock);
    _cacheDirectoryPath = _refinePath(path);
}

void AssetManager::setAssetAccessor(std::shared_ptr<IAssetAccessor> const& accessor) {
    Guard guard(_lock);
    _accessor = accessor;
    if (_accessor) {
        // Passing on the root already set lets the root and the accessor be set in either order.
        _accessor->setRootPath(_rootPath);
    }
}

std::string const& AssetManager::getRootPath() {
    Guard guard(_lock);
    return _rootPath;
}

std::string const& AssetManager::getDocumentDirectoryPath() {
    Guard guard(_lock);
    return _documentDirectoryPath;
}

std::string const& AssetManager::getCacheDirectoryPath() {
    Guard guard(_lock);
    return _cacheDirectoryPath;
}

// Images

AssetManager::ImagePtr AssetManager::getImageDataResource(std::string const& path, bool packed) {
    return getImageDataResourceWithOption(path, ImageOption{packed});
}

AssetManager::ImagePtr AssetManager::getImageDataResourceWithOption(std::string const& path,
                                                                   ImageOption const& option) {
    Guard guard(_lock);
    ImagePtr const& fallback = option.packed ? _nullPackedImage : _nullImage;
    std::string const key = _imageKey(path, option.packed);
    // The cache comes before the path checks, so images added under a path that cannot be loaded
    // are still found.
    if (auto found = _images.find(key); found != _images.end()) {
        return found->second;
    }
    if (!_isAssetResource(path) || !_checkAssetPath(path)) {
        return fallback;
    }
    ImagePtr const loaded = _loadImage(path);
    if (!loaded) {
        return fallback;
    }
    // The load returns the unpacked image, so the entry asked for is looked up again. A format
    // that cannot be packed has no packed entry, and a packed request for it gets the null packed
    // image.
    auto found = _images.find(key);
    return found != _images.end() ? found->second : fallback;
}

AssetManager::ImagePtr AssetManager::getImageDataResourceWithOption(int id, ImageOption const& option) {
    // The overload called below takes the lock again on the same thread, so the lock has to be
    // re-entrant. The other methods that take an id rely on this as well.
    Guard guard(_lock);
    auto const found = RESOURCE_MAPPING_TABLE.find(id);
    if (found == RESOURCE_MAPPING_TABLE.end()) {
        return option.packed ? _nullPackedImage : _nullImage;
    }
    return getImageDataResourceWithOption(found->second, option);
}

// Decodes the file and enters it in the cache, along with its packed form where the format allows
// one. Returns null on failure and leaves the cache as it was, so a later request tries again.
AssetManager::ImagePtr AssetManager::_loadImage(std::string const& path) {
    BytesPtr const chunk = _loadChunk(path, "invalid asset path: %s");
    if (!chunk) {
        return nullptr;
    }
    image::ImageDecoder const decoder;
    image::ImageHeader const header = decoder.decodeHeader(*chunk, chunk->getLength());
    // The sides come from the file: cap them before anything is allocated.
    if (header.imageFormat == image::ImageFormat::Unknown || header.width == 0 || header.height == 0 ||
        header.width > kMaxImageSide || header.height > kMaxImageSide) {
        std::string const fullPath = _accessor->getAssetPath(path);
        log2Error(kTagCore, "invalid asset image header : %s", fullPath.c_str());
        return nullptr;
    }
    ImagePtr image;
    // Creating the image can throw, for example when memory runs out; the caller then gets a null
    // image instead of an exception.
    try {
        image = std::make_shared<ImageData>(header.width, header.height, header.pixelFormat);
    } catch (std::exception const& e) {
        std::string const fullPath = _accessor->getAssetPath(path);
        log2Error(kTagCore, "invalid asset image header : %s (%s)", fullPath.c_str(), e.what());
        return nullptr;
    }
    // The image is cached only after decoding succeeds, so a partly filled one is never handed
    // out.
    if (!decoder.decode(image.get(), *chunk, header.imageFormat, chunk->getLength())) {
        return nullptr;
    }
    _images[_imageKey(path, false)] = image;
    if (GetPackablePixelFormat(image->getPixelFormat())) {
        _images[_imageKey(path, true)] = _generatePackedImage(*image);
    }
    return image;
}

// Both conversions end at two bytes per pixel: a 256 by 256 RGBA8888 image goes from 262144 bytes
// to 131072. RGB565 is used where there is no alpha to keep.
AssetManager::ImagePtr AssetManager::_generatePackedImage(ImageData const& image) {
    switch (image.getPixelFormat()) {
        case PixelFormat::RGB888: {
            auto packed = std::make_shared<ImageData>(image.getWidth(), image.getHeight(), PixelFormat::RGB565);
            image::PixelFormatConverter::RGBtoRGB565(packed.get(), image);
            return packed;
        }
        case PixelFormat::RGBA8888: {
            auto packed = std::make_shared<ImageData>(image.getWidth(), image.getHeight(), PixelFormat::RGBA4444);
            image::PixelFormatConverter::RGBAtoRGBA4444(packed.get(), image);
            return packed;
        }
        // Both callers check GetPackablePixelFormat() first, so this is reached only if that check
        // and this switch no longer agree.
        default:
            log2Error(kTagCore, "assetManager_image_packing error");
            return _nullPackedImage;
    }
}

// Each entry is judged on its own. Without `overwrite`, if only the unpacked entry exists, the
// packed one is still stored, yet the result is false: true means that nothing was refused.
bool AssetManager::_storeImage(std::string const& path, ImagePtr const& image, bool overwrite, bool logRefusals) {
    bool stored = true;
    std::string const unpackedKey = _imageKey(path, false);
    if (overwrite || _images.find(unpackedKey) == _images.end()) {
        _images[unpackedKey] = image;
    } else {
        stored = false;
        if (logRefusals) {
            log2Error(kTagCore, "asset manager error: image %s is already exists. caching failed.", path.c_str());
        }
    }
    if (GetPackablePixelFormat(image->getPixelFormat())) {
        std::string const packedKey = _imageKey(path, true);
        if (overwrite || _images.find(packedKey) == _images.end()) {
            _images[packedKey] = _generatePackedImage(*image);
        } else {
            stored = false;
            if (logRefusals) {
                log2Error(kTagCore, "asset manager error: packed image %s is already exists. caching failed.",
                          path.c_str());
            }
        }
    }
    return stored;
}

bool AssetManager::addImageDataResource(std::string const& path, ImagePtr const& image) {
    Guard guard(_lock);
    if (!image) {
        log2Error(kTagCore, "asset manager error: invalid image data");
        return false;
    }
    if (!GetInsertablePixelFormat(image->getPixelFormat())) {
        log2Error(kTagCore, "asset manager error: unsupported pixel format %d",
                  static_cast<int>(image->getPixelFormat()));
        return false;
    }
    // This overload replaces what is there, so nothing can be refused and the result needs no
    // look.
    _storeImage(path, image, true, false);
    return true;
}

// The option is not used: both entries are made from the image, whichever packing the caller
// names.
bool AssetManager::addImageDataResource(std::string const& path, ImagePtr const& image, ImageOption const&,
                                        bool overwrite) {
    Guard guard(_lock);
    if (!image) {
        log2Error(kTagCore, "asset manager error: invalid image data");
        return false;
    }
    if (!GetInsertablePixelFormat(image->getPixelFormat())) {
        log2Error(kTagCore, "asset manager error: unsupported pixel format %d",
                  static_cast<int>(image->getPixelFormat()));
        return false;
    }
    return _storeImage(path, image, overwrite, true);
}

// Looks only at the cache and loads nothing, so a file that exists but has not been read yet gives
// false.
bool AssetManager::hasImageDataResource(std::string const& path, ImageOption const& option) {
    Guard guard(_lock);
    return _images.find(_imageKey(path, option.packed)) != _images.end();
}

// Bytes and text

AssetManager::BytesPtr AssetManager::_loadChunk(std::string const& path, const char* failure) {
    if (!_accessor) {
        log2Error(kTagCore, failure, path.c_str());
        return nullptr;
    }
    // Declared outside the try block so that the handler can log it; it is still empty when
    // getAssetPath() itself threw, and the path asked for is logged then.
    std::string fullPath;
    try {
        fullPath = _accessor->getAssetPath(path);
        BytesPtr chunk = _accessor->getAssetChunk(fullPath);
        if (!chunk) {
            chunk = _accessor->getNullChunk();
        }
        return chunk ? chunk : _nullBytes;
    } catch (...) {
        log2Error(kTagCore, failure, fullPath.empty() ? path.c_str() : fullPath.c_str());
        return nullptr;
    }
}

AssetManager::BytesPtr AssetManager::_loadBinaryData(std::string const& path, bool cache) {
    BytesPtr const chunk = _loadChunk(path, "invalid asset chunk: %s");
    if (!chunk) {
        return _nullBytes;
    }
    // An empty chunk is cached like any other, while a load that threw is not, so only the latter
    // is tried again by the next request.
    if (cache) {
        _bytes[path] = chunk;
    }
    // The accessor may hand the same array out again (its null chunk):
    // callers always get an array of their own.
    return _viewOf(chunk);
}

AssetManager::BytesPtr AssetManager::getBinaryResource(std::string const& path, bool cache) {
    Guard guard(_lock);
    // `cache` matters only for a load: bytes already cached are returned whatever it says.
    if (auto found = _bytes.find(path); found != _bytes.end()) {
        return _viewOf(found->second);
    }
    if (!_isAssetResource(path) || !_checkAssetPath(path)) {
        return _nullBytes;
    }
    return _loadBinaryData(path, cache);
}

AssetManager::BytesPtr AssetManager::getBinaryResource(int id, bool cache) {
    Guard guard(_lock);
    auto const found = RESOURCE_MAPPING_TABLE.find(id);
    if (found == RESOURCE_MAPPING_TABLE.end()) {
        return _nullBytes;
    }
    return getBinaryResource(found->second, cache);
}

bool AssetManager::addBinaryResource(std::string const& path, BytesPtr const& data) {
    Guard guard(_lock);
    if (!data) {
        log2Error(kTagCore, "asset manager error: invalid binary data %s", path.c_str());
        return false;
    }
    // The first entry for a path wins: adding again returns false and changes nothing. The array
    // is stored without a copy, so the caller should not change it afterwards.
    return _bytes.emplace(path, data).second;
}

bool AssetManager::hasBinaryResource(std::string const& path) {
    Guard guard(_lock);
    return _bytes.find(path) != _bytes.end();
}

AssetManager::StringPtr AssetManager::getStringResource(std::string const& path, bool cache) {
    Guard guard(_lock);
    if (auto found = _strings.find(path); found != _strings.end()) {
        // Unlike bytes, text is not wrapped in a view: all who ask for a cached path share the one
        // string.
        return found->second;
    }
    if (!_isAssetResource(path) || !_checkAssetPath(path)) {
        return _nullString;
    }
    BytesPtr const chunk = _loadChunk(path, "invalid asset chunk: %s");
    if (!chunk) {
        return _nullString;
    }
    // The length is passed along because file bytes have no closing zero; zero bytes inside the
    // file are kept too.
    auto text = std::make_shared<std::string>(reinterpret_cast<const char*>(chunk->getBegin()), chunk->getLength());
    if (cache) {
        _strings[path] = text;
    }
    return text;
}

AssetManager::StringPtr AssetManager::getStringResource(int id, bool cache) {
    Guard guard(_lock);
    auto const found = RESOURCE_MAPPING_TABLE.find(id);
    if (found == RESOURCE_MAPPING_TABLE.end()) {
        return _nullString;
    }
    return getStringResource(found->second, cache);
}

bool AssetManager::hasStringResource(std::string const& path) {
    Guard guard(_lock);
    return _strings.find(path) != _strings.end();
}

// Null objects

bool AssetManager::isNullData(ImagePtr const& image) const {
    // Compares addresses, not pixels, so a transparent one-pixel image that a caller added does
    // not count as null.
    return image == _nullImage || image == _nullPackedImage;
}

// Only the null array itself counts. An empty file comes back as a view with an address of its own
// and is not null data.
bool AssetManager::isNullData(BytesPtr const& data) const { return data == _nullBytes; }

// In the same way, an empty file gives a new empty string, which is not the null string.
bool AssetManager::isNullData(StringPtr const& text) const { return text == _nullString; }

}  // namespace varmo::content::asset

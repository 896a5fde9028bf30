#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/asset/IAssetAccessor.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::content::asset {

// Which form of an image is asked for: packed is the 16-bit form of RGB888
// (RGB565) and RGBA8888 (RGBA4444) images.
struct ImageOption {
    bool packed = true;

    // "_1" or "_0": appended to a path it names the image's key.
    std::string toString() const;
};

// Paths containing this prefix name resources the host added at run time.
inline constexpr const char* API_RESOURCE_PREFIX = "api://";

// The packaged resources known by number: the fonts every engine starts
// with. The font manager loads them by these numbers.
inline constexpr int kDefaultFontResource = 1;
inline constexpr int kEmojiFontResource = 2;
extern const std::map<int, std::string>& RESOURCE_MAPPING_TABLE;

// RGB888 and RGBA8888 have a packed form.
bool GetPackablePixelFormat(image::PixelFormat format);
// The packed formats themselves cannot be added.
bool GetInsertablePixelFormat(image::PixelFormat format);

// The engine's packaged files (read through the asset accessor) and the
// resources the host adds at run time. Everything loaded is kept for reuse,
// and misses are answered with shared null objects, never an empty pointer.
// Every operation holds a recursive spin lock, so any thread may call.
//
// Asset paths are relative to the root: a path with a leading "/" or a ".."
// segment is refused with a log line, since technique, effect and shader names
// come from documents downloaded over the network.
//
// Byte resources come back as a fresh array per call, positioned at 0, over
// the cached storage: callers on different threads each have their own read
// position. The bytes themselves are shared and must not be written.
class AssetManager : public base::object::ObjectBase<base::object::IObject> {
public:
    using ImagePtr = std::shared_ptr<image::ImageData>;
    using BytesPtr = std::shared_ptr<base::container::ByteArray>;
    using StringPtr = std::shared_ptr<std::string>;

    // Sides longer than this are refused before a bitmap is allocated.
    static constexpr unsigned int kMaxImageSide = 16384;

    AssetManager();
    ~AssetManager() override;

    // Replaces what is stored; false for an empty image or a packed format.
    virtual bool addImageDataResource(std::string const& path, ImagePtr const& image);
    // Replaces stored forms only when `overwrite`; true when every form that
    // applies was stored. The option is not used.
    virtual bool addImageDataResource(std::string const& path, ImagePtr const& image, ImageOption const& option,
                                      bool overwrite);
    // Stores the bytes when the path has none yet.
    virtual bool addBinaryResource(std::string const& path, BytesPtr const& data);
    // Each stored with a trailing "/". The accessor gets the root unchanged.
    virtual void setRootPath(std::string const& path);
    virtual void setDocumentDirectoryPath(std::string const& path);
    virtual void setCacheDirectoryPath(std::string const& path);
    // Hands the accessor the current root.
    virtual void setAssetAccessor(std::shared_ptr<IAssetAccessor> const& accessor);
    virtual std::string const& getRootPath();
    virtual std::string const& getDocumentDirectoryPath();
    virtual std::string const& getCacheDirectoryPath();
    virtual ImagePtr getImageDataResourceWithOption(std::string const& path, ImageOption const& option);
    virtual ImagePtr getImageDataResourceWithOption(int id, ImageOption const& option);
    virtual BytesPtr getBinaryResource(std::string const& path, bool cache);
    virtual BytesPtr getBinaryResource(int id, bool cache);
    virtual StringPtr getStringResource(std::string const& path, bool cache);
    virtual StringPtr getStringResource(int id, bool cache);
    virtual bool hasImageDataResource(std::string const& path, ImageOption const& option);
    virtual bool hasStringResource(std::string const& path);
    virtual bool hasBinaryResource(std::string const& path);

    ImagePtr getImageDataResource(std::string const& path, bool packed);

    bool isNullData(ImagePtr const& image) const;
    bool isNullData(BytesPtr const& data) const;
    bool isNullData(StringPtr const& text) const;

private:
    using Lock = base::concurrency::RecursiveSpinlock;
    using Guard = base::concurrency::LockGuard<Lock>;

    static std::string _refinePath(std::string const& path);
    static std::string _imageKey(std::string const& path, bool packed);
    static bool _isAssetResource(std::string const& path);
    // False (with a log line) for a path that would leave the asset root.
    static bool _checkAssetPath(std::string const& path);

    bool _storeImage(std::string const& path, ImagePtr const& image, bool overwrite, bool logRefusals);
    ImagePtr _generatePackedImage(image::ImageData const& image);
    ImagePtr _loadImage(std::string const& path);
    // The whole file through the accessor; empty pointer when the read threw.
    BytesPtr _loadChunk(std::string const& path, const char* failure);
    BytesPtr _loadBinaryData(std::string const& path, bool cache);
    // A fresh array at position 0 over `storage`, keeping it alive.
    static BytesPtr _viewOf(BytesPtr const& storage);

    std::map<std::string, ImagePtr> _images;
    std::map<std::string, BytesPtr> _bytes;
    std::map<std::string, StringPtr> _strings;
    std::string _rootPath;
    std::string _documentDirectoryPath;
    std::string _cacheDirectoryPath;
    std::shared_ptr<IAssetAccessor> _accessor;
    ImagePtr _nullImage;
    ImagePtr _nullPackedImage;
    BytesPtr _nullBytes;
    StringPtr _nullString;
    Lock _lock{200};
};

}  // namespace varmo::content::asset

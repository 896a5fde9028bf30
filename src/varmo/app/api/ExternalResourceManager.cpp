/*
 * Stores host images by name, hands out a placeholder for missing ones, and forwards font requests
 * to the engine's font manager. One spinlock guards the image map and the placeholder, and it is
 * held just for lookups and pointer moves: decoding, allocating and freeing bitmaps happen outside
 * it. Encoded bytes are decoded first and then stored through the same addImage that takes
 * finished bitmaps.
 */
#include "varmo/app/api/ExternalResourceManager.h"

#include <exception>

#include "varmo/common/Log.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"

namespace varmo::app::api {

ExternalResourceManager::ExternalResourceManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

std::string const& ExternalResourceManager::GetName() {
    static std::string const& name = *new std::string("external_resource_manager");
    return name;
}

std::shared_ptr<ExternalResourceManager> ExternalResourceManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<ExternalResourceManager>(engine, view);
}

bool ExternalResourceManager::addImage(std::string const& name, ImagePtr const& image) {
    if (!image) {
        return false;
    }
    Guard guard(_lock);
    // Check and insert are one step under the lock: emplace leaves an existing entry alone and
    // reports false.
    return _images.emplace(name, image).second;
}

bool ExternalResourceManager::addImage(std::string const& name, BytesPtr const& bytes) {
    // This early check merely saves a wasted decode. Another thread may take the name meanwhile,
    // so the emplace behind the final addImage decides.
    if (!bytes || hasImage(name)) {
        return false;
    }
    image::ImageDecoder const decoder;
    unsigned int const length = bytes->getAvailLength();
    image::ImageHeader const header = decoder.decodeHeader(*bytes, length);
    if (header.imageFormat == image::ImageFormat::Unknown) {
        return false;
    }
    // A recognised image whose pixels have no bitmap format (a CMYK JPEG)
    // cannot be decoded.
    if (header.pixelFormat == image::PixelFormat::Unknown) {
        common::log2Error(common::kTagCore, "external image %s has no supported pixel format", name.c_str());
        return false;
    }
    ImagePtr image;
    try {
        // The bitmap is allocated from the size and format in the header, and a throw here is
        // logged and becomes a plain false.
        image = std::make_shared<image::ImageData>(header);
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "external image %s: %s", name.c_str(), e.what());
        return false;
    }
    // The decoder logs why it failed; a bitmap it did not fill is no image.
    if (!decoder.decode(image.get(), *bytes, header.imageFormat, length)) {
        return false;
    }
    return addImage(name, image);
}

bool ExternalResourceManager::hasImage(std::string const& name) const {
    Guard guard(_lock);
    return _images.count(name) != 0;
}

// An unknown name yields the placeholder, so use hasImage to tell a stored image from a missing
// one.
ExternalResourceManager::ImagePtr ExternalResourceManager::getImage(std::string const& name) const {
    Guard guard(_lock);
    auto const found = _images.find(name);
    return found != _images.end() ? found->second : _placeholder;
}

ExternalResourceManager::ImagePtr ExternalResourceManager::getEmptyImage() const {
    Guard guard(_lock);
    return _placeholder;
}

// Without an engine or a font manager the request is dropped and the callback is not passed on.
void ExternalResourceManager::loadFont(std::string const& name, FontCallbackPtr const& callback) {
    if (_engine == nullptr) {
        return;
    }
    if (auto const& fonts = _engine->getFontManager()) {
        fonts->loadFont(name, callback);
    }
}

bool ExternalResourceManager::loadFontFromMemory(std::string const& name, BytesPtr const& bytes) {
    if (_engine == nullptr) {
        return false;
    }
    auto const& fonts = _engine->getFontManager();
    return fonts ? fonts->loadFontFromMemory(name, bytes) : false;
}

void ExternalResourceManager::_doInitialize() {
    // Transparent: it reaches textures wherever an image is missing.
    auto placeholder = std::make_shared<image::ImageData>(1u, 1u, image::PixelFormat::RGBA8888);
    placeholder->fillColor(image::Color(0x00000000u));
    Guard guard(_lock);
    _placeholder = std::move(placeholder);
}

void ExternalResourceManager::_doRelease() {
    std::map<std::string, ImagePtr> images;
    ImagePtr placeholder;
    {
        // Swapping with empty locals keeps the locked part short however many images are stored.
        // From here on getImage returns null for every name until a new image or placeholder is
        // set.
        Guard guard(_lock);
        images.swap(_images);
        placeholder.swap(_placeholder);
    }
    // The bitmaps go outside the lock.
}

}  // namespace varmo::app::api

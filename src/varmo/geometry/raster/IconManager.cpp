/*
 * Keeps icon images by name and answers a lookup that misses with one shared placeholder, which is
 * an empty pointer until initialize has made it.
 */
#include "varmo/geometry/raster/IconManager.h"

#include "varmo/image/ImageData.h"

namespace varmo::geometry::raster {

void IconManager::addImage(std::string const& name, std::shared_ptr<image::ImageData> const& image) {
    images[name] = image;
}

std::shared_ptr<image::ImageData> IconManager::getImage(std::string const& name) const {
    // Looked up with find, because operator[] would add an empty entry for an unknown name.
    auto const found = images.find(name);
    return found != images.end() ? found->second : nullImage;
}

void IconManager::initialize() {
    nullImage = std::make_shared<image::ImageData>(1u, 1u, image::PixelFormat::RGBA8888);
    nullImage->fillColor(image::Color(0xFFFFFF00u));
}

void IconManager::release() {
    images.clear();
}

}  // namespace varmo::geometry::raster

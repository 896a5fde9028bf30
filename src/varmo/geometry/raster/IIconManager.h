#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::geometry::raster {

// Named icon images of one styles set.
class IIconManager : public base::object::IObject {
public:
    // Replaces an image of the same name.
    virtual void addImage(std::string const& name, std::shared_ptr<image::ImageData> const& image) = 0;
    // The image of that name, else the shared 1 x 1 transparent image (empty
    // before initialize).
    virtual std::shared_ptr<image::ImageData> getImage(std::string const& name) const = 0;
    virtual void initialize() = 0;
    // Drops the named images; the transparent image stays.
    virtual void release() = 0;
};

}  // namespace varmo::geometry::raster

#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/raster/IIconManager.h"

namespace varmo::geometry::raster {

// Filled while its styles set is built, read afterwards; no lock.
class IconManager : public base::object::ObjectBase<IIconManager> {
public:
    void addImage(std::string const& name, std::shared_ptr<image::ImageData> const& image) override;
    std::shared_ptr<image::ImageData> getImage(std::string const& name) const override;
    // Makes the 1 x 1 transparent-white image that unknown names get.
    void initialize() override;
    void release() override;

private:
    std::map<std::string, std::shared_ptr<image::ImageData>> images;
    std::shared_ptr<image::ImageData> nullImage;
};

}  // namespace varmo::geometry::raster
